/* Resampling with stb_image_resize2, and the Lanczos-3 kernel. */
#include "common.h"

#include "resample.h"

#include "stb.h"

#include <cmath>

float lanczos3_kernel(float x, float scale, void *user_data)
{
    (void)scale;
    (void)user_data;
    const float t = fabsf(x);
    // At 0 both quotients would be 0/0; their limit is 1, returned for any t below 1e-7.
    if (t < 1e-7f)
        return 1.0f;
    if (t >= 3.0f)
        return 0.0f;
    const float a = 3.1415927f * t;
    const float b = a / 3.0f;
    return (sinf(b) / b) * (sinf(a) / a);
}

float lanczos3_support(float scale, void *user_data)
{
    (void)scale;
    (void)user_data;
    return 3.0f;
}

int resize_pixels(const unsigned char *source, int source_width, int source_height,
                  double content_width, double content_height, unsigned char *destination,
                  int target_width, int target_height, int channels, int filter,
                  struct error_text *error)
{
    if (source_width <= 0 || source_height <= 0) {
        set_error(error, "Invalid dimensions for pixel resizing (%dx%d -> %dx%d)", source_width,
                  source_height, target_width, target_height);
        return 0;
    }
    if (channels < 1 || channels > 4) {
        set_error(error, "Unsupported channel count: %d", channels);
        return 0;
    }

    /* The layout enum's values 1 to 4 are STBIR_1CHANNEL, STBIR_2CHANNEL,
     * STBIR_RGB and STBIR_RGBA. */
    STBIR_RESIZE resize;
    // Strides of 0 mean rows are packed, width * channels bytes each; the layout cast relies on
    // channels having been checked to 1..4 above.
    stbir_resize_init(&resize, source, source_width, source_height, 0, destination, target_width,
                      target_height, 0, (stbir_pixel_layout)channels, STBIR_TYPE_UINT8);
    switch (filter) {
    case IMGRESIZE_FILTER_POINT:
        stbir_set_filters(&resize, STBIR_FILTER_POINT_SAMPLE, STBIR_FILTER_POINT_SAMPLE);
        break;
    case IMGRESIZE_FILTER_BILINEAR:
        stbir_set_filters(&resize, STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE);
        break;
    case IMGRESIZE_FILTER_LANCZOS3:
        /* Installed callbacks take precedence over the filter setting. */
        stbir_set_filter_callbacks(&resize, lanczos3_kernel, lanczos3_support, lanczos3_kernel,
                                   lanczos3_support);
        break;
    default:
        stbir_set_filters(&resize, STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM);
        break;
    }
    // The sub-rectangle is in fractions of the source: content 99.5 of 100 columns gives a right
    // edge of 0.995, so the last column counts half. A whole source skips the call.
    if (content_width < source_width || content_height < source_height)
        stbir_set_input_subrect(&resize, 0.0, 0.0, content_width / source_width,
                                content_height / source_height);

    // The settings above take effect only in this call; a 0 result is reported as the library's
    // failure.
    if (!stbir_resize_extended(&resize)) {
        set_error(error, "stb_image_resize2 failed to resize image buffer");
        return 0;
    }
    return 1;
}
