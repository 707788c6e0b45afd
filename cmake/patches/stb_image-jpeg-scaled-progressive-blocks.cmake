# JPEG shrink-on-load, 8 of 10: a progressive file's blocks, complete once
# every scan is read, go into their planes through stbi__jpeg_idct_block_at.
set(patch_header stb_image.h)
set(patch_original [=[
               stbi__jpeg_dequantize(data, z->dequant[z->img_comp[n].tq]);
               z->idct_block_kernel(z->img_comp[n].data+z->img_comp[n].w2*j*8+i*8, z->img_comp[n].w2, data);
]=])
set(patch_replacement [=[
               stbi__jpeg_dequantize(data, z->dequant[z->img_comp[n].tq]);
               stbi__jpeg_idct_block_at(z, n, i, j, data);
]=])
