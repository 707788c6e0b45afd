// Photographs come out as they are shown: the EXIF orientation of a JPEG
// (APP1) or PNG (eXIf) is applied by every operation, and an ICC profile is
// carried into PNG and JPEG outputs whose pixels it describes.
#include "imgresize.h"
#include "photo_fixtures.h"
#include "seed_corpus.h"
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using imgtest::Image;
using photo::Bytes;

// ---- Pictures ---------------------------------------------------------------

// Quadrant colours of the upright picture, top left, top right, bottom left,
// bottom right; grey levels and alphas for the channel counts that have them.
const unsigned char kRgb[4][3] = {{230, 40, 40}, {40, 200, 40}, {40, 40, 230}, {240, 240, 60}};
const unsigned char kGrey[4] = {30, 100, 170, 240};
const unsigned char kAlpha[4] = {255, 210, 170, 130};

void set_quadrant_colour(Image &image, int x, int y, int quadrant)
{
    switch (image.channels) {
    case 1:
        image.at(x, y, 0) = kGrey[quadrant];
        break;
    case 2:
        image.at(x, y, 0) = kGrey[quadrant];
        image.at(x, y, 1) = kAlpha[quadrant];
        break;
    default:
        for (int c = 0; c < 3; ++c)
            image.at(x, y, c) = kRgb[quadrant][c];
        if (image.channels == 4)
            image.at(x, y, 3) = kAlpha[quadrant];
        break;
    }
}

// The picture as it is meant to be seen: four quadrants of distinct colour
// and a one-pixel marker near the top-left corner.
Image upright_picture(int width, int height, int channels)
{
    Image image = imgtest::make_uniform(width, height, channels, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            set_quadrant_colour(image, x, y, (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0));
    for (int c = 0; c < channels; ++c)
        image.at(1, 1, c) = 255 - image.at(1, 1, c);
    return image;
}

// The stored pixels of a file that shows `upright` under EXIF `orientation`.
// EXIF names where the stored first row and first column appear when shown:
//   1 top, left      2 top, right      3 bottom, right   4 bottom, left
//   5 left, top      6 right, top      7 right, bottom   8 left, bottom
Image stored_for(const Image &upright, int orientation)
{
    const int w = upright.width, h = upright.height;
    const bool turned = orientation >= 5;
    Image stored = imgtest::make_uniform(turned ? h : w, turned ? w : h, upright.channels, 0);
    for (int y = 0; y < stored.height; ++y) {
        for (int x = 0; x < stored.width; ++x) {
            int ux = x, uy = y;
            switch (orientation) {
            case 2: ux = w - 1 - x; break;
            case 3: ux = w - 1 - x; uy = h - 1 - y; break;
            case 4: uy = h - 1 - y; break;
            case 5: ux = y; uy = x; break;
            case 6: ux = w - 1 - y; uy = x; break;
            case 7: ux = w - 1 - y; uy = h - 1 - x; break;
            case 8: ux = y; uy = h - 1 - x; break;
            default: break;
            }
            for (int c = 0; c < upright.channels; ++c)
                stored.at(x, y, c) = upright.at(ux, uy, c);
        }
    }
    return stored;
}

// Sample `c` of quadrant `quadrant` in a written file of `channels` channels
// made from a picture of `picture_channels`: JPEG stores grey as colour and
// drops alpha.
unsigned char quadrant_sample(int quadrant, int picture_channels, int channels, int c)
{
    if ((channels == 2 || channels == 4) && c == channels - 1)
        return kAlpha[quadrant];
    return picture_channels <= 2 ? kGrey[quadrant] : kRgb[quadrant][c];
}

// The quadrant (0 to 3) whose colour is nearest to the pixel at (x, y).
int nearest_quadrant(const Image &image, int picture_channels, int x, int y)
{
    int best = -1;
    long best_distance = 0;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        long distance = 0;
        for (int c = 0; c < image.channels; ++c) {
            const long d = static_cast<long>(image.at(x, y, c)) -
                           quadrant_sample(quadrant, picture_channels, image.channels, c);
            distance += d * d;
        }
        if (best < 0 || distance < best_distance) {
            best = quadrant;
            best_distance = distance;
        }
    }
    return best;
}

