/* stb_image_resize2 as released: the stock resampler, with the filter the
 * library uses by default. */
#include "bench_stb.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize2.h>

int direct_resize(const unsigned char *source, int source_width, int source_height,
                  unsigned char *destination, int width, int height, int channels)
{
    STBIR_RESIZE resize;
    stbir_resize_init(&resize, source, source_width, source_height, 0, destination, width, height,
                      0, (stbir_pixel_layout)channels, STBIR_TYPE_UINT8);
    stbir_set_filters(&resize, STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM);
    return stbir_resize_extended(&resize);
}
