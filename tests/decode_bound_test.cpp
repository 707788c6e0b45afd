// The decode bound: a file whose bytes cannot hold the pixels its header
// claims is refused before decoding, while complete images, however well
// they compress, and files cut short that could still hold their pixels
// decode as before.
#include "hostile_fixtures.h"
#include "imgresize.h"
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef IMGRESIZE_TEST_ZLIB
#  include <zlib.h>
#endif

namespace {

using namespace imgtest;
using hostile::Bytes;

unsigned long divide_up(unsigned long value, unsigned long divisor)
{
    return (value + divisor - 1) / divisor;
}

// ---- Complete files at the best compression each format allows ----------

#ifdef IMGRESIZE_TEST_ZLIB
// A PNG whose every row holds `row` (filter type 0), compressed by zlib at
// its best level.
Bytes png_zlib9(unsigned width, unsigned height, unsigned char depth, unsigned char colour_type,
                const Bytes &row)
{
    Bytes filtered;
    filtered.reserve((row.size() + 1) * height);
    for (unsigned y = 0; y < height; ++y) {
        filtered.push_back(0);
        hostile::append(filtered, row);
    }
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    Bytes zlib(size);
    EXPECT_EQ(Z_OK, compress2(zlib.data(), &size, filtered.data(),
                              static_cast<uLong>(filtered.size()), 9));
    zlib.resize(size);
    return hostile::png(width, height, depth, colour_type, zlib);
}
#endif

// YCbCr 4:2:0 with every block's coefficients 0 (mid grey), coded with the
// 1-bit Huffman codes of hostile::jpeg_headers: 2 bits a block in one
// interleaved scan (baseline), or 1 bit a block in the DC scan and
// end-of-band runs in one AC scan per component (progressive).
Bytes jpeg_grey(unsigned width, unsigned height, bool progressive)
{
    Bytes bytes = hostile::jpeg_headers(width, height, 3, progressive);
    hostile::jpeg_scan(bytes, {1, 2, 3}, 0, progressive ? 0 : 63);
    const unsigned long blocks_in_mcus = divide_up(width, 16) * divide_up(height, 16) * 6;
    hostile::JpegBits dc;
    dc.put_zeros(blocks_in_mcus * (progressive ? 1 : 2));
    hostile::append(bytes, dc.finish());
    if (progressive) {
        for (unsigned char component = 1; component <= 3; ++component) {
            const unsigned scale = component == 1 ? 1 : 2;
            unsigned long blocks = divide_up(divide_up(width, scale), 8) *
                                   divide_up(divide_up(height, scale), 8);
            hostile::jpeg_scan(bytes, {component}, 1, 63);
            hostile::JpegBits ac;
            while (blocks > 0) {
                const unsigned long run = blocks < 32767 ? blocks : 32767;
                unsigned r = 0;
                while ((2ul << r) <= run)
                    ++r;
                ac.put(r, 4);
                ac.put(static_cast<unsigned>(run - (1ul << r)), r);
                blocks -= run;
            }
            hostile::append(bytes, ac.finish());
        }
    }
    hostile::append(bytes, {0xFF, 0xD9});
    return bytes;
}

// A PSD of 3 planes, each a single value, in PackBits runs of 128 per row
// (as Photoshop stores rows: runs never cross them).
Bytes psd_rle(unsigned width, unsigned height, const Bytes &rgb)
{
    Bytes row_counts, data;
    for (unsigned char value : rgb) {
        for (unsigned y = 0; y < height; ++y) {
            unsigned count = 0;
            for (unsigned left = width; left > 0;) {
                const unsigned run = left < 128 ? left : 128;
                if (run == 1)
                    hostile::append(data, {0, value});
                else
                    hostile::append(data, {static_cast<unsigned char>(257 - run), value});
                count += 2;
                left -= run;
            }
            hostile::put16be(row_counts, count);
        }
    }
    hostile::append(row_counts, data);
    return hostile::psd(width, height, 3, 1, row_counts);
}

// A Radiance HDR in run-length rows whose runs repeat each channel's byte
// 127 times.
Bytes hdr_rle(unsigned width, unsigned height, const Bytes &rgbe)
{
    Bytes data;
    for (unsigned y = 0; y < height; ++y) {
        hostile::append(data, {2, 2, static_cast<unsigned char>(width >> 8),
                               static_cast<unsigned char>(width & 0xFF)});
        for (unsigned char value : rgbe)
            for (unsigned left = width; left > 0;) {
                const unsigned run = left < 127 ? left : 127;
                hostile::append(data, {static_cast<unsigned char>(128 + run), value});
                left -= run;
            }
    }
    return hostile::hdr(width, height, data);
}

// A PIC whose every row is one mixed run with a 16-bit count.
Bytes pic_runs(unsigned width, unsigned height, const Bytes &rgb)
{
    Bytes body = {0, 8, 2, 0xE0}; // one packet: mixed runs of red, green, blue
    for (unsigned y = 0; y < height; ++y) {
        hostile::append(body, {0x80, static_cast<unsigned char>(width >> 8),
                               static_cast<unsigned char>(width & 0xFF)});
        hostile::append(body, rgb);
    }
    return hostile::pic(width, height, body);
}

Bytes bmp_1bit(unsigned width, unsigned height, const Bytes &colour)
{
    const std::vector<Bytes> rows(height, Bytes(divide_up(width, 8), 0xFF)); // index 1
    Bytes palette = {0, 0, 0};
    hostile::append(palette, colour);
    return hostile::bmp(width, static_cast<int>(height), 1, palette, rows);
}

class DecodeBound : public TempDirTest {
protected:
    // Resizes `file` to 7x5 PNG with point sampling and decodes the result.
    bool resized(const std::string &file, Image &image)
    {
        imgresize_set_filter(IMGRESIZE_FILTER_POINT);
        const std::string out = path("resized.png");
        if (!imgresize_exact(file.c_str(), out.c_str(), 7, 5)) {
            ADD_FAILURE() << imgresize_last_error();
            return false;
        }
        const bool decoded = load_image(out, image);
        fs::remove(out);
        return decoded;
    }

