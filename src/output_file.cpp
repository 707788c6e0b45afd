/* The output file: a temporary file beside the output, moved into place
 * when complete (see output_file.h for what callers can rely on). */
#ifdef _WIN32
/* Declares rand_s, the C runtime's source of unpredictable numbers. */
#  define _CRT_RAND_S
#endif
#include "common.h"

#include "output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <fcntl.h>
#  include <io.h>
#else
#  include <fcntl.h>
#  include <sys/random.h>
#  include <time.h>
#  include <unistd.h>
#endif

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

#ifdef _WIN32
/* The Windows calls below take a path in the code page (the narrow API, as
 * the C runtime would) or in UTF-8 (the wide API). A UTF-8 path that does
 * not convert fails as a missing file would. */

static DWORD attributes_of(const char *path, enum path_encoding encoding)
{
    if (encoding != PATH_UTF8)
        return GetFileAttributesA(path);
    wchar_t *wide = widen_path(path, encoding);
    const DWORD attributes = wide != NULL ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    if (wide == NULL)
        SetLastError(ERROR_FILE_NOT_FOUND);
    free(wide);
    return attributes;
}

/* Opens an existing file for writing, without truncating it, with the
 * sharing that fopen asks for. */
static HANDLE open_existing_for_writing(const char *path, enum path_encoding encoding)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (encoding != PATH_UTF8)
        return CreateFileA(path, GENERIC_WRITE, share, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    wchar_t *wide = widen_path(path, encoding);
    HANDLE handle = wide != NULL ? CreateFileW(wide, GENERIC_WRITE, share, NULL, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, NULL)
                                 : INVALID_HANDLE_VALUE;
    if (wide == NULL)
        SetLastError(ERROR_INVALID_NAME);
    free(wide);
    return handle;
}

/* Creates `name` only if it does not exist; a descriptor, or -1 with errno. */
static int open_new_file(const char *name, enum path_encoding encoding)
{
    const int flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
    if (encoding != PATH_UTF8)
        return _open(name, flags, _S_IREAD | _S_IWRITE);
    wchar_t *wide = widen_path(name, encoding);
    const int descriptor = wide != NULL ? _wopen(wide, flags, _S_IREAD | _S_IWRITE) : -1;
    if (wide == NULL)
        errno = EINVAL;
    free(wide);
    return descriptor;
}

/* Moves `from` over `to` in one step. */
static BOOL move_replacing(const char *from, const char *to, enum path_encoding encoding)
{
    if (encoding != PATH_UTF8)
        return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING);
    wchar_t *wide_from = widen_path(from, encoding), *wide_to = widen_path(to, encoding);
    const BOOL moved = wide_from != NULL && wide_to != NULL &&
                       MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING);
    free(wide_from);
    free(wide_to);
    return moved;
}
#endif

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
        const int descriptor = open_new_file(name, output->encoding);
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
            remove_path(name, output->encoding);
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
    const DWORD attributes = attributes_of(path, output->encoding);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return OUTPUT_IN_PLACE;
    /* Opening for writing (without truncating) is the access check, with
     * the sharing that fopen asks for: a read-only file, a directory or a
     * file another program holds fail here as they failed the old open. */
    HANDLE handle = open_existing_for_writing(path, output->encoding);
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

int open_output(const char *path, enum path_encoding encoding, struct output_file *output)
{
    memset(output, 0, sizeof *output);
    output->encoding = encoding;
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
    output->file = open_path(path, encoding, "wb");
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

int close_output(struct output_file *output, int written)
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
        if (ok && !move_replacing(output->temporary_path, output->final_path, output->encoding))
            ok = 0;
#else
        if (ok && rename(output->temporary_path, output->final_path) != 0)
            ok = 0;
#endif
        if (!ok)
            remove_path(output->temporary_path, output->encoding);
    }
    free(output->temporary_path);
    free(output->final_path);
    memset(output, 0, sizeof *output);
    return ok;
}
