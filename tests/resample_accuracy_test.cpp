// Resampling checked against what the four filters are defined to do, on
// the library's own units linked into this program: a flat image stays
// flat at every size, filter and channel count, and random images agree with
// an independent double-precision resampler written here from the filters'
// definitions (it shares no code with stb_image_resize2). The reference
// models the alpha weighting of four-channel images, so their alpha is
// random too.
//
// Measured with the build's patched stb_image_resize2 2.12 (x86-64 release
// build, the seeds below): every output sample of 3200 flat resizes equals
// its input level; against the reference, mean differences of 0.0000 to
// 0.0046 levels per filter and channel count and a largest difference of 1
// level (values within float rounding of .5). Unpatched, 74 of the 800
// Catmull-Rom resizes and 9 of the 800 point-sampled ones changed a flat
// image, by up to 10 and 5 levels, and Catmull-Rom was up to 7 levels off the
// reference (mean up to 0.12): all in vertical reductions computed by
// scattering input rows (cmake/patches/stb_image_resize2-scatter-*.cmake).
#include "common.h"

#include "resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// splitmix64: the same sizes and pixels on every platform and library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    int between(int low, int high)
    {
        return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // Log-uniform in [low, high]: reductions of 2x and 200x are as likely
    // as those of 1x to 2x.
    double factor(double low, double high) { return low * std::pow(high / low, uniform()); }

private:
    uint64_t state_;
};

struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels;

    unsigned char at(int x, int y, int c) const
    {
        return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
    }
};

Image resample(const Image &source, int width, int height, int filter)
{
    Image target;
    target.width = width;
    target.height = height;
    target.channels = source.channels;
    target.pixels.assign(static_cast<size_t>(width) * height * source.channels, 0);
    char message[ERROR_CAPACITY] = "";
    error_text error{message, sizeof message};
    EXPECT_EQ(1, resize_pixels(source.pixels.data(), source.width, source.height, source.width,
                               source.height, target.pixels.data(), width, height,
                               source.channels, filter, &error))
        << message;
    return target;
}

struct Size {
    int width, height;
};

struct Resize {
    Size source, target;
};

std::string describe(const Resize &r, int filter, int channels)
{
    return std::to_string(r.source.width) + "x" + std::to_string(r.source.height) + " -> " +
           std::to_string(r.target.width) + "x" + std::to_string(r.target.height) + ", filter " +
           std::to_string(filter) + ", " + std::to_string(channels) + " channel(s)";
}

// A side of `target` pixels reduced `factor` times (factor below 1:
// enlarged), at most `longest` source pixels.
int source_side(int target, double factor, int longest)
{
    const long side = std::lround(target * factor);
    return static_cast<int>(std::max(1L, std::min(static_cast<long>(longest), side)));
}

// The kinds of random resize.
enum Kind {
    // The height reduced, with a narrow width: the kind stb_image_resize2
    // computes by scattering input rows (beyond 8x for Catmull-Rom, 32x for
    // point sampling), where its faults were. Cheap, so the sweeps run many.
    REDUCE_HEIGHT,
    REDUCE_WIDTH, // the same, across
    // Each axis from 4x enlarged to 40x reduced; a third of them by the same
    // amount on a square, where the vertical weights are pivoted from the
    // horizontal ones.
    CHANGE_BOTH,
    ENLARGE_BOTH,
};
const Kind kind_cycle[] = {REDUCE_HEIGHT, REDUCE_HEIGHT, REDUCE_HEIGHT, REDUCE_HEIGHT,
                           REDUCE_WIDTH,  CHANGE_BOTH,   CHANGE_BOTH,   ENLARGE_BOTH};

