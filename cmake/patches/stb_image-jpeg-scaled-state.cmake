# JPEG shrink-on-load, 2 of 10: the decoder remembers the reduction it was
# asked for, as a shift: 0 (full size), 1, 2 or 3 (1/2, 1/4, 1/8), and the
# reduction of each component's plane on each axis (see
# stb_image-jpeg-scaled-planes). Zero wherever stb_image clears the decoder,
# so every other entry point keeps decoding at full size.
set(patch_header stb_image.h)
set(patch_original [=[
   int scan_n, order[4];
   int restart_interval, todo;
]=])
set(patch_replacement [=[
   int scan_n, order[4];
   int restart_interval, todo;
   int scale_shift; // decode at 1 / (1 << scale_shift) of the size
   int plane_shift_h[4], plane_shift_v[4]; // each plane's own reduction
]=])
