/*
 * Encoding: the output format that the output path's extension names, the
 * encoders of stb_image_write (with the library's PNG deflate and its SSE2
 * JPEG encoder), the ICC profile carried into PNG and JPEG output, and the
 * output file written through them.
 */
#ifndef IMGRESIZE_ENCODE_H
#define IMGRESIZE_ENCODE_H

#include "common.h"

/* The encoder an output path chooses; OUTPUT_PNG_FALLBACK is PNG for an
 * extension that names no format, with its own failure message. */
enum output_format { OUTPUT_PNG, OUTPUT_JPEG, OUTPUT_BMP, OUTPUT_TGA, OUTPUT_PNG_FALLBACK };

/* The format for `path`'s extension (the text from its last '.'), compared
 * without regard to case; PNG when there is none. */
enum output_format output_format_for(const char *path);

/* Chooses the encoder from the output path's extension and writes the image,
 * with the source's ICC profile (or NULL) where the format can hold it, JPEG
 * at `quality` (1 to 100). Returns 1 on success, 0 with the format's message
 * in `error`. */
int write_image(const char *path, int width, int height, int channels,
                const unsigned char *pixels, const unsigned char *icc_profile,
                size_t icc_profile_size, int quality, struct error_text *error);

#ifdef IMGRESIZE_PNG_ZLIB
/* The deflate step of stb_image_write's PNG encoder (STBIW_ZLIB_COMPRESS,
 * stb.cpp): zlib at IMGRESIZE_PNG_ZLIB_LEVEL. */
unsigned char *png_zlib_compress(unsigned char *data, int data_len, int *out_len, int quality);
#endif

#endif /* IMGRESIZE_ENCODE_H */
