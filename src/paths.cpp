/* File names in the code page or in UTF-8 (see paths.h). */
#include "common.h"

#include "paths.h"

#include <cerrno>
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
#endif

#ifdef _WIN32
// Converts in two passes: the first call, with no output buffer, returns the length in wide
// characters, terminator included because the input length is -1. The second fills a buffer of
// exactly that length and must report the same count, else NULL is returned, as for a failed
// malloc.
wchar_t *widen_path(const char *path, enum path_encoding encoding)
{
    /* The narrow API reads a path in the ANSI code page; UTF-8 must be
     * valid to be read at all (an unpaired surrogate has no file). */
    const UINT code_page = encoding == PATH_UTF8 ? CP_UTF8 : CP_ACP;
    // Only UTF-8 is converted with MB_ERR_INVALID_CHARS; the code page conversion gets no flags,
    // so its bytes are not refused for being invalid.
    const DWORD flags = encoding == PATH_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int length = MultiByteToWideChar(code_page, flags, path, -1, NULL, 0);
    if (length <= 0)
        return NULL;
    wchar_t *wide = (wchar_t *)malloc((size_t)length * sizeof *wide);
    if (wide != NULL && MultiByteToWideChar(code_page, flags, path, -1, wide, length) != length) {
        free(wide);
        wide = NULL;
    }
    return wide;
}

// Same two-pass scheme as widen_path: size with a NULL buffer (terminator counted), convert, and
// return NULL if the second count differs or malloc fails.
char *utf8_from_wide(const wchar_t *name)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, NULL, 0, NULL, NULL);
    if (length <= 0)
        return NULL;
    char *utf8 = (char *)malloc((size_t)length);
    if (utf8 != NULL && WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, length, NULL, NULL) != length) {
        free(utf8);
        utf8 = NULL;
    }
    return utf8;
}
#endif

// Only a UTF-8 path on Windows goes through _wfopen; every other case is plain fopen with the
// bytes unchanged.
FILE *open_path(const char *path, enum path_encoding encoding, const char *mode)
{
#ifdef _WIN32
    if (encoding == PATH_UTF8) {
        wchar_t *wide = widen_path(path, encoding);
        wchar_t wide_mode[8];
        size_t i = 0;
        // Copies at most seven mode characters so the terminator always fits, widening each byte
        // on its own, which holds for the ASCII letters a mode is made of.
        for (; mode[i] != '\0' && i + 1 < sizeof wide_mode / sizeof wide_mode[0]; ++i)
            wide_mode[i] = (wchar_t)(unsigned char)mode[i];
        wide_mode[i] = L'\0';
        FILE *file = wide != NULL ? _wfopen(wide, wide_mode) : NULL;
        // An invalid path and a failed allocation both end here, so both report EINVAL.
        if (wide == NULL)
            errno = EINVAL;
        free(wide);
        return file;
    }
#else
    (void)encoding;
#endif
    return fopen(path, mode);
}

// Writes *size and *is_directory only on success; on Windows the 64-bit status call keeps the full
// size of large files.
int path_status(const char *path, enum path_encoding encoding, long long *size,
                int *is_directory)
{
#ifdef _WIN32
    struct _stat64 status;
    int result;
    if (encoding == PATH_UTF8) {
        wchar_t *wide = widen_path(path, encoding);
        result = wide != NULL ? _wstat64(wide, &status) : -1;
        free(wide);
    } else {
        result = _stat64(path, &status);
    }
    if (result != 0)
        return 0;
    *is_directory = (status.st_mode & _S_IFDIR) != 0;
#else
    (void)encoding;
    struct stat status;
    if (stat(path, &status) != 0)
        return 0;
    *is_directory = S_ISDIR(status.st_mode);
#endif
    *size = (long long)status.st_size;
    return 1;
}

// Any failure, an existing directory included, is ignored; on POSIX the mode 0777 is reduced by
// the umask.
void make_directory(const char *path, enum path_encoding encoding)
{
#ifdef _WIN32
    if (encoding == PATH_UTF8) {
        wchar_t *wide = widen_path(path, encoding);
        if (wide != NULL)
            (void)_wmkdir(wide);
        free(wide);
        return;
    }
    (void)_mkdir(path);
#else
    (void)encoding;
    (void)mkdir(path, 0777);
#endif
}

int remove_path(const char *path, enum path_encoding encoding)
{
#ifdef _WIN32
    if (encoding == PATH_UTF8) {
        wchar_t *wide = widen_path(path, encoding);
        const int result = wide != NULL ? _wremove(wide) : -1;
        free(wide);
        return result;
    }
#else
    (void)encoding;
#endif
    return remove(path);
}

// Falls back to "error N" when the text cannot be produced; the GNU variant may return a static
// string, which is copied into buffer and truncated to capacity.
const char *system_error_text(int code, char *buffer, size_t capacity)
{
#ifdef _WIN32
    if (strerror_s(buffer, capacity, code) != 0)
        snprintf(buffer, capacity, "error %d", code);
#elif defined(__GLIBC__) && defined(_GNU_SOURCE)
    /* GNU's strerror_r returns the text, in `buffer` or a static one. */
    const char *text = strerror_r(code, buffer, capacity);
    if (text != buffer)
        snprintf(buffer, capacity, "%s", text);
#else
    if (strerror_r(code, buffer, capacity) != 0)
        snprintf(buffer, capacity, "error %d", code);
#endif
    return buffer;
}
