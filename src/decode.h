/*
 * Decoding: the source's pixels from stb_image, after the decode bound, with
 * a large JPEG reduction decoded at 1/2, 1/4 or 1/8 of its size
 * (shrink-on-load), and stb_image's blocks zeroed where its decoder needs it.
 */
#ifndef IMGRESIZE_DECODE_H
#define IMGRESIZE_DECODE_H

#include "common.h"

struct source;

/* Shrink-on-load: the reduction a JPEG `source` is decoded at for a
 * `target_width` x `target_height` resample (stored orientation) with
 * `filter`; 1 for a full decode. */
int jpeg_decode_scale(const struct source *source, int target_width, int target_height,
                      int filter);

/* Decodes the source in its own channel count. `target_width` x
 * `target_height` is the size the pixels will be resampled to with `filter`,
 * in the stored orientation (0 x 0: none, decode at full size); a JPEG much
 * larger than that is decoded reduced (source->decode_scale). Returns the
 * pixels (release with stbi_image_free) with their size and channel count,
 * or NULL with *reason set. */
unsigned char *decode_source(struct source *source, int target_width, int target_height,
                             int filter, int *width, int *height, int *channels,
                             const char **reason);

#endif /* IMGRESIZE_DECODE_H */
