/*
 * quendril-imgresize: the whole library in one file.
 *
 * Decoding is stb_image's, resampling stb_image_resize2's, encoding
 * stb_image_write's; all three are compiled into this file with their
 * functions kept static, so the shared library exports only imgresize_*.
 *
 * Process-wide state lives in four file-scope variables below. Every image
 * operation empties g_last_error first and leaves exactly one message there
 * when it fails. Buffers are taken from the heap and released before the
 * call returns, on every path; no file stays open between calls.
 */
#ifdef _WIN32
/* Declares rand_s, the C runtime's source of unpredictable numbers. */
#  define _CRT_RAND_S
#endif
#include "imgresize.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <direct.h>
#  include <fcntl.h>
#  include <io.h>
#else
#  include <dirent.h>
#  include <fcntl.h>
#  include <sys/random.h>
#  include <time.h>
#  include <unistd.h>
#endif

/* stb on hostile files. A decoder may return a buffer that a short file
 * filled only in part; what the file lacked must decode as 0, never as
 * whatever the heap held. The three headers' assertions are off in every
 * build, as in release builds: a corrupt file or an extreme size fails or
 * decodes, it never aborts the host. Where the code after an assertion went
 * on into a fault on bad input, the build's patched copy of the header
 * mends it (cmake/patches). */
/* Which of stb_image's blocks start zeroed, decided per decoder: zeroing
 * costs (a memset of every block the heap hands out again, and a copy into
 * fresh pages for every grown block), so a decoder that writes every byte
 * it passes on gets plain blocks. decode_source sets g_stbi_zeroing for the
 * decoder that will run (stbi_decoder_needs_zeroing), and restores it.
 * - PNG: no block needs zeroing. The compressed data grows chunk by chunk
 *   and is read only up to the bytes the chunks held. The inflater writes
 *   its output from the start, copies back only from bytes already written
 *   ("bad dist"), and the decoder uses only the length it reached, after
 *   checking that it holds every row ("not enough pixels"). Every row of
 *   the image (of each pass, for an interlaced one; a pass without pixels
 *   has no rows) is unfiltered in full, from a two-row buffer whose rows
 *   are written before they are read. Palette and alpha expansion, 16-to-8
 *   bit and channel conversion write every byte of the blocks they make.
 * - JPEG: the component planes and a progressive file's coefficients need
 *   it. A scan may stop early (a marker other than a restart where one is
 *   due ends it as a success) or be missing altogether, and the blocks it
 *   did not reach are converted, and inverse-transformed, as they are.
 * - Every other decoder (its short files have shown why: a truncated raw
 *   TGA or HDR file): every block.
 * - The format tests and header queries of open_source: none. They pass on
 *   no pixels, and the only blocks they take are the JPEG test's decoder
 *   state, which it clears itself, and the JPEG and GIF header queries'
 *   state, of which they read only what they wrote (a marker, a table, a
 *   frame header). Zeroing those 18 KiB blocks showed in `info`, which
 *   does little else. */
static int g_stbi_zeroing = 1;

static void *stb_malloc(size_t size)
{
    return g_stbi_zeroing ? calloc(1, size) : malloc(size);
}

/* A grown block that must start zeroed comes from calloc and takes over
 * the old bytes: large blocks are then fresh zero pages that cost nothing
 * until written. (stb grows a PNG's compressed-data buffer to the size a
 * chunk header claims before reading the chunk; zeroing that tail with
 * memset committed up to 1 GiB, and seconds, for a file of a few hundred
 * bytes that then fails.) On failure the old block stays valid, as with
 * realloc. */
static void *stb_realloc(void *block, size_t old_size, size_t new_size)
{
    if (!g_stbi_zeroing || new_size <= old_size)
        return realloc(block, new_size);
    unsigned char *grown = (unsigned char *)calloc(1, new_size);
    if (grown != NULL && block != NULL) {
        memcpy(grown, block, old_size);
        free(block);
    }
    return grown;
}
#define STBI_MALLOC(size) stb_malloc(size)
#define STBI_REALLOC_SIZED(block, old_size, new_size) \
    stb_realloc((block), (size_t)(old_size), (size_t)(new_size))
#define STBI_FREE(block) free(block)
#define STBI_ASSERT(condition) ((void)0)
#define STBIW_ASSERT(condition) ((void)0)
#define STBIR_ASSERT(condition) ((void)0)

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#ifndef IMGRESIZE_STB_IMAGE_PATCHED
#  error "stb_image.h is not the build's patched copy (cmake/Stb.cmake puts it in _deps/stb/patched)"
#endif

#ifdef IMGRESIZE_PNG_ZLIB
#  include <zlib.h>
/* stb_image_write's own deflate uses fixed Huffman codes only; zlib makes
 * smaller PNG files in less time. The PNG bytes change, the pixels, row
 * filters and channel counts do not. */
static unsigned char *png_zlib_compress(unsigned char *data, int data_len, int *out_len,
                                        int quality);
#  define STBIW_ZLIB_COMPRESS png_zlib_compress
#  define STBIW_CRC32(buffer, len) ((unsigned int)crc32(0UL, (buffer), (uInt)(len)))
#endif

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize2.h>
#ifndef IMGRESIZE_STB_IMAGE_RESIZE2_PATCHED
#  error "stb_image_resize2.h is not the build's patched copy (cmake/Stb.cmake puts it in _deps/stb/patched)"
#endif

#if defined(__MINGW32__)
/* MinGW's compilers check "printf" formats against msvcrt's old dialect; the
 * messages are formatted by a C99 vsnprintf (the UCRT's or mingw-w64's). */
#  define IMGRESIZE_PRINTF(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#elif defined(__GNUC__)
#  define IMGRESIZE_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#  define IMGRESIZE_PRINTF(fmt_index, first_arg)
#endif

/* ---- Library state ------------------------------------------------------ */

static char g_last_error[1024];
static char g_info_buf[512];
static int g_quality = 85;
static int g_filter = IMGRESIZE_FILTER_BICUBIC;

/* Returned by imgresize_info() on failure: callers always get a string. */
static const char g_empty_text[] = "";

/* Formats a failure message into g_last_error; longer messages are cut to
 * the buffer, always NUL-terminated. */
static void set_error(const char *format, ...) IMGRESIZE_PRINTF(1, 2);
static void set_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_last_error, sizeof g_last_error, format, args);
    va_end(args);
}

static void clear_error(void)
{
    g_last_error[0] = '\0';
}

/* Case-insensitive equality of two whole texts (extensions). */
static int iequals(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
        if (*a == '\0')
            return 1;
    }
}

static int is_null_or_empty(const char *text)
{
    return text == NULL || text[0] == '\0';
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_init(void)
{
    clear_error();
    g_quality = 85;
    g_filter = IMGRESIZE_FILTER_BICUBIC;
    return 1;
}

IMGRESIZE_API void IMGRESIZE_CALL imgresize_cleanup(void)
{
    (void)imgresize_init();
}

IMGRESIZE_API void IMGRESIZE_CALL imgresize_set_quality(int quality)
{
    if (quality > 100)
        quality = 100;
    else if (quality <= 0)
        quality = 1;
    g_quality = quality;
}

IMGRESIZE_API void IMGRESIZE_CALL imgresize_set_filter(int filter)
{
    /* One unsigned comparison rejects negative codes as well as large ones. */
    g_filter = (unsigned)filter < 4u ? filter : IMGRESIZE_FILTER_BICUBIC;
}

IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_last_error(void)
{
    return g_last_error;
}

/* ---- Loading: the input file, its checks and its metadata ---------------- */

/* The decoder stb_image chooses for a file, found with stb's own tests in the
 * order stbi_load tries them, so that every check made before decoding
 * applies to the decoder that will run. */
enum source_format {
    SOURCE_UNKNOWN,
    SOURCE_PNG,
    SOURCE_BMP,
    SOURCE_GIF,
    SOURCE_PSD,
    SOURCE_PIC,
    SOURCE_JPEG,
    SOURCE_PNM,
    SOURCE_HDR,
    SOURCE_TGA
};

/* Room for a failure reason that the library words itself (stb_image's
 * reasons are static texts). */
enum { REASON_CAPACITY = 160 };

/* An input file opened for one operation: what the library learns from it
 * before decoding. The file is open from open_source() to close_source(). */
struct source {
    FILE *file;
    long long file_size;
    enum source_format format;
    /* The size as stored, from the header query; 0 x 0 when the header
     * query failed (the decode then tells the size). */
    int stored_width, stored_height;
    /* EXIF orientation, 1 (as stored) to 8. */
    int orientation;
    /* Embedded ICC profile (malloc'd), or NULL. */
    unsigned char *icc_profile;
    size_t icc_profile_size;
    /* Holds a failure reason that the library words itself. */
    char reason[REASON_CAPACITY];
    /* Set by decode_source: 1, or the reduction of a JPEG decoded at 1/2,
     * 1/4 or 1/8 of its stored size (each side rounded up). */
    int decode_scale;
};

/* The first bytes of the open source file, read once by open_source: the
 * metadata readers and header checks read small pieces at scattered
 * offsets, nearly all of them here, and each seek of the stream costs a
 * system call. */
static struct {
    FILE *file;
    size_t size;
    unsigned char bytes[4096];
} g_file_head;

/* Reads `count` bytes at `offset`; 1 only when all of them were there. */
static int read_at(FILE *file, long long offset, void *buffer, size_t count)
{
    if (offset < 0)
        return 0;
    if (file == g_file_head.file && (unsigned long long)offset <= g_file_head.size &&
        count <= g_file_head.size - (size_t)offset) {
        memcpy(buffer, g_file_head.bytes + offset, count);
        return 1;
    }
#ifdef _WIN32
    if (_fseeki64(file, offset, SEEK_SET) != 0)
        return 0;
#else
    if (fseeko(file, (off_t)offset, SEEK_SET) != 0)
        return 0;
#endif
    return fread(buffer, 1, count, file) == count;
}

static unsigned read_be16(const unsigned char *bytes)
{
    return (unsigned)bytes[0] << 8 | bytes[1];
}

static unsigned long read_be32(const unsigned char *bytes)
{
    return (unsigned long)bytes[0] << 24 | (unsigned long)bytes[1] << 16 |
           (unsigned long)bytes[2] << 8 | bytes[3];
}

/* One marker segment of a JPEG file's header. */
struct jpeg_segment {
    int marker;       /* the byte after 0xFF: 0xE1 for APP1, 0xC0 for SOF0, ... */
    long long offset; /* of the payload, just after the two length bytes */
    unsigned length;  /* payload bytes: the length field less its own two */
};

/* Steps from *position (2 at first: just after SOI) to the next marker
 * segment of a JPEG file and past it. Standalone markers and fill bytes are
 * skipped. Returns 1 with the segment, whose payload lies wholly inside the
 * file; 0 at EOI, at anything malformed and at the end of the file. SOS is
 * returned like any segment; the entropy-coded data after it cannot be
 * walked, so a caller stops there. */
static int jpeg_next_segment(FILE *file, long long file_size, long long *position,
                             struct jpeg_segment *segment)
{
    for (;;) {
        unsigned char bytes[2];
        if (!read_at(file, *position, bytes, 2) || bytes[0] != 0xFF)
            return 0;
        if (bytes[1] == 0xFF) { /* fill byte before the marker */
            *position += 1;
            continue;
        }
        const int marker = bytes[1];
        *position += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) /* TEM, RSTn, SOI */
            continue;
        if (marker == 0xD9 || marker == 0x00) /* EOI, or a stuffed zero out of place */
            return 0;
        unsigned char length_bytes[2];
        if (!read_at(file, *position, length_bytes, 2))
            return 0;
        const unsigned length = read_be16(length_bytes);
        if (length < 2 || *position + length > file_size)
            return 0;
        segment->marker = marker;
        segment->offset = *position + 2;
        segment->length = length - 2;
        *position += length;
        return 1;
    }
}

