// Helpers whose results cannot be seen through the exported functions,
// checked on the library's own units linked into this program.
#include "common.h"

#include "resample.h"
#include "source.h"
#include "stb.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#ifdef _WIN32
#  include <windows.h>
#else
#  include <thread>
#endif
#include <vector>

namespace {

// sinc(t) * sinc(t / 3) in double precision, written from its definition.
double lanczos3(double x)
{
    const double pi = 3.14159265358979323846;
    // The kernel is even, so only |x| matters; the reference returns exactly 1 at 0, where the
    // formula would divide 0 by 0, and exactly 0 from 3 outward.
    const double t = std::fabs(x);
    if (t == 0.0)
        return 1.0;
    if (t >= 3.0)
        return 0.0;
    // sinc(t) is sin(pi t) / (pi t); for t = 0.5 this gives (2 / pi) * (3 / pi) = 6 / pi^2, about
    // 0.607927, the value the table below expects.
    return std::sin(pi * t) / (pi * t) * std::sin(pi * t / 3.0) / (pi * t / 3.0);
}

TEST(Lanczos3Kernel, HasItsDocumentedValues)
{
    // A tolerance of 0 demands exact equality: the library must give exactly 1 at and just beside
    // 0 (±5e-8) and exactly 0 from ±3 outward. The other points may differ by float rounding, e.g.
    // 1.5 gives -0.2122 * 0.6366, about -0.135095.
    const struct {
        float x;
        float expected;
        float tolerance;
    } cases[] = {
        {0.0f, 1.0f, 0.0f},         {5e-8f, 1.0f, 0.0f},      {-5e-8f, 1.0f, 0.0f},
        {3.0f, 0.0f, 0.0f},         {-3.0f, 0.0f, 0.0f},      {3.5f, 0.0f, 0.0f},
        {100.0f, 0.0f, 0.0f},       {0.5f, 0.607927f, 1e-6f}, {-0.5f, 0.607927f, 1e-6f},
        {1.5f, -0.135095f, 1e-6f},  {1.0f, 0.0f, 1e-7f},      {2.0f, 0.0f, 1e-7f},
        {-1.0f, 0.0f, 1e-7f},       {-2.0f, 0.0f, 1e-7f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        if (c.tolerance == 0.0f)
            EXPECT_EQ(c.expected, lanczos3_kernel(c.x, 1.0f, nullptr));
        else
            EXPECT_NEAR(c.expected, lanczos3_kernel(c.x, 1.0f, nullptr), c.tolerance);
    }
}

TEST(Lanczos3Kernel, FollowsSincTimesSincThirdAndIgnoresScaleAndUserData)
{
    int user_data = 0;
    // x is rounded to float before either function sees it, so the double reference and the float
    // kernel evaluate the same argument across both edges of the support.
    for (double x = -3.2; x <= 3.2; x += 0.05) {
        SCOPED_TRACE(x);
        const float value = lanczos3_kernel(static_cast<float>(x), 1.0f, nullptr);
        EXPECT_NEAR(lanczos3(static_cast<float>(x)), value, 2e-6);
        // Scale and user data must not change the result, and the kernel must be even: each
        // variant must give the bit-identical value.
        EXPECT_EQ(value, lanczos3_kernel(static_cast<float>(x), 0.25f, &user_data));
        EXPECT_EQ(value, lanczos3_kernel(static_cast<float>(-x), 4.0f, nullptr));
    }
}

TEST(Lanczos3Support, IsThreeForEveryScale)
{
    // The support reported is the fixed reach of 3 whatever the scale, from 0.001 to 1000.
    for (float scale : {0.25f, 1.0f, 4.0f, 0.001f, 1000.0f}) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(3.0f, lanczos3_support(scale, nullptr));
    }
}

TEST(Iequals, ComparesWholeTextsIgnoringAsciiCase)
{
    const struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {".PNG", ".png", 1},  {".png", ".png", 1},   {".JpEg", ".jpeg", 1}, {"", "", 1},
        {".png", ".pn", 0},   {".pn", ".png", 0},    {"", ".png", 0},       {".png", "", 0},
        {".png", ".png ", 0}, {".png", ".pmg", 0},   {".tga", ".TGB", 0},
        // Only ASCII letters fold in the default locale.
        {"\xC9", "\xE9", 0},  {"\xE9", "\xE9", 1},   {"[", "{", 0},
    };
    // The cases with bytes above 127 only hold in the "C" locale, so the test stops if another
    // locale is active.
    ASSERT_STREQ("C", setlocale(LC_CTYPE, nullptr));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(c.expected, iequals(c.a, c.b));
    }
}

