# JPEG shrink-on-load, 1 of 10: the entry point. stb_image decodes a JPEG
# only at its full size; a caller that reduces a photograph a lot throws most
# of those pixels away again. stbi_load_from_file_scaled decodes a JPEG file
# at 1/2, 1/4 or 1/8 of its size straight from its DCT blocks (reduced
# inverse DCTs into smaller planes; colour conversion and chroma upsampling
# then work on the small image). Defined with the JPEG loader
# (stb_image-jpeg-scaled-load).
set(patch_header stb_image.h)
set(patch_original [=[
// for stbi_load_from_file, file pointer is left pointing immediately after image
]=])
set(patch_replacement [=[
// for stbi_load_from_file, file pointer is left pointing immediately after image
// stbi_load_from_file_scaled: as stbi_load_from_file, but a JPEG file is
// decoded at 1/scale of its size (scale 1, 2, 4 or 8), each side the
// ceiling of side/scale; each pixel is the mean of the scale x scale pixels
// of the full decode it stands for. Other formats decode at full size.
// Any other scale fails ("bad scale").
STBIDEF stbi_uc *stbi_load_from_file_scaled(FILE *f, int *x, int *y, int *channels_in_file, int desired_channels, int scale);
]=])
