/*
 * The stb implementations, compiled once for the whole library, and the
 * adapters to stb_image's internals that the other units use (stb.h).
 *
 * stb on hostile files. A decoder may return a buffer that a short file
 * filled only in part; what the file lacked must decode as 0, never as
 * whatever the heap held. The three headers' assertions are off in every
 * build, as in release builds: a corrupt file or an extreme size fails or
 * decodes, it never aborts the host. Where the code after an assertion went
 * on into a fault on bad input, the build's patched copy of the header
 * mends it (cmake/patches).
 */
#include "common.h"

#include "stb.h"

#include <cstdlib>
#include <cstring>

#include "encode.h"

/* Which of stb_image's blocks start zeroed, decided per decoder: zeroing
 * costs (a memset of every block the heap hands out again, and a copy into
 * fresh pages for every grown block), so a decoder that writes every byte
 * it passes on gets plain blocks. The decoding step chooses with
 * stb_zero_blocks() for the decoder that will run (decode.cpp,
 * decoder_needs_zeroing), and restores the choice afterwards.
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
 *   does little else.
 * The choice is the calling thread's: operations running at once on other
 * threads decode other files with other decoders. */
static thread_local int blocks_start_zeroed = 1;

int stb_zero_blocks(int zeroed)
{
    const int previous = blocks_start_zeroed;
    blocks_start_zeroed = zeroed;
    return previous;
}

void *stb_malloc(size_t size)
{
    return blocks_start_zeroed ? calloc(1, size) : malloc(size);
}

/* A grown block that must start zeroed comes from calloc and takes over
 * the old bytes: large blocks are then fresh zero pages that cost nothing
 * until written. (stb grows a PNG's compressed-data buffer to the size a
 * chunk header claims before reading the chunk; zeroing that tail with
 * memset committed up to 1 GiB, and seconds, for a file of a few hundred
 * bytes that then fails.) On failure the old block stays valid, as with
 * realloc. */
void *stb_realloc(void *block, size_t old_size, size_t new_size)
{
    if (!blocks_start_zeroed || new_size <= old_size)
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

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
/* Operations run at once on many threads, each reading the failure reason
 * its own decoder left: stb_image must keep it per thread. */
#ifndef STBI_THREAD_LOCAL
#  error "stb_image keeps its failure reason per process here; the reentrant family needs it per thread"
#endif

#ifdef IMGRESIZE_PNG_ZLIB
#  include <zlib.h>
/* stb_image_write's own deflate uses fixed Huffman codes only; zlib makes
 * smaller PNG files in less time (png_zlib_compress, encode.cpp). The PNG
 * bytes change, the pixels, row filters and channel counts do not. */
#  define STBIW_ZLIB_COMPRESS png_zlib_compress
#  define STBIW_CRC32(buffer, len) ((unsigned int)crc32(0UL, (buffer), (uInt)(len)))
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize2.h>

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

/* Starts stb_image's reader on the input: a file where it stands (the
 * caller rewinds it), or the bytes in memory. */
static void start_input(stbi__context *context, const struct stb_input *input)
{
    if (input->file != NULL)
        stbi__start_file(context, input->file);
    else
        stbi__start_mem(context, input->data, (int)input->size);
}

static void start_input_from_start(stbi__context *context, const struct stb_input *input)
{
    if (input->file != NULL)
        rewind(input->file);
    start_input(context, input);
}

enum source_format stb_detect_decoder(const struct stb_input *input)
{
    stbi__context context;
    start_input(&context, input);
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

int stb_query_header(const struct stb_input *input, int *width, int *height, int *channels)
{
    if (input->file != NULL) {
        rewind(input->file);
        return stbi_info_from_file(input->file, width, height, channels);
    }
    return stbi_info_from_memory(input->data, (int)input->size, width, height, channels);
}

unsigned char *stb_decode(const struct stb_input *input, int *width, int *height, int *channels,
                          int scale)
{
    if (input->file != NULL) {
        rewind(input->file);
        return stbi_load_from_file_scaled(input->file, width, height, channels, 0, scale);
    }
    stbi__context context;
    stbi__start_mem(&context, input->data, (int)input->size);
    return stbi__load_scaled(&context, width, height, channels, 0, scale);
}

int stb_read_jpeg_frame(const struct stb_input *input, struct stb_jpeg_frame *frame)
{
    memset(frame, 0, sizeof *frame);
    stbi__jpeg *jpeg = (stbi__jpeg *)calloc(1, sizeof *jpeg);
    if (jpeg == NULL)
        return 0;
    stbi__context context;
    start_input_from_start(&context, input);
    jpeg->s = &context;
    const int read = stbi__decode_jpeg_header(jpeg, STBI__SCAN_header);
    if (read) {
        frame->width = (int)context.img_x;
        frame->height = (int)context.img_y;
        frame->components = context.img_n;
        for (int i = 0; i < context.img_n && i < 4; ++i) {
            frame->h[i] = jpeg->img_comp[i].h;
            frame->v[i] = jpeg->img_comp[i].v;
        }
        frame->progressive = jpeg->progressive;
    }
    free(jpeg);
    return read;
}

int stb_read_text_header(const struct stb_input *input, enum stb_text_header which,
                         long long *width, long long *height, int *channels,
                         long long *data_offset)
{
    stbi__context context;
    start_input_from_start(&context, input);
    int x = 0, y = 0;
    const int result = which == STB_HEADER_PNM ? stbi__pnm_info(&context, &x, &y, channels)
                                               : stbi__hdr_info(&context, &x, &y, channels);
    *width = x;
    *height = y;
    *data_offset = (long long)context.callback_already_read +
                   (long long)(context.img_buffer - context.img_buffer_original);
    return result;
}

int stb_inflate(unsigned char *out, int capacity, const unsigned char *data, int size,
                int *out_of_room)
{
    const char *decoder_reason = stbi__g_failure_reason;
    const int inflated =
        stbi_zlib_decode_buffer((char *)out, capacity, (const char *)data, size);
    *out_of_room = inflated < 0 && stbi__g_failure_reason != NULL &&
                   strcmp(stbi__g_failure_reason, "output buffer limit") == 0;
    stbi__g_failure_reason = decoder_reason;
    return inflated;
}

unsigned stb_png_crc32(unsigned char *bytes, int length)
{
    return stbiw__crc32(bytes, length);
}

int stb_jpeg_writer_uses_sse2(void)
{
#ifdef STBIW__JPG_SSE2
    return 1;
#else
    return 0;
#endif
}