// A random resize of `kind`: `most` is the largest reduction, `longest` the
// longest source side.
Resize random_resize(Random &random, Kind kind, double most, int longest)
{
    Resize r{};
    switch (kind) {
    case REDUCE_HEIGHT:
    case REDUCE_WIDTH: {
        const int along = random.between(1, 120), across = random.between(1, 6);
        const Size small{random.between(1, 6), along};
        const Size large{across, source_side(along, random.factor(1.0, most), longest)};
        r.source = large;
        r.target = small;
        if (kind == REDUCE_WIDTH) {
            r.source = {large.height, large.width};
            r.target = {small.height, small.width};
        }
        break;
    }
    case CHANGE_BOTH: {
        r.target = {random.between(1, 24), random.between(1, 24)};
        const double x = random.factor(0.25, 40.0);
        const double y = random.between(0, 2) == 0 ? x : random.factor(0.25, 40.0);
        if (x == y)
            r.target.height = r.target.width;
        r.source = {source_side(r.target.width, x, longest / 16),
                    source_side(r.target.height, y, longest / 16)};
        break;
    }
    case ENLARGE_BOTH:
        r.source = {random.between(1, 12), random.between(1, 12)};
        r.target = {source_side(r.source.width, random.factor(1.0, 8.0), 96),
                    source_side(r.source.height, random.factor(1.0, 8.0), 96)};
        break;
    }
    return r;
}

// ---- A flat image stays flat ------------------------------------------------

// Resizes an image of one colour (`levels`, one per channel) as `r` says and
// returns the largest difference of any output sample from its channel's
// level; the first differing sample is described in `where`.
int flat_deviation(const Resize &r, const std::vector<unsigned char> &levels, int filter,
                   std::string &where)
{
    const int channels = static_cast<int>(levels.size());
    Image source;
    source.width = r.source.width;
    source.height = r.source.height;
    source.channels = channels;
    source.pixels.resize(static_cast<size_t>(source.width) * source.height * channels);
    for (size_t i = 0; i < source.pixels.size(); ++i)
        source.pixels[i] = levels[i % channels];

    const Image target = resample(source, r.target.width, r.target.height, filter);
    int worst = 0;
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int deviation = std::abs(target.at(x, y, c) - levels[c]);
                if (deviation > 0 && where.empty()) {
                    where = "sample (" + std::to_string(x) + "," + std::to_string(y) +
                            ") channel " + std::to_string(c) + " is " +
                            std::to_string(target.at(x, y, c)) + ", not " +
                            std::to_string(levels[c]);
                }
                worst = std::max(worst, deviation);
            }
        }
    }
    return worst;
}

std::vector<unsigned char> random_levels(Random &random, int channels)
{
    std::vector<unsigned char> levels(channels);
    for (unsigned char &level : levels) {
        const int pick = random.between(0, 9);
        level = static_cast<unsigned char>(pick == 0 ? 0 : pick == 1 ? 255 : random.between(0, 255));
    }
    return levels;
}

// Sizes at which stb_image_resize2 2.12 used to change a flat image: a grey
// column reduced with Catmull-Rom came out 4% too bright, and with point
// sampling every sixth row 3% too dark.
TEST(FlatImage, KnownScatterFaultSizesStayFlat)
{
    const struct {
        Resize resize;
        int filter;
    } cases[] = {
        {{{1, 3000}, {1, 24}}, IMGRESIZE_FILTER_BICUBIC},
        {{{1, 3000}, {1, 40}}, IMGRESIZE_FILTER_BICUBIC},
        {{{1, 3000}, {1, 72}}, IMGRESIZE_FILTER_BICUBIC},
        {{{1, 3000}, {1, 88}}, IMGRESIZE_FILTER_BICUBIC},
        {{{1, 3000}, {1, 120}}, IMGRESIZE_FILTER_BICUBIC},
        {{{1, 3000}, {1, 200}}, IMGRESIZE_FILTER_BICUBIC},
        {{{120, 3000}, {24, 24}}, IMGRESIZE_FILTER_BICUBIC},
        {{{197, 197}, {21, 21}}, IMGRESIZE_FILTER_BICUBIC},
        {{{1, 2702}, {1, 84}}, IMGRESIZE_FILTER_POINT},
        {{{3, 2702}, {2, 84}}, IMGRESIZE_FILTER_POINT},
    };
    for (const auto &c : cases) {
        for (int channels = 1; channels <= 4; ++channels) {
            const std::vector<unsigned char> levels{128, 200, 17, 99};
            const std::vector<unsigned char> used(levels.begin(), levels.begin() + channels);
            SCOPED_TRACE(describe(c.resize, c.filter, channels));
            std::string where;
            EXPECT_EQ(0, flat_deviation(c.resize, used, c.filter, where)) << where;
        }
    }
}

