/*
 * Resampling: stb_image_resize2 set up the same way for every call, with
 * one of four filters, the Lanczos-3 kernel being the library's own.
 */
#ifndef IMGRESIZE_RESAMPLE_H
#define IMGRESIZE_RESAMPLE_H

#include "common.h"

/* sinc(t) * sinc(t / 3), cut off at 3, in single precision throughout: the
 * resampler's kernel callback for IMGRESIZE_FILTER_LANCZOS3. */
float lanczos3_kernel(float x, float scale, void *user_data);

/* The Lanczos-3 kernel's support callback: 3 at every scale. */
float lanczos3_support(float scale, void *user_data);

/* Resamples an 8-bit interleaved image with `filter` (an IMGRESIZE_FILTER_*
 * code; any other value is Catmull-Rom). Edges are clamped; 4-channel
 * images are treated as straight alpha. `content_width` x `content_height`
 * (source pixels, at most the source's size) is the part of the source the
 * picture covers: less than the whole when a reduced JPEG decode rounded a
 * side up, its last column or row then standing partly for pixels beyond
 * the picture's edge. Returns 1 when `destination` holds the result; 0 with
 * the message in `error`. */
int resize_pixels(const unsigned char *source, int source_width, int source_height,
                  double content_width, double content_height, unsigned char *destination,
                  int target_width, int target_height, int channels, int filter,
                  struct error_text *error);

#endif /* IMGRESIZE_RESAMPLE_H */
