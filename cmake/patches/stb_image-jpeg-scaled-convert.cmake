# JPEG shrink-on-load, 9 of 10: after a reduced decode the image is
# 2^scale_shift times smaller on both axes, each side rounded up (a partial
# block still yields its pixels), and each plane as small as its own shifts
# make it. Setting those sizes, and the sampling factors the planes did not
# absorb, before the colour conversion makes the chroma upsampling, the
# conversion and the output buffer work on the small image exactly as on a
# file of that size. The full sizes and factors are not used after the
# entropy-coded data is read.
set(patch_header stb_image.h)
set(patch_original [=[
   if (!stbi__decode_jpeg_image(z)) { stbi__cleanup_jpeg(z); return NULL; }
]=])
set(patch_replacement [=[
   if (!stbi__decode_jpeg_image(z)) { stbi__cleanup_jpeg(z); return NULL; }

   if (z->scale_shift) {
      int c, round_up = (1 << z->scale_shift) - 1;
      z->s->img_x = (z->s->img_x + round_up) >> z->scale_shift;
      z->s->img_y = (z->s->img_y + round_up) >> z->scale_shift;
      for (c = 0; c < z->s->img_n; ++c) {
         int shift_h = z->plane_shift_h[c], shift_v = z->plane_shift_v[c];
         z->img_comp[c].x = (z->img_comp[c].x + (1 << shift_h) - 1) >> shift_h;
         z->img_comp[c].y = (z->img_comp[c].y + (1 << shift_v) - 1) >> shift_v;
         z->img_comp[c].h <<= z->scale_shift - shift_h;
         z->img_comp[c].v <<= z->scale_shift - shift_v;
      }
   }
]=])