/* One chunk of a PNG file. */
struct png_chunk {
    char type[5];     /* "IHDR", "iCCP", ... NUL-terminated */
    long long offset; /* of the chunk's data */
    unsigned long length;
};

/* Steps from *position (8 at first: just after the signature) to the next
 * chunk and past it (its data and CRC; the CRC is not checked, as stb_image
 * does not check it). Returns 1 with the chunk, whose data lies wholly
 * inside the file; 0 at the end of the file or at a malformed length. */
static int png_next_chunk(FILE *file, long long file_size, long long *position,
                          struct png_chunk *chunk)
{
    unsigned char header[8];
    if (!read_at(file, *position, header, sizeof header))
        return 0;
    const unsigned long length = read_be32(header);
    if (length > 0x7FFFFFFFul || *position + 8 + (long long)length > file_size)
        return 0;
    memcpy(chunk->type, header + 4, 4);
    chunk->type[4] = '\0';
    chunk->offset = *position + 8;
    chunk->length = length;
    *position += 8 + (long long)length + 4;
    return 1;
}

static long long open_file_size(FILE *file)
{
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0)
        return -1;
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0)
        return -1;
#endif
    return (long long)status.st_size;
}

/* stbi__jpeg_test's answer without its 18 KiB decoder state: a JPEG starts
 * with a marker byte 0xFF, any number of 0xFF fill bytes, and SOI (0xD8).
 * Leaves the context rewound, as the test does. */
static int jpeg_signature(stbi__context *context)
{
    int byte = stbi__get8(context);
    int is_jpeg = 0;
    if (byte == 0xFF) {
        while (byte == 0xFF)
            byte = stbi__get8(context);
        is_jpeg = byte == 0xD8;
    }
    stbi__rewind(context);
    return is_jpeg;
}

static enum source_format detect_decoder(FILE *file)
{
    stbi__context context;
    stbi__start_file(&context, file);
    enum source_format format = SOURCE_UNKNOWN;
    if (stbi__png_test(&context))
        format = SOURCE_PNG;
    else if (stbi__bmp_test(&context))
        format = SOURCE_BMP;
    else if (stbi__gif_test(&context))
        format = SOURCE_GIF;
    else if (stbi__psd_test(&context))
        format = SOURCE_PSD;
    else if (stbi__pic_test(&context))
        format = SOURCE_PIC;
    else if (jpeg_signature(&context))
        format = SOURCE_JPEG;
    else if (stbi__pnm_test(&context))
        format = SOURCE_PNM;
    else if (stbi__hdr_test(&context))
        format = SOURCE_HDR;
    else if (stbi__tga_test(&context))
        format = SOURCE_TGA;
    return format;
}

/* ---- Photograph metadata: EXIF orientation and ICC profile ---- */

/* The largest ICC profile the library carries: what 255 JPEG APP2 segments
 * hold, so any profile it reads can be written into either output format. */
static const size_t ICC_PROFILE_MAX = (size_t)255 * 65519;
/* An ICC profile's fixed header; its first four bytes give the whole
 * profile's length and bytes 16 to 19 its colour space. */
enum { ICC_HEADER_SIZE = 128 };
/* A JPEG APP2 segment of a profile: this tag, then the segment's sequence
 * number and the count of segments (both 1 to 255), then profile bytes. */
static const unsigned char JPEG_ICC_TAG[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                               'O', 'F', 'I', 'L', 'E', '\0'};
enum { JPEG_ICC_HEADER_SIZE = 14 };
static const unsigned char EXIF_PREFIX[6] = {'E', 'x', 'i', 'f', '\0', '\0'};
/* The most of a PNG eXIf chunk that is read: IFD0 of a camera's EXIF block
 * lies near its start, and a JPEG segment holds no more. */
enum { EXIF_READ_MAX = 65536 };

static unsigned tiff_read16(const unsigned char *bytes, int big_endian)
{
    return big_endian ? read_be16(bytes) : (unsigned)bytes[1] << 8 | bytes[0];
}

static unsigned long tiff_read32(const unsigned char *bytes, int big_endian)
{
    return big_endian ? read_be32(bytes)
                      : (unsigned long)bytes[3] << 24 | (unsigned long)bytes[2] << 16 |
                            (unsigned long)bytes[1] << 8 | bytes[0];
}

/* The Orientation (tag 0x0112, one SHORT) of IFD0 in an EXIF block of
 * `size` bytes, starting at its TIFF header ("II" or "MM", 42, the offset of
 * IFD0). Returns 1 to 8; 1 (as stored) when the tag is missing or anything
 * on the way is malformed. Reads nothing outside the block. */
static int exif_orientation(const unsigned char *tiff, size_t size)
{
    if (size < 8)
        return 1;
    int big_endian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        big_endian = 0;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        big_endian = 1;
    else
        return 1;
    if (tiff_read16(tiff + 2, big_endian) != 42)
        return 1;
    const unsigned long ifd = tiff_read32(tiff + 4, big_endian);
    if (ifd < 8 || ifd > size - 2)
        return 1;
    /* An entry count whose entries would run past the block is malformed,
     * not a reason to read the entries that fit. */
    const unsigned long entries = tiff_read16(tiff + ifd, big_endian);
    if (entries > (size - ifd - 2) / 12)
        return 1;
    for (unsigned long i = 0; i < entries; ++i) {
        const unsigned char *entry = tiff + ifd + 2 + 12 * i;
        if (tiff_read16(entry, big_endian) != 0x0112)
            continue;
        /* Type 3 is SHORT; a single SHORT sits in the first two bytes of
         * the value field. */
        if (tiff_read16(entry + 2, big_endian) != 3 || tiff_read32(entry + 4, big_endian) != 1)
            return 1;
        const unsigned value = tiff_read16(entry + 8, big_endian);
        return value >= 1 && value <= 8 ? (int)value : 1;
    }
    return 1;
}

/* Reads `count` bytes at `offset` into a new block (release with free). */
static unsigned char *read_block(FILE *file, long long offset, size_t count)
{
    unsigned char *block = (unsigned char *)malloc(count > 0 ? count : 1);
    if (block != NULL && !read_at(file, offset, block, count)) {
        free(block);
        block = NULL;
    }
    return block;
}

/* The orientation of the EXIF block of `size` bytes at `offset`. */
static int read_exif_orientation(FILE *file, long long offset, size_t size)
{
    if (size > EXIF_READ_MAX)
        size = EXIF_READ_MAX;
    unsigned char *tiff = read_block(file, offset, size);
    if (tiff == NULL)
        return 1;
    const int orientation = exif_orientation(tiff, size);
    free(tiff);
    return orientation;
}

/* A whole ICC profile: at least its header, and exactly as long as the
 * header says. */
static int icc_profile_is_sound(const unsigned char *profile, size_t size)
{
    return size >= ICC_HEADER_SIZE && size <= ICC_PROFILE_MAX && read_be32(profile) == size;
}

/* Keeps `profile` in the source when it is sound, else releases it. */
static void adopt_icc_profile(struct source *source, unsigned char *profile, size_t size)
{
    if (profile != NULL && icc_profile_is_sound(profile, size)) {
        source->icc_profile = profile;
        source->icc_profile_size = size;
    } else {
        free(profile);
    }
}

/* The APP2 segments of a JPEG file's profile, by sequence number (1 to
 * 255), as they are met. */
struct jpeg_icc_parts {
    int count; /* segments the first one announced; 0 before it */
    int malformed;
    unsigned char present[256];
    long long offset[256]; /* of the segment's profile bytes */
    unsigned length[256];
};

static void note_jpeg_icc_part(struct jpeg_icc_parts *parts, const unsigned char *header,
                               const struct jpeg_segment *segment)
{
    const int sequence = header[12], count = header[13];
    if (count == 0 || sequence == 0 || sequence > count ||
        (parts->count != 0 && parts->count != count) || parts->present[sequence]) {
        parts->malformed = 1;
        return;
    }
    parts->count = count;
    parts->present[sequence] = 1;
    parts->offset[sequence] = segment->offset + JPEG_ICC_HEADER_SIZE;
    parts->length[sequence] = segment->length - JPEG_ICC_HEADER_SIZE;
}

/* Joins the segments in sequence order; NULL when one is missing or
 * repeated. */
static unsigned char *join_jpeg_icc_parts(FILE *file, const struct jpeg_icc_parts *parts,
                                          size_t *size)
{
    if (parts->count == 0 || parts->malformed)
        return NULL;
    size_t total = 0;
    for (int sequence = 1; sequence <= parts->count; ++sequence) {
        if (!parts->present[sequence])
            return NULL;
        total += parts->length[sequence];
    }
    if (total < ICC_HEADER_SIZE)
        return NULL;
    unsigned char *profile = (unsigned char *)malloc(total);
    if (profile == NULL)
        return NULL;
    size_t filled = 0;
    for (int sequence = 1; sequence <= parts->count; ++sequence) {
        if (!read_at(file, parts->offset[sequence], profile + filled, parts->length[sequence])) {
            free(profile);
            return NULL;
        }
        filled += parts->length[sequence];
    }
    *size = total;
    return profile;
}

/* JPEG: the first APP1 segment that holds EXIF, and the APP2 segments that
 * hold an ICC profile, among the segments before the image data. */
static void read_jpeg_metadata(struct source *source)
{
    struct jpeg_icc_parts parts;
    memset(&parts, 0, sizeof parts);
    int exif_seen = 0;
    long long position = 2;
    struct jpeg_segment segment;
    while (jpeg_next_segment(source->file, source->file_size, &position, &segment) &&
           segment.marker != 0xDA) {
        unsigned char header[JPEG_ICC_HEADER_SIZE];
        if (segment.marker == 0xE1 && !exif_seen && segment.length >= sizeof EXIF_PREFIX &&
            read_at(source->file, segment.offset, header, sizeof EXIF_PREFIX) &&
            memcmp(header, EXIF_PREFIX, sizeof EXIF_PREFIX) == 0) {
            exif_seen = 1;
            source->orientation = read_exif_orientation(
                source->file, segment.offset + (long long)sizeof EXIF_PREFIX,
                segment.length - sizeof EXIF_PREFIX);
        } else if (segment.marker == 0xE2 && segment.length >= JPEG_ICC_HEADER_SIZE &&
                   read_at(source->file, segment.offset, header, JPEG_ICC_HEADER_SIZE) &&
                   memcmp(header, JPEG_ICC_TAG, sizeof JPEG_ICC_TAG) == 0) {
            note_jpeg_icc_part(&parts, header, &segment);
        }
    }
    size_t size = 0;
    unsigned char *profile = join_jpeg_icc_parts(source->file, &parts, &size);
    adopt_icc_profile(source, profile, size);
}

/* Inflates a zlib stream into a new block (release with free) of at most
 * `limit` bytes. NULL when the stream is corrupt or inflates to more: a
 * hostile stream may claim anything, so the output buffer never grows past
 * the limit. stb_image's inflater is used in every build; the failure
 * reason it leaves is put back, as it says nothing about the decode. */
