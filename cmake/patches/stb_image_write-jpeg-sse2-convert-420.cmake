# RGB to YCbCr with SSE2 on x86-64 for each 16x16 block (4:2:0 output,
# quality up to 90) that lies wholly inside the image: four pixels at a
# time, read a row at a time instead of through clamped indices per pixel
# (stbiw__jpg_convert_block_sse2 of stb_image_write-jpeg-sse2-kernels).
# Blocks on the right and bottom edges repeat the last column and row and
# keep stb's loop; so do other targets. Same formulas, same floats.
set(patch_header stb_image_write.h)
set(patch_original [=[
               float Y[256], U[256], V[256];
               for(row = y, pos = 0; row < y+16; ++row) {
]=])
set(patch_replacement [=[
               float Y[256], U[256], V[256];
#ifdef STBIW__JPG_SSE2
               if (x + 16 <= width && y + 16 <= height)
                  stbiw__jpg_convert_block_sse2(dataR, width, height, comp, x, y, 16, Y, U, V);
               else
#endif
               for(row = y, pos = 0; row < y+16; ++row) {
]=])
