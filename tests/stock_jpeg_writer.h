// stb_image_write's JPEG encoder exactly as released, without the build's
// patches (stock_jpeg_writer.cpp compiles the fetched header privately), as
// the reference the patched encoder must match byte for byte.
#ifndef IMGRESIZE_STOCK_JPEG_WRITER_H
#define IMGRESIZE_STOCK_JPEG_WRITER_H

#include <vector>

// One copy of stb_image_write's JPEG entry points: its writer and its
// flip-on-write switch.
using JpegWriteFunction = int (*)(void (*)(void *, void *, int), void *, int, int, int, const void *,
                                  int);
using FlipOnWriteFunction = void (*)(int);

// The file `write` makes of these pixels, collected in memory (rows
// flipped first when flip is non-zero); empty when it refuses them.
inline std::vector<unsigned char> jpeg_bytes(JpegWriteFunction write, FlipOnWriteFunction flip_on_write,
                                             int width, int height, int channels,
                                             const unsigned char *pixels, int quality, int flip)
{
    std::vector<unsigned char> bytes;
    auto append = [](void *context, void *data, int size) {
        auto *collected = static_cast<std::vector<unsigned char> *>(context);
        const auto *first = static_cast<const unsigned char *>(data);
        collected->insert(collected->end(), first, first + size);
    };
    flip_on_write(flip);
    const int ok = write(append, &bytes, width, height, channels, pixels, quality);
    flip_on_write(0);
    if (!ok)
        bytes.clear();
    return bytes;
}

// The file stb_image_write's stbi_write_jpg_to_func writes for these pixels
// (rows flipped first when flip is non-zero, as stbi_flip_vertically_on_write
// asks); empty when it refuses them.
std::vector<unsigned char> stock_jpeg(int width, int height, int channels, const unsigned char *pixels,
                                      int quality, int flip);

#endif
