/* Orientation: the displayed picture from the stored one, by copying each
 * pixel from where EXIF says it lies. */
#include "common.h"

#include "orient.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

int orientation_swaps_axes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

/* Copies pixels of `Channels` samples from `source` into `destination` in
 * destination order, stepping through the source by `step_x` for each
 * destination column and `step_y` for each row (both in samples). */
template <int Channels>
static void copy_oriented(const unsigned char *source, ptrdiff_t start, ptrdiff_t step_x,
                          ptrdiff_t step_y, unsigned char *destination, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const unsigned char *from = source + start + step_y * y;
        for (int x = 0; x < width; ++x, from += step_x, destination += Channels)
            memcpy(destination, from, Channels);
    }
}

int orient_pixels(unsigned char **pixels, int width, int height, int channels, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return 1;
    /* Where the displayed pixel (x, y) lies in the stored image, as EXIF
     * defines the orientations by where the stored first row and first
     * column appear: a start and a step per displayed column and row. */
    const ptrdiff_t pixel = channels, row = (ptrdiff_t)width * channels;
    const ptrdiff_t last_column = (ptrdiff_t)(width - 1) * pixel;
    const ptrdiff_t last_row = (ptrdiff_t)(height - 1) * row;
    ptrdiff_t start = 0, step_x = pixel, step_y = row;
    switch (orientation) {
    case 2: /* mirrored left to right */
        start = last_column, step_x = -pixel, step_y = row;
        break;
    case 3: /* turned half a turn */
        start = last_row + last_column, step_x = -pixel, step_y = -row;
        break;
    case 4: /* mirrored top to bottom */
        start = last_row, step_x = pixel, step_y = -row;
        break;
    case 5: /* transposed: stored rows are displayed columns, left to right */
        start = 0, step_x = row, step_y = pixel;
        break;
    case 6: /* stored top row on the right: turned a quarter clockwise */
        start = last_row, step_x = -row, step_y = pixel;
        break;
    case 7: /* transposed across the other diagonal */
        start = last_row + last_column, step_x = -row, step_y = -pixel;
        break;
    default: /* 8, stored top row on the left: turned a quarter anticlockwise */
        start = last_column, step_x = row, step_y = -pixel;
        break;
    }
    const int swaps = orientation_swaps_axes(orientation);
    const int displayed_width = swaps ? height : width;
    const int displayed_height = swaps ? width : height;
    unsigned char *displayed = (unsigned char *)malloc((size_t)width * height * channels);
    if (displayed == NULL)
        return 0;
    switch (channels) {
    case 1:
        copy_oriented<1>(*pixels, start, step_x, step_y, displayed, displayed_width,
                         displayed_height);
        break;
    case 2:
        copy_oriented<2>(*pixels, start, step_x, step_y, displayed, displayed_width,
                         displayed_height);
        break;
    case 3:
        copy_oriented<3>(*pixels, start, step_x, step_y, displayed, displayed_width,
                         displayed_height);
        break;
    default:
        copy_oriented<4>(*pixels, start, step_x, step_y, displayed, displayed_width,
                         displayed_height);
        break;
    }
    free(*pixels);
    *pixels = displayed;
    return 1;
}
