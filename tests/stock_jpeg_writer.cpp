// The unpatched stb_image_write, compiled static into this file alone.
#include "stock_jpeg_writer.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#ifdef STBIW__JPG_SSE2
#  error "stock_jpeg_writer.cpp got the patched stb_image_write.h; it must see the fetched header"
#endif

namespace {

void append(void *context, void *data, int size)
{
    auto *bytes = static_cast<std::vector<unsigned char> *>(context);
    const auto *first = static_cast<const unsigned char *>(data);
    bytes->insert(bytes->end(), first, first + size);
}

} // namespace

std::vector<unsigned char> stock_jpeg(int width, int height, int channels, const unsigned char *pixels,
                                      int quality, int flip)
{
    std::vector<unsigned char> bytes;
    stbi_flip_vertically_on_write(flip);
    const int ok = stbi_write_jpg_to_func(append, &bytes, width, height, channels, pixels, quality);
    stbi_flip_vertically_on_write(0);
    if (!ok)
        bytes.clear();
    return bytes;
}
