// A small JPEG encoder for test fixtures: the layouts stb_image_write does
// not make (it writes baseline 4:4:4 and 4:2:0 only). Any sampling factors,
// one, three or four components, an Adobe colour transform, restart
// intervals, and progressive files (a DC scan of all components with
// successive approximation and its refinement, then two spectral bands of
// AC coefficients per component). Header-only and without dependencies, so
// that any test or corpus program can build files with it.
//
// The encoder is plain and exact rather than fast: a floating-point DCT,
// one quantisation table, the example luminance Huffman tables of the JPEG
// standard (its Annex K) for every component, end-of-band runs of one.
#ifndef IMGRESIZE_JPEG_FIXTURES_H
#define IMGRESIZE_JPEG_FIXTURES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace jpegfix {

using Bytes = std::vector<unsigned char>;

struct Layout {
    int width = 0, height = 0;
    int components = 3;             // 1, 3 or 4
    int sampling[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}}; // h, v of each component
    bool progressive = false;
    int restart_interval = 0;       // in MCUs of each scan; 0 for none
    int adobe_transform = -1;       // APP14 transform (0 none, 1 YCbCr, 2 YCCK); -1: JFIF
    int quant_step = 3;             // quantisation of the lowest frequencies
};

namespace detail {

const unsigned char kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const unsigned char kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const unsigned char kAcCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const unsigned char kAcValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct Code {
    unsigned bits = 0;
    int length = 0;
};

// Canonical Huffman codes from the counts per length and the symbols.
inline void build_codes(const unsigned char counts[16], const unsigned char *values, Code table[256])
{
    unsigned code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[length - 1]; ++i, ++k)
            table[values[k]] = Code{code++, length};
        code <<= 1;
    }
}

class BitWriter {
public:
    explicit BitWriter(Bytes &out) : out_(out) {}
    void put(unsigned bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = (byte_ << 1) | ((bits >> i) & 1u);
            if (++used_ == 8)
                emit();
        }
    }
    void put(const Code &code) { put(code.bits, code.length); }
    // Pads the last byte with ones, as the format asks.
    void flush()
    {
        while (used_ != 0)
            put(1, 1);
    }

private:
    void emit()
    {
        out_.push_back(static_cast<unsigned char>(byte_));
        if (byte_ == 0xFF)
            out_.push_back(0);
        byte_ = 0;
        used_ = 0;
    }
    Bytes &out_;
    unsigned byte_ = 0;
    int used_ = 0;
};

inline int category(int value)
{
    int magnitude = value < 0 ? -value : value, bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// The low `bits` bits that stand for `value` in its category.
inline unsigned amplitude(int value, int bits)
{
    return static_cast<unsigned>(value < 0 ? value + (1 << bits) - 1 : value) & ((1u << bits) - 1);
}

inline void segment(Bytes &out, unsigned marker, const Bytes &body)
{
    out.push_back(0xFF);
    out.push_back(static_cast<unsigned char>(marker));
    const size_t length = body.size() + 2;
    out.push_back(static_cast<unsigned char>(length >> 8));
    out.push_back(static_cast<unsigned char>(length & 0xFF));
    out.insert(out.end(), body.begin(), body.end());
}

// One component's quantised coefficients, block by block (natural order),
// over the MCU-padded area.
struct Plane {
    int h = 1, v = 1;
    int blocks_x = 0, blocks_y = 0;   // MCU-padded block grid
    int used_x = 0, used_y = 0;       // blocks holding the component's own samples
    std::vector<int> coefficients;    // 64 per block
    int *block(int bx, int by) { return &coefficients[(static_cast<size_t>(by) * blocks_x + bx) * 64]; }
};

} // namespace detail