// Expects the file to decode to `width` x `height` and to show the four
// quadrants of a picture of `picture_channels` channels upright.
void expect_upright(const std::string &path, int width, int height, int picture_channels = 3)
{
    Image image;
    ASSERT_TRUE(imgtest::load_image(path, image)) << path;
    ASSERT_EQ(width, image.width) << path;
    ASSERT_EQ(height, image.height) << path;
    const int centres[4][2] = {{width / 4, height / 4},
                               {3 * width / 4, height / 4},
                               {width / 4, 3 * height / 4},
                               {3 * width / 4, 3 * height / 4}};
    for (int quadrant = 0; quadrant < 4; ++quadrant)
        EXPECT_EQ(quadrant, nearest_quadrant(image, picture_channels, centres[quadrant][0],
                                             centres[quadrant][1]))
            << path << ": quadrant " << quadrant;
}

// ---- Reading metadata back out of written files -----------------------------

std::vector<std::pair<std::string, Bytes>> png_chunks(const Bytes &png)
{
    std::vector<std::pair<std::string, Bytes>> chunks;
    auto be32 = [&png](size_t at) {
        return static_cast<uint32_t>(png[at]) << 24 | static_cast<uint32_t>(png[at + 1]) << 16 |
               static_cast<uint32_t>(png[at + 2]) << 8 | png[at + 3];
    };
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = be32(at);
        if (at + 12 + length > png.size())
            break;
        EXPECT_EQ(photo::crc32(png.data() + at + 4, length + 4), be32(at + 8 + length))
            << "CRC of the chunk at " << at;
        const auto type = png.begin() + static_cast<long>(at) + 4;
        chunks.emplace_back(std::string(type, type + 4), Bytes(type + 4, type + 4 + static_cast<long>(length)));
        at += 12 + length;
    }
    return chunks;
}

// The marker segments of a JPEG file up to its first scan.
std::vector<std::pair<int, Bytes>> jpeg_segments(const Bytes &jpeg)
{
    std::vector<std::pair<int, Bytes>> segments;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        const int marker = jpeg[at + 1];
        const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        segments.emplace_back(marker, Bytes(jpeg.begin() + static_cast<long>(at) + 4,
                                            jpeg.begin() + static_cast<long>(at + 2 + length)));
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return segments;
}

bool is_jpeg_icc(const std::pair<int, Bytes> &segment)
{
    return segment.first == 0xE2 && segment.second.size() >= 14 &&
           std::memcmp(segment.second.data(), "ICC_PROFILE", 12) == 0;
}

// The ICC profile a written PNG or JPEG file carries; empty when none.
Bytes carried_profile(const std::string &path)
{
    const Bytes bytes = imgtest::read_bytes(path);
    const std::string format = imgtest::format_by_magic(path);
    Bytes profile;
    if (format == "png") {
        for (const auto &chunk : png_chunks(bytes)) {
            if (chunk.first != "iCCP")
                continue;
            const Bytes &data = chunk.second;
            const auto name_end = std::find(data.begin(), data.end(), 0);
            EXPECT_LT(name_end + 2, data.end()) << path;
            EXPECT_EQ(0, *(name_end + 1)) << path << ": compression method";
            EXPECT_TRUE(imgtest::zlib_inflate(Bytes(name_end + 2, data.end()), profile)) << path;
        }
    } else if (format == "jpeg") {
        std::map<int, Bytes> parts;
        for (const auto &segment : jpeg_segments(bytes))
            if (is_jpeg_icc(segment))
                parts[segment.second[12]] = Bytes(segment.second.begin() + 14, segment.second.end());
        for (const auto &part : parts)
            profile.insert(profile.end(), part.second.begin(), part.second.end());
    }
    return profile;
}

// No EXIF (so no orientation) in a written PNG or JPEG file.
void expect_no_orientation(const std::string &path)
{
    const Bytes bytes = imgtest::read_bytes(path);
    const std::string format = imgtest::format_by_magic(path);
    if (format == "png") {
        for (const auto &chunk : png_chunks(bytes))
            EXPECT_NE("eXIf", chunk.first) << path;
    } else if (format == "jpeg") {
        for (const auto &segment : jpeg_segments(bytes))
            EXPECT_NE(0xE1, segment.first) << path;
    }
}

