/*
 * Encoding: the output format that the output path's extension names, the
 * encoders of stb_image_write (with the library's PNG deflate and its SSE2
 * JPEG encoder), the ICC profile carried into PNG and JPEG output, and the
 * output file written through them.
 */
#ifndef IMGRESIZE_ENCODE_H
#define IMGRESIZE_ENCODE_H

#include "common.h"

#include "paths.h"

/* The encoder an output path chooses; OUTPUT_PNG_FALLBACK is PNG for an
 * extension that names no format, with its own failure message. */
enum output_format { OUTPUT_PNG, OUTPUT_JPEG, OUTPUT_BMP, OUTPUT_TGA, OUTPUT_PNG_FALLBACK };

/* A request's output format when it names none: the output path's
 * extension decides (PNG for memory). */
enum { FORMAT_BY_EXTENSION = -1 };

/* The format for `path`'s extension (the text from its last '.'), compared
 * without regard to case; PNG when there is none. */
enum output_format output_format_for(const char *path);

/* The format a format name gives: "png", "jpeg" or "jpg", "bmp", "tga", in
 * any case. Returns 0 for any other name. */
int output_format_named(const char *name, enum output_format *format);

/* Where an encoded image goes: a file by its path, or a new buffer that is
 * handed to the caller. */
struct image_output {
    int in_memory;
    const char *path; /* a file, read as `encoding` */
    enum path_encoding encoding;
    unsigned char **data; /* memory: receives a malloc'd buffer (release with free) */
    size_t *size;
};

/* The name an output goes by in messages: its path, or <memory>. */
const char *output_name(const struct image_output *output);

/* The format the output is written in: `named` (an output_format, or
 * FORMAT_BY_EXTENSION for the path's extension; PNG for memory). */
enum output_format output_format_of(const struct image_output *output, int named);

/* Writes the image in `format`, with the source's ICC profile (or NULL)
 * where the format can hold it, JPEG at `quality` (1 to 100): into the
 * output file, or into a new buffer. The same image gives the same bytes
 * either way. Returns 1 on success, 0 with the format's message in
 * `error`. */
int write_image(const struct image_output *output, enum output_format format, int width,
                int height, int channels, const unsigned char *pixels,
                const unsigned char *icc_profile, size_t icc_profile_size, int quality,
                struct error_text *error);

#ifdef IMGRESIZE_PNG_ZLIB
/* The deflate step of stb_image_write's PNG encoder (STBIW_ZLIB_COMPRESS,
 * stb.cpp): zlib at IMGRESIZE_PNG_ZLIB_LEVEL. */
unsigned char *png_zlib_compress(unsigned char *data, int data_len, int *out_len, int quality);
#endif

#endif /* IMGRESIZE_ENCODE_H */