// Random sizes (fixed seed), reductions from 1x to 300x on either axis or
// both, and enlargements, with every filter code and channel count: every
// output sample equals the input level.
TEST(FlatImage, EverySizeFilterAndChannelCountKeepsTheLevel)
{
    const int cases_per_setting = 200;
    Random random(20261212);
    for (int filter = 0; filter <= 3; ++filter) {
        for (int channels = 1; channels <= 4; ++channels) {
            int failed = 0, worst = 0;
            for (int i = 0; i < cases_per_setting; ++i) {
                const Resize r = random_resize(random, kind_cycle[i % 8], 300.0, 12000);
                const std::vector<unsigned char> levels = random_levels(random, channels);
                std::string where;
                const int deviation = flat_deviation(r, levels, filter, where);
                worst = std::max(worst, deviation);
                if (deviation != 0 && ++failed <= 3)
                    ADD_FAILURE() << describe(r, filter, channels) << ": " << where;
            }
            std::printf("flat images, filter %d, %d channel(s): %d of %d resizes changed, "
                        "largest deviation %d\n",
                        filter, channels, failed, cases_per_setting, worst);
            EXPECT_EQ(0, failed) << "filter " << filter << ", " << channels
                                 << " channel(s): resizes that changed a flat image";
        }
    }
}

// ---- An independent reference -----------------------------------------------

