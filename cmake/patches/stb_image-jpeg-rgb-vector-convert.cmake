# JPEG colour conversion to three channels with the vector kernel.
# stb_image's SSE2 and NEON YCbCr-to-RGB kernels convert only to four bytes a
# pixel and fall back to one pixel at a time for three, the layout every
# colour JPEG is decoded to here; that conversion was a fifth of a JPEG
# decode. Runs of 64 pixels are converted to four bytes through the kernel
# and three of each are kept. stb_image computes both paths with the same
# reduced-precision integer arithmetic, so the pixels do not change.
set(patch_header stb_image.h)
set(patch_original [=[
               } else {
                  z->YCbCr_to_RGB_kernel(out, y, coutput[1], coutput[2], z->s->img_x, n);
               }
            } else if (z->s->img_n == 4) {
]=])
set(patch_replacement [=[
               } else if (n == 3) {
                  stbi_uc rgbx[4 * 64];
                  unsigned int done, run, whole, p;
                  for (done = 0; done < z->s->img_x; done += run) {
                     run = z->s->img_x - done < 64 ? z->s->img_x - done : 64;
                     z->YCbCr_to_RGB_kernel(rgbx, y + done, coutput[1] + done, coutput[2] + done, (int) run, 4);
                     // four bytes a pixel, the fourth overwritten by the next
                     // pixel; the row's last pixel gets its three alone
                     whole = done + run < z->s->img_x ? run : run - 1;
                     for (p = 0; p < whole; ++p)
                        memcpy(out + 3*(done+p), rgbx + 4*p, 4);
                     if (whole < run)
                        memcpy(out + 3*(done+whole), rgbx + 4*whole, 3);
                  }
               } else {
                  z->YCbCr_to_RGB_kernel(out, y, coutput[1], coutput[2], z->s->img_x, n);
               }
            } else if (z->s->img_n == 4) {
]=])
