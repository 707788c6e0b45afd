/*
 * stb_image, stb_image_resize2 and stb_image_write as the library uses
 * them. Their implementations compile once, in stb.cpp, with the library's
 * allocator and its PNG deflate; the other units call their public
 * functions through the declarations included here, and reach the few
 * pieces of stb_image's internals they need (its format tests, its header
 * readers) through the adapters below, which live in stb.cpp.
 *
 * stb's functions are external inside the library only: the library is
 * built with hidden visibility and exports nothing but imgresize_*.
 */
#ifndef IMGRESIZE_STB_H
#define IMGRESIZE_STB_H

#include "common.h"

#include <cstdio>

#include <stb_image.h>
#include <stb_image_resize2.h>
#include <stb_image_write.h>

#ifndef IMGRESIZE_STB_IMAGE_PATCHED
#  error "stb_image.h is not the build's patched copy (cmake/Stb.cmake puts it in _deps/stb/patched)"
#endif
#ifndef IMGRESIZE_STB_IMAGE_RESIZE2_PATCHED
#  error "stb_image_resize2.h is not the build's patched copy (cmake/Stb.cmake puts it in _deps/stb/patched)"
#endif

/* stb_image_write defines these two without declaring them. The blocks it
 * returns come from malloc: release them with free(). */
extern "C" unsigned char *stbi_write_png_to_mem(const unsigned char *pixels, int stride_bytes,
                                                int x, int y, int n, int *out_len);
extern "C" unsigned char *stbi_zlib_compress(unsigned char *data, int data_len, int *out_len,
                                             int quality);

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

/* Where stb_image reads an image file from: an open file, or its bytes in
 * memory (at most INT_MAX of them: stb_image counts them in an int). */
struct stb_input {
    FILE *file; /* NULL for memory: */
    const unsigned char *data;
    size_t size;
};

/* Runs stb_image's format tests on the input, a file at its start; leaves
 * the file where stb's tests leave it (rewind it before reading on). */
enum source_format stb_detect_decoder(const struct stb_input *input);

/* stb_image's header query (stbi_info) from the start of the input: the size
 * as stored and the channel count. Leaves a file at its start. Returns 0
 * when the query fails. */
int stb_query_header(const struct stb_input *input, int *width, int *height, int *channels);

/* Decodes the input from its start in its own channel count, a JPEG at
 * 1/scale (1, 2, 4 or 8; stbi_load_from_file_scaled). Returns the pixels
 * (release with stbi_image_free) or NULL with stb_image's failure reason. */
unsigned char *stb_decode(const struct stb_input *input, int *width, int *height, int *channels,
                          int scale);

/* Chooses whether the blocks that stb_image allocates on the calling thread
 * start zeroed (see stb.cpp for which decoders need it). The choice belongs
 * to the thread, so operations on other threads keep their own. Returns the
 * previous choice, for the caller to restore. */
int stb_zero_blocks(int zeroed);

/* stb_image's allocator: a block from malloc, or zeroed from calloc as the
 * calling thread's choice says; a grown block keeps its bytes, its new tail
 * zeroed when chosen. Blocks are released with free(). */
void *stb_malloc(size_t size);
void *stb_realloc(void *block, size_t old_size, size_t new_size);

/* A JPEG frame header as stb_image's decoder reads it. */
struct stb_jpeg_frame {
    int width, height;
    int components;
    int h[4], v[4]; /* sampling factors of each component */
    int progressive;
};

/* Reads the frame header of a JPEG input from its start with stb_image's
 * own header reader (which skips stray bytes between segments as the
 * decoder does). Returns 0 when it refuses the header. */
int stb_read_jpeg_frame(const struct stb_input *input, struct stb_jpeg_frame *frame);

/* The text headers stb_image reads with its own readers. */
enum stb_text_header { STB_HEADER_PNM, STB_HEADER_HDR };

/* Runs stb_image's header reader for `which` from the start of the input; returns
 * its result (PNM: the bits per sample, HDR: 1; 0 when refused) with the size
 * and channel count it read and, in *data_offset, how many bytes it took:
 * where the pixel data starts. */
int stb_read_text_header(const struct stb_input *input, enum stb_text_header which,
                         long long *width,
                         long long *height, int *channels, long long *data_offset);

/* Inflates a zlib stream into `out` (at most `capacity` bytes); returns the
 * length, or -1 with *out_of_room set when the stream needs more room. The
 * calling thread's stb_image failure reason is left as it was: a side read
 * such as a profile's says nothing about the decode. */
int stb_inflate(unsigned char *out, int capacity, const unsigned char *data, int size,
                int *out_of_room);

/* The CRC of PNG chunks, as stb_image_write computes it. */
unsigned stb_png_crc32(unsigned char *bytes, int length);

/* 1 when stb_image_write's JPEG encoder was compiled with the build's SSE2
 * code (x86-64), 0 when it runs stb's scalar code. */
int stb_jpeg_writer_uses_sse2(void);

#endif /* IMGRESIZE_STB_H */
