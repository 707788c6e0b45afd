/*
 * What every unit of the library includes first: the public header with
 * its export macros switched to exporting, and the few helpers that every
 * step of the pipeline shares (failure messages, extension comparison,
 * byte-order readers).
 *
 * Units below the exported interface own no process-wide state: each step
 * takes what it needs per call (the request's settings, an error buffer of
 * the caller's) and reports into that buffer.
 */
#ifndef IMGRESIZE_COMMON_H
#define IMGRESIZE_COMMON_H

#ifndef IMGRESIZE_BUILD
#  error "src/common.h is the library's own; build its units with IMGRESIZE_BUILD defined"
#endif
#ifdef QUENDRIL_IMGRESIZE_H
#  error "src/common.h must be included before imgresize.h"
#endif

#include "imgresize.h"

#include <cstddef>

#if defined(__MINGW32__)
/* MinGW's compilers check "printf" formats against msvcrt's old dialect; the
 * messages are formatted by a C99 vsnprintf (the UCRT's or mingw-w64's). */
#  define IMGRESIZE_PRINTF(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#elif defined(__GNUC__)
#  define IMGRESIZE_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#  define IMGRESIZE_PRINTF(fmt_index, first_arg)
#endif

/* Capacity of a failure message, its NUL included: what the last-error text
 * of the exported interface holds. */
enum { ERROR_CAPACITY = 1024 };

/* Room for a failure reason that the library words itself (stb_image's
 * reasons are static texts). */
enum { REASON_CAPACITY = 160 };

/* Where a call's failure message goes: a buffer of the caller's. Every
 * operation empties it first and a failing step writes its one message. */
struct error_text {
    char *text;
    size_t capacity;
};

/* Formats a failure message into `error`; longer messages are cut to the
 * buffer, always NUL-terminated. */
void set_error(struct error_text *error, const char *format, ...) IMGRESIZE_PRINTF(2, 3);

void clear_error(struct error_text *error);

/* Case-insensitive equality of two whole texts (extensions). */
int iequals(const char *a, const char *b);

static inline int is_null_or_empty(const char *text)
{
    return text == NULL || text[0] == '\0';
}

/* Byte-order readers of file headers; inline, as the metadata and header
 * walkers call them for every segment and chunk. */
static inline unsigned read_be16(const unsigned char *bytes)
{
    return (unsigned)bytes[0] << 8 | bytes[1];
}

static inline unsigned long read_be32(const unsigned char *bytes)
{
    return (unsigned long)bytes[0] << 24 | (unsigned long)bytes[1] << 16 |
           (unsigned long)bytes[2] << 8 | bytes[3];
}

static inline unsigned read_le16(const unsigned char *bytes)
{
    return (unsigned)bytes[1] << 8 | bytes[0];
}

static inline unsigned long read_le32(const unsigned char *bytes)
{
    return (unsigned long)read_le16(bytes + 2) << 16 | read_le16(bytes);
}

#endif /* IMGRESIZE_COMMON_H */
