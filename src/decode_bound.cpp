/*
 * The decode bound: bytes a complete file must hold.
 *
 * A file's header claims a size; stb_image takes the pixel memory for that
 * size before it reads any pixel, and several of its decoders read past the
 * end of a file as zeros. A header of a few dozen bytes could so cost
 * gigabytes and seconds. Each function below works out, from the header as
 * the decoder that will run reads it, a lower bound of the bytes that a
 * complete file of the claimed size must contain; a smaller file is refused
 * before decoding. The bounds follow the densest coding each format (as
 * stb_image decodes it) can express, so no complete image is refused,
 * however well it compresses, while a file cut short or a bare header is.
 *
 * Each returns the bound with the claimed size in *width and *height, or -1
 * when it cannot tell: then the decoder itself refuses the header (a zero or
 * too large size, an unknown layout) before it allocates anything of note.
 * Where a decoder takes the pixel memory before it checks a field, the bound
 * counts the field's worst case instead of giving up. */
#include "common.h"

#include "decode_bound.h"

#include "source.h"
#include "stb.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* Sizes above this are refused by every decoder ("too large"). */
enum { DECODER_MAX_SIDE = 1 << 24 };

/* Reads `count` header bytes at `offset` the way stb_image's readers see
 * them: bytes past the end of the file read as 0. */
static void read_header_bytes(const struct source *source, long long offset,
                              unsigned char *buffer, size_t count)
{
    memset(buffer, 0, count);
    (void)read_at(source, offset, buffer, count);
}

static int side_is_decodable(long long side)
{
    return side > 0 && side <= DECODER_MAX_SIDE;
}

static long long divide_up(long long value, long long divisor)
{
    return (value + divisor - 1) / divisor;
}

/* PNG: the image data is deflate-compressed, row by row behind a filter
 * byte. Interlaced or not, the filtered data holds at least one filter byte
 * per row (the pass holding a row's first pixel has that row) and every
 * pixel's bits. Deflate's densest code is a 258-byte match (length symbol
 * 285, no extra bits) whose length and distance codes take at least one bit
 * each: 2 bits for 258 bytes, at most 1032 bytes of output per input byte.
 * Add the signature, IHDR and one IDAT chunk's framing. stb_image takes the
 * IHDR from the first chunk other than CgBI (Apple's variant, same deflate
 * without the zlib header). */