static unsigned char *inflate_bounded(const unsigned char *data, size_t size, size_t limit,
                                      size_t *out_size)
{
    const char *decoder_reason = stbi__g_failure_reason;
    size_t capacity = size < limit / 4 ? size * 4 : limit;
    if (capacity < 4096)
        capacity = limit < 4096 ? limit : 4096;
    unsigned char *out = NULL;
    for (;;) {
        out = (unsigned char *)malloc(capacity);
        if (out == NULL)
            break;
        const int inflated = stbi_zlib_decode_buffer((char *)out, (int)capacity,
                                                     (const char *)data, (int)size);
        if (inflated >= 0) {
            *out_size = (size_t)inflated;
            break;
        }
        free(out);
        out = NULL;
        /* Only a stream that ran out of room is tried again, with twice the
         * room, up to the limit. */
        if (capacity >= limit || stbi__g_failure_reason == NULL ||
            strcmp(stbi__g_failure_reason, "output buffer limit") != 0)
            break;
        capacity = capacity > limit / 2 ? limit : capacity * 2;
    }
    stbi__g_failure_reason = decoder_reason;
    return out;
}

/* The profile of a PNG iCCP chunk: a name of 1 to 79 bytes and its NUL,
 * the compression method (0, zlib), then the zlib stream. */
static unsigned char *read_png_icc(FILE *file, const struct png_chunk *chunk, size_t *size)
{
    /* A deflate stream of stored blocks is the longest one a profile of the
     * largest size can need; anything longer is not a profile we carry. */
    if (chunk->length < 3 || chunk->length > ICC_PROFILE_MAX + ICC_PROFILE_MAX / 65535 * 5 + 64)
        return NULL;
    unsigned char *data = read_block(file, chunk->offset, chunk->length);
    if (data == NULL)
        return NULL;
    const size_t name_room = chunk->length < 80 ? chunk->length : 80;
    const unsigned char *name_end = (const unsigned char *)memchr(data, '\0', name_room);
    unsigned char *profile = NULL;
    if (name_end != NULL && name_end != data && (size_t)(name_end - data) + 2 <= chunk->length &&
        name_end[1] == 0) {
        const unsigned char *stream = name_end + 2;
        profile = inflate_bounded(stream, chunk->length - (size_t)(stream - data),
                                  ICC_PROFILE_MAX, size);
    }
    free(data);
    return profile;
}

/* PNG: the eXIf and iCCP chunks before the image data. */
static void read_png_metadata(struct source *source)
{
    int exif_seen = 0, icc_chunks = 0;
    struct png_chunk icc_chunk;
    memset(&icc_chunk, 0, sizeof icc_chunk);
    long long position = 8;
    struct png_chunk chunk;
    while (png_next_chunk(source->file, source->file_size, &position, &chunk) &&
           strcmp(chunk.type, "IDAT") != 0 && strcmp(chunk.type, "IEND") != 0) {
        if (strcmp(chunk.type, "eXIf") == 0 && !exif_seen) {
            exif_seen = 1;
            /* Some writers keep the JPEG segment's "Exif\0\0" in front. */
            long long offset = chunk.offset;
            size_t length = chunk.length;
            unsigned char prefix[sizeof EXIF_PREFIX];
            if (length >= sizeof prefix && read_at(source->file, offset, prefix, sizeof prefix) &&
                memcmp(prefix, EXIF_PREFIX, sizeof prefix) == 0) {
                offset += (long long)sizeof prefix;
                length -= sizeof prefix;
            }
            source->orientation = read_exif_orientation(source->file, offset, length);
        } else if (strcmp(chunk.type, "iCCP") == 0) {
            if (icc_chunks++ == 0)
                icc_chunk = chunk;
        }
    }
    /* A file may hold one profile; two are malformed, and neither is kept. */
    if (icc_chunks == 1) {
        size_t size = 0;
        unsigned char *profile = read_png_icc(source->file, &icc_chunk, &size);
        adopt_icc_profile(source, profile, size);
    }
}

/* Reads the EXIF orientation and the ICC profile of a JPEG or PNG file into
 * `source`; anything missing or malformed leaves orientation 1 and no
 * profile. Only the segments or chunks before the image data are read. */
static void read_metadata(struct source *source)
{
    if (source->format == SOURCE_JPEG)
        read_jpeg_metadata(source);
    else if (source->format == SOURCE_PNG)
        read_png_metadata(source);
}

/* Opens `path` and learns what can be learnt without decoding. Returns 0
 * with *reason set when the file cannot be opened (stb_image's own wording,
 * "can't fopen"). A file that no decoder recognises still opens: the decode
 * reports it. */
static int open_source(const char *path, struct source *source, const char **reason)
{
    memset(source, 0, sizeof *source);
    source->orientation = 1;
    source->file = fopen(path, "rb");
    if (source->file == NULL) {
        *reason = "can't fopen";
        return 0;
    }
    source->file_size = open_file_size(source->file);
    g_stbi_zeroing = 0;
    source->format = detect_decoder(source->file);
    rewind(source->file);
    int channels = 0;
    if (!stbi_info_from_file(source->file, &source->stored_width, &source->stored_height,
                             &channels)) {
        source->stored_width = 0;
        source->stored_height = 0;
    }
    g_stbi_zeroing = 1;
    /* The header query leaves the stream where it found it, at the start. */
    g_file_head.size = fread(g_file_head.bytes, 1, sizeof g_file_head.bytes, source->file);
    g_file_head.file = source->file;
    read_metadata(source);
    return 1;
}

/* Closes the file alone (the operation goes on with what it learnt). */
static void close_source_file(struct source *source)
{
    if (source->file == NULL)
        return;
    if (source->file == g_file_head.file)
        g_file_head.file = NULL;
    fclose(source->file);
    source->file = NULL;
}

static void close_source(struct source *source)
{
    close_source_file(source);
    free(source->icc_profile);
    memset(source, 0, sizeof *source);
}

/* EXIF orientations 5 to 8 turn the picture by a quarter: the displayed
 * width is the stored height. */
static int orientation_swaps_axes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

/* ---- The decode bound: bytes a complete file must hold ----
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

/* Sizes above this are refused by every decoder ("too large"). */
enum { DECODER_MAX_SIDE = 1 << 24 };

/* Reads `count` header bytes at `offset` the way stb_image's readers see
 * them: bytes past the end of the file read as 0. */
static void read_header_bytes(FILE *file, long long offset, unsigned char *buffer, size_t count)
{
    memset(buffer, 0, count);
    (void)read_at(file, offset, buffer, count);
}

static unsigned read_le16(const unsigned char *bytes)
{
    return (unsigned)bytes[1] << 8 | bytes[0];
}

static unsigned long read_le32(const unsigned char *bytes)
{
    return (unsigned long)read_le16(bytes + 2) << 16 | read_le16(bytes);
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
        if (!png_next_chunk(source->file, source->file_size, &position, &chunk))
            return -1;
    } while (strcmp(chunk.type, "CgBI") == 0);
    unsigned char header[13];
    if (strcmp(chunk.type, "IHDR") != 0 || chunk.length != sizeof header ||
        !read_at(source->file, chunk.offset, header, sizeof header))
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
    read_header_bytes(source->file, 0, header, sizeof header);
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
    read_header_bytes(source->file, 0, header, sizeof header);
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
    read_header_bytes(source->file, 0, header, sizeof header);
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
        read_header_bytes(source->file, position, length, sizeof length);
        const unsigned long bytes = read_be32(length);
        if (bytes > 0x7FFFFFFFul || position + 4 + (long long)bytes > source->file_size)
            return run_length;
        position += 4 + (long long)bytes;
    }
    unsigned char compression[2];
    read_header_bytes(source->file, position, compression, sizeof compression);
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
    read_header_bytes(source->file, 92, header, sizeof header);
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
    stbi__jpeg *jpeg = (stbi__jpeg *)calloc(1, sizeof *jpeg);
    if (jpeg == NULL)
        return -1;
    stbi__context context;
    rewind(source->file);
    stbi__start_file(&context, source->file);
    jpeg->s = &context;
    long long bits = -1;
    if (stbi__decode_jpeg_header(jpeg, STBI__SCAN_header)) {
        *width = context.img_x;
        *height = context.img_y;
        int h_max = 1, v_max = 1;
        for (int i = 0; i < context.img_n; ++i) {
            if (jpeg->img_comp[i].h > h_max)
                h_max = jpeg->img_comp[i].h;
            if (jpeg->img_comp[i].v > v_max)
                v_max = jpeg->img_comp[i].v;
        }
        long long blocks = 0;
        for (int i = 0; i < context.img_n; ++i) {
            const long long component_width = divide_up(*width * jpeg->img_comp[i].h, h_max);
            const long long component_height = divide_up(*height * jpeg->img_comp[i].v, v_max);
            blocks += divide_up(component_width, 8) * divide_up(component_height, 8);
        }
        bits = blocks * (jpeg->progressive ? 1 : 2);
    }
    free(jpeg);
    if (bits < 0 || !side_is_decodable(*width) || !side_is_decodable(*height))
        return -1;
    return divide_up(bits, 8);
}

/* Runs one of stb_image's header readers (stbi__pnm_info, stbi__hdr_info)
 * from the start of the file and returns its result, with the size it read
 * and, in *data_offset, how many bytes it took: where the pixel data
 * starts. */
static int read_stb_header(struct source *source,
                           int (*reader)(stbi__context *, int *, int *, int *), long long *width,
                           long long *height, int *channels, long long *data_offset)
{
    stbi__context context;
    rewind(source->file);
    stbi__start_file(&context, source->file);
    int x = 0, y = 0;
    const int result = reader(&context, &x, &y, channels);
    *width = x;
    *height = y;
    *data_offset = (long long)context.callback_already_read +
                   (long long)(context.img_buffer - context.img_buffer_original);
    return result;
}

/* PNM (binary P5 and P6): raw samples, 1 or 2 bytes each, after the text
 * header. The header is read with stb_image's own reader, which its decoder
 * calls. */
