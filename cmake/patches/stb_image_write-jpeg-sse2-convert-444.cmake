# RGB to YCbCr with SSE2 on x86-64 for each 8x8 block (full-resolution
# chroma, quality above 90) that lies wholly inside the image, as
# stb_image_write-jpeg-sse2-convert-420 does for 16x16 blocks; edge blocks
# and other targets keep stb's loop.
set(patch_header stb_image_write.h)
set(patch_original [=[
               float Y[64], U[64], V[64];
               for(row = y, pos = 0; row < y+8; ++row) {
]=])
set(patch_replacement [=[
               float Y[64], U[64], V[64];
#ifdef STBIW__JPG_SSE2
               if (x + 8 <= width && y + 8 <= height)
                  stbiw__jpg_convert_block_sse2(dataR, width, height, comp, x, y, 8, Y, U, V);
               else
#endif
               for(row = y, pos = 0; row < y+8; ++row) {
]=])