// Builds a 32-byte header with the given values at its start and zeros after; at most 32 values
// fit.
std::vector<unsigned char> bytes(std::initializer_list<int> values)
{
    std::vector<unsigned char> header(32, 0);
    size_t i = 0;
    for (int value : values)
        header[i++] = static_cast<unsigned char>(value);
    return header;
}

TEST(DetectFormat, SignaturesNeedTheirByteCountsAndOtherwiseTheExtensionDecides)
{
    const auto png = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    const auto png_first_four = bytes({0x89, 'P', 'N', 'G', 0, 0, 0, 0});
    const auto jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0});
    const auto bmp = bytes({'B', 'M'});
    const auto gif87 = bytes({'G', 'I', 'F', '8', '7', 'a'});
    const auto gif89 = bytes({'G', 'I', 'F', '8', '9', 'a'});
    const auto gif88 = bytes({'G', 'I', 'F', '8', '8', 'a'});
    const auto webp = bytes({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'});
    const auto wave = bytes({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'});
    const auto zeros = bytes({});
    // count is how many header bytes detect_format may look at. Each signature needs its full
    // length (8 for PNG, 3 for JPEG, 2 for BMP, 6 for GIF, 12 for WEBP) and then beats the
    // extension. Without a match, the last path component's extension decides, compared without
    // case, so "dir.png/file" is unknown while ".png" is png.
    const struct {
        const std::vector<unsigned char> &header;
        size_t count;
        const char *path;
        const char *expected;
    } cases[] = {
        {png, 8, "x.jpg", "png"},
        {png, 32, "x", "png"},
        {png_first_four, 8, "x", "png"}, // only the first four bytes are tested
        {png, 7, "x.bmp", "bmp"},        // too few bytes for the PNG row
        {png, 7, "x", "unknown"},
        {jpeg, 3, "x.png", "jpeg"},
        {jpeg, 2, "x.png", "png"},
        {bmp, 2, "x.gif", "bmp"},
        {bmp, 1, "x.gif", "gif"},
        {gif87, 6, "x", "gif"},
        {gif89, 6, "x", "gif"},
        {gif89, 5, "x", "unknown"},
        {gif88, 6, "x", "unknown"},
        {webp, 12, "x", "webp"},
        {webp, 11, "x", "unknown"},
        {wave, 12, "x", "unknown"},
        {zeros, 0, "x.png", "png"},
        {zeros, 32, "x.PNG", "png"},
        {zeros, 32, "x.jpg", "jpeg"},
        {zeros, 32, "x.JPEG", "jpeg"},
        {zeros, 32, "x.bmp", "bmp"},
        {zeros, 32, "x.Tga", "tga"},
        {zeros, 32, "x.gif", "gif"},
        {zeros, 32, "x.webp", "webp"},
        {zeros, 32, "x.jpe", "unknown"},
        {zeros, 32, "x.tiff", "unknown"},
        {zeros, 32, "x.", "unknown"},
        {zeros, 32, "noextension", "unknown"},
        {zeros, 32, "a.b/file", "unknown"},
        {zeros, 32, "dir.png/file", "unknown"},
        {zeros, 32, ".png", "png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + ", " + std::to_string(c.count) + " bytes");
        EXPECT_STREQ(c.expected, detect_format(c.header.data(), c.count, c.path));
    }
}

TEST(StbAllocator, BlocksAreZeroedWhenTakenAndWhenGrown)
{
    // Dirty blocks of the sizes used below are freed first, so the heap is
    // likely to hand their memory out again.
    const size_t sizes[] = {24, 4096, 300000};
    for (size_t size : sizes) {
        void *dirty = malloc(size);
        ASSERT_NE(nullptr, dirty);
        memset(dirty, 0xCD, size);
        free(dirty);
    }

    // The heap may hand back the 0xCD blocks freed above, so zeros here come from stb_malloc
    // itself.
    unsigned char *block = static_cast<unsigned char *>(stb_malloc(sizes[0]));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(std::vector<unsigned char>(sizes[0], 0),
              std::vector<unsigned char>(block, block + sizes[0]));
    // Filling with 0xAB lets each grow step tell kept bytes from the zeroed tail.
    memset(block, 0xAB, sizes[0]);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(sizes[i]);
        // stb_realloc is given the old size too. Growing 24 to 4096 must keep 24 bytes of 0xAB and
        // add 4072 zeros; growing 4096 to 300000 adds 295904 zeros.
        block = static_cast<unsigned char *>(stb_realloc(block, sizes[i - 1], sizes[i]));
        ASSERT_NE(nullptr, block);
        // The old contents stay; the new tail is zero.
        EXPECT_EQ(std::vector<unsigned char>(sizes[i - 1], 0xAB),
                  std::vector<unsigned char>(block, block + sizes[i - 1]));
        EXPECT_EQ(std::vector<unsigned char>(sizes[i] - sizes[i - 1], 0),
                  std::vector<unsigned char>(block + sizes[i - 1], block + sizes[i]));
        // The whole block is refilled, so the next step's kept part is all 0xAB.
        memset(block, 0xAB, sizes[i]);
    }
    // Shrinking keeps what remains.
    block = static_cast<unsigned char *>(stb_realloc(block, sizes[2], 10));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(std::vector<unsigned char>(10, 0xAB), std::vector<unsigned char>(block, block + 10));
    free(block);
}

// Runs `work` on a thread of its own and waits for it (the Windows build's
// runtime has no std::thread).
void run_on_another_thread(const std::function<void()> &work)
{
#ifdef _WIN32
    // CreateThread takes a plain routine and a void pointer, so a capture-less lambda serves as
    // the routine and the std::function is passed by address; the const_cast only fits the void*
    // parameter.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void *argument) -> DWORD {
            (*static_cast<const std::function<void()> *>(argument))();
            return 0;
        },
        const_cast<std::function<void()> *>(&work), 0, nullptr);
    ASSERT_NE(nullptr, thread);
    // Waiting before returning keeps `work`, owned by the caller, alive while the thread runs it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    std::thread(work).join();
#endif
}

TEST(StbAllocator, TheZeroingChoiceBelongsToTheThreadThatMadeIt)
{
    // A thread decoding a PNG turns zeroing off for itself; a block taken
    // meanwhile on another thread still starts zeroed.
    const size_t size = 65536;
    void *dirty = malloc(size);
    ASSERT_NE(nullptr, dirty);
    memset(dirty, 0xCD, size);
    free(dirty);

    // stb_zero_blocks sets this thread's choice and returns the previous one; zeroing is turned
    // off here, and 1 is expected back.
    const int before = stb_zero_blocks(0);
    EXPECT_EQ(1, before) << "blocks start zeroed unless a decoder says otherwise";
    std::vector<unsigned char> seen;
    // The block is taken on a new thread, whose own setting was never changed, so it must start
    // zeroed even after the dirty block freed above.
    run_on_another_thread([&] {
        unsigned char *block = static_cast<unsigned char *>(stb_malloc(size));
        if (block != nullptr)
            seen.assign(block, block + size);
        free(block);
    });
    // Restoring the earlier setting must return the 0 set above, so the other thread's allocation
    // left this thread's choice alone.
    EXPECT_EQ(0, stb_zero_blocks(before));
    EXPECT_EQ(std::vector<unsigned char>(size, 0), seen);
}

// A failure message buffer of the size the exported interface keeps.
struct ErrorText {
    // The text starts empty, so a call that writes no message leaves "".
    char text[ERROR_CAPACITY] = "";
    // buffer points into this object's own text, so an ErrorText must not be copied: a copy's
    // buffer would still point at the original.
    error_text buffer{text, sizeof text};
};

TEST(ResizePixels, RefusesAnEmptySourceOrABadChannelCountWithoutResampling)
{
    // 80 bytes hold the largest accepted case, 5x4 pixels of 4 channels.
    const std::vector<unsigned char> source(5 * 4 * 4, 200);
    const struct {
        int width, height, channels;
        const char *message;
    } cases[] = {
        {0, 5, 3, "Invalid dimensions for pixel resizing (0x5 -> 2x3)"},
        {5, -1, 3, "Invalid dimensions for pixel resizing (5x-1 -> 2x3)"},
        {0, 0, 0, "Invalid dimensions for pixel resizing (0x0 -> 2x3)"}, // size is checked first
        {5, 4, 0, "Unsupported channel count: 0"},
        {5, 4, 5, "Unsupported channel count: 5"},
        {5, 4, -1, "Unsupported channel count: -1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // The destination is filled with 7 and sized for 5 channels, so any write by a refused
        // call would show.
        std::vector<unsigned char> destination(2 * 3 * 5, 7);
        ErrorText error;
        EXPECT_EQ(0, resize_pixels(source.data(), c.width, c.height, c.width, c.height,
                                   destination.data(), 2, 3, c.channels,
                                   IMGRESIZE_FILTER_BICUBIC, &error.buffer));
        EXPECT_STREQ(c.message, error.text);
        EXPECT_EQ(std::vector<unsigned char>(2 * 3 * 5, 7), destination);
    }
}

TEST(ResizePixels, AcceptsOneToFourChannelsAndTheSourceSize)
{
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        std::vector<unsigned char> source(6 * 5 * channels);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i * 37 % 251);
        std::vector<unsigned char> destination(source.size(), 0);
        ErrorText error;
        // With the output size equal to the source size, 1 to 3 channels must come back byte for
        // byte.
        EXPECT_EQ(1, resize_pixels(source.data(), 6, 5, 6, 5, destination.data(), 6, 5, channels,
                                   IMGRESIZE_FILTER_BICUBIC, &error.buffer));
        EXPECT_STREQ("", error.text);
        if (channels != 4) { // straight alpha is weighted; colour may round
            EXPECT_EQ(source, destination);
        }
    }
}

