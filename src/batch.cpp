/* The directory batch: every eligible file of a directory fitted into a
 * box, one resize request per file. */
#include "common.h"

#include "batch.h"

#include "core.h"
#include "paths.h"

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
#else
#  include <dirent.h>
#  include <fcntl.h>
#  include <unistd.h>
#endif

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

/* Fits one eligible file; returns 1 when it was written. */
static int batch_entry(const struct batch_request *batch, const char *name,
                       struct error_text *error)
{
    const char *input_dir = batch->input_dir, *output_dir = batch->output_dir;
    char input_path[BATCH_PATH_CAPACITY];
    char output_path[BATCH_PATH_CAPACITY];
    if (!join_path(input_path, input_dir, name)) {
        set_error(error, "Batch path too long: '%s' joined with '%s' exceeds %d bytes", input_dir, name,
                  BATCH_PATH_CAPACITY - 1);
        return 0;
    }
    if (!join_path(output_path, output_dir, name)) {
        set_error(error, "Batch path too long: '%s' joined with '%s' exceeds %d bytes", output_dir, name,
                  BATCH_PATH_CAPACITY - 1);
        return 0;
    }
    struct resize_request request;
    memset(&request, 0, sizeof request);
    request.input.path = input_path;
    request.input.encoding = batch->encoding;
    request.output.path = output_path;
    request.output.encoding = batch->encoding;
    request.format = batch->format;
    request.rule = TARGET_FIT;
    request.width = batch->max_width;
    request.height = batch->max_height;
    request.filter = batch->filter;
    request.quality = batch->quality;
    return run_resize(&request, error);
}

int run_batch(const struct batch_request *batch, struct error_text *error)
{
    const char *input_dir = batch->input_dir, *output_dir = batch->output_dir;
    const int max_width = batch->max_width, max_height = batch->max_height;
    clear_error(error);
    if (is_null_or_empty(input_dir)) {
        set_error(error, "Input directory is NULL or empty");
        return -1;
    }
    if (is_null_or_empty(output_dir)) {
        set_error(error, "Output directory is NULL or empty");
        return -1;
    }
    if (max_width <= 0 || max_height <= 0) {
        set_error(error, "Invalid batch bounds: %dx%d (must be > 0)", max_width, max_height);
        return -1;
    }

    /* Created before the input is opened, one level only; an existing or
     * uncreatable directory does not stop the batch. */
    make_directory(output_dir, batch->encoding);

    /* Both platforms refuse an input directory whose search pattern would
     * not fit the path buffer. */
    char pattern[BATCH_PATH_CAPACITY];
    if (!join_path(pattern, input_dir, "*.*")) {
        set_error(error, "Failed to open input directory: %s", input_dir);
        return -1;
    }

    struct name_list files = {NULL, 0, 0};
    int listed = 1;
#ifdef _WIN32
    if (batch->encoding == PATH_UTF8) {
        /* The wide listing, its names handed on in UTF-8. */
        wchar_t *wide_pattern = widen_path(pattern, batch->encoding);
        WIN32_FIND_DATAW entry;
        HANDLE search = wide_pattern != NULL ? FindFirstFileW(wide_pattern, &entry)
                                             : INVALID_HANDLE_VALUE;
        free(wide_pattern);
        if (search == INVALID_HANDLE_VALUE) {
            set_error(error, "Failed to open input directory: %s", input_dir);
            return -1;
        }
        do {
            const int is_directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            char *name = utf8_from_wide(entry.cFileName);
            listed = name != NULL;
            if (listed && is_batch_file(name, is_directory))
                listed = name_list_add(&files, name);
            free(name);
        } while (listed && FindNextFileW(search, &entry));
        FindClose(search);
    } else {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA(pattern, &entry);
        if (search == INVALID_HANDLE_VALUE) {
            set_error(error, "Failed to open input directory: %s", input_dir);
            return -1;
        }
        do {
            const int is_directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (is_batch_file(entry.cFileName, is_directory))
                listed = name_list_add(&files, entry.cFileName);
        } while (listed && FindNextFileA(search, &entry));
        FindClose(search);
    }
#else
    DIR *directory = opendir(input_dir);
    if (directory == NULL) {
        set_error(error, "Failed to open input directory: %s", input_dir);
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
        set_error(error, "Failed to open input directory: %s", input_dir);
        return -1;
    }

    int written = 0;
    for (size_t i = 0; i < files.count; ++i)
        written += batch_entry(batch, files.names[i], error);
    name_list_free(&files);
    return written;
}