// Encodes `samples` (width x height pixels of `layout.components`
// interleaved 8-bit values, already in the file's colour space: Y, Cb, Cr
// for a JFIF or YCbCr file, C, M, Y, K as stored for CMYK) as a JPEG file.
// Subsampled components are box-averaged from the full-resolution values;
// edges are padded by repeating the last sample.
inline Bytes encode(const unsigned char *samples, const Layout &layout)
{
    using namespace detail;
    const int n = layout.components;
    int h_max = 1, v_max = 1;
    for (int c = 0; c < n; ++c) {
        h_max = std::max(h_max, layout.sampling[c][0]);
        v_max = std::max(v_max, layout.sampling[c][1]);
    }
    const int mcus_x = (layout.width + 8 * h_max - 1) / (8 * h_max);
    const int mcus_y = (layout.height + 8 * v_max - 1) / (8 * v_max);

    int quant[64];
    for (int i = 0; i < 64; ++i)
        quant[i] = layout.quant_step + (i % 8 + i / 8) / 2;

    double basis[8][8]; // basis[u][x] = cos((2x + 1) u pi / 16)
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            basis[u][x] = std::cos((2 * x + 1) * u * 3.14159265358979323846 / 16);

    std::vector<Plane> planes(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        Plane &p = planes[static_cast<size_t>(c)];
        p.h = layout.sampling[c][0];
        p.v = layout.sampling[c][1];
        const int sub_x = h_max / p.h, sub_y = v_max / p.v;
        const int comp_w = (layout.width * p.h + h_max - 1) / h_max;
        const int comp_h = (layout.height * p.v + v_max - 1) / v_max;
        p.blocks_x = mcus_x * p.h;
        p.blocks_y = mcus_y * p.v;
        p.used_x = (comp_w + 7) / 8;
        p.used_y = (comp_h + 7) / 8;
        p.coefficients.assign(static_cast<size_t>(p.blocks_x) * p.blocks_y * 64, 0);
        // The component's samples at its own resolution, padded by repetition.
        auto sample = [&](int x, int y) {
            x = std::min(x, comp_w - 1);
            y = std::min(y, comp_h - 1);
            double sum = 0.0;
            int count = 0;
            for (int yy = y * sub_y; yy < std::min((y + 1) * sub_y, layout.height); ++yy)
                for (int xx = x * sub_x; xx < std::min((x + 1) * sub_x, layout.width); ++xx, ++count)
                    sum += samples[(static_cast<size_t>(yy) * layout.width + xx) * n + c];
            return sum / count;
        };
        for (int by = 0; by < p.blocks_y; ++by)
            for (int bx = 0; bx < p.blocks_x; ++bx) {
                double pixels[64];
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        pixels[y * 8 + x] = sample(bx * 8 + x, by * 8 + y) - 128.0;
                int *out = p.block(bx, by);
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u) {
                        double sum = 0.0;
                        for (int y = 0; y < 8; ++y)
                            for (int x = 0; x < 8; ++x)
                                sum += pixels[y * 8 + x] * basis[u][x] * basis[v][y];
                        const double cu = u ? 1.0 : 1.0 / std::sqrt(2.0);
                        const double cv = v ? 1.0 : 1.0 / std::sqrt(2.0);
                        const double value = 0.25 * cu * cv * sum / quant[v * 8 + u];
                        out[v * 8 + u] = static_cast<int>(std::lround(value));
                    }
            }
    }

    Bytes out = {0xFF, 0xD8};
    if (layout.adobe_transform >= 0) {
        segment(out, 0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0,
                            static_cast<unsigned char>(layout.adobe_transform)});
    } else {
        segment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    }
    Bytes dqt = {0};
    for (int i = 0; i < 64; ++i)
        dqt.push_back(static_cast<unsigned char>(quant[kZigzag[i]]));
    segment(out, 0xDB, dqt);

    Bytes frame = {8, static_cast<unsigned char>(layout.height >> 8),
                   static_cast<unsigned char>(layout.height & 0xFF),
                   static_cast<unsigned char>(layout.width >> 8),
                   static_cast<unsigned char>(layout.width & 0xFF), static_cast<unsigned char>(n)};
    for (int c = 0; c < n; ++c) {
        frame.push_back(static_cast<unsigned char>(c + 1));
        frame.push_back(static_cast<unsigned char>(layout.sampling[c][0] << 4 | layout.sampling[c][1]));
        frame.push_back(0);
    }
    segment(out, layout.progressive ? 0xC2 : 0xC0, frame);

    Bytes dht = {0x00};
    dht.insert(dht.end(), kDcCounts, kDcCounts + 16);
    dht.insert(dht.end(), kDcValues, kDcValues + 12);
    dht.push_back(0x10);
    dht.insert(dht.end(), kAcCounts, kAcCounts + 16);
    dht.insert(dht.end(), kAcValues, kAcValues + 162);
    segment(out, 0xC4, dht);
    if (layout.restart_interval > 0)
        segment(out, 0xDD, {static_cast<unsigned char>(layout.restart_interval >> 8),
                            static_cast<unsigned char>(layout.restart_interval & 0xFF)});

    Code dc_codes[256], ac_codes[256];
    build_codes(kDcCounts, kDcValues, dc_codes);
    build_codes(kAcCounts, kAcValues, ac_codes);

    // A scan over `ids` (interleaved when more than one) of coefficients
    // start..end; successive approximation `high`, `low`.
    auto scan = [&](const std::vector<int> &ids, int start, int end, int high, int low) {
        Bytes sos = {static_cast<unsigned char>(ids.size())};
        for (int id : ids) {
            sos.push_back(static_cast<unsigned char>(id + 1));
            sos.push_back(0x00);
        }
        sos.push_back(static_cast<unsigned char>(start));
        sos.push_back(static_cast<unsigned char>(end));
        sos.push_back(static_cast<unsigned char>(high << 4 | low));
        segment(out, 0xDA, sos);

        BitWriter bits(out);
        int predictions[4] = {0, 0, 0, 0};
        int units_done = 0, restarts = 0;
        auto block = [&](int c, int *coefficients) {
            if (start == 0 && high == 0) { // DC, first (or only) pass
                const int dc = coefficients[0] >> low; // arithmetic shift, as the format asks
                const int diff = dc - predictions[c];
                predictions[c] = dc;
                const int bits_needed = category(diff);
                bits.put(dc_codes[bits_needed]);
                bits.put(amplitude(diff, bits_needed), bits_needed);
            } else if (start == 0) { // DC refinement: the next bit
                bits.put(static_cast<unsigned>(coefficients[0] >> low) & 1u, 1);
            }
            if (end == 0)
                return;
            int run = 0;
            for (int k = std::max(start, 1); k <= end; ++k) {
                const int value = coefficients[kZigzag[k]];
                if (value == 0) {
                    ++run;
                    continue;
                }
                for (; run > 15; run -= 16)
                    bits.put(ac_codes[0xF0]);
                const int bits_needed = category(value);
                bits.put(ac_codes[run << 4 | bits_needed]);
                bits.put(amplitude(value, bits_needed), bits_needed);
                run = 0;
            }
            if (run > 0)
                bits.put(ac_codes[0x00]); // end of block (of band)
        };
        auto unit_done = [&](int units_total) {
            ++units_done;
            if (layout.restart_interval > 0 && units_done % layout.restart_interval == 0 &&
                units_done < units_total) {
                bits.flush();
                out.push_back(0xFF);
                out.push_back(static_cast<unsigned char>(0xD0 + restarts++ % 8));
                for (int &p : predictions)
                    p = 0;
            }
        };
        if (ids.size() == 1) { // non-interleaved: the component's own blocks
            Plane &p = planes[static_cast<size_t>(ids[0])];
            for (int by = 0; by < p.used_y; ++by)
                for (int bx = 0; bx < p.used_x; ++bx) {
                    block(ids[0], p.block(bx, by));
                    unit_done(p.used_x * p.used_y);
                }
        } else {
            for (int my = 0; my < mcus_y; ++my)
                for (int mx = 0; mx < mcus_x; ++mx) {
                    for (int id : ids) {
                        Plane &p = planes[static_cast<size_t>(id)];
                        for (int y = 0; y < p.v; ++y)
                            for (int x = 0; x < p.h; ++x)
                                block(id, p.block(mx * p.h + x, my * p.v + y));
                    }
                    unit_done(mcus_x * mcus_y);
                }
        }
        bits.flush();
    };

    std::vector<int> all;
    for (int c = 0; c < n; ++c)
        all.push_back(c);
    if (!layout.progressive) {
        scan(all, 0, 63, 0, 0);
    } else {
        scan(all, 0, 0, 0, 1);
        scan(all, 0, 0, 1, 0);
        for (int c = 0; c < n; ++c) {
            scan({c}, 1, 5, 0, 0);
            scan({c}, 6, 63, 0, 0);
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace jpegfix

#endif
