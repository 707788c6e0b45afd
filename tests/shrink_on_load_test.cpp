// JPEG shrink-on-load: the patched stb_image's reduced decode against its
// full decode, the reduction the library chooses, and the operations'
// results against the same operations on a losslessly stored copy of the
// full decode. Linked with the library's own units, so that the decoder
// under test is the library's copy of stb_image with its allocator.
#include "common.h"

#include "decode.h"
#include "source.h"
#include "stb.h"

#include "jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels;
};

// Photograph-like content: smooth shading, soft texture at a few scales and
// a couple of hard edges; every channel differs.
Image make_photo(int width, int height, int channels, unsigned seed)
{
    Image image{width, height, channels, {}};
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    const double phase = seed * 0.7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
                double value = 60 + 120 * u * (1 - 0.4 * c) + 50 * v + 25 * std::sin(9 * u + 5 * v + phase + c) +
                               12 * std::sin(31 * u - 23 * v + 2 * c) * std::cos(17 * v + phase);
                if ((x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) < width * height / 12)
                    value = 0.3 * value + 150 - 40 * c; // a disc with a hard edge
                if (x > width * 3 / 4 && y < height / 3)
                    value = 230 - 60 * c;
                image.pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<unsigned char>(std::min(255.0, std::max(0.0, value)));
            }
    return image;
}

// Every sample drawn at random: the finest texture a file can hold.
Image make_noise(int width, int height, int channels, unsigned seed)
{
    Image image{width, height, channels, {}};
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    uint32_t state = seed * 2654435761u + 1u;
    for (unsigned char &sample : image.pixels) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<unsigned char>(state >> 24);
    }
    return image;
}

// Black and white columns one pixel wide (rows, when `across`).
Image make_stripes(int width, int height, bool across)
{
    Image image{width, height, 3, {}};
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.pixels[(static_cast<size_t>(y) * width + x) * 3 + c] = ((across ? y : x) % 2) ? 255 : 0;
    return image;
}

// Full-range YCbCr, as JFIF files hold colour.
Image to_ycbcr(const Image &rgb)
{
    Image out = rgb;
    for (size_t i = 0; i < rgb.pixels.size(); i += 3) {
        const double r = rgb.pixels[i], g = rgb.pixels[i + 1], b = rgb.pixels[i + 2];
        const double values[3] = {0.299 * r + 0.587 * g + 0.114 * b,
                                  128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                                  128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
        for (int k = 0; k < 3; ++k)
            out.pixels[i + k] = static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, values[k]))));
    }
    return out;
}

void collect(void *context, void *data, int size)
{
    auto *bytes = static_cast<std::vector<unsigned char> *>(context);
    bytes->insert(bytes->end(), static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + size);
}

// stb_image_write's baseline JPEG: 4:2:0 at quality 90 and below, 4:4:4 above.
std::vector<unsigned char> stb_jpeg(const Image &image, int quality)
{
    std::vector<unsigned char> bytes;
    stbi_write_jpg_to_func(collect, &bytes, image.width, image.height, image.channels,
                           image.pixels.data(), quality);
    return bytes;
}

