// Small image files that once made stb_image crash, abort or return memory
// it never wrote, each named after its fault. Built in memory, so the test
// suite and any program that replays or mutates them (a fuzzer's seed
// corpus) share the same bytes without committing binary files.
//
//   pic_truncated_packets     PIC, 3 channels, pixel data ends after three of
//                             four pixels: the decoder converted a freed (NULL)
//                             buffer.
//   pic_broken_packet_header  PIC whose packet header ends early, before the
//                             channel count is known: a conversion to 0
//                             channels (an assertion in builds without NDEBUG).
//                             Now refused before decoding (too short for 2x2).
//   tga_truncated_raw         uncompressed TGA with an 18-byte image id, holding
//                             one of its three rows: the other rows came from
//                             uninitialised heap.
//   hdr_truncated_flat        HDR 8 pixels wide stored flat, holding 6 of its 16
//                             pixels (and two bytes of the seventh): the rest
//                             came from uninitialised stack.
//   bmp_short_palette         8-bit BMP with a 2-entry palette and indices 2 and
//                             255: their colours came from uninitialised stack.
//   png_short_palette         paletted PNG with a 2-entry PLTE and indices 2 and
//                             255: their colours came from uninitialised stack.
//   bmp_top_down              24-bit BMP stored top row first (height -2): the
//                             header query gave a negative height.
//   png_idat_claims_a_gigabyte  41 bytes: 1x1 grey, then an IDAT chunk header
//                             claiming 0x3FFFFFFF bytes: stb_image reserved that
//                             much before reading it.
//
// Decompression bombs, one per decoder and layout: a header claiming far more
// pixels than the file's bytes can hold, and (almost) no data. stb_image took
// the pixel memory for the claimed size, and most of its decoders then read
// the missing data as zeros and returned a black or grey image of that size:
// seconds and gigabytes for a few dozen bytes. Each is now refused before
// decoding, its header still reported by imgresize_info.
//
//   bmp_bomb, bmp_top_down_bomb  54 bytes, 24-bit, 26754 x 26754 (the second
//                             stored top row first, height -26754)
//   bmp_odd_bits_bomb         54 bytes, 23064 bits a pixel, 26754 x 26754 (stb
//                             refuses the bit count after allocating)
//   gif_bomb                  35 bytes: a 23170 x 23170 screen, one 1x1 frame
//   gif_frame_bomb            the same with a 23170 x 23170 frame coding 1 pixel
//   hdr_bomb                  53 bytes: 13000 x 13000, run-length row width
//   hdr_flat_bomb             32768 x 5000 (always flat), one pixel
//   jpeg_bomb, jpeg_progressive_bomb  baseline / progressive YCbCr 4:2:0,
//                             26754 x 26754, tables and a scan of 2 bytes
//   pic_bomb                  16384 x 16384 in mixed runs, the first row's only
//   png_bomb                  26754 x 26754 grey, an empty deflate stream
//   pnm_bomb                  P6 26754 x 26754, one pixel
//   psd_bomb, psd_rle_bomb    23170 x 23170 RGB, raw / run-length, no data
//   tga_bomb, tga_rle_bomb    26754 x 26754, 24-bit raw / one run packet
#ifndef IMGRESIZE_HOSTILE_FIXTURES_H
#define IMGRESIZE_HOSTILE_FIXTURES_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

struct HostileFixture {
    const char *name;      // the fault it shows, also a file name stem
    const char *extension; // with its dot, e.g. ".pic"
    std::vector<unsigned char> bytes;
};

