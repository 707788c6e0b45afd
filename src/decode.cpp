/* Decoding the source with stb_image: the decode bound first, then the
 * decode, reduced for a large JPEG reduction. */
#include "common.h"

#include "decode.h"

#include "decode_bound.h"
#include "source.h"
#include "stb.h"


/* Whether stb_image's blocks must start zeroed while `format`'s decoder
 * runs (see stb.cpp: the PNG decoder writes every byte it passes on). */
static int decoder_needs_zeroing(enum source_format format)
{
    return format != SOURCE_PNG;
}

/* Shrink-on-load: a JPEG can be decoded at 1/2, 1/4 or 1/8 of its size
 * straight from its DCT blocks, each pixel the mean of the pixels it stands
 * for, which spares most of the decoding work and memory of a large
 * reduction. Returns the largest such scale that leaves the decoded image
 * (sides rounded up) at least twice the target on both axes, so that the
 * resampler still filters at least 2:1 with the chosen filter and the
 * result matches the full decode's; 1 for any other format, for point
 * sampling (which must pick source pixels), for an enlargement and for a
 * full-size decode (target 0 x 0). */
int jpeg_decode_scale(const struct source *source, int target_width, int target_height,
                      int filter)
{
    if (source->format != SOURCE_JPEG || filter == IMGRESIZE_FILTER_POINT ||
        target_width <= 0 || target_height <= 0)
        return 1;
    for (int scale = 8; scale > 1; scale /= 2) {
        const long long width = ((long long)source->stored_width + scale - 1) / scale;
        const long long height = ((long long)source->stored_height + scale - 1) / scale;
        if (width >= 2LL * target_width && height >= 2LL * target_height)
            return scale;
    }
    return 1;
}

unsigned char *decode_source(struct source *source, int target_width, int target_height,
                             int filter, int *width, int *height, int *channels,
                             const char **reason)
{
    *width = *height = *channels = 0;
    source->decode_scale = 1;
    if (!decode_is_plausible(source, reason))
        return NULL;
    source->decode_scale = jpeg_decode_scale(source, target_width, target_height, filter);
    const int zeroed = stb_zero_blocks(decoder_needs_zeroing(source->format));
    unsigned char *pixels =
        stb_decode(&source->input, width, height, channels, source->decode_scale);
    stb_zero_blocks(zeroed);
    if (pixels == NULL)
        *reason = stbi_failure_reason();
    /* A layout the decoder cannot reduce (a component sampled at a third of
     * the width or height) comes back at full size. */
    else if (*width == source->stored_width && *height == source->stored_height)
        source->decode_scale = 1;
    return pixels;
}