// Over the whole image, or without the outermost `border` rows and columns.
double psnr(const Image &a, const Image &b, int border = 0)
{
    double sum = 0.0;
    size_t count = 0;
    for (int y = border; y < a.height - border; ++y)
        for (int x = border; x < a.width - border; ++x)
            for (int c = 0; c < a.channels; ++c, ++count) {
                const size_t i = (static_cast<size_t>(y) * a.width + x) * a.channels + c;
                const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
                sum += d * d;
            }
    const double mse = sum / static_cast<double>(count);
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class ShrinkOnLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ctest runs each test in a process of its own, several at a time.
        std::random_device random;
        do
            dir_ = fs::temp_directory_path() / ("imgresize-shrink-" + std::to_string(random()));
        while (!fs::create_directory(dir_));
        imgresize_init();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        imgresize_init();
    }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    std::string write(const std::string &name, const std::vector<unsigned char> &bytes) const
    {
        const std::string file = path(name);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << file;
        return file;
    }

    // Decodes through the patched loader at 1/scale; false when it fails.
    static bool decode(const std::string &file, int scale, Image &image)
    {
        FILE *f = std::fopen(file.c_str(), "rb");
        if (f == nullptr)
            return false;
        unsigned char *pixels = stbi_load_from_file_scaled(f, &image.width, &image.height,
                                                           &image.channels, 0, scale);
        std::fclose(f);
        if (pixels == nullptr)
            return false;
        image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * image.channels);
        stbi_image_free(pixels);
        return true;
    }

    static Image read_output(const std::string &file)
    {
        Image image;
        EXPECT_TRUE(decode(file, 1, image)) << file;
        return image;
    }

    // The full decode of `jpeg`, stored as a PNG: the same pixels through a
    // format the library always decodes at full size.
    std::string full_decode_as_png(const std::string &jpeg, const std::string &name) const
    {
        Image full;
        EXPECT_TRUE(decode(jpeg, 1, full));
        const std::string file = path(name);
        EXPECT_NE(0, stbi_write_png(file.c_str(), full.width, full.height, full.channels,
                                    full.pixels.data(), full.width * full.channels));
        return file;
    }

    fs::path dir_;
};