std::string size_record(int width, int height)
{
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + ",";
}

// ---- Files with metadata ----------------------------------------------------

// A PNG or JPEG (quality 95: no chroma subsampling) of `image`, as bytes.
Bytes encoded(const Image &image, const std::string &scratch_path, bool jpeg)
{
    if (jpeg)
        imgtest::write_jpeg(scratch_path, image, 95);
    else
        imgtest::write_png(scratch_path, image);
    return imgtest::read_bytes(scratch_path);
}

Bytes with_exif(const Bytes &file, const Bytes &tiff, bool jpeg)
{
    if (jpeg)
        return photo::with_jpeg_segments(file, {{0xE1, photo::jpeg_exif_payload(tiff)}});
    return photo::with_png_chunks(file, {photo::png_chunk("eXIf", tiff)});
}

Bytes with_icc(const Bytes &file, const Bytes &profile, bool jpeg, int parts = 1)
{
    if (jpeg) {
        std::vector<std::pair<int, Bytes>> segments;
        for (const Bytes &payload : photo::jpeg_icc_payloads(profile, parts))
            segments.emplace_back(0xE2, payload);
        return photo::with_jpeg_segments(file, segments);
    }
    return photo::with_png_chunks(
        file, {photo::png_chunk("iCCP", photo::png_icc_data(photo::zlib_stored(profile)))});
}

// ---- Orientation through every operation ------------------------------------

struct OrientationCase {
    bool jpeg;
    bool big_endian;
    int orientation;
    int channels; // of the stored picture; JPEG files hold colour
};

std::string describe(const OrientationCase &c)
{
    return std::string(c.jpeg ? "Jpeg" : "Png") + (c.big_endian ? "MM" : "II") + "Orientation" +
           std::to_string(c.orientation) + "Channels" + std::to_string(c.channels);
}

std::string case_name(const ::testing::TestParamInfo<OrientationCase> &info)
{
    return describe(info.param);
}

// GoogleTest would otherwise print the struct's bytes, padding included.
void PrintTo(const OrientationCase &c, std::ostream *out)
{
    *out << describe(c);
}

std::vector<OrientationCase> orientation_cases()
{
    std::vector<OrientationCase> cases;
    for (int jpeg = 0; jpeg < 2; ++jpeg)
        for (int big_endian = 0; big_endian < 2; ++big_endian)
            for (int orientation = 1; orientation <= 8; ++orientation)
                cases.push_back({jpeg != 0, big_endian != 0, orientation,
                                 jpeg ? 3 : 1 + (orientation + big_endian) % 4});
    return cases;
}

class Orientation : public imgtest::TempDirTest,
                    public ::testing::WithParamInterface<OrientationCase> {};

