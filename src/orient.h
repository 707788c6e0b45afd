/*
 * Orientation: a resampled image, still as stored, turned into the picture
 * as displayed for its EXIF orientation.
 */
#ifndef IMGRESIZE_ORIENT_H
#define IMGRESIZE_ORIENT_H

#include "common.h"

/* EXIF orientations 5 to 8 turn the picture by a quarter: the displayed
 * width is the stored height. */
int orientation_swaps_axes(int orientation);

/* Turns a resampled image, still in its stored orientation, into the
 * picture as displayed for EXIF `orientation` (1 to 8). *pixels (a malloc'd
 * block) is replaced by a block of the same size when the layout changes.
 * Returns 0 when memory for that runs out (*pixels is then unchanged). */
int orient_pixels(unsigned char **pixels, int width, int height, int channels, int orientation);

#endif /* IMGRESIZE_ORIENT_H */