// Each pixel of a decode at 1/scale is the mean of the scale x scale pixels
// of the full decode it stands for (fewer at a right or bottom edge that is
// not a multiple of the scale). Rounding of both decodes and the full
// decode's clamping to 0..255 leave a small mean difference; a block put in
// the wrong place, a plane of the wrong size or chroma misaligned against
// luma leave tens of grey levels.
TEST_F(ShrinkOnLoad, ReducedDecodeIsTheFullDecodeAveragedOverEachArea)
{
    using jpegfix::Layout;
    struct Case {
        const char *name;
        Layout layout;
    };
    auto layout = [](int width, int height, int components, std::vector<std::pair<int, int>> sampling) {
        Layout l;
        l.width = width;
        l.height = height;
        l.components = components;
        for (size_t c = 0; c < sampling.size(); ++c) {
            l.sampling[c][0] = sampling[c].first;
            l.sampling[c][1] = sampling[c].second;
        }
        return l;
    };
    std::vector<Case> cases = {
        {"grey", layout(61, 45, 1, {{1, 1}})},
        {"4:4:4", layout(61, 45, 3, {{1, 1}, {1, 1}, {1, 1}})},
        {"4:2:2", layout(75, 43, 3, {{2, 1}, {1, 1}, {1, 1}})},
        {"4:2:0", layout(75, 53, 3, {{2, 2}, {1, 1}, {1, 1}})},
        {"4:4:0", layout(53, 75, 3, {{1, 2}, {1, 1}, {1, 1}})},
        {"4:1:1", layout(99, 29, 3, {{4, 1}, {1, 1}, {1, 1}})},
        {"4:1:0", layout(99, 61, 3, {{4, 2}, {1, 1}, {1, 1}})},
        {"chroma 2x2, luma 1x1", layout(45, 37, 3, {{1, 1}, {2, 2}, {2, 2}})},
        {"exact multiple of 16", layout(64, 48, 3, {{2, 2}, {1, 1}, {1, 1}})},
        {"one pixel", layout(1, 1, 3, {{2, 2}, {1, 1}, {1, 1}})},
    };
    Case progressive = {"4:2:0 progressive", layout(75, 53, 3, {{2, 2}, {1, 1}, {1, 1}})};
    progressive.layout.progressive = true;
    Case progressive_grey = {"grey progressive", layout(61, 45, 1, {{1, 1}})};
    progressive_grey.layout.progressive = true;
    Case restarts = {"4:2:0 restart every 3 MCUs", layout(75, 53, 3, {{2, 2}, {1, 1}, {1, 1}})};
    restarts.layout.restart_interval = 3;
    Case progressive_restarts = {"4:2:2 progressive, restart every 5", layout(75, 43, 3, {{2, 1}, {1, 1}, {1, 1}})};
    progressive_restarts.layout.progressive = true;
    progressive_restarts.layout.restart_interval = 5;
    Case cmyk = {"CMYK (Adobe)", layout(53, 35, 4, {{1, 1}, {1, 1}, {1, 1}, {1, 1}})};
    cmyk.layout.adobe_transform = 0;
    Case ycck = {"YCCK 4:2:0 (Adobe)", layout(53, 35, 4, {{2, 2}, {1, 1}, {1, 1}, {2, 2}})};
    ycck.layout.adobe_transform = 2;
    Case rgb = {"RGB (Adobe)", layout(53, 35, 3, {{1, 1}, {1, 1}, {1, 1}})};
    rgb.layout.adobe_transform = 0;
    cases.insert(cases.end(), {progressive, progressive_grey, restarts, progressive_restarts, cmyk, ycck, rgb});

    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    for (const Case &c : cases) {
        const Layout &l = c.layout;
        Image source = make_photo(l.width, l.height, l.components, static_cast<unsigned>(files.size()));
        if (l.components == 3 && l.adobe_transform != 0)
            source = to_ycbcr(source);
        files.emplace_back(c.name, jpegfix::encode(source.pixels.data(), l));
    }
    const Image photo = make_photo(83, 57, 3, 9);
    files.emplace_back("stb_image_write 4:2:0", stb_jpeg(photo, 90));
    files.emplace_back("stb_image_write 4:4:4", stb_jpeg(photo, 95));

    for (const auto &[name, bytes] : files) {
        const std::string file = write("in.jpg", bytes);
        Image full;
        ASSERT_TRUE(decode(file, 1, full)) << name << ": " << stbi_failure_reason();
        for (int scale : {2, 4, 8}) {
            SCOPED_TRACE(name + ", 1/" + std::to_string(scale));
            Image reduced;
            ASSERT_TRUE(decode(file, scale, reduced)) << stbi_failure_reason();
            ASSERT_EQ((full.width + scale - 1) / scale, reduced.width);
            ASSERT_EQ((full.height + scale - 1) / scale, reduced.height);
            ASSERT_EQ(full.channels, reduced.channels);
            double total = 0.0, worst = 0.0;
            for (int y = 0; y < reduced.height; ++y)
                for (int x = 0; x < reduced.width; ++x)
                    for (int c = 0; c < full.channels; ++c) {
                        double sum = 0.0;
                        int count = 0;
                        for (int yy = y * scale; yy < std::min(full.height, (y + 1) * scale); ++yy)
                            for (int xx = x * scale; xx < std::min(full.width, (x + 1) * scale); ++xx, ++count)
                                sum += full.pixels[(static_cast<size_t>(yy) * full.width + xx) * full.channels + c];
                        const double difference = std::fabs(
                            sum / count - reduced.pixels[(static_cast<size_t>(y) * reduced.width + x) * reduced.channels + c]);
                        total += difference;
                        worst = std::max(worst, difference);
                    }
            const double mean = total / (static_cast<double>(reduced.width) * reduced.height * reduced.channels);
            EXPECT_LT(mean, 2.0) << "worst " << worst;
        }
    }
}

// A component sampled at a third of the luma width or height (legal, and
// decoded by stb_image with nearest-neighbour upsampling) has no reduction
// that keeps its samples where the full decode puts them: such a file
// decodes at full size whatever the scale.
TEST_F(ShrinkOnLoad, ThirdSampledComponentsDecodeAtFullSize)
{
    jpegfix::Layout layout;
    layout.width = 70;
    layout.height = 20;
    layout.sampling[0][0] = 3;
    const Image source = to_ycbcr(make_photo(70, 20, 3, 3));
    const std::string file = write("in.jpg", jpegfix::encode(source.pixels.data(), layout));
    Image full;
    ASSERT_TRUE(decode(file, 1, full));
    for (int scale : {2, 4, 8}) {
        SCOPED_TRACE(scale);
        Image same;
        ASSERT_TRUE(decode(file, scale, same));
        EXPECT_EQ(70, same.width);
        EXPECT_EQ(20, same.height);
        EXPECT_EQ(full.pixels, same.pixels);
    }
}

