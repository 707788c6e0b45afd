/* stb_image as released, with its default allocator: the stock decoder. */
#include "bench_stb.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

int direct_info(const char *path, int *width, int *height, int *channels)
{
    // Reads only the header to fill the sizes; returns 0 when the file cannot be read or
    // recognised.
    return stbi_info(path, width, height, channels);
}

unsigned char *direct_load(const char *path, int *width, int *height, int *channels)
{
    // Desired channels 0 keeps the file's own channel count, which is also stored in *channels, so
    // callers must size buffers from that value.
    return stbi_load(path, width, height, channels, 0);
}

unsigned char *direct_load_from_memory(const unsigned char *data, int length, int *width,
                                       int *height, int *channels)
{
    return stbi_load_from_memory(data, length, width, height, channels, 0);
}

// Pixels from both load functions must be released here, through stb_image's allocator.
void direct_free(void *pixels)
{
    stbi_image_free(pixels);
}