static long long pnm_least_bytes(struct source *source, long long *width, long long *height)
{
    int channels = 0;
    long long data_offset = 0;
    const int bits =
        read_stb_header(source, stbi__pnm_info, width, height, &channels, &data_offset);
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
    if (!read_stb_header(source, stbi__hdr_info, width, height, &channels, &data_offset) ||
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
    read_header_bytes(source->file, 0, header, sizeof header);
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

/* Refuses, before any pixel memory is taken, a file whose bytes cannot hold
 * the pixels its header claims. Returns 1 when the decode may go ahead;
 * otherwise 0 with *reason pointing at source->reason. */
static int decode_is_plausible(struct source *source, const char **reason)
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

/* Whether stb_image's blocks must start zeroed while `format`'s decoder
 * runs (see g_stbi_zeroing). */
static int stbi_decoder_needs_zeroing(enum source_format format)
{
    return format != SOURCE_PNG;
}

/* Shrink-on-load: a JPEG can be decoded at 1/2, 1/4 or 1/8 of its size
 * straight from its DCT blocks, each pixel the mean of the pixels it stands
 * for, which spares most of the decoding work and memory of a large
 * reduction. Returns the largest such scale that leaves the decoded image
 * (sides rounded up) at least twice the target on both axes, so that the
 * resampler still filters at least 2:1 with the chosen filter and the
 * result matches the full decode's; 1 for any other format, for point
 * sampling (which must pick source pixels), for an enlargement and for a
 * full-size decode (target 0 x 0). */
static int jpeg_decode_scale(const struct source *source, int target_width, int target_height)
{
    if (source->format != SOURCE_JPEG || g_filter == IMGRESIZE_FILTER_POINT ||
        target_width <= 0 || target_height <= 0)
        return 1;
    for (int scale = 8; scale > 1; scale /= 2) {
        const long long width = ((long long)source->stored_width + scale - 1) / scale;
        const long long height = ((long long)source->stored_height + scale - 1) / scale;
        if (width >= 2LL * target_width && height >= 2LL * target_height)
            return scale;
    }
    return 1;
}

/* Decodes the source in its own channel count. `target_width` x
 * `target_height` is the size the pixels will be resampled to, in the
 * stored orientation (0 x 0: none, decode at full size); a JPEG much larger
 * than that is decoded reduced (source->decode_scale). Returns the pixels
 * (release with stbi_image_free) with their size and channel count, or NULL
 * with *reason set. */
static unsigned char *decode_source(struct source *source, int target_width, int target_height,
                                    int *width, int *height, int *channels, const char **reason)
{
    *width = *height = *channels = 0;
    source->decode_scale = 1;
    if (!decode_is_plausible(source, reason))
        return NULL;
    source->decode_scale = jpeg_decode_scale(source, target_width, target_height);
    rewind(source->file);
    g_stbi_zeroing = stbi_decoder_needs_zeroing(source->format);
    unsigned char *pixels = stbi_load_from_file_scaled(source->file, width, height, channels, 0,
                                                       source->decode_scale);
    g_stbi_zeroing = 1;
    if (pixels == NULL)
        *reason = stbi_failure_reason();
    /* A layout the decoder cannot reduce (a component sampled at a third of
     * the width or height) comes back at full size. */
    else if (*width == source->stored_width && *height == source->stored_height)
        source->decode_scale = 1;
    return pixels;
}

/* ---- Resampling --------------------------------------------------------- */

/* sinc(t) * sinc(t / 3), cut off at 3, in single precision throughout. */
static float lanczos3_kernel(float x, float scale, void *user_data)
{
    (void)scale;
    (void)user_data;
    const float t = fabsf(x);
    if (t < 1e-7f)
        return 1.0f;
    if (t >= 3.0f)
        return 0.0f;
    const float a = 3.1415927f * t;
    const float b = a / 3.0f;
    return (sinf(b) / b) * (sinf(a) / a);
}

static float lanczos3_support(float scale, void *user_data)
{
    (void)scale;
    (void)user_data;
    return 3.0f;
}

/* Resamples an 8-bit interleaved image with the filter chosen by g_filter.
 * Edges are clamped; 4-channel images are treated as straight alpha.
 * `content_width` x `content_height` (source pixels, at most the source's
 * size) is the part of the source the picture covers: less than the whole
 * when a reduced JPEG decode rounded a side up, its last column or row then
 * standing partly for pixels beyond the picture's edge. */
static int resize_pixels(const unsigned char *source, int source_width, int source_height,
                         double content_width, double content_height,
                         unsigned char *destination, int target_width, int target_height,
                         int channels)
{
    if (source_width <= 0 || source_height <= 0) {
        set_error("Invalid dimensions for pixel resizing (%dx%d -> %dx%d)", source_width,
                  source_height, target_width, target_height);
        return 0;
    }
    if (channels < 1 || channels > 4) {
        set_error("Unsupported channel count: %d", channels);
        return 0;
    }

    /* The layout enum's values 1 to 4 are STBIR_1CHANNEL, STBIR_2CHANNEL,
     * STBIR_RGB and STBIR_RGBA. */
    STBIR_RESIZE resize;
    stbir_resize_init(&resize, source, source_width, source_height, 0, destination, target_width,
                      target_height, 0, (stbir_pixel_layout)channels, STBIR_TYPE_UINT8);
    switch (g_filter) {
    case IMGRESIZE_FILTER_POINT:
        stbir_set_filters(&resize, STBIR_FILTER_POINT_SAMPLE, STBIR_FILTER_POINT_SAMPLE);
        break;
    case IMGRESIZE_FILTER_BILINEAR:
        stbir_set_filters(&resize, STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE);
        break;
    case IMGRESIZE_FILTER_LANCZOS3:
        /* Installed callbacks take precedence over the filter setting. */
        stbir_set_filter_callbacks(&resize, lanczos3_kernel, lanczos3_support, lanczos3_kernel,
                                   lanczos3_support);
        break;
    default:
        stbir_set_filters(&resize, STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM);
        break;
    }
    if (content_width < source_width || content_height < source_height)
        stbir_set_input_subrect(&resize, 0.0, 0.0, content_width / source_width,
                                content_height / source_height);

    if (!stbir_resize_extended(&resize)) {
        set_error("stb_image_resize2 failed to resize image buffer");
        return 0;
    }
    return 1;
}

/* Copies pixels of `Channels` samples from `source` into `destination` in
 * destination order, stepping through the source by `step_x` for each
 * destination column and `step_y` for each row (both in samples). */
template <int Channels>
static void copy_oriented(const unsigned char *source, ptrdiff_t start, ptrdiff_t step_x,
                          ptrdiff_t step_y, unsigned char *destination, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const unsigned char *from = source + start + step_y * y;
        for (int x = 0; x < width; ++x, from += step_x, destination += Channels)
            memcpy(destination, from, Channels);
    }
}

/* Turns a resampled image, still in its stored orientation, into the
 * picture as displayed for EXIF `orientation` (1 to 8). *pixels is replaced
 * by a buffer of the same size when the layout changes. Returns 0 when
 * memory for that runs out (*pixels is then unchanged). */
static int orient_pixels(unsigned char **pixels, int width, int height, int channels,
                         int orientation)
{
    if (orientation < 2 || orientation > 8)
        return 1;
    /* Where the displayed pixel (x, y) lies in the stored image, as EXIF
     * defines the orientations by where the stored first row and first
     * column appear: a start and a step per displayed column and row. */
    const ptrdiff_t pixel = channels, row = (ptrdiff_t)width * channels;
    const ptrdiff_t last_column = (ptrdiff_t)(width - 1) * pixel;
    const ptrdiff_t last_row = (ptrdiff_t)(height - 1) * row;
    ptrdiff_t start = 0, step_x = pixel, step_y = row;
    switch (orientation) {
    case 2: /* mirrored left to right */
        start = last_column, step_x = -pixel, step_y = row;
        break;
    case 3: /* turned half a turn */
        start = last_row + last_column, step_x = -pixel, step_y = -row;
        break;
    case 4: /* mirrored top to bottom */
        start = last_row, step_x = pixel, step_y = -row;
        break;
    case 5: /* transposed: stored rows are displayed columns, left to right */
        start = 0, step_x = row, step_y = pixel;
        break;
    case 6: /* stored top row on the right: turned a quarter clockwise */
        start = last_row, step_x = -row, step_y = pixel;
        break;
    case 7: /* transposed across the other diagonal */
        start = last_row + last_column, step_x = -row, step_y = -pixel;
        break;
    default: /* 8, stored top row on the left: turned a quarter anticlockwise */
        start = last_column, step_x = row, step_y = -pixel;
        break;
    }
    const int swaps = orientation_swaps_axes(orientation);
    const int displayed_width = swaps ? height : width;
    const int displayed_height = swaps ? width : height;
    unsigned char *displayed = (unsigned char *)malloc((size_t)width * height * channels);
    if (displayed == NULL)
        return 0;
    switch (channels) {
    case 1:
        copy_oriented<1>(*pixels, start, step_x, step_y, displayed, displayed_width,
                         displayed_height);
        break;
    case 2:
        copy_oriented<2>(*pixels, start, step_x, step_y, displayed, displayed_width,
                         displayed_height);
        break;
    case 3:
        copy_oriented<3>(*pixels, start, step_x, step_y, displayed, displayed_width,
                         displayed_height);
        break;
    default:
        copy_oriented<4>(*pixels, start, step_x, step_y, displayed, displayed_width,
                         displayed_height);
        break;
    }
    free(*pixels);
    *pixels = displayed;
    return 1;
}

/* ---- Encoding ----------------------------------------------------------- */

#ifdef IMGRESIZE_PNG_ZLIB
#  ifndef IMGRESIZE_PNG_ZLIB_LEVEL
#    define IMGRESIZE_PNG_ZLIB_LEVEL 1
#  endif
/* The deflate step of the PNG encoder. stb_image_write passes its own
 * compression setting (8, tuned to its encoder); zlib runs at the level
 * measured to beat stb's deflate on both size and time for photographs.
 * Returns a malloc'd zlib stream that the encoder releases with free(), or
 * NULL, which the encoder reports as a failed encoding. */
static unsigned char *png_zlib_compress(unsigned char *data, int data_len, int *out_len,
                                        int quality)
{
    (void)quality;
    if (data_len < 0)
        return NULL;
    uLongf capacity = compressBound((uLong)data_len);
    if (capacity > (uLongf)INT_MAX)
        return NULL;
    unsigned char *out = (unsigned char *)malloc((size_t)capacity);
    if (out == NULL)
        return NULL;
    if (compress2(out, &capacity, data, (uLong)data_len, IMGRESIZE_PNG_ZLIB_LEVEL) != Z_OK) {
        free(out);
        return NULL;
    }
    *out_len = (int)capacity;
    return out;
}
#endif

enum output_format { OUTPUT_PNG, OUTPUT_JPEG, OUTPUT_BMP, OUTPUT_TGA, OUTPUT_PNG_FALLBACK };

static enum output_format output_format_for(const char *path)
{
    const char *extension = strrchr(path, '.');
    if (extension == NULL || iequals(extension, ".png"))
        return OUTPUT_PNG;
    if (iequals(extension, ".jpg") || iequals(extension, ".jpeg"))
        return OUTPUT_JPEG;
    if (iequals(extension, ".bmp"))
        return OUTPUT_BMP;
    if (iequals(extension, ".tga"))
        return OUTPUT_TGA;
    return OUTPUT_PNG_FALLBACK;
}

/* ---- The output file ---------------------------------------------------- */

/* An output never overwrites the file it replaces. It is written to a new
 * file in the same directory, created exclusively under an unpredictable
 * name that starts with OUTPUT_TEMPORARY_PREFIX, and moved over the output
 * path (rename, or MoveFileExA on Windows, which replace the name in one
 * step) only once every byte was written and the file closed cleanly. On
 * any failure the new file is removed and whatever was at the output path
 * stays as it was; only a process killed while writing leaves one behind.
 * Nothing is flushed to the disk (no fsync): what the path holds after a
 * power loss is the file system's affair.
 *
 * What callers could do when the output was opened with "wb" still holds:
 * - A symbolic link at the output path stays a link; the file it leads to
 *   gets the image, and the new file is made in that file's directory.
 * - An output that exists and is not a regular file (/dev/null, a FIFO, a
 *   device) is written through its path as before. Moving a file over it
 *   would put a regular file in its place, which root's rename would do.
 * - An existing file is replaced only when the caller may write to it,
 *   judged with the process's effective rights as an open would judge them:
 *   a read-only file is refused, except to root, who could write it before.
 * - The new file takes the old one's permission bits, and its owner and
 *   group as far as the process may set them; a new output gets the mode an
 *   open gives it (0666 less the umask). On Windows the new file gets the
 *   permissions its directory gives new files.
 * - A directory that refuses new files (EACCES, EPERM) while the caller may
 *   write the existing file: that file is written in place, as before,
 *   without the promise above.
 */
#define OUTPUT_TEMPORARY_PREFIX ".imgresize-"

/* How an output path is written. */
enum output_mode {
    OUTPUT_IN_PLACE, /* through the path itself, opened with "wb" */
    OUTPUT_NEW,      /* a temporary file moved to where no file is yet */
    OUTPUT_REPLACE,  /* a temporary file moved over an existing regular file */
    OUTPUT_FAILED    /* memory ran out while finding the way */
};

/* An output being written: the file the encoder writes to and, unless it
 * is written in place, where that file goes once it is complete. */
struct output_file {
    FILE *file;
    enum output_mode mode;
    char *final_path;     /* the path (links followed) to replace or create */
    char *temporary_path; /* the file being written, beside final_path */
#ifndef _WIN32
    struct stat old_status; /* of the file being replaced */
#endif
};

/* Length of the directory part of `path`, up to and including its last
 * separator (on Windows also the colon of a drive, "C:name"); 0 for a bare
 * name. */
static size_t directory_length(const char *path)
{
    size_t length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
#ifdef _WIN32
        if (path[i] == '/' || path[i] == '\\' || (i == 1 && path[i] == ':'))
            length = i + 1;
#else
        if (path[i] == '/')
            length = i + 1;
#endif
    }
    return length;
}

