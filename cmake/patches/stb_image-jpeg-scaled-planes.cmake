# JPEG shrink-on-load, 3 of 10: each component plane of a reduced decode
# holds fewer pixels per block side, so it takes a quarter, a sixteenth or a
# 64th of the memory. A subsampled component (chroma at half or a quarter
# of the width or height) is reduced that much less on that axis: its plane
# then matches the reduced luma plane without the 2x upsampling, which at
# the reduced size would blur colour over twice the area the full decode
# blurs it over (4:2:0 chroma at 1/2 is decoded at its own full size, with
# stb_image's ordinary inverse DCT). A component sampled at a third of the
# width or height (legal, and upsampled by nearest neighbour) has no
# reduction that keeps its samples where the full decode puts them, so such
# a file decodes at full size.
set(patch_header stb_image.h)
set(patch_original [=[
      z->img_comp[i].w2 = z->img_mcu_x * z->img_comp[i].h * 8;
      z->img_comp[i].h2 = z->img_mcu_y * z->img_comp[i].v * 8;
]=])
set(patch_replacement [=[
      if (i == 0) {
         int c;
         for (c = 0; c < s->img_n; ++c)
            if (h_max / z->img_comp[c].h == 3 || v_max / z->img_comp[c].v == 3)
               z->scale_shift = 0;
      }
      {
         int sub_h = h_max / z->img_comp[i].h, sub_v = v_max / z->img_comp[i].v;
         int absorbed_h = sub_h == 4 ? 2 : sub_h == 2 ? 1 : 0;
         int absorbed_v = sub_v == 4 ? 2 : sub_v == 2 ? 1 : 0;
         if (absorbed_h > z->scale_shift) absorbed_h = z->scale_shift;
         if (absorbed_v > z->scale_shift) absorbed_v = z->scale_shift;
         z->plane_shift_h[i] = z->scale_shift - absorbed_h;
         z->plane_shift_v[i] = z->scale_shift - absorbed_v;
      }
      z->img_comp[i].w2 = z->img_mcu_x * z->img_comp[i].h * (8 >> z->plane_shift_h[i]);
      z->img_comp[i].h2 = z->img_mcu_y * z->img_comp[i].v * (8 >> z->plane_shift_v[i]);
]=])