// The upright picture is 64 x 32; files under orientations 5 to 8 store it
// as 32 x 64.
TEST_P(Orientation, EveryOperationWorksOnThePictureAsDisplayed)
{
    const OrientationCase &c = GetParam();
    const Image upright = upright_picture(64, 32, c.channels);
    const std::string extension = c.jpeg ? ".jpg" : ".png";
    const Bytes plain = encoded(stored_for(upright, c.orientation), path("plain" + extension), c.jpeg);
    const std::string input = path("in" + extension);
    imgtest::write_bytes(input, with_exif(plain, photo::exif_block(c.orientation, c.big_endian), c.jpeg));

    EXPECT_EQ(0u, std::string(imgresize_info(input.c_str())).find(size_record(64, 32)))
        << imgresize_info(input.c_str());

    // Same size, point sampling: every pixel of a PNG lands where it shows.
    imgresize_set_filter(IMGRESIZE_FILTER_POINT);
    ASSERT_EQ(1, imgresize_exact(input.c_str(), path("exact.png").c_str(), 64, 32))
        << imgresize_last_error();
    expect_upright(path("exact.png"), 64, 32, c.channels);
    if (!c.jpeg) {
        Image exact;
        ASSERT_TRUE(imgtest::load_image(path("exact.png"), exact));
        EXPECT_TRUE(exact.pixels == upright.pixels);
    }
    imgresize_set_filter(IMGRESIZE_FILTER_BICUBIC);

    ASSERT_EQ(1, imgresize_exact(input.c_str(), path("exact.jpg").c_str(), 40, 20))
        << imgresize_last_error();
    expect_upright(path("exact.jpg"), 40, 20, c.channels);
    ASSERT_EQ(1, imgresize_fit(input.c_str(), path("fit.png").c_str(), 32, 32)) << imgresize_last_error();
    expect_upright(path("fit.png"), 32, 16, c.channels);
    ASSERT_EQ(1, imgresize_percent(input.c_str(), path("percent.jpg").c_str(), 50))
        << imgresize_last_error();
    expect_upright(path("percent.jpg"), 32, 16, c.channels);
    ASSERT_EQ(1, imgresize_thumbnail(input.c_str(), path("thumbnail.png").c_str(), 16))
        << imgresize_last_error();
    expect_upright(path("thumbnail.png"), 16, 8, c.channels);

    imgtest::fs::create_directory(path("photos"));
    imgtest::fs::copy_file(input, path("photos/photo" + extension));
    ASSERT_EQ(1, imgresize_batch(path("photos").c_str(), path("small").c_str(), 32, 32))
        << imgresize_last_error();
    expect_upright(path("small/photo" + extension), 32, 16, c.channels);

    for (const char *output : {"exact.png", "exact.jpg", "fit.png", "percent.jpg", "thumbnail.png"})
        expect_no_orientation(path(output));
    expect_no_orientation(path("small/photo" + extension));
}

INSTANTIATE_TEST_SUITE_P(EightOrientationsBothByteOrders, Orientation,
                         ::testing::ValuesIn(orientation_cases()), case_name);

// ---- Malformed orientation -----------------------------------------------

// Blocks that would say 6 (a quarter turn) if they were sound; each is
// broken in one way, so the file is taken as stored.
struct MalformedExif {
    const char *name;
    photo::ExifLayout layout;
};

std::vector<MalformedExif> malformed_exif_blocks()
{
    std::vector<MalformedExif> blocks;
    auto add = [&blocks](const char *name, auto change) {
        photo::ExifLayout layout;
        layout.orientation = 6;
        change(layout);
        blocks.push_back({name, layout});
    };
    add("value 0", [](photo::ExifLayout &l) { l.orientation = 0; });
    add("value 9", [](photo::ExifLayout &l) { l.orientation = 9; });
    add("value 0x0106 (6 in the wrong byte)", [](photo::ExifLayout &l) { l.orientation = 0x0106; });
    add("type LONG", [](photo::ExifLayout &l) { l.orientation_type = 4; });
    add("type ASCII", [](photo::ExifLayout &l) { l.orientation_type = 2; });
    add("count 2", [](photo::ExifLayout &l) { l.orientation_count = 2; });
    add("count 0", [](photo::ExifLayout &l) { l.orientation_count = 0; });
    add("IFD0 past the end", [](photo::ExifLayout &l) { l.ifd_offset = -1; });
    add("IFD0 inside the header", [](photo::ExifLayout &l) { l.ifd_offset = 4; });
    add("IFD0 on the last byte", [](photo::ExifLayout &l) { l.ifd_offset = 63; });
    add("entry count 65535", [](photo::ExifLayout &l) { l.entry_count = 65535; });
    add("entries running past the block", [](photo::ExifLayout &l) { l.entry_count = 6; });
    add("cut inside the orientation entry", [](photo::ExifLayout &l) { l.cut_to = 8 + 2 + 12 + 9; });
    add("cut inside the header", [](photo::ExifLayout &l) { l.cut_to = 7; });
    add("byte order IM", [](photo::ExifLayout &l) { l.byte_order = "IM"; });
    add("byte order mm", [](photo::ExifLayout &l) { l.byte_order = "mm"; });
    add("magic 43", [](photo::ExifLayout &l) { l.magic = 43; });
    add("little-endian magic in a big-endian block",
        [](photo::ExifLayout &l) { l.magic = 0x2A00; });
    return blocks;
}