TEST_F(ShrinkOnLoad, ScaleOneOtherFormatsAndBadScales)
{
    const Image photo = make_photo(40, 24, 3, 1);
    const std::string jpeg = write("in.jpg", stb_jpeg(photo, 90));
    const std::string png = path("in.png");
    ASSERT_NE(0, stbi_write_png(png.c_str(), 40, 24, 3, photo.pixels.data(), 40 * 3));

    Image full, same;
    ASSERT_TRUE(decode(jpeg, 1, same));
    FILE *f = std::fopen(jpeg.c_str(), "rb");
    unsigned char *pixels = stbi_load_from_file(f, &full.width, &full.height, &full.channels, 0);
    std::fclose(f);
    ASSERT_NE(nullptr, pixels);
    full.pixels.assign(pixels, pixels + 40 * 24 * 3);
    stbi_image_free(pixels);
    EXPECT_EQ(full.pixels, same.pixels) << "scale 1 is stbi_load_from_file";

    Image other;
    ASSERT_TRUE(decode(png, 4, other));
    EXPECT_EQ(40, other.width) << "a PNG decodes at full size";
    EXPECT_EQ(photo.pixels, other.pixels);

    for (int scale : {0, 3, 16, -2}) {
        SCOPED_TRACE(scale);
        Image none;
        EXPECT_FALSE(decode(jpeg, scale, none));
        EXPECT_STREQ("bad scale", stbi_failure_reason());
    }
}

// A file cut short decodes reduced as it does at full size: what its scans
// never reached is black or grey, not the heap's old contents (valgrind's
// memcheck in CI reads every byte of each result).
TEST_F(ShrinkOnLoad, FilesCutShortDecodeReducedWithoutUnwrittenBytes)
{
    jpegfix::Layout layout;
    layout.width = 75;
    layout.height = 53;
    layout.sampling[0][0] = layout.sampling[0][1] = 2;
    const Image source = to_ycbcr(make_photo(75, 53, 3, 4));
    for (bool progressive : {false, true}) {
        layout.progressive = progressive;
        std::vector<unsigned char> bytes = jpegfix::encode(source.pixels.data(), layout);
        for (size_t keep : {bytes.size() * 2 / 3, bytes.size() / 3}) {
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<long>(keep));
            const std::string file = write("cut.jpg", cut);
            for (int scale : {2, 4, 8}) {
                SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") + ", " +
                             std::to_string(keep) + " bytes, 1/" + std::to_string(scale));
                Image reduced;
                if (!decode(file, scale, reduced))
                    continue; // failing is fine; returning unwritten memory is not
                unsigned long sum = 0;
                for (unsigned char sample : reduced.pixels)
                    sum += sample;
                EXPECT_LE(sum, 255ul * reduced.pixels.size());
            }
        }
    }
}