/* 64 unpredictable bits from the system's random source. Should that fail,
 * the clock, the process id and `attempt` mixed: the name is still created
 * exclusively, so a name someone guessed only costs another attempt. */
static unsigned long long random_bits(unsigned attempt)
{
#ifdef _WIN32
    unsigned int high = 0, low = 0;
    if (rand_s(&high) == 0 && rand_s(&low) == 0)
        return (unsigned long long)high << 32 | low;
    unsigned long long value =
        GetTickCount64() ^ (unsigned long long)GetCurrentProcessId() << 40;
#else
    unsigned long long value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == (ssize_t)sizeof value)
        return value;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    value = (unsigned long long)now.tv_sec * 1000000007ull ^ (unsigned long long)now.tv_nsec ^
            (unsigned long long)getpid() << 40;
#endif
    return value + attempt * 0x9E3779B97F4A7C15ull;
}

/* Creates the temporary file in the directory of output->final_path, with
 * `permissions` less the umask (POSIX). The name is taken only if it did
 * not exist (O_EXCL; on Windows CREATE_NEW), whoever might have made it.
 * Returns the open file with output->temporary_path set, or NULL with errno
 * telling why the last attempt failed. */
static FILE *create_temporary(struct output_file *output, int permissions)
{
    const size_t directory = directory_length(output->final_path);
    /* The prefix, 16 hexadecimal digits, ".tmp" and the NUL. */
    const size_t capacity = directory + sizeof OUTPUT_TEMPORARY_PREFIX - 1 + 16 + 4 + 1;
    char *name = (char *)malloc(capacity);
    if (name == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    memcpy(name, output->final_path, directory);
#ifdef _WIN32
    (void)permissions;
#endif
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        snprintf(name + directory, capacity - directory, OUTPUT_TEMPORARY_PREFIX "%016llx.tmp",
                 random_bits(attempt));
#ifdef _WIN32
        const int descriptor = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                     _S_IREAD | _S_IWRITE);
#else
        const int descriptor =
            open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, (mode_t)permissions);
#endif
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
#ifdef _WIN32
        FILE *file = _fdopen(descriptor, "wb");
#else
        FILE *file = fdopen(descriptor, "wb");
#endif
        if (file == NULL) {
            const int error = errno;
#ifdef _WIN32
            _close(descriptor);
#else
            close(descriptor);
#endif
            remove(name);
            errno = error;
            break;
        }
        output->temporary_path = name;
        return file;
    }
    const int error = errno;
    free(name);
    errno = error;
    return NULL;
}

#ifndef _WIN32
/* The path that `path` finally names once the symbolic links of its last
 * component are followed (a relative link from the link's own directory),
 * malloc'd. The path need not exist: a link may lead to a file still to be
 * made. NULL with errno ENOMEM when memory runs out, ELOOP when a link
 * cannot be read or more than 40 follow each other (the system gives up
 * there too). */
