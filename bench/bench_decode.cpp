/* imgresize_bench_decode: decodes one image file in this process, in turns,
 * with the library's decoder (its own units linked here: its patched
 * stb_image, its allocator) and with stock stb_image, and prints the
 * best and the median time of each and their ratio.
 *
 *   imgresize_bench_decode FILE [ROUNDS] [TARGET_WIDTH TARGET_HEIGHT]
 *
 * A target makes the library decode as imgresize_exact would for that size
 * with the default filter (a JPEG then possibly reduced); stock stb_image
 * always decodes in full. */
#include "common.h"

#include "decode.h"
#include "source.h"
#include "stb.h"

#include "bench_stb.h"

#include <algorithm>
#include <chrono>
#include <vector>

static double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static unsigned char *library_decode(const char *path, int target_width, int target_height,
                                     int *width, int *height, int *channels)
{
    struct image_input file = {};
    file.path = path;
    struct source input;
    const char *reason = NULL;
    if (!open_source(&file, &input, &reason))
        return NULL;
    unsigned char *pixels = decode_source(&input, target_width, target_height,
                                          IMGRESIZE_FILTER_BICUBIC, width, height, channels,
                                          &reason);
    close_source(&input);
    return pixels;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: imgresize_bench_decode FILE [ROUNDS] [TARGET_WIDTH TARGET_HEIGHT]\n");
        return 2;
    }
    const int rounds = argc >= 3 ? atoi(argv[2]) : 15;
    const int target_width = argc >= 5 ? atoi(argv[3]) : 0;
    const int target_height = argc >= 5 ? atoi(argv[4]) : 0;
    std::vector<double> times[2];
    int sizes[2][2] = {{0, 0}, {0, 0}};
    for (int round = 0; round <= rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2; /* 0 library, 1 stock; alternating order */
            int width = 0, height = 0, channels = 0;
            const double start = now_seconds();
            unsigned char *pixels =
                which == 0 ? library_decode(argv[1], target_width, target_height, &width, &height,
                                            &channels)
                           : direct_load(argv[1], &width, &height, &channels);
            const double elapsed = now_seconds() - start;
            if (pixels == NULL) {
                fprintf(stderr, "imgresize_bench_decode: cannot decode %s\n", argv[1]);
                return 1;
            }
            if (which == 0)
                stbi_image_free(pixels);
            else
                direct_free(pixels);
            sizes[which][0] = width;
            sizes[which][1] = height;
            if (round > 0) /* the first round warms the caches */
                times[which].push_back(elapsed);
        }
    }
    double best[2], median[2];
    for (int k = 0; k < 2; ++k) {
        std::sort(times[k].begin(), times[k].end());
        best[k] = times[k].front() * 1000.0;
        median[k] = times[k][times[k].size() / 2] * 1000.0;
    }
    printf("| %s | %dx%d | %.1f | %.1f | %dx%d | %.1f | %.1f | %.3f | %.3f |\n", argv[1],
           sizes[0][0], sizes[0][1], best[0], median[0], sizes[1][0], sizes[1][1], best[1],
           median[1], best[0] / best[1], median[0] / median[1]);
    return 0;
}