class MalformedOrientation : public imgtest::TempDirTest {};

// A 64 x 32 picture with a marker, stored as it is meant to be seen; each
// broken block must leave every written pixel as it is without the block.
TEST_F(MalformedOrientation, ChangesNothing)
{
    const Image picture = upright_picture(64, 32, 3);
    for (const bool jpeg : {true, false}) {
        const std::string extension = jpeg ? ".jpg" : ".png";
        const Bytes plain = encoded(picture, path("plain" + extension), jpeg);
        ASSERT_EQ(1, imgresize_exact(path("plain" + extension).c_str(), path("plain-out.png").c_str(), 40, 24));
        const Bytes expected = imgtest::read_bytes(path("plain-out.png"));

        std::vector<std::pair<std::string, Bytes>> files;
        for (const MalformedExif &block : malformed_exif_blocks())
            files.emplace_back(block.name, with_exif(plain, photo::exif_block(block.layout), jpeg));
        if (jpeg) {
            // APP1 segments that are not EXIF, though they mention an orientation.
            Bytes xmp;
            photo::append(xmp, std::string("http://ns.adobe.com/xap/1.0/", 29));
            photo::append(xmp, "<x:xmpmeta><tiff:Orientation>6</tiff:Orientation></x:xmpmeta>");
            files.emplace_back("XMP in APP1", photo::with_jpeg_segments(plain, {{0xE1, xmp}}));
            files.emplace_back("TIFF without the Exif prefix",
                               photo::with_jpeg_segments(plain, {{0xE1, photo::exif_block(6, true)}}));
            files.emplace_back("prefix without a TIFF header",
                               photo::with_jpeg_segments(plain, {{0xE1, photo::jpeg_exif_payload({})}}));
            // Only the first EXIF segment counts.
            files.emplace_back("a broken EXIF segment before a sound one",
                               photo::with_jpeg_segments(
                                   plain, {{0xE1, photo::jpeg_exif_payload(photo::exif_block(0, true))},
                                           {0xE1, photo::jpeg_exif_payload(photo::exif_block(6, true))}}));
        } else {
            files.emplace_back("empty eXIf", with_exif(plain, {}, false));
        }

        for (const auto &file : files) {
            SCOPED_TRACE(extension + ": " + file.first);
            const std::string input = path("in" + extension);
            imgtest::write_bytes(input, file.second);
            EXPECT_EQ(0u, std::string(imgresize_info(input.c_str())).find(size_record(64, 32)));
            ASSERT_EQ(1, imgresize_exact(input.c_str(), path("out.png").c_str(), 40, 24))
                << imgresize_last_error();
            EXPECT_TRUE(imgtest::read_bytes(path("out.png")) == expected);
        }
    }
}

// ---- ICC profiles -------------------------------------------------------

class IccProfile : public imgtest::TempDirTest {
protected:
    // A 48 x 32 picture with `channels` channels, as JPEG or PNG bytes.
    Bytes picture_file(int channels, bool jpeg)
    {
        return encoded(upright_picture(48, 32, channels), path(jpeg ? "plain.jpg" : "plain.png"), jpeg);
    }

    // Resizes `input` to `output` (24 x 16) and checks that the pixels are
    // those written from `plain_input`, the same picture without a profile.
    void expect_resized_like_plain(const std::string &input, const std::string &plain_input,
                                   const std::string &output)
    {
        ASSERT_EQ(1, imgresize_exact(input.c_str(), output.c_str(), 24, 16)) << imgresize_last_error();
        const std::string plain_output = path("plain-" + imgtest::fs::path(output).filename().string());
        ASSERT_EQ(1, imgresize_exact(plain_input.c_str(), plain_output.c_str(), 24, 16));
        Image with_profile, without;
        ASSERT_TRUE(imgtest::load_image(output, with_profile));
        ASSERT_TRUE(imgtest::load_image(plain_output, without));
        EXPECT_EQ(without.channels, with_profile.channels);
        EXPECT_TRUE(with_profile.pixels == without.pixels) << "pixels differ with a profile";
    }
};

