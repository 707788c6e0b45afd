# Vertical reductions past the gather limit (a filter more than 32 input rows
# tall: beyond 8x for Catmull-Rom and Mitchell) are computed by scattering:
# each input row is added into the output rows it touches. The scatter table
# (one run of output rows per input row) is built by pivoting the gather
# table (one run of input rows per output row), output by output. The pivot
# keeps `highest_set`, the last input row it has started a run for; a row
# beyond it starts a new run, a row below it is appended to its run. When a
# row that had no weight in any earlier output (its weight was exactly 0)
# gets its first one, the pivot set `highest_set` back down to that row, so
# every later row of the same output, which already held the previous
# output's weight, was taken as new and started its run again: the weights
# for the previous output were lost.
#
# Catmull-Rom is exactly 0 at a distance of one output row (Mitchell at 8/7
# of one), and with a rational scale (the same weights repeat every few
# outputs) some input row falls exactly there. The rows lost are the far
# tail of the previous output, where Catmull-Rom is negative, so each
# output's weights summed to more than 1 (1.0417 for 3000 -> 24 rows): a flat
# grey 128 came out as 133 on every row but the last. Point, triangle and the
# library's Lanczos-3 (whose single-precision zeros are not exactly 0) have
# no such zero inside their reach. With four channels the colour is divided
# by the filtered alpha, which carries the same error, so only a translucent
# alpha showed it.
#
# Found by a sweep of flat images over random sizes; each output's scatter
# weights were then summed and the input rows missing from them listed. The
# mend lets `highest_set` only grow. Reproducer (stb_image_resize2 2.12):
#
#   unsigned char in[3000], out[24];
#   memset(in, 128, sizeof in);
#   stbir_resize(in, 1, 3000, 0, out, 1, 24, 0, STBIR_1CHANNEL, STBIR_TYPE_UINT8,
#                STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM);
#   /* out[0..22] are 133 and out[23] 128; all should be 128 */
set(patch_header stb_image_resize2.h)
set(patch_original [=[
                scatter_coeffs[0]  = gc;
                highest_set = k;
]=])
set(patch_replacement [=[
                scatter_coeffs[0]  = gc;
                /* A row below highest_set whose first weight comes now must
                 * not pull it back, or the rows after it lose theirs. */
                if ( k > highest_set )
                  highest_set = k;
]=])