TEST(ResizePixels, FilterThreeResamplesBothAxesWithTheLanczos3Kernel)
{
    // A single bright pixel enlarged 2x: each output sample is the kernel
    // weighted sum around its centre, normalised, on both axes.
    const int n = 12, m = 24;
    std::vector<unsigned char> source(n * n, 0);
    // A single 255 at (6, 6) in a black 12x12 image.
    source[6 * n + 6] = 255;
    std::vector<unsigned char> destination(m * m, 0);
    ErrorText error;
    ASSERT_EQ(1, resize_pixels(source.data(), n, n, n, n, destination.data(), m, m, 1,
                               IMGRESIZE_FILTER_LANCZOS3, &error.buffer));

    auto weights_at = [&](int out) {
        // Pixel-centre mapping for a 2x enlargement: output 12 samples source 5.75 and output 13
        // samples 6.25.
        const double centre = (out + 0.5) / 2.0 - 0.5; // in source pixels
        std::vector<double> weights(n, 0.0);
        double total = 0.0;
        // The checked outputs 6 to 17 have centres 2.75 to 8.25, so every tap within 3 of a centre
        // is a real pixel of the 12-pixel row, and normalising by the sum of all 12 weights is the
        // plain normalisation.
        for (int i = 0; i < n; ++i) {
            weights[i] = lanczos3(i - centre);
            total += weights[i];
        }
        for (double &w : weights)
            w /= total;
        return weights;
    };
    for (int y = 6; y < 18; ++y) {
        for (int x = 6; x < 18; ++x) {
            // The filter is separable: the value is 255 times source pixel 6's weight on each
            // axis.
            const double expected = 255.0 * weights_at(x)[6] * weights_at(y)[6];
            // Negative lobes can push the sum below 0, hence the clamp. The tolerance of 1 covers
            // rounding to a byte.
            const double clamped = std::min(255.0, std::max(0.0, expected));
            EXPECT_NEAR(clamped, destination[y * m + x], 1.0) << x << "," << y;
        }
    }
}

} // namespace