// The largest of 1/8, 1/4 and 1/2 that leaves the decoded image (sides
// rounded up) at least twice the target on both axes; never for other
// formats, point sampling, enlargements or a decode without a target.
TEST_F(ShrinkOnLoad, DecodeSourceChoosesTheLargestReductionThatKeepsTwiceTheTarget)
{
    const Image photo = make_photo(200, 120, 3, 2);
    const std::string jpeg = write("in.jpg", stb_jpeg(photo, 90));
    const std::string png = path("in.png");
    ASSERT_NE(0, stbi_write_png(png.c_str(), 200, 120, 3, photo.pixels.data(), 200 * 3));
    const struct {
        const std::string *file;
        int filter;
        int target_width, target_height;
        int scale, width, height;
    } cases[] = {
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 12, 7, 8, 25, 15},  // 25 >= 24, 15 >= 14
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 13, 7, 4, 50, 30},  // 25 < 26 at 1/8
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 12, 8, 4, 50, 30},  // 15 < 16 at 1/8
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 25, 15, 4, 50, 30}, // exactly twice
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 26, 15, 2, 100, 60},
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 50, 30, 2, 100, 60},
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 51, 30, 1, 200, 120},
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 400, 5, 1, 200, 120}, // one axis enlarged
        {&jpeg, IMGRESIZE_FILTER_BILINEAR, 12, 7, 8, 25, 15},
        {&jpeg, IMGRESIZE_FILTER_LANCZOS3, 12, 7, 8, 25, 15},
        {&jpeg, IMGRESIZE_FILTER_POINT, 12, 7, 1, 200, 120},
        {&jpeg, IMGRESIZE_FILTER_BICUBIC, 0, 0, 1, 200, 120},
        {&png, IMGRESIZE_FILTER_BICUBIC, 12, 7, 1, 200, 120},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(*c.file + " filter " + std::to_string(c.filter) + " target " +
                     std::to_string(c.target_width) + "x" + std::to_string(c.target_height));
        struct image_input file{};
        file.path = c.file->c_str();
        struct source input;
        const char *reason = nullptr;
        ASSERT_TRUE(open_source(&file, &input, &reason));
        int width = 0, height = 0, channels = 0;
        unsigned char *pixels = decode_source(&input, c.target_width, c.target_height, c.filter,
                                              &width, &height, &channels, &reason);
        ASSERT_NE(nullptr, pixels);
        EXPECT_EQ(c.scale, input.decode_scale);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        stbi_image_free(pixels);
        close_source(&input);
    }
}

// Every operation on a JPEG against the same operation on a PNG holding the
// JPEG's full decode: photographs at least 45 dB PSNR over the whole image,
// one-pixel stripes at least 40 dB inside the outermost output row and
// column. Along the edges the two paths differ by design on stripes: the
// resampler repeats the outermost source pixel beyond the edge, which at
// full size is one stripe (black or white) and reduced the mean of a few
// (grey); photographs have no such contrast between neighbours. Noise is
// the next test.
TEST_F(ShrinkOnLoad, OperationsFollowTheFullDecode)
{
    struct Input {
        const char *name;
        std::vector<unsigned char> jpeg;
        double min_psnr;
        int border; // outermost output rows and columns left out of the PSNR
    };
    jpegfix::Layout progressive;
    progressive.width = 300;
    progressive.height = 200;
    progressive.sampling[0][0] = 2; // 4:2:2
    progressive.progressive = true;
    progressive.restart_interval = 7;
    const Image photo = make_photo(480, 320, 3, 5);
    const std::vector<Input> inputs = {
        {"photo 4:2:0", stb_jpeg(photo, 90), 45.0, 0},
        {"photo 4:4:4", stb_jpeg(photo, 95), 45.0, 0},
        {"photo 4:2:2 progressive",
         jpegfix::encode(to_ycbcr(make_photo(300, 200, 3, 6)).pixels.data(), progressive), 45.0, 0},
        {"grey photo", stb_jpeg(make_photo(480, 320, 1, 7), 90), 45.0, 0},
        {"stripes down", stb_jpeg(make_stripes(480, 320, false), 95), 40.0, 1},
        {"stripes across", stb_jpeg(make_stripes(480, 320, true), 90), 40.0, 1},
    };
    const struct {
        const char *operation;
        int a, b; // fit box, or exact size, or percent
        int filter;
    } calls[] = {
        {"fit", 95, 95, IMGRESIZE_FILTER_BICUBIC},     // 1/2, then 2.5:1 and more
        {"fit", 47, 47, IMGRESIZE_FILTER_BICUBIC},     // 1/4
        {"fit", 23, 23, IMGRESIZE_FILTER_BICUBIC},     // 1/8
        {"exact", 37, 61, IMGRESIZE_FILTER_BICUBIC},   // axes reduced unequally
        {"percent", 9, 0, IMGRESIZE_FILTER_BILINEAR},
        {"fit", 45, 45, IMGRESIZE_FILTER_LANCZOS3},
        {"thumbnail", 70, 0, IMGRESIZE_FILTER_BICUBIC},
    };
    for (const Input &input : inputs) {
        const std::string jpeg = write("in.jpg", input.jpeg);
        const std::string png = full_decode_as_png(jpeg, "full.png");
        for (const auto &call : calls) {
            SCOPED_TRACE(std::string(input.name) + ", " + call.operation + " " +
                         std::to_string(call.a) + " " + std::to_string(call.b) + ", filter " +
                         std::to_string(call.filter));
            imgresize_set_filter(call.filter);
            const std::string from_jpeg = path("from-jpeg.png"), from_png = path("from-png.png");
            for (const auto &[in, out] : {std::pair{jpeg, from_jpeg}, std::pair{png, from_png}}) {
                const std::string operation = call.operation;
                int ok = 0;
                if (operation == "fit")
                    ok = imgresize_fit(in.c_str(), out.c_str(), call.a, call.b);
                else if (operation == "exact")
                    ok = imgresize_exact(in.c_str(), out.c_str(), call.a, call.b);
                else if (operation == "percent")
                    ok = imgresize_percent(in.c_str(), out.c_str(), call.a);
                else
                    ok = imgresize_thumbnail(in.c_str(), out.c_str(), call.a);
                ASSERT_EQ(1, ok) << imgresize_last_error();
            }
            const Image a = read_output(from_jpeg), b = read_output(from_png);
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            EXPECT_GE(psnr(a, b, input.border), input.min_psnr);
        }
    }
}

