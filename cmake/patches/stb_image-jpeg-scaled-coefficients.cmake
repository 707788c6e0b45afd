# JPEG shrink-on-load, 4 of 10: a progressive file's coefficient store is
# counted in blocks (img_mcu_x * h by img_mcu_y * v, 64 coefficients each),
# as before, now that the plane width w2 no longer is 8 pixels per block.
set(patch_header stb_image.h)
set(patch_original [=[
         z->img_comp[i].coeff_w = z->img_comp[i].w2 / 8;
         z->img_comp[i].coeff_h = z->img_comp[i].h2 / 8;
         z->img_comp[i].raw_coeff = stbi__malloc_mad3(z->img_comp[i].w2, z->img_comp[i].h2, sizeof(short), 15);
]=])
set(patch_replacement [=[
         z->img_comp[i].coeff_w = z->img_mcu_x * z->img_comp[i].h;
         z->img_comp[i].coeff_h = z->img_mcu_y * z->img_comp[i].v;
         z->img_comp[i].raw_coeff = stbi__malloc_mad3(z->img_comp[i].coeff_w * 8, z->img_comp[i].coeff_h * 8, sizeof(short), 15);
]=])