// The kernels, in the filter's own units.
double triangle(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// Keys' cubic with a = -0.5.
double catmull_rom(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0)
        return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

double sinc(double x)
{
    const double pi = 3.14159265358979323846;
    return x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
}

double lanczos3(double x)
{
    return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

struct Tap {
    int index;
    double weight;
};

// Filters 1 to 3 along one axis: the taps of each output pixel. Output pixel
// o is centred on source position (o + 0.5) * in / out. Enlarging (or
// keeping the size), the kernel is evaluated in source pixels; reducing, in
// target pixels, so its reach grows to support * in / out source pixels.
// Source pixels beyond an edge repeat the edge pixel; weights sum to 1.
std::vector<std::vector<Tap>> filter_taps(int filter, int in, int out)
{
    double (*kernel)(double) = filter == 1 ? triangle : filter == 2 ? catmull_rom : lanczos3;
    const double support = filter == 1 ? 1.0 : filter == 2 ? 2.0 : 3.0;
    const double scale = static_cast<double>(out) / in;
    const double unit = out < in ? scale : 1.0; // kernel units per source pixel
    const double reach = support / unit;
    std::vector<std::vector<Tap>> taps(out);
    for (int o = 0; o < out; ++o) {
        const double centre = (o + 0.5) / scale;
        std::vector<double> weights(in, 0.0);
        double total = 0.0;
        for (int j = static_cast<int>(std::floor(centre - reach)) - 1;
             j <= static_cast<int>(std::ceil(centre + reach)) + 1; ++j) {
            const double w = kernel(((j + 0.5) - centre) * unit);
            weights[std::min(std::max(j, 0), in - 1)] += w;
            total += w;
        }
        for (int j = 0; j < in; ++j)
            if (weights[j] != 0.0)
                taps[o].push_back({j, weights[j] / total});
    }
    return taps;
}

// Point sampling along one axis: each output pixel is the plain average of
// a run of source pixels. Enlarging, it is the one pixel under the output
// pixel's centre; reducing, the pixels whose centres lie inside the output
// pixel. A centre exactly on the border between two pixels may go either
// way (stb decides in single precision), so each output pixel has a list of
// runs to choose from: the one or two pixels the centre lies between when
// enlarging; the pixels strictly inside, with or without each pixel centred
// on a border, when reducing. Exact in integers: source centre j + 0.5 lies
// at target position (2j + 1) * out / (2 * in).
struct Run {
    int first, last;
};

std::vector<std::vector<Run>> point_runs(int in, int out)
{
    std::vector<std::vector<Run>> runs(out);
    const int64_t twice_in = 2 * static_cast<int64_t>(in), twice_out = 2 * static_cast<int64_t>(out);
    if (out >= in) {
        for (int o = 0; o < out; ++o) {
            const int64_t position = (2 * static_cast<int64_t>(o) + 1) * in; // times 2 * out
            const int j = static_cast<int>(position / twice_out);
            runs[o].push_back({j, j});
            if (position % twice_out == 0 && out != in)
                runs[o].push_back({j - 1, j - 1});
        }
        return runs;
    }
    std::vector<int> first(out, in), last(out, -1), on_low(out, -1), on_high(out, -1);
    for (int j = 0; j < in; ++j) {
        const int64_t position = (2 * static_cast<int64_t>(j) + 1) * out; // times 2 * in
        const int o = static_cast<int>(position / twice_in);
        if (position % twice_in != 0) {
            first[o] = std::min(first[o], j);
            last[o] = std::max(last[o], j);
        } else { // on the border between o - 1 and o
            on_low[o] = j;
            on_high[o - 1] = j;
        }
    }
    for (int o = 0; o < out; ++o) {
        for (int low = 0; low <= (on_low[o] >= 0); ++low)
            for (int high = 0; high <= (on_high[o] >= 0); ++high)
                runs[o].push_back({first[o] - low, last[o] + high});
    }
    return runs;
}

int round_level(double value)
{
    return static_cast<int>(std::floor(std::min(255.0, std::max(0.0, value)) + 0.5));
}

struct Agreement {
    double total = 0.0; // sum of absolute differences
    long samples = 0;
    int worst = 0;

    void add(int difference)
    {
        total += difference;
        ++samples;
        worst = std::max(worst, difference);
    }
    double mean() const { return samples ? total / samples : 0.0; }
};

// Point sampling on both axes, no alpha weighting: for each output sample,
// the average (from a summed-area table) over the choice of runs closest to
// the library's value.
void compare_point(const Image &source, const Image &target, Agreement &agreement)
{
    const int w = source.width, h = source.height, n = source.channels;
    std::vector<int64_t> sums(static_cast<size_t>(w + 1) * (h + 1) * n, 0);
    auto sum_at = [&](int x, int y, int c) -> int64_t & {
        return sums[(static_cast<size_t>(y) * (w + 1) + x) * n + c];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                sum_at(x + 1, y + 1, c) = source.at(x, y, c) + sum_at(x, y + 1, c) +
                                          sum_at(x + 1, y, c) - sum_at(x, y, c);

    const auto across = point_runs(w, target.width), down = point_runs(h, target.height);
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            for (int c = 0; c < n; ++c) {
                int best = 256;
                for (const Run &rx : across[x]) {
                    for (const Run &ry : down[y]) {
                        const int64_t sum = sum_at(rx.last + 1, ry.last + 1, c) -
                                            sum_at(rx.first, ry.last + 1, c) -
                                            sum_at(rx.last + 1, ry.first, c) +
                                            sum_at(rx.first, ry.first, c);
                        const double count = static_cast<double>(rx.last - rx.first + 1) *
                                             (ry.last - ry.first + 1);
                        best = std::min(best, std::abs(target.at(x, y, c) -
                                                       round_level(sum / count)));
                    }
                }
                agreement.add(best);
            }
        }
    }
}

// Filters 1 to 3, separable: rows first, then columns. Four channels are
// straight alpha, and colour is weighted by alpha while filtering: the
// output colour is the filtered colour times alpha divided by the filtered
// alpha. Colour is not compared where the output alpha rounds to 0: it is
// then invisible and the division ill-conditioned.
void compare_filtered(const Image &source, const Image &target, int filter,
                      Agreement &agreement)
{
    const int n = source.channels;
    const bool weighted = n == 4;
    const int planes = weighted ? 7 : n; // colour, alpha, colour times alpha
    auto value = [&](int x, int y, int p) -> double {
        if (p < n)
            return source.at(x, y, p);
        return source.at(x, y, p - 4) * (source.at(x, y, 3) / 255.0);
    };

    const auto across = filter_taps(filter, source.width, target.width);
    const auto down = filter_taps(filter, source.height, target.height);
    std::vector<double> rows(static_cast<size_t>(target.width) * source.height * planes, 0.0);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < target.width; ++x)
            for (int p = 0; p < planes; ++p) {
                double sum = 0.0;
                for (const Tap &t : across[x])
                    sum += t.weight * value(t.index, y, p);
                rows[(static_cast<size_t>(y) * target.width + x) * planes + p] = sum;
            }

    std::vector<double> pixel(planes);
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            for (int p = 0; p < planes; ++p) {
                double sum = 0.0;
                for (const Tap &t : down[y])
                    sum += t.weight * rows[(static_cast<size_t>(t.index) * target.width + x) * planes + p];
                pixel[p] = sum;
            }
            for (int c = 0; c < n; ++c) {
                double expected = pixel[c];
                if (weighted && c < 3) {
                    const double alpha = pixel[3];
                    if (round_level(alpha) == 0)
                        continue;
                    expected = pixel[4 + c] * 255.0 / alpha;
                }
                agreement.add(std::abs(target.at(x, y, c) - round_level(expected)));
            }
        }
    }
}

