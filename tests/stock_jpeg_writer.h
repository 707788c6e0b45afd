// stb_image_write's JPEG encoder exactly as released, without the build's
// patches (stock_jpeg_writer.cpp compiles the fetched header privately), as
// the reference the patched encoder must match byte for byte.
#ifndef IMGRESIZE_STOCK_JPEG_WRITER_H
#define IMGRESIZE_STOCK_JPEG_WRITER_H

#include <vector>

// The file stb_image_write's stbi_write_jpg_to_func writes for these pixels
// (rows flipped first when flip is non-zero, as stbi_flip_vertically_on_write
// asks); empty when it refuses them.
std::vector<unsigned char> stock_jpeg(int width, int height, int channels, const unsigned char *pixels,
                                      int quality, int flip);

#endif