// A display profile of a phone's size, from each input format into each
// output format: PNG and JPEG carry it byte for byte, BMP and TGA cannot.
TEST_F(IccProfile, IsCarriedIntoPngAndJpegOutputsOnly)
{
    const Bytes profile = photo::icc_profile(548, "RGB ");
    for (const bool jpeg : {true, false}) {
        const std::string extension = jpeg ? ".jpg" : ".png";
        const Bytes plain = picture_file(3, jpeg);
        imgtest::write_bytes(path("in" + extension), with_icc(plain, profile, jpeg));
        const struct {
            const char *output;
            bool carries;
        } outputs[] = {{"out.png", true}, {"out.jpg", true}, {"out.jpeg", true},
                       {"out.bmp", false}, {"out.tga", false}, {"out.webp", true}};
        for (const auto &output : outputs) {
            SCOPED_TRACE(extension + " -> " + output.output);
            expect_resized_like_plain(path("in" + extension), path("plain" + extension), path(output.output));
            if (output.carries) {
                EXPECT_TRUE(carried_profile(path(output.output)) == profile);
            }
        }
    }
}

// Where the profile goes: a PNG's iCCP chunk right after IHDR, a JPEG's
// APP2 segment right after the JFIF segment.
TEST_F(IccProfile, IsWrittenWhereReadersLookForIt)
{
    const Bytes profile = photo::icc_profile(548, "RGB ");
    imgtest::write_bytes(path("in.png"), with_icc(picture_file(3, false), profile, false));
    ASSERT_EQ(1, imgresize_exact(path("in.png").c_str(), path("out.png").c_str(), 24, 16));
    ASSERT_EQ(1, imgresize_exact(path("in.png").c_str(), path("out.jpg").c_str(), 24, 16));

    const auto chunks = png_chunks(imgtest::read_bytes(path("out.png")));
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ("IHDR", chunks[0].first);
    EXPECT_EQ("iCCP", chunks[1].first);
    EXPECT_EQ("IDAT", chunks[2].first);
    EXPECT_EQ("IEND", chunks.back().first);

    const auto segments = jpeg_segments(imgtest::read_bytes(path("out.jpg")));
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(0xE0, segments[0].first);
    EXPECT_TRUE(is_jpeg_icc(segments[1]));
    EXPECT_EQ(0xDB, segments[2].first);
    Image decoded;
    EXPECT_TRUE(imgtest::load_image(path("out.jpg"), decoded));
}

// A profile is written only with pixels of its colour space. JPEG output
// always stores colour, so a grey profile cannot go there.
TEST_F(IccProfile, GoesOnlyWithPixelsOfItsColourSpace)
{
    const struct {
        int channels;
        const char *space;
        const char *output;
        bool carried;
    } cases[] = {
        {1, "GRAY", "out.png", true},  {2, "GRAY", "out.png", true},  {1, "GRAY", "out.jpg", false},
        {2, "GRAY", "out.jpg", false}, {1, "RGB ", "out.png", false}, {3, "GRAY", "out.png", false},
        {4, "RGB ", "out.png", true},  {4, "RGB ", "out.jpg", true},  {3, "CMYK", "out.png", false},
        {3, "CMYK", "out.jpg", false}, {3, "Lab ", "out.png", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + c.space + " -> " + c.output);
        const Bytes profile = photo::icc_profile(400, c.space);
        imgtest::write_bytes(path("in.png"), with_icc(picture_file(c.channels, false), profile, false));
        expect_resized_like_plain(path("in.png"), path("plain.png"), path(c.output));
        EXPECT_TRUE(carried_profile(path(c.output)) == (c.carried ? profile : Bytes()));
    }
}

// A CMYK JPEG's profile describes ink, but the decoder hands over RGB.
TEST_F(IccProfile, OfACmykJpegIsDropped)
{
    Bytes cmyk;
    for (const imgfuzz::Seed &seed : imgfuzz::seed_corpus())
        if (seed.name == "jpeg-progressive-cmyk")
            cmyk = seed.bytes;
    ASSERT_FALSE(cmyk.empty());
    imgtest::write_bytes(path("plain.jpg"), cmyk);
    imgtest::write_bytes(path("in.jpg"), with_icc(cmyk, photo::icc_profile(900, "CMYK"), true));
    for (const char *output : {"out.png", "out.jpg"}) {
        SCOPED_TRACE(output);
        expect_resized_like_plain(path("in.jpg"), path("plain.jpg"), path(output));
        EXPECT_TRUE(carried_profile(path(output)).empty());
    }
}