// Noise is where the reduced decode's box averaging shows: the resampler's
// filter sees averaged samples where the full path sees every sample. At
// exactly 2:1 after the reduced decode that costs about 35 dB over the whole
// image (any decoder that reduces in the DCT domain gives the same figure);
// from 3:1 on it is above 40 dB.
TEST_F(ShrinkOnLoad, NoiseFollowsTheFullDecodeMoreCloselyTheMoreItIsReduced)
{
    const struct {
        int quality; // 95: 4:4:4, 85: 4:2:0
        int box;     // 480x320 at 1/2 is 240x160
        double min_psnr;
    } cases[] = {
        {95, 120, 33.0}, {85, 120, 33.0}, // 2:1
        {95, 80, 40.0},  {85, 80, 40.0},  // 3:1
        {95, 30, 40.0},  {85, 30, 40.0},  // 1/4, then 4:1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality) + ", fit " + std::to_string(c.box));
        const std::string jpeg = write("in.jpg", stb_jpeg(make_noise(480, 320, 3, 10), c.quality));
        const std::string png = full_decode_as_png(jpeg, "full.png");
        ASSERT_EQ(1, imgresize_fit(jpeg.c_str(), path("a.png").c_str(), c.box, c.box));
        ASSERT_EQ(1, imgresize_fit(png.c_str(), path("b.png").c_str(), c.box, c.box));
        EXPECT_GE(psnr(read_output(path("a.png")), read_output(path("b.png"))), c.min_psnr);
    }
}

// Point sampling picks source pixels: a JPEG gives exactly what the PNG of
// its full decode gives.
TEST_F(ShrinkOnLoad, PointSamplingDecodesAtFullSize)
{
    const std::string jpeg = write("in.jpg", stb_jpeg(make_photo(480, 320, 3, 11), 90));
    const std::string png = full_decode_as_png(jpeg, "full.png");
    imgresize_set_filter(IMGRESIZE_FILTER_POINT);
    ASSERT_EQ(1, imgresize_fit(jpeg.c_str(), path("a.png").c_str(), 30, 30));
    ASSERT_EQ(1, imgresize_fit(png.c_str(), path("b.png").c_str(), 30, 30));
    EXPECT_EQ(read_output(path("a.png")).pixels, read_output(path("b.png")).pixels);
}

} // namespace
