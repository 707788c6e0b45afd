# The 2x2 chroma subsampling of 4:2:0 output with SSE2 on x86-64, four
# output values at a time (stbiw__jpg_subsample_sse2 of
# stb_image_write-jpeg-sse2-kernels), the four inputs summed in stb's order;
# other targets keep stb's loop.
set(patch_header stb_image_write.h)
set(patch_original [=[
                  float subU[64], subV[64];
                  int yy, xx;
                  for(yy = 0, pos = 0; yy < 8; ++yy) {
                     for(xx = 0; xx < 8; ++xx, ++pos) {
                        int j = yy*32+xx*2;
                        subU[pos] = (U[j+0] + U[j+1] + U[j+16] + U[j+17]) * 0.25f;
                        subV[pos] = (V[j+0] + V[j+1] + V[j+16] + V[j+17]) * 0.25f;
                     }
                  }
]=])
set(patch_replacement [=[
                  float subU[64], subV[64];
#ifdef STBIW__JPG_SSE2
                  stbiw__jpg_subsample_sse2(U, subU);
                  stbiw__jpg_subsample_sse2(V, subV);
#else
                  int yy, xx;
                  for(yy = 0, pos = 0; yy < 8; ++yy) {
                     for(xx = 0; xx < 8; ++xx, ++pos) {
                        int j = yy*32+xx*2;
                        subU[pos] = (U[j+0] + U[j+1] + U[j+16] + U[j+17]) * 0.25f;
                        subV[pos] = (V[j+0] + V[j+1] + V[j+16] + V[j+17]) * 0.25f;
                     }
                  }
#endif
]=])
