// The unpatched stb_image_write, compiled static into this file alone.
#include "stock_jpeg_writer.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#ifdef STBIW__JPG_SSE2
#  error "stock_jpeg_writer.cpp got the patched stb_image_write.h; it must see the fetched header"
#endif

// Gives jpeg_bytes this file's copy of the writer's JPEG encoder and its flip switch, so the
// caller gets bytes from the stock writer rather than the patched one.
std::vector<unsigned char> stock_jpeg(int width, int height, int channels, const unsigned char *pixels,
                                      int quality, int flip)
{
    // STB_IMAGE_WRITE_STATIC makes both functions static to this file, so they are handed over as
    // function pointers.
    return jpeg_bytes(stbi_write_jpg_to_func, stbi_flip_vertically_on_write, width, height, channels,
                      pixels, quality, flip);
}
