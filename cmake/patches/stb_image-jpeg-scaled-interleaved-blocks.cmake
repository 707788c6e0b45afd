# JPEG shrink-on-load, 7 of 10: a baseline scan of interleaved components
# (x2, y2: the block's pixel position at full size, a multiple of 8) puts
# each block into its plane through stbi__jpeg_idct_block_at.
set(patch_header stb_image.h)
set(patch_original [=[
                        z->idct_block_kernel(z->img_comp[n].data+z->img_comp[n].w2*y2+x2, z->img_comp[n].w2, data);
]=])
set(patch_replacement [=[
                        stbi__jpeg_idct_block_at(z, n, x2 >> 3, y2 >> 3, data);
]=])