    // imgresize_info's size for `file` as "WxH", or its message.
    static std::string info_size(const std::string &file)
    {
        int width = 0, height = 0;
        if (std::sscanf(imgresize_info(file.c_str()), "{\"width\":%d,\"height\":%d", &width,
                        &height) != 2)
            return imgresize_last_error();
        return std::to_string(width) + "x" + std::to_string(height);
    }
};

TEST_F(DecodeBound, CompleteFilesAtTheirBestCompressionStillResize)
{
    const struct {
        const char *name;
        Bytes bytes;
        int width, height;
        Bytes samples; // every output pixel, in the file's channel count
        int tolerance;
    } cases[] = {
#ifdef IMGRESIZE_TEST_ZLIB
        {"grey.png", png_zlib9(2048, 2048, 8, 0, Bytes(2048, 200)), 2048, 2048, {200}, 0},
        {"rgb.png",
         png_zlib9(1024, 1024, 8, 2,
                   [] {
                       Bytes row;
                       for (int x = 0; x < 1024; ++x)
                           hostile::append(row, {200, 100, 50});
                       return row;
                   }()),
         1024, 1024, {200, 100, 50}, 0},
        {"1bit.png", png_zlib9(4096, 2048, 1, 0, Bytes(512, 0xFF)), 4096, 2048, {255}, 0},
#endif
        {"1bit.bmp", bmp_1bit(2048, 2048, {30, 60, 90}), 2048, 2048, {30, 60, 90}, 0},
        {"baseline.jpg", jpeg_grey(1024, 1024, false), 1024, 1024, {128, 128, 128}, 1},
        {"progressive.jpg", jpeg_grey(1024, 1024, true), 1024, 1024, {128, 128, 128}, 1},
        {"one.gif", hostile::gif(2048, 2048, 2048, 2048, 1), 2048, 2048, {255, 255, 255, 255}, 0},
        {"runs.psd", psd_rle(2048, 2048, {10, 200, 120}), 2048, 2048, {10, 200, 120, 255}, 0},
        {"runs.hdr", hdr_rle(2048, 1024, {128, 128, 128, 129}), 2048, 1024, {255, 255, 255}, 0},
        {"runs.pic", pic_runs(4096, 1024, {40, 80, 160}), 4096, 1024, {40, 80, 160}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        write_bytes(file, c.bytes);
        EXPECT_EQ(std::to_string(c.width) + "x" + std::to_string(c.height), info_size(file));
        Image image;
        ASSERT_TRUE(resized(file, image));
        ASSERT_EQ(static_cast<int>(c.samples.size()), image.channels);
        for (size_t i = 0; i < image.pixels.size(); ++i)
            ASSERT_NEAR(c.samples[i % c.samples.size()], image.pixels[i], c.tolerance) << i;
    }

    // stb_image_write's run-length TGA: packets of 128 pixels within a row.
    const std::string tga = path("runs.tga");
    write_tga(tga, make_uniform(2048, 2048, 3, 90));
    Image image;
    ASSERT_TRUE(resized(tga, image));
    EXPECT_EQ(std::vector<unsigned char>(7 * 5 * 3, 90), image.pixels);
}

TEST_F(DecodeBound, RawLayoutsNeedEveryRow)
{
    // Complete files decode, and so do BMP files without their last row's
    // padding (99-byte rows padded to 100 here); a byte less is refused.
    const std::string bmp_file = path("complete.bmp");
    write_bmp(bmp_file, make_noise(33, 7, 3));
    Bytes rgb(33 * 7 * 3, 77);
    const struct {
        const char *name;
        Bytes bytes;
        const char *size;
        size_t optional_tail;
    } cases[] = {
        {"rows.bmp", read_bytes(bmp_file), "33x7", 1},
        {"rows.tga", hostile::tga_raw24(33, 7, rgb), "33x7", 0},
        {"rows.ppm", hostile::pnm('6', 33, 7, rgb), "33x7", 0},
        {"rows.psd", hostile::psd(33, 7, 3, 0, rgb), "33x7", 0},
        {"flat.hdr", hostile::hdr_flat(4, 5, Bytes(4 * 5 * 4, 128)), "4x5", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        Bytes bytes = c.bytes;
        bytes.resize(bytes.size() - c.optional_tail);
        write_bytes(file, bytes);
        Image image;
        EXPECT_TRUE(resized(file, image));

        Bytes short_by_one = bytes;
        short_by_one.pop_back();
        write_bytes(file, short_by_one);
        const std::string out = path("out.png");
        EXPECT_EQ(0, imgresize_exact(file.c_str(), out.c_str(), 7, 5));
        const std::string expected = "Failed to load image '" + file + "': file of " +
                                     std::to_string(short_by_one.size()) + " bytes cannot hold " +
                                     c.size + " pixels";
        EXPECT_EQ(expected, std::string(imgresize_last_error()).substr(0, expected.size()));
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(DecodeBound, FilesCutShortThatCouldHoldTheirPixelsDecodeAsBefore)
{
    // A photograph cut at 90% (its missing rows grey), a run-length TGA and a
    // GIF cut the same way (their missing pixels black or background).
    const std::string photo = path("photo.jpg");
    write_jpeg(photo, make_noise(320, 240, 3), 90);
    const std::string tga = path("noise.tga");
    write_tga(tga, make_noise(64, 48, 3));
    for (const std::string &file : {photo, tga}) {
        SCOPED_TRACE(file);
        Bytes bytes = read_bytes(file);
        bytes.resize(bytes.size() * 9 / 10);
        write_bytes(file, bytes);
        Image image;
        EXPECT_TRUE(resized(file, image));
    }
    const std::string gif = path("cut.gif");
    Bytes bytes = make_gif(40, 30);
    bytes.resize(bytes.size() * 9 / 10);
    write_bytes(gif, bytes);
    Image image;
    EXPECT_TRUE(resized(gif, image));
}

TEST_F(DecodeBound, BombsAreRefusedWhileTheirHeadersAreStillReported)
{
    const struct {
        const char *fixture;
        const char *size; // as the header claims it
    } cases[] = {
        {"bmp_bomb", "26754x26754"},    {"bmp_odd_bits_bomb", "26754x26754"},
        {"gif_bomb", "23170x23170"},
        {"gif_frame_bomb", "23170x23170"}, {"hdr_bomb", "13000x13000"},
        {"hdr_flat_bomb", "32768x5000"}, {"jpeg_bomb", "26754x26754"},
        {"jpeg_progressive_bomb", "26754x26754"}, {"pic_bomb", "16384x16384"},
        {"png_bomb", "26754x26754"},    {"pnm_bomb", "26754x26754"},
        {"psd_bomb", "23170x23170"},    {"psd_rle_bomb", "23170x23170"},
        {"tga_bomb", "26754x26754"},    {"tga_rle_bomb", "26754x26754"},
        {"tga_short_header_bomb", "33384x6248"},
    };
    const std::string out = path("out.png");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string file;
        size_t file_size = 0;
        for (const HostileFixture &fixture : hostile_fixtures())
            if (std::string(c.fixture) == fixture.name) {
                file = path(std::string(fixture.name) + fixture.extension);
                write_bytes(file, fixture.bytes);
                file_size = fixture.bytes.size();
            }
        ASSERT_FALSE(file.empty());

        EXPECT_EQ(c.size, info_size(file));
        const std::string expected = "Failed to load image '" + file + "': file of " +
                                     std::to_string(file_size) + " bytes cannot hold " + c.size +
                                     " pixels (at least ";
        EXPECT_EQ(0, imgresize_exact(file.c_str(), out.c_str(), 100, 100));
        EXPECT_EQ(expected, std::string(imgresize_last_error()).substr(0, expected.size()));
        EXPECT_EQ(0, imgresize_thumbnail(file.c_str(), out.c_str(), 100));
        EXPECT_EQ(expected, std::string(imgresize_last_error()).substr(0, expected.size()));
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(DecodeBound, TheReasonNamesTheFileTheClaimAndTheLeastSize)
{
    // 26754 rows of 26754 24-bit pixels, each row padded to 80264 bytes but
    // the last, which needs its 80262 pixel bytes only, behind the 14-byte
    // file header and the 40-byte information header.
    const std::string file = path("bomb.bmp");
    write_bytes(file, hostile::bmp(26754, 26754, 24, {}, {}));
    EXPECT_EQ(0, imgresize_exact(file.c_str(), path("out.png").c_str(), 10, 10));
    EXPECT_EQ("Failed to load image '" + file +
                  "': file of 54 bytes cannot hold 26754x26754 pixels (at least 2147383108 "
                  "bytes needed)",
              std::string(imgresize_last_error()));
}

TEST_F(DecodeBound, AHeaderWithoutAPositiveSizeIsRefusedWhereTheProbeDecodes)
{
    // A top-down BMP stores a negative height, so fit and info decode to
    // learn the size: the bound refuses that decode with their own messages.
    const std::string file = path("bmp_top_down_bomb.bmp");
    write_bytes(file, hostile::bmp(26754, -26754, 24, {}, {}));
    const std::string reason = "file of 54 bytes cannot hold 26754x26754 pixels (at least ";
    const std::string fit = "Failed to inspect or load image '" + file + "': " + reason;
    EXPECT_EQ(0, imgresize_fit(file.c_str(), path("out.png").c_str(), 100, 100));
    EXPECT_EQ(fit, std::string(imgresize_last_error()).substr(0, fit.size()));
    EXPECT_STREQ("", imgresize_info(file.c_str()));
    const std::string info = "Failed to read image info for '" + file + "': " + reason;
    EXPECT_EQ(info, std::string(imgresize_last_error()).substr(0, info.size()));
}

} // namespace
