// The library's JPEG encoder is stb_image_write's with the build's patches
// (on x86-64 the colour conversion, subsampling, DCT, quantisation and
// Huffman coding run in SSE2 code of their own). Its files must be those of
// stb_image_write as released, byte for byte: every case here encodes the
// same pixels with the library's copy and with the unpatched header
// (stock_jpeg_writer.cpp) and compares the whole files.
#include "common.h"

#include "stb.h"

#include "stock_jpeg_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

enum class Content { Noise, Flat, Gradient, Checker, Photo };

const char *content_name(Content content)
{
    switch (content) {
    case Content::Noise: return "noise";
    case Content::Flat: return "flat";
    case Content::Gradient: return "gradient";
    case Content::Checker: return "checker";
    case Content::Photo: return "photo";
    }
    return "?";
}

// Pixels of the given content, every channel different.
//   noise     independent random samples: large coefficients at every
//             frequency, many 0xFF bytes in the coded data
//   flat      one colour: blocks of a DC value alone, DC differences of 0
//   gradient  smooth ramps: few small coefficients, long runs of zeros
//   checker   black and white pixels alternating: the largest coefficients
//   photo     shading, soft texture, a hard edge and a noisy patch
std::vector<unsigned char> make_pixels(Content content, int width, int height, int channels,
                                       unsigned seed)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 24);
    };
    size_t at = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                int value = 0;
                switch (content) {
                case Content::Noise:
                    value = next();
                    break;
                case Content::Flat:
                    value = 200 - 55 * c;
                    break;
                case Content::Gradient:
                    value = c == 0 ? x * 255 / (width > 1 ? width - 1 : 1)
                          : c == 1 ? y * 255 / (height > 1 ? height - 1 : 1)
                                   : (x + y) * 255 / (width + height);
                    break;
                case Content::Checker:
                    value = ((x + y + c) & 1) ? 255 : 0;
                    break;
                case Content::Photo: {
                    const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
                    double shade = 90 + 80 * u + 40 * std::sin(6.0 * v + c) + 12 * std::sin(0.9 * x + 0.4 * y);
                    if (x > width * 2 / 3)
                        shade = 230 - 30 * c;
                    if (y > height / 2 && x < width / 3)
                        shade += next() / 4 - 32;
                    value = static_cast<int>(shade);
                    break;
                }
                }
                pixels[at++] = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
    return pixels;
}

// The library's encoder: its own copy of stb_image_write, linked into this
// program with the library's units.
std::vector<unsigned char> library_jpeg(int width, int height, int channels,
                                        const unsigned char *pixels, int quality, int flip)
{
    return jpeg_bytes(stbi_write_jpg_to_func, stbi_flip_vertically_on_write, width, height, channels,
                      pixels, quality, flip);
}

// Both encoders write a file, and the same one; names the first difference.
testing::AssertionResult same_file(int width, int height, int channels,
                                   const std::vector<unsigned char> &pixels, int quality, int flip = 0)
{
    const auto ours = library_jpeg(width, height, channels, pixels.data(), quality, flip);
    const auto stock = stock_jpeg(width, height, channels, pixels.data(), quality, flip);
    if (stock.empty())
        return testing::AssertionFailure() << "stock stb_image_write wrote nothing";
    if (ours == stock)
        return testing::AssertionSuccess();
    size_t first = 0;
    while (first < ours.size() && first < stock.size() && ours[first] == stock[first])
        ++first;
    return testing::AssertionFailure()
           << "library file " << ours.size() << " bytes, stock " << stock.size()
           << " bytes; first difference at byte " << first;
}

TEST(JpegEncoder, RunsItsVectorCodeOnX86_64)
{
#if defined(__x86_64__) || defined(_M_X64)
    if (!stb_jpeg_writer_uses_sse2())
        FAIL() << "the library's stb_image_write was built without its SSE2 JPEG code";
#else
    GTEST_SKIP() << "not an x86-64 build: the encoder is stb's scalar code";
#endif
}

// Quality 1 to 100 (and 0, stb's default of 90): every quantisation table,
// 4:2:0 chroma up to 90 and full-size chroma above, on an image whose size
// is a multiple of neither 8 nor 16, so that both whole and edge blocks are
// coded.
TEST(JpegEncoder, WritesStockBytesAtEveryQuality)
{
    const int width = 53, height = 37;
    for (int channels = 1; channels <= 4; ++channels) {
        const auto pixels = make_pixels(Content::Photo, width, height, channels, 7);
        for (int quality = 0; quality <= 100; ++quality) {
            SCOPED_TRACE(testing::Message() << channels << " channels, quality " << quality);
            EXPECT_TRUE(same_file(width, height, channels, pixels, quality));
        }
    }
}

TEST(JpegEncoder, WritesStockBytesForEveryContentSizeAndChannelCount)
{
    const Content contents[] = {Content::Noise, Content::Flat, Content::Gradient, Content::Checker,
                                Content::Photo};
    // Smaller than a block, exactly one 8x8 or 16x16 block, and sizes with
    // partial blocks on the right, at the bottom or both.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {7, 5}, {8, 8}, {16, 16}, {17, 9}, {31, 33}, {48, 40}, {69, 23}};
    const int qualities[] = {1, 50, 85, 90, 91, 100};
    for (Content content : contents)
        for (const auto &size : sizes)
            for (int channels = 1; channels <= 4; ++channels) {
                const auto pixels = make_pixels(content, size.width, size.height, channels, 3);
                for (int quality : qualities) {
                    SCOPED_TRACE(testing::Message()
                                 << content_name(content) << " " << size.width << "x" << size.height
                                 << ", " << channels << " channels, quality " << quality);
                    EXPECT_TRUE(same_file(size.width, size.height, channels, pixels, quality));
                }
            }
}

// The size the library writes most: a photograph fitted into 400x400.
TEST(JpegEncoder, WritesStockBytesForAPhotographReduction)
{
    for (int channels : {3, 4}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        const auto pixels = make_pixels(Content::Photo, 400, 300, channels, 11);
        EXPECT_TRUE(same_file(400, 300, channels, pixels, 85));
    }
}

// stbi_flip_vertically_on_write: the library never sets it, but the vector
// code reads rows the way stb's loop does when it is set.
TEST(JpegEncoder, WritesStockBytesWhenRowsAreFlipped)
{
    const auto pixels = make_pixels(Content::Photo, 45, 38, 3, 5);
    for (int quality : {85, 95}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        EXPECT_TRUE(same_file(45, 38, 3, pixels, quality, 1));
    }
}

} // namespace
