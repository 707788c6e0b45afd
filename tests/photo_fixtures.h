// Metadata of photographs, built in memory: EXIF blocks with an Orientation
// tag (well formed or broken in one chosen way), ICC profiles, and the JPEG
// segments and PNG chunks that carry them into an encoded file. Shared by the
// test suite and the fuzzer's seed corpus, so neither commits binary files.
#ifndef IMGRESIZE_PHOTO_FIXTURES_H
#define IMGRESIZE_PHOTO_FIXTURES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace photo {

using Bytes = std::vector<unsigned char>;

inline void put16(Bytes &bytes, unsigned value, bool big_endian)
{
    const unsigned char high = static_cast<unsigned char>((value >> 8) & 0xFF);
    const unsigned char low = static_cast<unsigned char>(value & 0xFF);
    bytes.push_back(big_endian ? high : low);
    bytes.push_back(big_endian ? low : high);
}

inline void put32(Bytes &bytes, uint32_t value, bool big_endian)
{
    if (big_endian) {
        put16(bytes, value >> 16, true);
        put16(bytes, value & 0xFFFF, true);
    } else {
        put16(bytes, value & 0xFFFF, false);
        put16(bytes, value >> 16, false);
    }
}

inline void append(Bytes &bytes, const std::string &text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// An EXIF block (TIFF header and IFD0) whose Orientation entry is the second
// of three, between a Make string and an XResolution rational that both lie
// after the directory. Each field can be set to a malformed value.
struct ExifLayout {
    unsigned orientation = 1;
    bool big_endian = true;
    std::string byte_order; // "" for the one `big_endian` names
    unsigned magic = 42;
    long ifd_offset = 8;        // negative: past the end of the block
    long entry_count = 3;       // as written; the block holds three entries
    unsigned orientation_type = 3; // SHORT
    uint32_t orientation_count = 1;
    size_t cut_to = 0;          // 0: whole; else the block is cut to this many bytes
};

inline Bytes exif_block(const ExifLayout &layout)
{
    const bool be = layout.big_endian;
    Bytes tiff;
    append(tiff, layout.byte_order.empty() ? (be ? "MM" : "II") : layout.byte_order);
    put16(tiff, layout.magic, be);
    const uint32_t directory = 8;
    const uint32_t data = directory + 2 + 3 * 12 + 4;
    put32(tiff, layout.ifd_offset < 0 ? 0x7FFFFFF0u : static_cast<uint32_t>(layout.ifd_offset), be);
    tiff.resize(directory, 0);
    put16(tiff, static_cast<unsigned>(layout.entry_count), be);
    // Make: ASCII, 6 bytes, stored after the directory.
    put16(tiff, 0x010F, be);
    put16(tiff, 2, be);
    put32(tiff, 6, be);
    put32(tiff, data, be);
    // Orientation: one SHORT in the first two bytes of the value field.
    put16(tiff, 0x0112, be);
    put16(tiff, layout.orientation_type, be);
    put32(tiff, layout.orientation_count, be);
    put16(tiff, layout.orientation, be);
    put16(tiff, 0, be);
    // XResolution: RATIONAL 72/1, stored after the Make string.
    put16(tiff, 0x011A, be);
    put16(tiff, 5, be);
    put32(tiff, 1, be);
    put32(tiff, data + 6, be);
    put32(tiff, 0, be); // no further directory
    append(tiff, "Phone");
    tiff.push_back(0);
    put32(tiff, 72, be);
    put32(tiff, 1, be);
    if (layout.cut_to != 0 && layout.cut_to < tiff.size())
        tiff.resize(layout.cut_to);
    return tiff;
}

inline Bytes exif_block(unsigned orientation, bool big_endian)
{
    ExifLayout layout;
    layout.orientation = orientation;
    layout.big_endian = big_endian;
    return exif_block(layout);
}

// The payload of a JPEG APP1 segment holding an EXIF block.
inline Bytes jpeg_exif_payload(const Bytes &tiff)
{
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    for (unsigned char byte : tiff)
        payload.push_back(byte);
    return payload;
}

// An ICC profile of `size` bytes (at least 128) for colour space `space`
// ("RGB ", "GRAY", "CMYK"): a header with the profile's length, then bytes
// that differ from one profile to the next. `declared` overrides the length
// the header states.
inline Bytes icc_profile(size_t size, const char *space, unsigned seed = 1, long declared = -1)
{
    Bytes profile(size, 0);
    uint32_t state = seed * 2654435761u + 7u;
    for (size_t i = 128; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        profile[i] = static_cast<unsigned char>(state >> 24);
    }
    const uint32_t length = declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(size);
    Bytes header;
    put32(header, length, true);
    append(header, "test");
    put32(header, 0x04300000, true); // version 4.3
    append(header, "mntr");
    append(header, space);
    append(header, "XYZ ");
    std::copy(header.begin(), header.end(), profile.begin());
    const std::string signature = "acsp";
    if (size >= 40)
        std::copy(signature.begin(), signature.end(), profile.begin() + 36);
    return profile;
}

// The APP2 payloads that carry `profile`, split into `parts` pieces of as
// equal a size as can be, each with its sequence number and the count.
inline std::vector<Bytes> jpeg_icc_payloads(const Bytes &profile, int parts)
{
    std::vector<Bytes> payloads;
    const size_t piece = (profile.size() + parts - 1) / parts;
    for (int part = 0; part < parts; ++part) {
        Bytes payload;
        append(payload, std::string("ICC_PROFILE", 12)); // with its NUL
        payload.push_back(static_cast<unsigned char>(part + 1));
        payload.push_back(static_cast<unsigned char>(parts));
        const size_t begin = std::min(profile.size(), part * piece);
        const size_t end = std::min(profile.size(), begin + piece);
        payload.insert(payload.end(), profile.begin() + static_cast<long>(begin),
                       profile.begin() + static_cast<long>(end));
        payloads.push_back(payload);
    }
    return payloads;
}

// `jpeg` with the marker segments given put in right after SOI, in order.
inline Bytes with_jpeg_segments(const Bytes &jpeg, const std::vector<std::pair<int, Bytes>> &segments)
{
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const auto &segment : segments) {
        out.push_back(0xFF);
        out.push_back(static_cast<unsigned char>(segment.first));
        put16(out, static_cast<unsigned>(segment.second.size() + 2), true);
        out.insert(out.end(), segment.second.begin(), segment.second.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

inline uint32_t crc32(const unsigned char *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline Bytes png_chunk(const char *type, const Bytes &data)
{
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    Bytes chunk;
    put32(chunk, static_cast<uint32_t>(data.size()), true);
    chunk.insert(chunk.end(), body.begin(), body.end());
    put32(chunk, crc32(body.data(), body.size()), true);
    return chunk;
}

// `png` with the chunks given put in right after IHDR (which follows the
// 8-byte signature and takes 25 bytes), in order.
inline Bytes with_png_chunks(const Bytes &png, const std::vector<Bytes> &chunks)
{
    const long after_ihdr = 8 + 25;
    Bytes out(png.begin(), png.begin() + after_ihdr);
    for (const Bytes &chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + after_ihdr, png.end());
    return out;
}

inline uint32_t adler32(const Bytes &data)
{
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

// A zlib stream of stored (uncompressed) blocks.
inline Bytes zlib_stored(const Bytes &raw)
{
    Bytes z = {0x78, 0x01};
    size_t offset = 0;
    do {
        const size_t block = std::min<size_t>(65535, raw.size() - offset);
        z.push_back(offset + block == raw.size() ? 1 : 0);
        put16(z, static_cast<unsigned>(block), false);
        put16(z, static_cast<unsigned>(~block & 0xFFFF), false);
        z.insert(z.end(), raw.begin() + static_cast<long>(offset),
                 raw.begin() + static_cast<long>(offset + block));
        offset += block;
    } while (offset < raw.size());
    put32(z, adler32(raw), true);
    return z;
}

// A small zlib stream that inflates to `prefix` followed by 1 + 258 * `runs`
// zero bytes: one fixed-Huffman block of literals, then matches of length
// 258 at distance 1. Its checksum is left 0 (inflaters here do not check it).
inline Bytes zlib_zeros_after(const Bytes &prefix, size_t runs)
{
    Bytes z = {0x78, 0x01};
    uint32_t bits = 0;
    int used = 0;
    auto put = [&](uint32_t value, int length) { // least significant bit first
        bits |= value << used;
        used += length;
        while (used >= 8) {
            z.push_back(static_cast<unsigned char>(bits & 0xFF));
            bits >>= 8;
            used -= 8;
        }
    };
    auto put_code = [&](uint32_t code, int length) { // Huffman codes go most significant first
        for (int i = length - 1; i >= 0; --i)
            put((code >> i) & 1u, 1);
    };
    auto literal = [&](unsigned value) {
        if (value < 144)
            put_code(0x30 + value, 8);
        else
            put_code(0x190 + value - 144, 9);
    };
    put(1, 1); // last block
    put(1, 2); // fixed Huffman codes
    for (unsigned char value : prefix)
        literal(value);
    literal(0);
    for (size_t run = 0; run < runs; ++run) {
        put_code(0xC5, 8); // length code 285: 258
        put_code(0, 5);    // distance code 0: 1
    }
    put_code(0, 7); // end of block
    if (used > 0)
        put(0, 8 - used);
    put32(z, 0, true);
    return z;
}

// The data of an iCCP chunk: a name, its NUL, method 0 and the zlib stream.
inline Bytes png_icc_data(const Bytes &zlib_stream, const std::string &name = "ICC profile")
{
    Bytes data(name.begin(), name.end());
    data.push_back(0);
    data.push_back(0);
    data.insert(data.end(), zlib_stream.begin(), zlib_stream.end());
    return data;
}

} // namespace photo

#endif