static char *follow_links(const char *path)
{
    char *current = strdup(path);
    for (int links = 0; current != NULL; ++links) {
        struct stat status;
        if (lstat(current, &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        /* Some file systems give a link no size. */
        const size_t capacity = status.st_size > 0 ? (size_t)status.st_size + 1 : 4096;
        char *target = links < 40 ? (char *)malloc(capacity) : NULL;
        const ssize_t length = target != NULL ? readlink(current, target, capacity) : -1;
        if (length <= 0 || (size_t)length >= capacity) {
            errno = target != NULL || links >= 40 ? ELOOP : ENOMEM;
            free(target);
            free(current);
            return NULL;
        }
        target[length] = '\0';
        char *next = target;
        if (target[0] != '/') {
            const size_t directory = directory_length(current);
            next = (char *)malloc(directory + (size_t)length + 1);
            if (next != NULL) {
                memcpy(next, current, directory);
                memcpy(next + directory, target, (size_t)length + 1);
            }
            free(target);
        }
        free(current);
        current = next;
    }
    errno = ENOMEM;
    return NULL;
}
#endif

/* Decides how `path` is written and, for a temporary file, where it goes
 * (output->final_path). Whatever this cannot judge is written in place,
 * where the open fails or succeeds as it always did. */
static enum output_mode choose_output_mode(const char *path, struct output_file *output)
{
    enum output_mode mode = OUTPUT_NEW;
#ifdef _WIN32
    /* A link or junction is written through: replacing it would replace
     * the link itself. */
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return OUTPUT_IN_PLACE;
    /* Opening for writing (without truncating) is the access check, with
     * the sharing that fopen asks for: a read-only file, a directory or a
     * file another program holds fail here as they failed the old open. */
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        if (type != FILE_TYPE_DISK) /* NUL, CON, a pipe */
            return OUTPUT_IN_PLACE;
        mode = OUTPUT_REPLACE;
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return OUTPUT_IN_PLACE;
    }
    output->final_path = _strdup(path);
    if (output->final_path == NULL)
        return OUTPUT_FAILED;
#else
    struct stat status;
    if (stat(path, &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return OUTPUT_IN_PLACE;
        mode = OUTPUT_REPLACE;
        output->old_status = status;
    } else if (errno != ENOENT) {
        return OUTPUT_IN_PLACE;
    }
    output->final_path = follow_links(path);
    if (output->final_path == NULL)
        return errno == ENOMEM ? OUTPUT_FAILED : OUTPUT_IN_PLACE;
    if (mode == OUTPUT_REPLACE) {
        /* The links followed lead to the file the path opens (not so for
         * the kernel's own links, such as /proc/self/fd/N to a deleted
         * file), and the caller may write to it. */
        struct stat final_status;
        if (lstat(output->final_path, &final_status) != 0 ||
            final_status.st_dev != status.st_dev || final_status.st_ino != status.st_ino ||
            faccessat(AT_FDCWD, output->final_path, W_OK, AT_EACCESS) != 0) {
            free(output->final_path);
            output->final_path = NULL;
            return OUTPUT_IN_PLACE;
        }
    }
#endif
    return mode;
}

/* Opens the file the encoder writes `path` to: a temporary file, or the
 * path itself where the output is written in place. Returns 0 when no file
 * could be opened (nothing was created then). */
static int open_output(const char *path, struct output_file *output)
{
    memset(output, 0, sizeof *output);
    output->mode = choose_output_mode(path, output);
    if (output->mode == OUTPUT_FAILED)
        return 0;
    if (output->mode != OUTPUT_IN_PLACE) {
        /* A file that replaces another stays private until it takes the
         * old file's permissions, just before it takes its place. */
        output->file = create_temporary(output, output->mode == OUTPUT_REPLACE ? 0600 : 0666);
        if (output->file != NULL)
            return 1;
        const int refused = errno == EACCES || errno == EPERM;
        free(output->final_path);
        output->final_path = NULL;
        if (output->mode == OUTPUT_NEW || !refused)
            return 0;
        output->mode = OUTPUT_IN_PLACE;
    }
    output->file = fopen(path, "wb");
    return output->file != NULL;
}

#ifndef _WIN32
/* Gives the temporary file the replaced file's owner, group and permission
 * bits, as far as the process may: the owner only with privilege, the group
 * only one the caller belongs to. The owner comes first, since a change of
 * owner clears the set-user-ID and set-group-ID bits. */
static void take_old_permissions(const struct output_file *output)
{
    const int descriptor = fileno(output->file);
    const struct stat *old = &output->old_status;
    if (old->st_uid != geteuid() || old->st_gid != getegid()) {
        if (fchown(descriptor, old->st_uid, old->st_gid) != 0 &&
            fchown(descriptor, (uid_t)-1, old->st_gid) != 0) {
            /* The caller stays the owner, with its own group. */
        }
    }
    if (fchmod(descriptor, old->st_mode & 07777) != 0) {
        /* A file system without permission bits keeps its own. */
    }
}
#endif

/* Closes the output. When `written` (every byte reached the file) and the
 * close succeeds, a temporary file is moved over the output path; otherwise
 * it is removed. Returns 1 only when the output path now leads to the
 * complete file. */
static int close_output(struct output_file *output, int written)
{
    int ok = written;
#ifndef _WIN32
    if (ok && output->mode == OUTPUT_REPLACE)
        take_old_permissions(output);
#endif
    if (fclose(output->file) != 0)
        ok = 0;
    if (output->temporary_path != NULL) {
#ifdef _WIN32
        if (ok && !MoveFileExA(output->temporary_path, output->final_path,
                               MOVEFILE_REPLACE_EXISTING))
            ok = 0;
#else
        if (ok && rename(output->temporary_path, output->final_path) != 0)
            ok = 0;
#endif
        if (!ok)
            remove(output->temporary_path);
    }
    free(output->temporary_path);
    free(output->final_path);
    memset(output, 0, sizeof *output);
    return ok;
}

/* 1 when `profile` describes the pixels as the output stores them: an "RGB "
 * profile colour pixels (3 or 4 channels), a "GRAY" profile grey ones (1 or
 * 2 channels) that the format keeps grey. Anything else (a CMYK profile of a
 * JPEG that the decoder turned into RGB) is not written. */
static int icc_profile_fits(const unsigned char *profile, size_t size, int channels,
                            int stored_grey)
{
    if (profile == NULL || size < ICC_HEADER_SIZE)
        return 0;
    if (memcmp(profile + 16, "RGB ", 4) == 0)
        return channels >= 3;
    if (memcmp(profile + 16, "GRAY", 4) == 0)
        return channels <= 2 && stored_grey;
    return 0;
}

static void put_be32(unsigned char *bytes, unsigned long value)
{
    bytes[0] = (unsigned char)(value >> 24);
    bytes[1] = (unsigned char)(value >> 16);
    bytes[2] = (unsigned char)(value >> 8);
    bytes[3] = (unsigned char)value;
}

/* stb_image_write's PNG starts with the signature and the IHDR chunk (its
 * length, type, 13 bytes of data and CRC); the iCCP chunk goes right after,
 * before any image data. */
enum { PNG_IHDR_END = 8 + 4 + 4 + 13 + 4 };
static const char PNG_ICC_NAME[] = "ICC profile";

/* Encodes a PNG in memory, with an iCCP chunk holding `profile` when it fits
 * the pixels. Returns the file's bytes (release with STBIW_FREE) or NULL. */
static unsigned char *encode_png(const unsigned char *pixels, int width, int height, int channels,
                                 const unsigned char *profile, size_t profile_size, int *length)
{
    unsigned char *png =
        stbi_write_png_to_mem(pixels, width * channels, width, height, channels, length);
    if (png == NULL || !icc_profile_fits(profile, profile_size, channels, 1))
        return png;

    /* The profile is compressed by the same deflate as the image data. */
    int stream_length = 0;
    unsigned char *stream = stbi_zlib_compress((unsigned char *)profile, (int)profile_size,
                                               &stream_length, stbi_write_png_compression_level);
    const size_t data_length =
        sizeof PNG_ICC_NAME + 1 + (size_t)(stream != NULL ? stream_length : 0);
    const size_t chunk_length = 4 + 4 + data_length + 4;
    unsigned char *with_profile = NULL;
    if (stream != NULL && *length >= PNG_IHDR_END &&
        (size_t)*length + chunk_length <= (size_t)INT_MAX)
        with_profile = (unsigned char *)STBIW_MALLOC((size_t)*length + chunk_length);
    if (with_profile != NULL) {
        unsigned char *chunk = with_profile + PNG_IHDR_END;
        memcpy(with_profile, png, PNG_IHDR_END);
        put_be32(chunk, (unsigned long)data_length);
        memcpy(chunk + 4, "iCCP", 4);
        memcpy(chunk + 8, PNG_ICC_NAME, sizeof PNG_ICC_NAME); /* with its NUL */
        chunk[8 + sizeof PNG_ICC_NAME] = 0;                   /* compression method: zlib */
        memcpy(chunk + 8 + sizeof PNG_ICC_NAME + 1, stream, (size_t)stream_length);
        put_be32(chunk + 8 + data_length, stbiw__crc32(chunk + 4, (int)(4 + data_length)));
        memcpy(chunk + chunk_length, png + PNG_IHDR_END, (size_t)*length - PNG_IHDR_END);
        *length += (int)chunk_length;
    }
    STBIW_FREE(stream);
    STBIW_FREE(png);
    return with_profile;
}

/* Profile bytes in one JPEG APP2 segment: the segment's length field counts
 * at most 65535 bytes, itself and the 14-byte tag header included. */
enum { JPEG_ICC_PART_MAX = 65535 - 2 - JPEG_ICC_HEADER_SIZE };

/* Passes stb_image_write's JPEG on to `write` and puts the profile's APP2
 * segments in after the SOI marker and the JFIF APP0 segment that the
 * encoder writes first. */
struct jpeg_icc_sink {
    stbi_write_func *write;
    void *context;
    const unsigned char *profile;
    size_t profile_size;
    long long passed;    /* bytes of the encoder's stream passed on so far */
    long long insert_at; /* where the segments go; -1 until the first bytes arrive */
    int inserted;
};

static void write_jpeg_icc_segments(const struct jpeg_icc_sink *sink)
{
    const size_t parts = (sink->profile_size + JPEG_ICC_PART_MAX - 1) / JPEG_ICC_PART_MAX;
    for (size_t part = 0; part < parts; ++part) {
        const size_t offset = part * JPEG_ICC_PART_MAX;
        const size_t length = sink->profile_size - offset < (size_t)JPEG_ICC_PART_MAX
                                  ? sink->profile_size - offset
                                  : (size_t)JPEG_ICC_PART_MAX;
        const size_t field = 2 + JPEG_ICC_HEADER_SIZE + length;
        unsigned char header[4 + JPEG_ICC_HEADER_SIZE];
        header[0] = 0xFF;
        header[1] = 0xE2;
        header[2] = (unsigned char)(field >> 8);
        header[3] = (unsigned char)field;
        memcpy(header + 4, JPEG_ICC_TAG, sizeof JPEG_ICC_TAG);
        header[4 + sizeof JPEG_ICC_TAG] = (unsigned char)(part + 1);
        header[4 + sizeof JPEG_ICC_TAG + 1] = (unsigned char)parts;
        sink->write(sink->context, header, (int)sizeof header);
        sink->write(sink->context, (void *)(sink->profile + offset), (int)length);
    }
}

static void jpeg_icc_sink_write(void *context, void *data, int size)
{
    struct jpeg_icc_sink *sink = (struct jpeg_icc_sink *)context;
    unsigned char *bytes = (unsigned char *)data;
    if (!sink->inserted) {
        if (sink->insert_at < 0)
            sink->insert_at = size >= 6 && bytes[0] == 0xFF && bytes[1] == 0xD8 &&
                                      bytes[2] == 0xFF && bytes[3] == 0xE0
                                  ? 4 + (long long)read_be16(bytes + 4)
                                  : 2;
        if (sink->passed + size >= sink->insert_at) {
            const int head = (int)(sink->insert_at - sink->passed);
            if (head > 0)
                sink->write(sink->context, bytes, head);
            write_jpeg_icc_segments(sink);
            sink->inserted = 1;
            bytes += head;
            size -= head;
            sink->passed += head;
        }
    }
    if (size > 0)
        sink->write(sink->context, bytes, size);
    sink->passed += size;
}

/* Encodes a JPEG through `write`, with APP2 segments holding `profile` when
 * it fits the pixels (JPEG output is always stored in colour). Returns
 * stb_image_write's result. */
static int encode_jpeg(stbi_write_func *write, void *context, const unsigned char *pixels,
                       int width, int height, int channels, const unsigned char *profile,
                       size_t profile_size)
{
    if (!icc_profile_fits(profile, profile_size, channels, 0))
        return stbi_write_jpg_to_func(write, context, width, height, channels, pixels, g_quality);
    struct jpeg_icc_sink sink = {write, context, profile, profile_size, 0, -1, 0};
    return stbi_write_jpg_to_func(jpeg_icc_sink_write, &sink, width, height, channels, pixels,
                                  g_quality);
}

/* stb_image_write's own file writers ignore short writes and fclose errors,
 * so a full disk would leave a truncated file behind a success. The library
 * therefore opens the file itself and hands the encoders this sink, which
 * remembers any write that did not go through. */
struct file_sink {
    FILE *file;
    int failed;
};

static void file_sink_write(void *context, void *data, int size)
{
    struct file_sink *sink = (struct file_sink *)context;
    if (sink->failed || size <= 0)
        return;
    if (fwrite(data, 1, (size_t)size, sink->file) != (size_t)size)
        sink->failed = 1;
}

/* Writes `pixels` to `path` in `format`; 1 only when every byte reached the
 * file and the file closed cleanly. */
static int encode_to_file(const char *path, enum output_format format, int width, int height,
                          int channels, const unsigned char *pixels,
                          const unsigned char *icc_profile, size_t icc_profile_size)
{
    if (format == OUTPUT_PNG || format == OUTPUT_PNG_FALLBACK) {
        /* The PNG encoder works in memory; the file is created only once
         * the encoding has succeeded. */
        int length = 0;
        unsigned char *png =
            encode_png(pixels, width, height, channels, icc_profile, icc_profile_size, &length);
        if (png == NULL)
            return 0;
        int ok = 0;
        struct output_file output;
        if (open_output(path, &output)) {
            ok = fwrite(png, 1, (size_t)length, output.file) == (size_t)length;
            ok = close_output(&output, ok);
        }
        STBIW_FREE(png);
        return ok;
    }

    /* JPEG, BMP and TGA: the output is opened before encoding. */
    struct output_file output;
    if (!open_output(path, &output))
        return 0;
    struct file_sink sink = {output.file, 0};
    int encoded = 0;
    switch (format) {
    case OUTPUT_JPEG:
        encoded = encode_jpeg(file_sink_write, &sink, pixels, width, height, channels,
                              icc_profile, icc_profile_size);
        break;
    case OUTPUT_BMP:
        encoded = stbi_write_bmp_to_func(file_sink_write, &sink, width, height, channels, pixels);
        break;
    default:
        encoded = stbi_write_tga_to_func(file_sink_write, &sink, width, height, channels, pixels);
        break;
    }
    return close_output(&output, encoded != 0 && !sink.failed);
}

/* Chooses the encoder from the output path's extension and writes the image,
 * with the source's ICC profile (or NULL) where the format can hold it.
 * Returns 1 on success, 0 with the format's message set. */
static int write_image(const char *path, int width, int height, int channels,
                       const unsigned char *pixels, const unsigned char *icc_profile,
                       size_t icc_profile_size)
{
    const enum output_format format = output_format_for(path);
    if (encode_to_file(path, format, width, height, channels, pixels, icc_profile,
                       icc_profile_size))
        return 1;
    switch (format) {
    case OUTPUT_PNG:
        set_error("Failed to write PNG output: %s", path);
        break;
    case OUTPUT_JPEG:
        set_error("Failed to write JPEG output (quality %d): %s", g_quality, path);
        break;
    case OUTPUT_BMP:
        set_error("Failed to write BMP output: %s", path);
        break;
    case OUTPUT_TGA:
        set_error("Failed to write TGA output: %s", path);
        break;
    case OUTPUT_PNG_FALLBACK:
        set_error("Failed to write output image '%s' with format fallback", path);
        break;
    }
    return 0;
}

/* ---- Target size guard -------------------------------------------------- */

/* stb_image_resize2, stb_image_write and the zlib step keep byte counts in
 * ints and do not check them: a count past INT_MAX wraps, a small buffer is
 * allocated and written past its end. The guard refuses every target for
 * which any such count could pass INT_MAX, before the destination exists.
 * Each bound below was found by running the resampler and each encoder under
 * AddressSanitizer and UndefinedBehaviorSanitizer at and just beyond it.
 *
 * Every format:
 * - each side at most 2^23: the resampler places pixel centres (x + 0.5) in
 *   single precision, exact only below 2^23; point sampling 1 pixel up to
 *   10^7 (or 1000 up to 12582911) already reads outside its coefficient table;
 * - width * height * channels at most INT_MAX: the encoders address pixels
 *   with int offsets (row * stride, (row * width + column) * channels).
 * Per format:
 * - JPEG and TGA: each side at most 65535, the 16-bit fields of their headers;
 * - BMP: the file size, stored from an int, at most INT_MAX (a grey or RGB
 *   pixel takes 3 bytes in the file, rows padded to 4 bytes);
 * - PNG: a row at most 2^24 - 1 bytes, else the row-filter choice, a sum of
 *   up to 128 per byte, overflows its int; the filtered image (a filter byte
 *   per row, then the row) must fit the deflate step's int length, and the
 *   worst-case deflate output the int length of the PNG file.
 * Resampler: its work buffers, sized from both the source and the target
 * (resampler_int_bytes).
 */

/* Largest side of a target, any format. */
static const int64_t MAX_TARGET_SIDE = (int64_t)1 << 23;
/* Largest side of a JPEG or TGA target. */
static const int64_t MAX_16_BIT_SIDE = 65535;
/* PNG: longest row in bytes whose filter estimate, at most 128 per byte,
 * still fits an int. */
static const int64_t MAX_PNG_ROW_BYTES = ((int64_t)1 << 24) - 1;

#ifdef IMGRESIZE_PNG_ZLIB
/* PNG: bytes the file adds to the deflate stream (signature, IHDR, the IDAT
 * chunk's length, tag and CRC, IEND); the file's length is an int. */
static const int64_t PNG_CHUNK_OVERHEAD = 57;
#else
/* stb_image_write's deflate appends to a buffer whose capacity grows
 * 2, 5, 11, ... (3 * 2^k - 1) and is computed in an int: the next step after
 * 1610612735 overflows, so the stream must stay shorter than that. */
static const int64_t STB_DEFLATE_MAX_OUTPUT = 1610612734;
/* Worst-case length of stb's deflate stream for `input` bytes: 2 header
 * bytes, 3 block-header bits, at most 9 bits a byte (a literal of fixed
 * Huffman code; a match costs at most 25 bits for 3 bytes) and a 7-bit end
 * code, padded to a byte. */
static int64_t stb_deflate_worst_output(int64_t input)
{
    return 2 + (3 + 9 * input + 7 + 7) / 8;
}
#endif

static int64_t max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

/* The radius, in source pixels at scale 1, of the filter that resize_pixels
 * installs for g_filter. */
static double filter_support(void)
{
    switch (g_filter) {
    case IMGRESIZE_FILTER_POINT:
        return 0.5;
    case IMGRESIZE_FILTER_BILINEAR:
        return 1.0;
    case IMGRESIZE_FILTER_LANCZOS3:
        return 3.0;
    default:
        return 2.0; /* Catmull-Rom */
    }
}

/* The filter width along one axis: how many source lines one output line
 * reads. stb_image_resize2 takes 2 * support when enlarging and
 * ceil(2 * support / scale) when shrinking, with the scale and the division
 * in single precision (a relative error below 2^-20); `least` and `most`
 * bracket the value it gets. */
struct filter_width {
    int64_t least, most;
};

static struct filter_width filter_width_for(double support, int64_t source, int64_t target)
{
    struct filter_width width;
    if (target >= source) {
        width.least = width.most = (int64_t)ceil(2.0 * support);
    } else {
        const double exact = 2.0 * support * (double)source / (double)target;
        const double error = exact / (1 << 20);
        width.least = (int64_t)ceil(exact - error);
        width.most = (int64_t)ceil(exact + error);
    }
    return width;
}

/* The resampler shrinks an axis by gathering (one coefficient run per output
 * line) while the filter spans at most this many source lines, and by
 * scattering (one run per source line) beyond. */
static const int64_t GATHER_MAX_FILTER_WIDTH = 32;

/* An upper bound of the largest byte count that stb_image_resize2 keeps in
 * an int while resizing a `source_width` x `source_height` image of
 * `channels` channels to `width` x `height` with the filter of g_filter.
 * Those counts are its work buffers: a decoded source row, an output row, a
 * ring buffer of rows (one more than the vertical filter width, never more
 * than the target's height when scattering; each row as long as the longer
 * of the two rows, whichever axis it resizes first), and per axis a table of
 * contributors (8 bytes each) and one of coefficients (floats). When
 * scattering it also sums the three row buffers (to reuse them as scratch)
 * and builds a gather table first beside the scatter one. A 4-channel image is filtered as 7 floats a pixel
 * (colour weighted by alpha) unless both axes point-sample. */
static int64_t resampler_int_bytes(int64_t source_width, int64_t source_height, int64_t width,
                                   int64_t height, int64_t channels)
{
    const double support = filter_support();
    const int64_t unscaled_width = (int64_t)ceil(2.0 * support);
    const int64_t floats = channels == 4 && g_filter != IMGRESIZE_FILTER_POINT ? 7 : channels;
    const struct filter_width across = filter_width_for(support, source_width, width);
    const struct filter_width down = filter_width_for(support, source_height, height);
    const int may_gather = down.least <= GATHER_MAX_FILTER_WIDTH;
    const int may_scatter = height < source_height && down.most > GATHER_MAX_FILTER_WIDTH;

    const int64_t decode_row = source_width * floats * 4 + 8;
    const int64_t output_row = width * floats * 4 + 4;
    const int64_t ring_row = max64(output_row, (decode_row + 15) & ~(int64_t)15) + 192;
    int64_t largest = max64(decode_row, output_row);
    if (may_gather) {
        const int64_t rows =
            (down.most < GATHER_MAX_FILTER_WIDTH ? down.most : GATHER_MAX_FILTER_WIDTH) + 1;
        largest = max64(largest, rows * ring_row);
    }
    if (may_scatter) {
        const int64_t rows = down.most + 1 < height ? down.most + 1 : height;
        largest = max64(largest, decode_row + rows * ring_row + output_row);
    }

    largest = max64(largest, width * across.most * 4 + 4);
    largest = max64(largest, width * 8);
    /* Gather tables; when scattering, the gather table built first, both
     * parts summed. */
    largest = max64(largest, height * 8 + height * down.most * 4 + 4);
    if (may_scatter) {
        /* The patched scatter table keeps one weight more per line than
         * the unscaled filter width. */
        const int64_t scatter_lines = source_height + down.most;
        largest = max64(largest, scatter_lines * (unscaled_width + 1) * 4 + 4);
        largest = max64(largest, scatter_lines * 8);
    }
    return largest;
}

/* Applies the rules listed above to a `width` x `height` target of
 * `channels` channels, resampled from a `source_width` x `source_height`
 * source and written as `format`. The resampler works in the source's
 * stored orientation: `swaps` says that its target is `height` x `width`.
 * On success stores the destination's byte count. */
static int target_size_fits(int source_width, int source_height, int width, int height,
                            int swaps, int channels, enum output_format format,
                            size_t *byte_count)
{
    if (width > MAX_TARGET_SIDE || height > MAX_TARGET_SIDE)
        return 0;
    const int64_t row_bytes = (int64_t)width * channels;
    const int64_t total = row_bytes * height;
    if (total > INT_MAX)
        return 0;

    switch (format) {
    case OUTPUT_JPEG:
    case OUTPUT_TGA:
        if (width > MAX_16_BIT_SIDE || height > MAX_16_BIT_SIDE)
            return 0;
        break;
    case OUTPUT_BMP: {
        const int64_t file_size = channels == 4
                                      ? 14 + 108 + total
                                      : 14 + 40 + (((int64_t)width * 3 + 3) & ~(int64_t)3) * height;
        if (file_size > INT_MAX)
            return 0;
        break;
    }
    default: {
        if (row_bytes > MAX_PNG_ROW_BYTES)
            return 0;
        const int64_t filtered = (row_bytes + 1) * height;
#ifdef IMGRESIZE_PNG_ZLIB
        if (filtered > INT_MAX ||
            (int64_t)compressBound((uLong)filtered) > INT_MAX - PNG_CHUNK_OVERHEAD)
            return 0;
#else
        if (filtered > INT_MAX || stb_deflate_worst_output(filtered) > STB_DEFLATE_MAX_OUTPUT)
            return 0;
#endif
        break;
    }
    }

    /* A source without pixels is refused by resize_pixels itself. */
    if (source_width > 0 && source_height > 0 &&
        resampler_int_bytes(source_width, source_height, swaps ? height : width,
                            swaps ? width : height, channels) > INT_MAX)
        return 0;

    *byte_count = (size_t)total;
    return 1;
}

/* ---- Exact resize ------------------------------------------------------- */

IMGRESIZE_API int IMGRESIZE_CALL imgresize_exact(const char *input_path, const char *output_path,
                                                 int width, int height)
{
    clear_error();
    if (is_null_or_empty(input_path)) {
        set_error("Input path is NULL or empty");
        return 0;
    }
    if (is_null_or_empty(output_path)) {
        set_error("Output path is NULL or empty");
        return 0;
    }
    if (width <= 0 || height <= 0) {
        set_error("Invalid target dimensions: %dx%d (must be > 0)", width, height);
        return 0;
    }

    struct source input;
    const char *reason = NULL;
    if (!open_source(input_path, &input, &reason)) {
        set_error("Failed to load image '%s': %s", input_path, reason);
        return 0;
    }
    /* The caller asks for the picture as displayed; the pixels are resampled
     * as stored and turned upright afterwards, when they are few. */
    const int swaps = orientation_swaps_axes(input.orientation);
    const int stored_target_width = swaps ? height : width;
    const int stored_target_height = swaps ? width : height;

    int source_width = 0, source_height = 0, channels = 0;
    unsigned char *source = decode_source(&input, stored_target_width, stored_target_height,
                                          &source_width, &source_height, &channels, &reason);
    if (source == NULL) {
        set_error("Failed to load image '%s': %s", input_path, reason ? reason : "unknown error");
        close_source(&input);
        return 0;
    }
    /* Input and output may be one path, and Windows cannot move a file over
     * one that is open: the input is closed before the output is written. */
    close_source_file(&input);

    size_t byte_count = 0;
    if (!target_size_fits(source_width, source_height, width, height, swaps, channels,
                          output_format_for(output_path), &byte_count)) {
        stbi_image_free(source);
        close_source(&input);
        set_error("Target dimensions too large: %dx%d", width, height);
        return 0;
    }
    unsigned char *destination = (unsigned char *)malloc(byte_count);
    if (destination == NULL) {
        stbi_image_free(source);
        close_source(&input);
        set_error("Out of memory allocating %dx%d (%zu bytes) destination buffer", width, height,
                  byte_count);
        return 0;
    }

    /* A reduced decode covers the stored picture's size divided by its
     * scale; the sides it rounded up hold a partial last column or row. */
    const double content_width =
        input.decode_scale > 1 ? (double)input.stored_width / input.decode_scale : source_width;
    const double content_height =
        input.decode_scale > 1 ? (double)input.stored_height / input.decode_scale : source_height;
    if (!resize_pixels(source, source_width, source_height, content_width, content_height,
                       destination, stored_target_width, stored_target_height, channels)) {
        stbi_image_free(source);
        free(destination);
        close_source(&input);
        return 0;
    }
    stbi_image_free(source);

    if (!orient_pixels(&destination, stored_target_width, stored_target_height, channels,
                       input.orientation)) {
        free(destination);
        close_source(&input);
        set_error("Out of memory allocating %dx%d (%zu bytes) destination buffer", width, height,
                  byte_count);
        return 0;
    }

    const int written = write_image(output_path, width, height, channels, destination,
                                    input.icc_profile, input.icc_profile_size);
    free(destination);
    close_source(&input);
    return written;
}

/* ---- Fit, percent, thumbnail -------------------------------------------- */

/* Finds an image's size as displayed from its header, decoding the whole
 * image only when the header query fails or gives no positive size. Returns
 * 0 when neither gives a positive size, with *reason saying why: the
 * decoder's failure reason (a reason the library words itself is copied
 * into `reason_text`), or NULL when the decoder has none. Used by fit,
 * percent and info. */
static int probe_image_size(const char *path, int *width, int *height,
                            char reason_text[REASON_CAPACITY], const char **reason)
{
    *width = 0;
    *height = 0;
    *reason = NULL;
    struct source input;
    if (!open_source(path, &input, reason))
        return 0;
    int stored_width = input.stored_width, stored_height = input.stored_height;
    if (stored_width <= 0 || stored_height <= 0) {
        int channels = 0;
        unsigned char *pixels =
            decode_source(&input, 0, 0, &stored_width, &stored_height, &channels, reason);
        if (pixels == NULL) {
            if (*reason == input.reason) {
                memcpy(reason_text, input.reason, REASON_CAPACITY);
                *reason = reason_text;
            }
            close_source(&input);
            return 0;
        }
        stbi_image_free(pixels);
        /* A decode without a size must never reach the scale arithmetic. The
         * decoder succeeded, so its failure reason is stale (a GIF header
         * even leaves it empty) and says nothing about this file. */
        if (stored_width <= 0 || stored_height <= 0) {
            close_source(&input);
            *reason = "image has no pixels";
            return 0;
        }
    }
    /* Sizes are those of the picture as displayed. */
    const int swaps = orientation_swaps_axes(input.orientation);
    *width = swaps ? stored_height : stored_width;
    *height = swaps ? stored_width : stored_height;
    close_source(&input);
    return 1;
}

static void set_probe_error(const char *path, const char *reason)
{
    set_error("Failed to inspect or load image '%s': %s", path, reason ? reason : "file not found");
}

/* round() with halves away from zero, then at least one pixel. The value is
 * known to lie within the int range. */
static int round_to_pixels(double size)
{
    const int pixels = (int)round(size);
    return pixels < 1 ? 1 : pixels;
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_fit(const char *input_path, const char *output_path,
                                               int max_width, int max_height)
{
    clear_error();
    if (is_null_or_empty(input_path)) {
        set_error("Input path is NULL or empty");
        return 0;
    }
    if (is_null_or_empty(output_path)) {
        set_error("Output path is NULL or empty");
        return 0;
    }
    if (max_width <= 0 || max_height <= 0) {
        set_error("Invalid bounds: max_width=%d, max_height=%d (must be > 0)", max_width,
                  max_height);
        return 0;
    }

    int width = 0, height = 0;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image_size(input_path, &width, &height, reason_text, &reason)) {
        set_probe_error(input_path, reason);
        return 0;
    }

    /* The smaller of the two scales keeps both sides within the box. */
    const double scale_x = (double)max_width / (double)width;
    const double scale_y = (double)max_height / (double)height;
    const double scale = scale_x < scale_y ? scale_x : scale_y;
    const int new_width = round_to_pixels((double)width * scale);
    const int new_height = round_to_pixels((double)height * scale);
    return imgresize_exact(input_path, output_path, new_width, new_height);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_percent(const char *input_path, const char *output_path,
                                                   int percent)
{
    clear_error();
    if (is_null_or_empty(input_path)) {
        set_error("Input path is NULL or empty");
        return 0;
    }
    if (is_null_or_empty(output_path)) {
        set_error("Output path is NULL or empty");
        return 0;
    }
    if (percent <= 0) {
        set_error("Invalid percent: %d (must be > 0)", percent);
        return 0;
    }

    int width = 0, height = 0;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image_size(input_path, &width, &height, reason_text, &reason)) {
        set_probe_error(input_path, reason);
        return 0;
    }

    const double scaled_width = round((double)width * (double)percent / 100.0);
    const double scaled_height = round((double)height * (double)percent / 100.0);
    if (scaled_width > (double)INT_MAX || scaled_height > (double)INT_MAX) {
        set_error("Invalid percent: %d (target size out of range for %dx%d)", percent, width,
                  height);
        return 0;
    }
    return imgresize_exact(input_path, output_path, round_to_pixels(scaled_width),
                           round_to_pixels(scaled_height));
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_thumbnail(const char *input_path, const char *output_path,
                                                     int size)
{
    clear_error();
    if (size <= 0) {
        set_error("Invalid thumbnail size: %d (must be > 0)", size);
        return 0;
    }
    return imgresize_fit(input_path, output_path, size, size);
}

/* ---- Directory batch ---------------------------------------------------- */

#ifdef _WIN32
#  define PATH_SEPARATOR "\\"
#else
#  define PATH_SEPARATOR "/"
#endif

/* Path buffers of the batch; a joined path longer than 1023 bytes is refused
 * rather than cut, so a cut name can never be read or overwritten. */
enum { BATCH_PATH_CAPACITY = 1024 };

static int is_batch_extension(const char *extension)
{
    static const char *const accepted[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga"};
    for (size_t i = 0; i < sizeof accepted / sizeof accepted[0]; ++i)
        if (iequals(extension, accepted[i]))
            return 1;
    return 0;
}

static int join_path(char *buffer, const char *directory, const char *name)
{
    const int length = snprintf(buffer, BATCH_PATH_CAPACITY, "%s" PATH_SEPARATOR "%s", directory, name);
    return length >= 0 && length < BATCH_PATH_CAPACITY;
}

/* Whether a directory entry is a file the batch resizes. */
static int is_batch_file(const char *name, int is_directory)
{
    if (is_directory)
        return 0;
    const char *extension = strrchr(name, '.');
    return extension != NULL && is_batch_extension(extension);
}

/* The names of a directory's eligible files, in the order it lists them.
 * The batch lists the whole directory before it writes anything: a file
 * written into the directory being listed arrives there as a new entry
 * (moved over the old name), and whether a listing under way shows such an
 * entry again is left open by POSIX; an image met twice would be resized
 * twice. */
struct name_list {
    char **names;
    size_t count, capacity;
};

/* Appends a copy of `name`; 0 when memory runs out. */
static int name_list_add(struct name_list *list, const char *name)
{
    if (list->count == list->capacity) {
        const size_t capacity = list->capacity != 0 ? list->capacity * 2 : 16;
        char **names = (char **)realloc(list->names, capacity * sizeof *names);
        if (names == NULL)
            return 0;
        list->names = names;
        list->capacity = capacity;
    }
    const size_t size = strlen(name) + 1;
    char *copy = (char *)malloc(size);
    if (copy == NULL)
        return 0;
    memcpy(copy, name, size);
    list->names[list->count++] = copy;
    return 1;
}

static void name_list_free(struct name_list *list)
{
    for (size_t i = 0; i < list->count; ++i)
        free(list->names[i]);
    free(list->names);
    memset(list, 0, sizeof *list);
}

/* Resizes one eligible file; returns 1 when it was written. */
static int batch_entry(const char *input_dir, const char *output_dir, const char *name,
                       int max_width, int max_height)
{
    char input_path[BATCH_PATH_CAPACITY];
    char output_path[BATCH_PATH_CAPACITY];
    if (!join_path(input_path, input_dir, name)) {
        set_error("Batch path too long: '%s' joined with '%s' exceeds %d bytes", input_dir, name,
                  BATCH_PATH_CAPACITY - 1);
        return 0;
    }
    if (!join_path(output_path, output_dir, name)) {
        set_error("Batch path too long: '%s' joined with '%s' exceeds %d bytes", output_dir, name,
                  BATCH_PATH_CAPACITY - 1);
        return 0;
    }
    return imgresize_fit(input_path, output_path, max_width, max_height);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_batch(const char *input_dir, const char *output_dir,
                                                 int max_width, int max_height)
{
    clear_error();
    if (is_null_or_empty(input_dir)) {
        set_error("Input directory is NULL or empty");
        return -1;
    }
    if (is_null_or_empty(output_dir)) {
        set_error("Output directory is NULL or empty");
        return -1;
    }
    if (max_width <= 0 || max_height <= 0) {
        set_error("Invalid batch bounds: %dx%d (must be > 0)", max_width, max_height);
        return -1;
    }

    /* Created before the input is opened, one level only; an existing or
     * uncreatable directory does not stop the batch. */
#ifdef _WIN32
    (void)_mkdir(output_dir);
#else
    (void)mkdir(output_dir, 0777);
#endif

    /* Both platforms refuse an input directory whose search pattern would
     * not fit the path buffer. */
    char pattern[BATCH_PATH_CAPACITY];
    if (!join_path(pattern, input_dir, "*.*")) {
        set_error("Failed to open input directory: %s", input_dir);
        return -1;
    }

    struct name_list files = {NULL, 0, 0};
    int listed = 1;
#ifdef _WIN32
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        set_error("Failed to open input directory: %s", input_dir);
        return -1;
    }
    do {
        const int is_directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (is_batch_file(entry.cFileName, is_directory))
            listed = name_list_add(&files, entry.cFileName);
    } while (listed && FindNextFileA(search, &entry));
    FindClose(search);
#else
    DIR *directory = opendir(input_dir);
    if (directory == NULL) {
        set_error("Failed to open input directory: %s", input_dir);
        return -1;
    }
    const struct dirent *entry;
    while (listed && (entry = readdir(directory)) != NULL) {
        /* stat relative to the open directory: "." and ".." are directories
         * by the same test, and the entry's path never needs joining here. */
        struct stat status;
        const int is_directory = fstatat(dirfd(directory), entry->d_name, &status, 0) == 0 &&
                                 S_ISDIR(status.st_mode);
        if (is_batch_file(entry->d_name, is_directory))
            listed = name_list_add(&files, entry->d_name);
    }
    closedir(directory);
#endif
    if (!listed) {
        name_list_free(&files);
        set_error("Failed to open input directory: %s", input_dir);
        return -1;
    }

    int written = 0;
    for (size_t i = 0; i < files.count; ++i)
        written += batch_entry(input_dir, output_dir, files.names[i], max_width, max_height);
    name_list_free(&files);
    return written;
}

/* ---- Image information -------------------------------------------------- */

/* Names the format from the file's first bytes, else from the extension of
 * the whole path. */
static const char *detect_format(const unsigned char *header, size_t count, const char *path)
{
    if (count >= 8 && header[0] == 0x89 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G')
        return "png";
    if (count >= 3 && header[0] == 0xFF && header[1] == 0xD8 && header[2] == 0xFF)
        return "jpeg";
    if (count >= 2 && header[0] == 'B' && header[1] == 'M')
        return "bmp";
    if (count >= 6 && (memcmp(header, "GIF87a", 6) == 0 || memcmp(header, "GIF89a", 6) == 0))
        return "gif";
    if (count >= 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "WEBP", 4) == 0)
        return "webp";

    static const struct {
        const char *extension;
        const char *name;
    } by_extension[] = {
        {".png", "png"}, {".jpg", "jpeg"}, {".jpeg", "jpeg"}, {".bmp", "bmp"},
        {".tga", "tga"}, {".gif", "gif"},  {".webp", "webp"},
    };
    const char *extension = strrchr(path, '.');
    if (extension != NULL)
        for (size_t i = 0; i < sizeof by_extension / sizeof by_extension[0]; ++i)
            if (iequals(extension, by_extension[i].extension))
                return by_extension[i].name;
    return "unknown";
}

/* The file's size from a 64-bit status call, so files of 2 GiB and more
 * report their true size. Returns 0 when the status cannot be read. */
static int file_status(const char *path, long long *size, int *is_directory)
{
#ifdef _WIN32
    struct _stat64 status;
    if (_stat64(path, &status) != 0)
        return 0;
    *is_directory = (status.st_mode & _S_IFDIR) != 0;
#else
    struct stat status;
    if (stat(path, &status) != 0)
        return 0;
    *is_directory = S_ISDIR(status.st_mode);
#endif
    *size = (long long)status.st_size;
    return 1;
}

IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_info(const char *path)
{
    clear_error();
    g_info_buf[0] = '\0';
    if (is_null_or_empty(path)) {
        set_error("Input path is NULL or empty");
        return g_empty_text;
    }

    long long file_size = 0;
    int is_directory = 0;
    if (!file_status(path, &file_size, &is_directory)) {
        set_error("Failed to stat file: %s", path);
        return g_empty_text;
    }
#ifndef _WIN32
    /* Windows cannot open a directory as a file; glibc can, and would fail
     * only later at the decoder. Keep the failure at the open step. */
    if (is_directory) {
        set_error("Failed to open file '%s': %s", path, strerror(EISDIR));
        return g_empty_text;
    }
#endif

    FILE *file = fopen(path, "rb");
    if (file == NULL) {
        set_error("Failed to open file '%s': %s", path, strerror(errno));
        return g_empty_text;
    }
    unsigned char header[32];
    memset(header, 0, sizeof header);
    const size_t header_count = fread(header, 1, sizeof header, file);
    fclose(file);

    /* The size rule of fit and percent: a header without a positive size
     * (a top-down BMP's stored height is negative) is decoded in full. */
    int width = 0, height = 0;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image_size(path, &width, &height, reason_text, &reason)) {
        set_error("Failed to read image info for '%s': %s", path,
                  reason ? reason : "unsupported format");
        return g_empty_text;
    }

    snprintf(g_info_buf, sizeof g_info_buf,
             "{\"width\":%d,\"height\":%d,\"format\":\"%s\",\"file_size\":%lld}", width, height,
             detect_format(header, header_count, path), file_size);
    return g_info_buf;
}
