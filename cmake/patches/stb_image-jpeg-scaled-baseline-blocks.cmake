# JPEG shrink-on-load, 6 of 10: a baseline scan of one component puts each
# block into its plane through stbi__jpeg_idct_block_at (full or reduced
# inverse DCT, block position in the plane scaled to match).
set(patch_header stb_image.h)
set(patch_original [=[
               z->idct_block_kernel(z->img_comp[n].data+z->img_comp[n].w2*j*8+i*8, z->img_comp[n].w2, data);
               // every data block is an MCU, so countdown the restart interval
]=])
set(patch_replacement [=[
               stbi__jpeg_idct_block_at(z, n, i, j, data);
               // every data block is an MCU, so countdown the restart interval
]=])
