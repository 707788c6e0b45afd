/*
 * The target size guard: a target whose byte counts could overflow the ints
 * of the resampler or an encoder is refused before the destination exists.
 */
#ifndef IMGRESIZE_SIZE_GUARD_H
#define IMGRESIZE_SIZE_GUARD_H

#include "common.h"

#include "encode.h"

/* Applies the guard's rules (size_guard.cpp) to a `width` x `height` target
 * of `channels` channels, resampled with `filter` from a `source_width` x
 * `source_height` source and written as `format`. The resampler works in
 * the source's stored orientation: `swaps` says that its target is `height`
 * x `width`. Returns 1 and stores the destination's byte count when the
 * target fits; 0 when it does not. */
int target_size_fits(int source_width, int source_height, int width, int height, int swaps,
                     int channels, enum output_format format, int filter, size_t *byte_count);

#endif /* IMGRESIZE_SIZE_GUARD_H */