namespace hostile {

using Bytes = std::vector<unsigned char>;

inline void put16le(Bytes &bytes, unsigned value)
{
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

inline void put32le(Bytes &bytes, unsigned value)
{
    put16le(bytes, value & 0xFFFF);
    put16le(bytes, value >> 16);
}

inline void put16be(Bytes &bytes, unsigned value)
{
    bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
}

inline void append(Bytes &bytes, const Bytes &tail)
{
    bytes.insert(bytes.end(), tail.begin(), tail.end());
}

// A PIC file of width x height: the 104-byte header, then `body` (the packet
// headers, four bytes each, and the pixel data).
inline Bytes pic(unsigned width, unsigned height, const Bytes &body)
{
    Bytes bytes = {0x53, 0x80, 0xF6, 0x34};
    bytes.resize(88, 0); // version and comment
    append(bytes, {'P', 'I', 'C', 'T'});
    put16be(bytes, width);
    put16be(bytes, height);
    append(bytes, {0x3F, 0x80, 0x00, 0x00}); // aspect ratio 1.0
    put16be(bytes, 3);                       // fields: full frame
    put16be(bytes, 0);                       // padding
    append(bytes, body);
    return bytes;
}

// A TGA of width x height with the given image type (2 true colour, 10 the
// same run-length coded), bits per pixel and image id, stored top row
// first; `data` is the pixel data as stored.
inline Bytes tga(unsigned width, unsigned height, unsigned char image_type, unsigned char bits,
                 const Bytes &id, const Bytes &data)
{
    Bytes bytes = {static_cast<unsigned char>(id.size()), 0, image_type, 0, 0, 0, 0, 0};
    put16le(bytes, 0); // origin
    put16le(bytes, 0);
    put16le(bytes, width);
    put16le(bytes, height);
    bytes.push_back(bits);
    bytes.push_back(0x20); // top row first
    append(bytes, id);
    append(bytes, data);
    return bytes;
}

// An uncompressed 24-bit TGA; `bgr` is the pixel data as stored (blue,
// green, red), which may stop short of width x height pixels.
inline Bytes tga_raw24(unsigned width, unsigned height, const Bytes &bgr, const Bytes &id = {})
{
    return tga(width, height, 2, 24, id, bgr);
}

// A Radiance HDR of width x height: the header, then `data` as stored.
inline Bytes hdr(unsigned width, unsigned height, const Bytes &data)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " +
                               std::to_string(height) + " +X " + std::to_string(width) + "\n";
    Bytes bytes(header.begin(), header.end());
    append(bytes, data);
    return bytes;
}

// A Radiance HDR with flat pixels (what widths below 8 always use; wider
// files may switch to them at any row): `rgbe` is 4 bytes per pixel and may
// stop short.
inline Bytes hdr_flat(unsigned width, unsigned height, const Bytes &rgbe)
{
    return hdr(width, height, rgbe);
}

// A BMP with a 40-byte information header. `palette` holds red, green, blue
// per entry; `rows` holds each stored row's pixel bytes (indices or blue,
// green, red) in file order, padded here to 4 bytes. A negative
// `stored_height` marks the first stored row as the top one.
inline Bytes bmp(unsigned width, int stored_height, unsigned bits, const Bytes &palette,
                 const std::vector<Bytes> &rows)
{
    const size_t entries = palette.size() / 3;
    const unsigned offset = static_cast<unsigned>(14 + 40 + 4 * entries);
    Bytes pixels;
    for (const Bytes &row : rows) {
        append(pixels, row);
        pixels.resize((pixels.size() + 3) / 4 * 4, 0);
    }
    Bytes bytes = {'B', 'M'};
    put32le(bytes, static_cast<unsigned>(offset + pixels.size()));
    put32le(bytes, 0);
    put32le(bytes, offset);
    put32le(bytes, 40);
    put32le(bytes, width);
    put32le(bytes, static_cast<unsigned>(stored_height));
    put16le(bytes, 1); // planes
    put16le(bytes, bits);
    put32le(bytes, 0); // no compression
    put32le(bytes, static_cast<unsigned>(pixels.size()));
    put32le(bytes, 2835); // 72 dpi
    put32le(bytes, 2835);
    put32le(bytes, static_cast<unsigned>(entries));
    put32le(bytes, 0);
    for (size_t i = 0; i < entries; ++i)
        append(bytes, {palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0});
    append(bytes, pixels);
    return bytes;
}

inline void put32be(Bytes &bytes, unsigned value)
{
    put16be(bytes, value >> 16);
    put16be(bytes, value & 0xFFFF);
}

// A PNG chunk: length, type, data and the CRC-32 of type and data.
inline void png_chunk(Bytes &bytes, const char *type, const Bytes &data)
{
    put32be(bytes, static_cast<unsigned>(data.size()));
    const size_t start = bytes.size();
    append(bytes, {static_cast<unsigned char>(type[0]), static_cast<unsigned char>(type[1]),
                   static_cast<unsigned char>(type[2]), static_cast<unsigned char>(type[3])});
    append(bytes, data);
    unsigned crc = 0xFFFFFFFFu;
    for (size_t i = start; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32be(bytes, crc ^ 0xFFFFFFFFu);
}

// A PNG of width x height with the given bit depth and colour type (0 grey,
// 2 RGB, 3 paletted, ...): IHDR, PLTE when `palette` has entries, one IDAT
// chunk holding the zlib stream `zlib`, IEND.
inline Bytes png(unsigned width, unsigned height, unsigned char depth, unsigned char colour_type,
                 const Bytes &zlib, const Bytes &palette = {})
{
    Bytes header;
    put32be(header, width);
    put32be(header, height);
    append(header, {depth, colour_type, 0, 0, 0}); // deflate, adaptive filters, no interlace
    Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png_chunk(bytes, "IHDR", header);
    if (!palette.empty())
        png_chunk(bytes, "PLTE", palette);
    png_chunk(bytes, "IDAT", zlib);
    png_chunk(bytes, "IEND", {});
    return bytes;
}

// An 8-bit paletted PNG of width x height. `palette` holds red, green, blue
// per entry; `indices` holds the pixels row by row. The image data is one
// stored (uncompressed) deflate block, so no compressor is needed.
inline Bytes png_paletted(unsigned width, unsigned height, const Bytes &palette,
                          const Bytes &indices)
{
    Bytes raw;
    for (unsigned y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), indices.begin() + static_cast<std::ptrdiff_t>(y * width),
                   indices.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
    }
    Bytes zlib = {0x78, 0x01, 0x01}; // zlib header, then the final stored block
    put16le(zlib, static_cast<unsigned>(raw.size()));
    put16le(zlib, static_cast<unsigned>(~raw.size() & 0xFFFF));
    append(zlib, raw);
    unsigned a = 1, b = 0; // Adler-32
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(zlib, (b << 16) | a);
    return png(width, height, 8, 3, zlib, palette);
}

// A GIF89a with a logical screen of screen_width x screen_height and a
// two-colour global palette (black, white), holding one frame of
// frame_width x frame_height at the top left in one colour (palette index
// `colour`), LZW-coded as a greedy encoder codes it: each code names the
// longest string in the table, so the strings grow by one pixel a code; the
// table is cleared when it is full.
inline Bytes gif(unsigned screen_width, unsigned screen_height, unsigned frame_width,
                 unsigned frame_height, unsigned char colour)
{
    Bytes bytes = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(bytes, screen_width);
    put16le(bytes, screen_height);
    append(bytes, {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // global palette of 2 entries
    bytes.push_back(0x2C);                             // image descriptor
    put16le(bytes, 0);
    put16le(bytes, 0);
    put16le(bytes, frame_width);
    put16le(bytes, frame_height);
    bytes.push_back(0);

    const unsigned minimum_size = 2, clear = 1u << minimum_size, end = clear + 1;
    Bytes data;
    unsigned long bits = 0;
    unsigned bit_count = 0;
    // The reader's state decides each code's width: it adds a table entry
    // for every code after the first since a clear, and widens its codes
    // when the next entry's number reaches a power of two (up to 12 bits).
    unsigned width = minimum_size + 1, reader_next = clear + 2;
    bool reader_has_old = false;
    auto emit = [&](unsigned code) {
        bits |= static_cast<unsigned long>(code) << bit_count;
        bit_count += width;
        while (bit_count >= 8) {
            data.push_back(static_cast<unsigned char>(bits & 0xFF));
            bits >>= 8;
            bit_count -= 8;
        }
        if (code == clear) {
            width = minimum_size + 1;
            reader_next = clear + 2;
            reader_has_old = false;
            return;
        }
        if (reader_has_old)
            ++reader_next;
        reader_has_old = true;
        if ((reader_next & ((1u << width) - 1)) == 0 && reader_next <= 0xFFF)
            ++width;
    };
    // One colour: the table is a chain, entry clear + n naming n pixels.
    unsigned next_code = clear + 2;
    unsigned long remaining = static_cast<unsigned long>(frame_width) * frame_height;
    emit(clear);
    while (remaining > 0) {
        const unsigned long longest = next_code - clear - 1;
        const unsigned long length = remaining < longest ? remaining : longest;
        emit(length == 1 ? colour : static_cast<unsigned>(clear + length));
        remaining -= length;
        if (remaining > 0 && ++next_code == 4096) { // the table is full
            emit(clear);
            next_code = clear + 2;
        }
    }
    emit(end);
    if (bit_count > 0)
        data.push_back(static_cast<unsigned char>(bits & 0xFF));

    bytes.push_back(static_cast<unsigned char>(minimum_size));
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t block = data.size() - at < 255 ? data.size() - at : 255;
        bytes.push_back(static_cast<unsigned char>(block));
        bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + block));
    }
    bytes.push_back(0);    // end of the frame's data
    bytes.push_back(0x3B); // end of the file
    return bytes;
}