// A profile larger than one JPEG segment: read from segments stored out of
// order, written as full segments in order.
TEST_F(IccProfile, LargerThanOneSegmentIsJoinedAndSplitAgain)
{
    const Bytes profile = photo::icc_profile(150000, "RGB ");
    const auto payloads = photo::jpeg_icc_payloads(profile, 3);
    imgtest::write_bytes(path("in.jpg"), photo::with_jpeg_segments(picture_file(3, true),
                                                                   {{0xE2, payloads[1]},
                                                                    {0xE2, payloads[2]},
                                                                    {0xE2, payloads[0]}}));
    for (const char *output : {"out.png", "out.jpg"}) {
        SCOPED_TRACE(output);
        expect_resized_like_plain(path("in.jpg"), path("plain.jpg"), path(output));
        EXPECT_TRUE(carried_profile(path(output)) == profile);
    }

    // 150000 bytes = 65519 + 65519 + 18962, the most a segment can hold first.
    std::vector<std::pair<int, Bytes>> written;
    for (const auto &segment : jpeg_segments(imgtest::read_bytes(path("out.jpg"))))
        if (is_jpeg_icc(segment))
            written.push_back(segment);
    ASSERT_EQ(3u, written.size());
    const size_t sizes[] = {65519, 65519, 18962};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, written[i].second[12]);
        EXPECT_EQ(3, written[i].second[13]);
        EXPECT_EQ(sizes[i] + 14, written[i].second.size());
    }
}

