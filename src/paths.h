/*
 * File names. The eleven exported functions take paths in the process's
 * code page and hand them to the C runtime unchanged; the reentrant family
 * takes UTF-8, which on Windows goes through the wide-character file
 * functions so that every name opens, whatever the code page. Elsewhere a
 * path is bytes either way.
 */
#ifndef IMGRESIZE_PATHS_H
#define IMGRESIZE_PATHS_H

#include "common.h"

#include <cstdio>

/* How a path's bytes are read. */
enum path_encoding {
    PATH_NATIVE, /* the process's code page: the C runtime's narrow functions */
    PATH_UTF8    /* UTF-8: on Windows the wide-character functions */
};

/* fopen() of `path` read as `encoding`. NULL with errno set when it cannot be
 * opened (a UTF-8 path that is not valid UTF-8: EINVAL). */
FILE *open_path(const char *path, enum path_encoding encoding, const char *mode);

/* The size of the file at `path` from a 64-bit status call, and whether it
 * is a directory. Returns 0 when the status cannot be read. */
int path_status(const char *path, enum path_encoding encoding, long long *size,
                int *is_directory);

/* Creates the directory `path` (one level); the result is not reported. */
void make_directory(const char *path, enum path_encoding encoding);

/* Removes the file at `path`; returns 0 on success, as remove() does. */
int remove_path(const char *path, enum path_encoding encoding);

/* The text of the system error `code` in `buffer`, as strerror() words it,
 * without strerror()'s shared buffer. Returns `buffer`. */
const char *system_error_text(int code, char *buffer, size_t capacity);

#ifdef _WIN32
#  include <wchar.h>
/* `path` as a wide string for the Windows API (release with free()): UTF-8
 * decoded, or the code page's bytes as the narrow API would read them. NULL
 * when it is not valid in its encoding or memory runs out. */
wchar_t *widen_path(const char *path, enum path_encoding encoding);

/* A wide name (from a directory listing) as UTF-8 (release with free()), or
 * NULL when memory runs out. */
char *utf8_from_wide(const wchar_t *name);
#endif

#endif /* IMGRESIZE_PATHS_H */