// An RGB Photoshop file of width x height with `channels` planes, 8 bits a
// sample, empty colour mode, resource and layer sections; `compression` 0
// (raw) or 1 (run-length, `data` then starts with the row byte counts).
inline Bytes psd(unsigned width, unsigned height, unsigned channels, unsigned compression,
                 const Bytes &data)
{
    Bytes bytes = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    put16be(bytes, channels);
    put32be(bytes, height);
    put32be(bytes, width);
    put16be(bytes, 8); // bits a sample
    put16be(bytes, 3); // RGB
    for (int section = 0; section < 3; ++section)
        put32be(bytes, 0);
    put16be(bytes, compression);
    append(bytes, data);
    return bytes;
}

// A binary PNM: "P5" (grey) or "P6" (RGB), 8 bits a sample.
inline Bytes pnm(char type, unsigned width, unsigned height, const Bytes &samples)
{
    const std::string header = std::string("P") + type + "\n" + std::to_string(width) + " " +
                               std::to_string(height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    append(bytes, samples);
    return bytes;
}

// JPEG entropy-coded data: bits from the most significant on, a 0 byte
// stuffed after every 0xFF, the last byte padded with 1 bits.
class JpegBits {
public:
    void put(unsigned value, unsigned count)
    {
        while (count > 0) {
            --count;
            byte_ = static_cast<unsigned char>(byte_ << 1 | ((value >> count) & 1));
            if (++used_ == 8)
                flush();
        }
    }
    void put_zeros(unsigned long count)
    {
        while (count > 0 && used_ != 0) {
            put(0, 1);
            --count;
        }
        bytes_.insert(bytes_.end(), count / 8, 0);
        put(0, static_cast<unsigned>(count % 8));
    }
    Bytes finish()
    {
        if (used_ > 0)
            put(0xFF, 8 - used_);
        return bytes_;
    }

private:
    void flush()
    {
        bytes_.push_back(byte_);
        if (byte_ == 0xFF)
            bytes_.push_back(0);
        byte_ = 0;
        used_ = 0;
    }
    Bytes bytes_;
    unsigned char byte_ = 0;
    unsigned used_ = 0;
};

inline void jpeg_segment(Bytes &bytes, unsigned char marker, const Bytes &payload)
{
    bytes.push_back(0xFF);
    bytes.push_back(marker);
    put16be(bytes, static_cast<unsigned>(payload.size() + 2));
    append(bytes, payload);
}

// The headers of a JPEG of width x height with 1 component (grey) or 3
// (YCbCr, the first sampled 2x2, as photographs are), baseline (SOF0) or
// progressive (SOF2), up to the first scan. Every component uses
// quantisation table 0 (all ones) and Huffman tables 0, which give the
// shortest codes there are: DC table 0 a 1-bit code "0" for a difference of
// 0; AC table 0 a 1-bit "0" for end of block (baseline), or 4-bit codes 0 to
// 14 for end-of-band runs of 2^0 to 2^14 blocks (progressive).
inline Bytes jpeg_headers(unsigned width, unsigned height, unsigned components, bool progressive)
{
    Bytes bytes = {0xFF, 0xD8};
    Bytes tables = {0x00};
    tables.insert(tables.end(), 64, 1);
    jpeg_segment(bytes, 0xDB, tables);
    Bytes frame = {8};
    put16be(frame, height);
    put16be(frame, width);
    frame.push_back(static_cast<unsigned char>(components));
    for (unsigned i = 0; i < components; ++i)
        append(frame, {static_cast<unsigned char>(i + 1),
                       static_cast<unsigned char>(i == 0 && components == 3 ? 0x22 : 0x11), 0});
    jpeg_segment(bytes, progressive ? 0xC2 : 0xC0, frame);
    Bytes huffman = {0x00, 1};
    huffman.insert(huffman.end(), 15, 0);
    huffman.push_back(0); // DC difference category 0
    if (progressive) {
        append(huffman, {0x10, 0, 0, 0, 15});
        huffman.insert(huffman.end(), 12, 0);
        for (unsigned run = 0; run <= 14; ++run)
            huffman.push_back(static_cast<unsigned char>(run << 4));
    } else {
        append(huffman, {0x10, 1});
        huffman.insert(huffman.end(), 15, 0);
        huffman.push_back(0x00); // end of block
    }
    jpeg_segment(bytes, 0xC4, huffman);
    return bytes;
}

// A start-of-scan segment for the components numbered in `ids`, spectral
// selection `first` to `last`, no successive approximation.
inline void jpeg_scan(Bytes &bytes, const Bytes &ids, unsigned char first, unsigned char last)
{
    Bytes scan = {static_cast<unsigned char>(ids.size())};
    for (unsigned char id : ids)
        append(scan, {id, 0x00});
    append(scan, {first, last, 0});
    jpeg_segment(bytes, 0xDA, scan);
}

// A zlib stream holding `raw` in one stored block.
inline Bytes zlib_stored(const Bytes &raw)
{
    Bytes stream = {0x78, 0x01, 0x01};
    put16le(stream, static_cast<unsigned>(raw.size()));
    put16le(stream, static_cast<unsigned>(~raw.size()) & 0xFFFFu);
    append(stream, raw);
    unsigned a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(stream, b << 16 | a);
    return stream;
}

// A 2x2 grey PNG whose first chunk after IHDR claims 2^31 bytes; the
// complete image data (IDAT, IEND) stands 128 bytes into the file, where a
// file's reader that mis-skipped the claim went on reading.
inline Bytes png_chunk_claiming_2_gib()
{
    Bytes bytes = png(2, 2, 8, 0, {});
    bytes.resize(33); // signature and IHDR
    put32be(bytes, 0x80000000u);
    append(bytes, {'t', 'E', 'X', 't'});
    bytes.resize(128, 'x');
    png_chunk(bytes, "IDAT", zlib_stored({0, 10, 20, 0, 30, 40}));
    png_chunk(bytes, "IEND", {});
    return bytes;
}

// A 2x2 RGB PSD whose colour mode section claims 2^31 bytes; the rest of
// the header (empty sections, raw data) and grey pixels stand 128 bytes into
// the file, where a file's reader that mis-skipped the claim went on reading
// (and decoded them, while the same bytes in memory decoded as zeros).
inline Bytes psd_section_claiming_2_gib()
{
    Bytes bytes = psd(2, 2, 3, 0, {});
    bytes.resize(26); // up to the colour mode section
    put32be(bytes, 0x80000000u);
    bytes.resize(128, 'x');
    put32be(bytes, 0); // image resources
    put32be(bytes, 0); // layers and masks
    put16be(bytes, 0); // raw
    append(bytes, {200, 200, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

} // namespace hostile

inline std::vector<HostileFixture> hostile_fixtures()
{
    using hostile::Bytes;
    const Bytes white_rgbe = {128, 128, 128, 129}; // 1.0 in each channel
    Bytes six_and_a_bit;
    for (int i = 0; i < 6; ++i)
        hostile::append(six_and_a_bit, white_rgbe);
    hostile::append(six_and_a_bit, {128, 128});
    Bytes jpeg_bomb = hostile::jpeg_headers(26754, 26754, 3, false);
    hostile::jpeg_scan(jpeg_bomb, {1, 2, 3}, 0, 63);
    hostile::append(jpeg_bomb, {0x00, 0x00, 0xFF, 0xD9});
    Bytes jpeg_progressive_bomb = hostile::jpeg_headers(26754, 26754, 3, true);
    hostile::jpeg_scan(jpeg_progressive_bomb, {1, 2, 3}, 0, 0);
    hostile::append(jpeg_progressive_bomb, {0x00, 0x00, 0xFF, 0xD9});
    const Bytes empty_zlib = {0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Signature, IHDR for 1x1 grey, an IDAT header claiming 0x3FFFFFFF bytes.
    Bytes png_idat_claim = hostile::png(1, 1, 8, 0, {});
    png_idat_claim.resize(33);
    hostile::append(png_idat_claim, {0x3F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'});

    return {
        // A packet header (not chained, 8 bits, uncompressed, channels red,
        // green and blue), then the first three of four pixels.
        {"pic_truncated_packets", ".pic",
         hostile::pic(2, 2, {0, 8, 0, 0xE0, 10, 20, 30, 40, 50, 60, 70, 80, 90})},
        // A packet header that ends after "chained" and the bit count.
        {"pic_broken_packet_header", ".pic", hostile::pic(2, 2, {1, 8})},
        {"tga_truncated_raw", ".tga",
         hostile::tga_raw24(3, 3, {30, 20, 10, 60, 50, 40, 90, 80, 70}, Bytes(18, 'i'))},
        {"hdr_truncated_flat", ".hdr", hostile::hdr_flat(8, 2, six_and_a_bit)},
        {"bmp_short_palette", ".bmp",
         hostile::bmp(4, 1, 8, {10, 20, 30, 40, 50, 60}, {{0, 1, 2, 255}})},
        {"png_short_palette", ".png",
         hostile::png_paletted(4, 1, {10, 20, 30, 40, 50, 60}, {0, 1, 2, 255})},
        {"bmp_top_down", ".bmp",
         hostile::bmp(3, -2, 24, {},
                      {{30, 20, 10, 60, 50, 40, 90, 80, 70},
                       {3, 2, 1, 6, 5, 4, 9, 8, 7}})},
        {"png_idat_claims_a_gigabyte", ".png", png_idat_claim},
        {"png_chunk_claims_2_gib", ".png", hostile::png_chunk_claiming_2_gib()},
        {"psd_section_claims_2_gib", ".psd", hostile::psd_section_claiming_2_gib()},
        // Headers claiming far more pixels than their bytes can hold.
        {"bmp_bomb", ".bmp", hostile::bmp(26754, 26754, 24, {}, {})},
        {"bmp_top_down_bomb", ".bmp", hostile::bmp(26754, -26754, 24, {}, {})},
        {"gif_bomb", ".gif", hostile::gif(23170, 23170, 1, 1, 0)},
        {"gif_frame_bomb", ".gif", [] {
             // The frame covers the screen; its data codes one pixel.
             Bytes bytes = hostile::gif(23170, 23170, 1, 1, 0);
             const Bytes size = {0x82, 0x5A, 0x82, 0x5A}; // 23170, 23170
             std::copy(size.begin(), size.end(), bytes.begin() + 24);
             return bytes;
         }()},
        // Found by fuzzing: a bit count stb_image reads no rows for, which it
        // refuses only after taking the pixel memory.
        {"bmp_odd_bits_bomb", ".bmp", hostile::bmp(26754, 26754, 23064, {}, {})},
        {"hdr_bomb", ".hdr", hostile::hdr(13000, 13000, {})},
        {"hdr_flat_bomb", ".hdr", hostile::hdr_flat(32768, 5000, white_rgbe)},
        {"jpeg_bomb", ".jpg", jpeg_bomb},
        {"jpeg_progressive_bomb", ".jpg", jpeg_progressive_bomb},
        {"pic_bomb", ".pic",
         hostile::pic(16384, 16384, {0, 8, 2, 0xE0, 0x80, 0x40, 0x00, 10, 20, 30})},
        {"png_bomb", ".png", hostile::png(26754, 26754, 8, 0, empty_zlib)},
        {"pnm_bomb", ".ppm", hostile::pnm('6', 26754, 26754, {1, 2, 3})},
        {"psd_bomb", ".psd", hostile::psd(23170, 23170, 3, 0, {})},
        {"psd_rle_bomb", ".psd", hostile::psd(23170, 23170, 3, 1, {})},
        {"tga_bomb", ".tga", hostile::tga_raw24(26754, 26754, {})},
        {"tga_rle_bomb", ".tga", hostile::tga(26754, 26754, 10, 24, {}, {0xFF, 1, 2, 3})},
    };
}

#endif