static long long png_least_bytes(struct source *source, long long *width, long long *height)
{
    long long position = 8;
    struct png_chunk chunk;
    do {
        if (!png_next_chunk(source, &position, &chunk))
            return -1;
    } while (strcmp(chunk.type, "CgBI") == 0);
    unsigned char header[13];
    if (strcmp(chunk.type, "IHDR") != 0 || chunk.length != sizeof header ||
        !read_at(source, chunk.offset, header, sizeof header))
        return -1;
    *width = (long long)read_be32(header);
    *height = (long long)read_be32(header + 4);
    const int depth = header[8];
    static const int channels_of_colour_type[7] = {1, 0, 3, 1, 2, 0, 4};
    const int colour_type = header[9];
    if (!side_is_decodable(*width) || !side_is_decodable(*height) || colour_type > 6 ||
        channels_of_colour_type[colour_type] == 0 ||
        (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
        return -1;
    const long long bits_per_pixel = (long long)depth * channels_of_colour_type[colour_type];
    const long long filtered = *height + *width * *height * bits_per_pixel / 8;
    return 8 + 25 + 12 + filtered / 1032;
}

/* BMP: stb_image reads uncompressed rows only (it refuses RLE and embedded
 * JPEG or PNG), each padded to four bytes, after the 14-byte file header
 * and the information header. 1-bit rows hold 8 pixels a byte. A bit count
 * it cannot read (0, 2, 48, ...) is refused only after the pixel memory is
 * taken, so such rows are counted too, at one bit a pixel at least. */
static long long bmp_least_bytes(struct source *source, long long *width, long long *height)
{
    unsigned char header[30];
    read_header_bytes(source, 0, header, sizeof header);
    const unsigned long header_size = read_le32(header + 14);
    unsigned bits;
    if (header_size == 12) {
        *width = read_le16(header + 18);
        *height = read_le16(header + 20);
        bits = read_le16(header + 24);
    } else if (header_size == 40 || header_size == 56 || header_size == 108 ||
               header_size == 124) {
        *width = (long long)read_le32(header + 18);
        /* A negative height marks rows stored top first. */
        *height = llabs((long long)(int32_t)read_le32(header + 22));
        bits = read_le16(header + 28);
    } else {
        return -1;
    }
    if (!side_is_decodable(*width) || !side_is_decodable(*height))
        return -1;
    /* The last row's padding is not required: some writers leave it out,
     * and stb_image reads the rows without it. */
    const long long row_bits = *width * (bits > 0 ? bits : 1);
    const long long row_bytes = (row_bits + 31) / 32 * 4;
    return 14 + (long long)header_size + (*height - 1) * row_bytes + (row_bits + 7) / 8;
}

/* GIF: stb_image returns the logical screen of the header, with the first
 * frame drawn in; pixels no frame covers take the background colour. The
 * screen's pixels are counted as if the first frame coded them all at
 * LZW's best ratio, since a genuine GIF's first frame covers (nearly) all
 * of its screen. In stb_image's LZW reader a code is at most 12 bits wide
 * (13 with a 12-bit minimum code size, whose codes start at 4096) and names
 * a string one longer at most than the code it extends, so no string
 * exceeds 4095 pixels, and a code of b < 12 bits names one shorter than
 * 2^b. The most any bit yields is 4095 / 12 pixels: 2730 pixels a byte.
 * Add the screen descriptor, one image descriptor and the code size byte. */
static long long gif_least_bytes(struct source *source, long long *width, long long *height)
{
    unsigned char header[10];
    read_header_bytes(source, 0, header, sizeof header);
    *width = read_le16(header + 6);
    *height = read_le16(header + 8);
    if (*width == 0 || *height == 0)
        return -1;
    return 13 + 10 + 1 + *width * *height / 2730;
}

/* PSD: stb_image reads up to four channel planes (RGB mode only; a valid
 * file has at least one), either raw, 1 or 2 bytes a sample, or as PackBits
 * runs behind a table of two bytes for every row of every channel. A run
 * repeats one byte at most 128 times (header byte 0x81, then the byte): two
 * bytes for 128 samples. stb_image lets a run cross rows, so the bound does
 * too. Where the compression field lies depends on three section lengths;
 * when those do not lead to a field inside the file the smaller (run-length)
 * bound applies. */
static long long psd_least_bytes(struct source *source, long long *width, long long *height)
{
    unsigned char header[30];
    read_header_bytes(source, 0, header, sizeof header);
    const unsigned channels = read_be16(header + 12);
    *height = (long long)read_be32(header + 14);
    *width = (long long)read_be32(header + 18);
    const unsigned depth = read_be16(header + 22);
    if (!side_is_decodable(*width) || !side_is_decodable(*height) || channels > 16 ||
        (depth != 8 && depth != 16) || read_be16(header + 24) != 3)
        return -1;
    const long long planes = channels == 0 ? 1 : channels > 4 ? 4 : channels;
    const long long pixels = *width * *height;
    const long long header_bytes = 26 + 3 * 4 + 2;
    const long long run_length = header_bytes + *height * channels * 2 +
                                 planes * divide_up(pixels, 128) * 2;
    const long long raw = header_bytes + planes * pixels * (depth / 8);

    /* The colour mode data, image resources and layer sections, each a
     * 32-bit length and its bytes. */
    long long position = 26;
    for (int section = 0; section < 3; ++section) {
        unsigned char length[4];
        read_header_bytes(source, position, length, sizeof length);
        const unsigned long bytes = read_be32(length);
        if (bytes > 0x7FFFFFFFul || position + 4 + (long long)bytes > source->file_size)
            return run_length;
        position += 4 + (long long)bytes;
    }
    unsigned char compression[2];
    read_header_bytes(source, position, compression, sizeof compression);
    switch (read_be16(compression)) {
    case 0:
        return raw;
    case 1:
        return run_length;
    default:
        return -1;
    }
}

/* PIC: rows are coded packet by packet, each packet uncompressed, in pure
 * runs (a count byte of at most 255, then the values) or in mixed runs (a
 * 16-bit count of up to 65535 behind 0x80, or up to 127 behind 0x81-0xFF,
 * then the values); a run never crosses a row. The image stb_image returns
 * has red, green and blue, which a complete file codes for every pixel. A
 * row of one pixel then needs its three values (3 bytes), a row of up to
 * 255 pixels one run of them (4 bytes), a longer row either a long mixed run
 * (6 bytes) or several short runs. Packets that split the channels only add
 * count bytes. Add the 104-byte header and one packet header. */
static long long pic_least_bytes(struct source *source, long long *width, long long *height)
{
    unsigned char header[4];
    read_header_bytes(source, 92, header, sizeof header);
    *width = read_be16(header);
    *height = read_be16(header + 2);
    if (*width == 0 || *height == 0)
        return -1;
    const long long row_bytes = *width == 1 ? 3 : *width <= 255 ? 4 : 6;
    return 104 + 4 + *height * row_bytes;
}

/* JPEG: every 8x8 block of every component is coded, and each Huffman code
 * is at least one bit. A sequential (baseline or extended) scan codes a
 * block as a DC code and at least one AC code (an end of block): 2 bits. A
 * progressive file's first DC scan of a component codes each block with at
 * least one DC code: 1 bit; its AC scans can cover thousands of empty
 * blocks with one end-of-band run, so they add nothing to the bound. A
 * component has ceil(width * h / h_max / 8) x ceil(height * v / v_max / 8)
 * blocks in a scan of its own and more in an interleaved one (whole MCUs).
 * The frame header is read with stb_image's own header reader, the one its
 * decoder runs, so that the same frame is counted (the reader skips stray
 * bytes between segments, as the decoder does). */
static long long jpeg_least_bytes(struct source *source, long long *width, long long *height)
{
    struct stb_jpeg_frame frame;
    if (!stb_read_jpeg_frame(&source->input, &frame))
        return -1;
    *width = frame.width;
    *height = frame.height;
    int h_max = 1, v_max = 1;
    for (int i = 0; i < frame.components; ++i) {
        if (frame.h[i] > h_max)
            h_max = frame.h[i];
        if (frame.v[i] > v_max)
            v_max = frame.v[i];
    }
    long long blocks = 0;
    for (int i = 0; i < frame.components; ++i) {
        const long long component_width = divide_up(*width * frame.h[i], h_max);
        const long long component_height = divide_up(*height * frame.v[i], v_max);
        blocks += divide_up(component_width, 8) * divide_up(component_height, 8);
    }
    const long long bits = blocks * (frame.progressive ? 1 : 2);
    if (!side_is_decodable(*width) || !side_is_decodable(*height))
        return -1;
    return divide_up(bits, 8);
}

/* PNM (binary P5 and P6): raw samples, 1 or 2 bytes each, after the text
 * header. The header is read with stb_image's own reader, which its decoder
 * calls. */
static long long pnm_least_bytes(struct source *source, long long *width, long long *height)
{
    int channels = 0;
    long long data_offset = 0;
    const int bits =
        stb_read_text_header(&source->input, STB_HEADER_PNM, width, height, &channels,
                             &data_offset);
    if (bits == 0 || !side_is_decodable(*width) || !side_is_decodable(*height))
        return -1;
    return data_offset + *width * *height * channels * (bits / 8);
}

/* Radiance HDR: stb_image reads rows 8 to 32767 pixels wide as run-length
 * rows (a 4-byte row header, then four channel streams whose runs repeat one
 * byte at most 127 times: 2 bytes for 127 samples), or, from the first row
 * that lacks the run-length header on, every remaining pixel flat (4 bytes),
 * which is never shorter. Narrower and wider rows are always flat. The
 * text header is read with stb_image's own reader, which reads it as its
 * decoder does. */
static long long hdr_least_bytes(struct source *source, long long *width, long long *height)
{
    int channels = 0;
    long long data_offset = 0;
    if (!stb_read_text_header(&source->input, STB_HEADER_HDR, width, height, &channels,
                              &data_offset) ||
        !side_is_decodable(*width) || !side_is_decodable(*height))
        return -1;
    if (*width < 8 || *width >= 32768)
        return data_offset + *width * *height * 4;
    return data_offset + *height * (4 + 4 * divide_up(*width, 127) * 2);
}

/* TGA: pixels (or colour map indices) of 1 to 4 bytes, raw or in packets
 * of at most 128 pixels behind a header byte: a run packet codes them with
 * one pixel value. stb_image lets a packet cross rows. Add the 18-byte
 * header. */
static long long tga_least_bytes(struct source *source, long long *width, long long *height)
{
    unsigned char header[18];
    read_header_bytes(source, 0, header, sizeof header);
    *width = read_le16(header + 12);
    *height = read_le16(header + 14);
    if (*width == 0 || *height == 0)
        return -1;
    const long long pixel_bytes = (header[16] + 7) / 8;
    const long long pixels = *width * *height;
    if (header[2] >= 8) /* run-length coded */
        return 18 + divide_up(pixels, 128) * (1 + pixel_bytes);
    return 18 + pixels * pixel_bytes;
}

int decode_is_plausible(struct source *source, const char **reason)
{
    long long (*least_bytes)(struct source *, long long *, long long *) = NULL;
    switch (source->format) {
    case SOURCE_PNG: least_bytes = png_least_bytes; break;
    case SOURCE_BMP: least_bytes = bmp_least_bytes; break;
    case SOURCE_GIF: least_bytes = gif_least_bytes; break;
    case SOURCE_PSD: least_bytes = psd_least_bytes; break;
    case SOURCE_PIC: least_bytes = pic_least_bytes; break;
    case SOURCE_JPEG: least_bytes = jpeg_least_bytes; break;
    case SOURCE_PNM: least_bytes = pnm_least_bytes; break;
    case SOURCE_HDR: least_bytes = hdr_least_bytes; break;
    case SOURCE_TGA: least_bytes = tga_least_bytes; break;
    case SOURCE_UNKNOWN: break;
    }
    if (least_bytes == NULL || source->file_size < 0)
        return 1;
    long long width = 0, height = 0;
    const long long needed = least_bytes(source, &width, &height);
    if (needed <= source->file_size)
        return 1;
    snprintf(source->reason, sizeof source->reason,
             "file of %lld bytes cannot hold %lldx%lld pixels (at least %lld bytes needed)",
             source->file_size, width, height, needed);
    *reason = source->reason;
    return 0;
}