// Random images (every sample uniform in 0..255, alpha too) over random
// sizes, every filter code and channel count, compared with the reference:
// mean absolute difference at most 0.5 levels, largest at most 2.
TEST(Reference, RandomImagesAgreeWithTheDefinitionOfEveryFilter)
{
    const int cases_per_setting = 32;
    Random random(4153);
    for (int filter = 0; filter <= 3; ++filter) {
        for (int channels = 1; channels <= 4; ++channels) {
            Agreement agreement;
            for (int i = 0; i < cases_per_setting; ++i) {
                const Resize r = random_resize(random, kind_cycle[i % 8], 200.0, 2400);
                Image source;
                source.width = r.source.width;
                source.height = r.source.height;
                source.channels = channels;
                source.pixels.resize(static_cast<size_t>(source.width) * source.height * channels);
                for (unsigned char &sample : source.pixels)
                    sample = static_cast<unsigned char>(random.between(0, 255));

                const Image target = resample(source, r.target.width, r.target.height, filter);
                Agreement one;
                if (filter == IMGRESIZE_FILTER_POINT)
                    compare_point(source, target, one);
                else
                    compare_filtered(source, target, filter, one);
                EXPECT_LE(one.worst, 2) << describe(r, filter, channels);
                agreement.total += one.total;
                agreement.samples += one.samples;
                agreement.worst = std::max(agreement.worst, one.worst);
            }
            std::printf("reference, filter %d, %d channel(s): %ld samples, mean difference %.4f, "
                        "largest %d\n",
                        filter, channels, agreement.samples, agreement.mean(), agreement.worst);
            EXPECT_LE(agreement.mean(), 0.5) << "filter " << filter << ", " << channels
                                             << " channel(s)";
        }
    }
}

// The reference itself, on cases worked out by hand: it must not agree with
// the library merely by sharing its mistakes.
TEST(Reference, GivesHandWorkedValues)
{
    // Halving with the triangle: output 0 is centred on source position 1,
    // between pixels 0 and 1, reach 2 source pixels; the taps at -1 (the
    // clamped pixel 0), 0, 1, 2 weigh 0.25, 0.75, 0.75, 0.25 before
    // normalising.
    const auto halved = filter_taps(1, 4, 2);
    ASSERT_EQ(3u, halved[0].size());
    EXPECT_EQ(0, halved[0][0].index);
    EXPECT_NEAR(0.5, halved[0][0].weight, 1e-12);
    EXPECT_NEAR(0.375, halved[0][1].weight, 1e-12);
    EXPECT_NEAR(0.125, halved[0][2].weight, 1e-12);

    // Catmull-Rom at the kernel's known points.
    EXPECT_EQ(1.0, catmull_rom(0.0));
    EXPECT_EQ(0.0, catmull_rom(1.0));
    EXPECT_EQ(0.0, catmull_rom(2.0));
    EXPECT_NEAR(-0.0625, catmull_rom(1.5), 1e-12);
    EXPECT_NEAR(0.5625, catmull_rom(0.5), 1e-12);
    EXPECT_NEAR(0.0, lanczos3(2.0), 1e-12);

    // Point sampling 3 -> 2: the centre of pixel 1 lies on the border of
    // the two outputs, so each output averages pixel 0 (or 2) with or
    // without pixel 1. 2 -> 3: output 1's centre lies between pixels 0
    // and 1.
    const auto reduced = point_runs(3, 2);
    ASSERT_EQ(2u, reduced[0].size());
    EXPECT_EQ(0, reduced[0][0].first);
    EXPECT_EQ(0, reduced[0][0].last);
    EXPECT_EQ(1, reduced[0][1].last);
    EXPECT_EQ(1, reduced[1][1].first);
    const auto enlarged = point_runs(2, 3);
    EXPECT_EQ(1u, enlarged[0].size());
    EXPECT_EQ(0, enlarged[0][0].first);
    EXPECT_EQ(2u, enlarged[1].size());
    EXPECT_EQ(1u, enlarged[2].size());
    EXPECT_EQ(1, enlarged[2][0].first);
}

} // namespace