// Broken profiles are dropped; the picture is resized as without them.
TEST_F(IccProfile, MalformedIsDropped)
{
    const Bytes sound = photo::icc_profile(600, "RGB ");
    const auto parts = photo::jpeg_icc_payloads(sound, 3);
    auto jpeg_with = [](const Bytes &plain, const std::vector<Bytes> &payloads) {
        std::vector<std::pair<int, Bytes>> segments;
        for (const Bytes &payload : payloads)
            segments.emplace_back(0xE2, payload);
        return photo::with_jpeg_segments(plain, segments);
    };
    auto renumbered = [](Bytes payload, int sequence, int count) {
        payload[12] = static_cast<unsigned char>(sequence);
        payload[13] = static_cast<unsigned char>(count);
        return payload;
    };
    auto png_with = [](const Bytes &plain, const std::vector<Bytes> &iccp_data) {
        std::vector<Bytes> chunks;
        for (const Bytes &data : iccp_data)
            chunks.push_back(photo::png_chunk("iCCP", data));
        return photo::with_png_chunks(plain, chunks);
    };
    // A sound profile header over a stream of zeros that inflates past the
    // largest profile a JPEG can carry (255 segments of 65519 bytes).
    const size_t runs = 65000;
    const Bytes bomb_header = photo::icc_profile(128, "RGB ", 1, static_cast<long>(128 + 1 + 258 * runs));
    const Bytes stored_sound = photo::zlib_stored(sound);
    Bytes not_deflate = stored_sound;
    not_deflate[2] = 0x07; // a block of the reserved type 3

    const Bytes jpeg = picture_file(3, true);
    const Bytes png = picture_file(3, false);
    imgtest::write_bytes(path("plain.png"), png);
    imgtest::write_bytes(path("plain.jpg"), jpeg);
    const struct {
        const char *name;
        bool is_jpeg;
        Bytes file;
    } cases[] = {
        {"length field one more than the data", true,
         jpeg_with(jpeg, {photo::jpeg_icc_payloads(photo::icc_profile(600, "RGB ", 1, 601), 1)[0]})},
        {"length field one less than the data", true,
         jpeg_with(jpeg, {photo::jpeg_icc_payloads(photo::icc_profile(600, "RGB ", 1, 599), 1)[0]})},
        {"shorter than its header", true,
         jpeg_with(jpeg, {photo::jpeg_icc_payloads(photo::icc_profile(100, "RGB "), 1)[0]})},
        {"second of three segments missing", true, jpeg_with(jpeg, {parts[0], parts[2]})},
        {"first segment repeated", true, jpeg_with(jpeg, {parts[0], parts[1], parts[0], parts[2]})},
        {"sequence number 0", true, jpeg_with(jpeg, {renumbered(parts[0], 0, 3), parts[1], parts[2]})},
        {"sequence number past the count", true,
         jpeg_with(jpeg, {parts[0], parts[1], renumbered(parts[2], 4, 3)})},
        {"segments disagree on the count", true,
         jpeg_with(jpeg, {parts[0], renumbered(parts[1], 2, 4), parts[2]})},
        {"count 0", true, jpeg_with(jpeg, {renumbered(parts[0], 1, 0)})},
        {"length field disagrees", false,
         png_with(png, {photo::png_icc_data(photo::zlib_stored(photo::icc_profile(600, "RGB ", 1, 700)))})},
        {"shorter than its header", false,
         png_with(png, {photo::png_icc_data(photo::zlib_stored(photo::icc_profile(127, "RGB ")))})},
        {"not a deflate stream", false, png_with(png, {photo::png_icc_data(not_deflate)})},
        {"stream cut short", false,
         png_with(png, {photo::png_icc_data(Bytes(stored_sound.begin(), stored_sound.begin() + 300))})},
        {"compression method 1", false,
         png_with(png, {[&] {
             Bytes data = photo::png_icc_data(stored_sound);
             data[12] = 1;
             return data;
         }()})},
        {"no name", false, png_with(png, {photo::png_icc_data(photo::zlib_stored(sound), "")})},
        {"name of 80 bytes", false,
         png_with(png, {photo::png_icc_data(photo::zlib_stored(sound), std::string(80, 'n'))})},
        {"two iCCP chunks", false,
         png_with(png, {photo::png_icc_data(stored_sound),
                        photo::png_icc_data(stored_sound)})},
        {"inflates past the largest profile", false,
         png_with(png, {photo::png_icc_data(photo::zlib_zeros_after(bomb_header, runs))})},
    };
    for (const auto &c : cases) {
        const std::string extension = c.is_jpeg ? ".jpg" : ".png";
        SCOPED_TRACE(extension + ": " + c.name);
        imgtest::write_bytes(path("in" + extension), c.file);
        for (const char *output : {"out.png", "out.jpg"}) {
            SCOPED_TRACE(output);
            expect_resized_like_plain(path("in" + extension), path("plain" + extension), path(output));
            EXPECT_TRUE(carried_profile(path(output)).empty());
        }
    }
}

// The fault that matters most to users: a portrait photo from a phone,
// stored on its side with orientation 6 and a wide-gamut display profile,
// thumbnailed into PNG and JPEG.
TEST_F(IccProfile, PhonePortraitThumbnailComesOutUprightWithItsProfile)
{
    const Image upright = upright_picture(48, 64, 3);
    const Bytes plain = encoded(stored_for(upright, 6), path("stored.jpg"), true);
    const Bytes profile = photo::icc_profile(548, "RGB ", 7);
    std::vector<std::pair<int, Bytes>> segments = {
        {0xE1, photo::jpeg_exif_payload(photo::exif_block(6, true))}};
    for (const Bytes &payload : photo::jpeg_icc_payloads(profile, 1))
        segments.emplace_back(0xE2, payload);
    imgtest::write_bytes(path("portrait.jpg"), photo::with_jpeg_segments(plain, segments));

    EXPECT_EQ(0u, std::string(imgresize_info(path("portrait.jpg").c_str())).find(size_record(48, 64)));
    for (const char *output : {"thumb.png", "thumb.jpg"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(1, imgresize_thumbnail(path("portrait.jpg").c_str(), path(output).c_str(), 32))
            << imgresize_last_error();
        expect_upright(path(output), 24, 32);
        EXPECT_TRUE(carried_profile(path(output)) == profile);
        expect_no_orientation(path(output));
    }
}

} // namespace
