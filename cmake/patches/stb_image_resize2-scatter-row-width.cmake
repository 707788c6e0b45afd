# Vertical reductions past the gather limit are computed by scattering (see
# stb_image_resize2-scatter-pivot-rows.cmake). The scatter table holds, for
# each input row, the weights of the output rows it touches, in a slot of
# ceil(2 * support) weights; a weight that does not fit is dropped. But the
# gather table it is pivoted from decides which outputs an input row touches
# by rounding the ends of the filter's reach in single precision, and a row
# whose centre lies on (or within rounding of) the border between two outputs
# can be given to one output more than that: two instead of one for point
# sampling. Its weight for the extra output was dropped, while the gather
# table had normalised that output's weights with it counted.
#
# For point sampling this darkens every output row that had such a row at
# its border, by one part in the number of rows it averages: a flat 128
# reduced from 2702 to 84 rows gave 124 on every sixth row. For the other
# filters such a weight would lie at the very end of the filter, close to 0;
# none was seen dropped.
#
# Found by the same sweep of flat images, then by comparing every weight of
# the scatter table with the gather table it came from. One more weight per
# input row holds every output the gather table gives it; the scatter table
# then equals the gather table exactly (checked on 9775 random scattered
# sizes over every built-in filter and a Lanczos-3 callback). It costs 4
# bytes more for each input row. Reproducer (stb_image_resize2 2.12):
#
#   unsigned char in[2702], out[84];
#   memset(in, 128, sizeof in);
#   stbir_resize(in, 1, 2702, 0, out, 1, 84, 0, STBIR_1CHANNEL, STBIR_TYPE_UINT8,
#                STBIR_EDGE_CLAMP, STBIR_FILTER_POINT_SAMPLE);
#   /* out[3], out[9], out[15], ... are 124; all should be 128 */
set(patch_header stb_image_resize2.h)
set(patch_original [=[
    case 0:
      return (int)STBIR_CEILF(support(scale, user_data) * 2.0f);
]=])
set(patch_replacement [=[
    case 0:
      /* One more: the gather ranges an input row is pivoted from can give
       * it one output more than 2 * support. */
      return (int)STBIR_CEILF(support(scale, user_data) * 2.0f) + 1;
]=])
