/*
 * The batch's files: which input files there are (a directory, or with -r a
 * tree), the output path of each, and the output directories to create.
 *
 * The library's batch reports only how many files it wrote. To tell whether
 * any failed, the tool lists the eligible files itself with the library's
 * rule: any entry directly in the directory that is not a directory and whose
 * name ends in .png, .jpg, .jpeg, .bmp or .tga, compared without case.
 */
#include "batch_files.h"

#include "options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#  include <windows.h>
#  include <direct.h>
#  define PATH_SEPARATOR "\\"
#else
#  include <dirent.h>
#  include <fcntl.h>
#  define PATH_SEPARATOR "/"
#endif

static int iequals(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        const int ca = (*a >= 'A' && *a <= 'Z') ? *a - 'A' + 'a' : *a;
        const int cb = (*b >= 'A' && *b <= 'Z') ? *b - 'A' + 'a' : *b;
        if (ca != cb)
            return 0;
        if (*a == '\0')
            return 1;
    }
}

static int is_eligible_name(const char *name)
{
    static const char *const accepted[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga"};
    const char *extension = strrchr(name, '.');
    if (extension == NULL)
        return 0;
    for (size_t i = 0; i < sizeof accepted / sizeof accepted[0]; ++i)
        if (iequals(extension, accepted[i]))
            return 1;
    return 0;
}

void *checked_malloc(size_t size)
{
    void *block = malloc(size);
    if (block == NULL) {
        fputs("imgresize: out of memory\n", stderr);
        exit(EXIT_FAILED);
    }
    return block;
}

/* Appends `text`, which the list then owns. */
static void add_owned(struct name_list *list, char *text)
{
    if (list->count == list->capacity) {
        const int capacity = list->capacity ? list->capacity * 2 : 64;
        char **grown = (char **)realloc(list->names, (size_t)capacity * sizeof *grown);
        if (grown == NULL) {
            fputs("imgresize: out of memory\n", stderr);
            exit(EXIT_FAILED);
        }
        list->names = grown;
        list->capacity = capacity;
    }
    list->names[list->count++] = text;
}

static void add_name(struct name_list *list, const char *name)
{
    const size_t length = strlen(name) + 1;
    char *copy = (char *)checked_malloc(length);
    memcpy(copy, name, length);
    add_owned(list, copy);
}

/* directory, separator, name: a new string of any length. */
static char *joined(const char *directory, const char *name)
{
    const size_t length = strlen(directory) + strlen(PATH_SEPARATOR) + strlen(name) + 1;
    char *path = (char *)checked_malloc(length);
    snprintf(path, length, "%s" PATH_SEPARATOR "%s", directory, name);
    return path;
}

static void free_names(struct name_list *list)
{
    for (int i = 0; i < list->count; ++i)
        free(list->names[i]);
    free(list->names);
    list->names = NULL;
    list->count = list->capacity = 0;
}

static int compare_names(const void *a, const void *b)
{
    return strcmp(*(char *const *)a, *(char *const *)b);
}

static int is_dot_or_dot_dot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

/* Reads one directory: the eligible files into `files` and, when
 * `subdirectories` is not NULL, the directories in it into `subdirectories`
 * (without . and .., and without links to directories, so a walk cannot
 * loop). Entries come in directory order. 0 when the directory cannot be
 * read. */
static int read_directory(const char *directory, struct name_list *files,
                          struct name_list *subdirectories)
{
#ifdef _WIN32
    char pattern[1024];
    const int length = snprintf(pattern, sizeof pattern, "%s\\*.*", directory);
    if (length < 0 || length >= (int)sizeof pattern)
        return 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            if (is_eligible_name(entry.cFileName))
                add_name(files, entry.cFileName);
        } else if (subdirectories != NULL && !is_dot_or_dot_dot(entry.cFileName) &&
                   (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            add_name(subdirectories, entry.cFileName);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
#else
    DIR *handle = opendir(directory);
    if (handle == NULL)
        return 0;
    const struct dirent *entry;
    while ((entry = readdir(handle)) != NULL) {
        struct stat status;
        const int is_directory = fstatat(dirfd(handle), entry->d_name, &status, 0) == 0 &&
                                 S_ISDIR(status.st_mode);
        if (!is_directory) {
            if (is_eligible_name(entry->d_name))
                add_name(files, entry->d_name);
        } else if (subdirectories != NULL && !is_dot_or_dot_dot(entry->d_name) &&
                   fstatat(dirfd(handle), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISDIR(status.st_mode)) {
            add_name(subdirectories, entry->d_name);
        }
    }
    closedir(handle);
#endif
    return 1;
}

/* Joins as the library does; 0 when the result would not fit its 1023-byte
 * path buffer. */
static int join_path(char *buffer, size_t capacity, const char *directory, const char *name)
{
    const int length = snprintf(buffer, capacity, "%s" PATH_SEPARATOR "%s", directory, name);
    return length >= 0 && length < 1024 && (size_t)length < capacity;
}

void free_batch_files(struct batch_files *batch)
{
    free_names(&batch->inputs);
    free_names(&batch->outputs);
    free_names(&batch->directories);
}

/* The library's batch: the eligible files directly in `input_dir`, in
 * directory order. Returns 0 when the directory cannot be read, -1 when a
 * joined path would not fit the library's buffers (the files are listed all
 * the same, so that they can be counted), 1 otherwise. */
int collect_level(const char *input_dir, const char *output_dir, struct batch_files *batch)
{
    struct name_list names = {NULL, 0, 0};
    if (!read_directory(input_dir, &names, NULL))
        return 0;
    int fits = 1;
    char path[1024];
    for (int i = 0; i < names.count; ++i) {
        fits = fits && join_path(path, sizeof path, input_dir, names.names[i]) &&
               join_path(path, sizeof path, output_dir, names.names[i]);
        add_owned(&batch->inputs, joined(input_dir, names.names[i]));
        add_owned(&batch->outputs, joined(output_dir, names.names[i]));
    }
    free_names(&names);
    return fits ? 1 : -1;
}

static void make_directory(const char *path)
{
#ifdef _WIN32
    (void)_mkdir(path);
#else
    (void)mkdir(path, 0777);
#endif
}

/* What the walk must not enter: the output directory, when it lies inside
 * the input tree (its files would be fitted again on every run). */
#ifdef _WIN32
struct output_identity {
    char full_path[_MAX_PATH]; /* empty when unknown */
};

static void note_output_directory(struct output_identity *identity, const char *output_dir)
{
    if (_fullpath(identity->full_path, output_dir, sizeof identity->full_path) == NULL)
        identity->full_path[0] = '\0';
}

static int is_output_directory(const struct output_identity *identity, const char *path)
{
    char full[_MAX_PATH];
    return identity->full_path[0] != '\0' && _fullpath(full, path, sizeof full) != NULL &&
           _stricmp(full, identity->full_path) == 0;
}
#else
struct output_identity {
    struct stat status;
    int known;
};

static void note_output_directory(struct output_identity *identity, const char *output_dir)
{
    identity->known = stat(output_dir, &identity->status) == 0;
}

static int is_output_directory(const struct output_identity *identity, const char *path)
{
    struct stat status;
    return identity->known && stat(path, &status) == 0 &&
           status.st_dev == identity->status.st_dev && status.st_ino == identity->status.st_ino;
}
#endif

/* Adds the eligible files of `input_dir` and of every directory below it,
 * each directory's files by name, then its subdirectories by name. */
static void walk_tree(const char *input_dir, const char *output_dir, struct batch_files *batch,
                      const struct output_identity *output_identity, int is_top)
{
    struct name_list files = {NULL, 0, 0}, subdirectories = {NULL, 0, 0};
    if (!read_directory(input_dir, &files, &subdirectories)) {
        fprintf(stderr, "imgresize: cannot read directory '%s'\n", input_dir);
        batch->unreadable++;
        return;
    }
    if (files.count > 1)
        qsort(files.names, (size_t)files.count, sizeof *files.names, compare_names);
    if (subdirectories.count > 1)
        qsort(subdirectories.names, (size_t)subdirectories.count, sizeof *subdirectories.names,
              compare_names);
    if (files.count > 0 && !is_top)
        add_name(&batch->directories, output_dir);
    for (int i = 0; i < files.count; ++i) {
        add_owned(&batch->inputs, joined(input_dir, files.names[i]));
        add_owned(&batch->outputs, joined(output_dir, files.names[i]));
    }
    for (int i = 0; i < subdirectories.count; ++i) {
        char *input = joined(input_dir, subdirectories.names[i]);
        char *output = joined(output_dir, subdirectories.names[i]);
        if (!is_output_directory(output_identity, input))
            walk_tree(input, output, batch, output_identity, 0);
        free(input);
        free(output);
    }
    free_names(&files);
    free_names(&subdirectories);
}

/* The whole tree under `input_dir`. The output directory is created first,
 * one level, as the library's batch does. 0 when `input_dir` itself cannot
 * be read. */
int collect_tree(const char *input_dir, const char *output_dir, struct batch_files *batch)
{
    struct name_list probe = {NULL, 0, 0};
    make_directory(output_dir);
    const int readable = read_directory(input_dir, &probe, NULL);
    free_names(&probe);
    if (!readable)
        return 0;
    struct output_identity output_identity;
    note_output_directory(&output_identity, output_dir);
    walk_tree(input_dir, output_dir, batch, &output_identity, 1);
    return 1;
}

/* Creates `path` and every missing directory of it after its first `keep`
 * bytes (the output directory, which exists). */
static void make_directories(char *path, size_t keep)
{
    for (size_t i = keep + 1; path[i] != '\0'; ++i) {
        if (path[i] == PATH_SEPARATOR[0]) {
            path[i] = '\0';
            make_directory(path);
            path[i] = PATH_SEPARATOR[0];
        }
    }
    make_directory(path);
}

void make_output_directories(struct batch_files *batch, const char *output_dir)
{
    make_directory(output_dir);
    for (int i = 0; i < batch->directories.count; ++i)
        make_directories(batch->directories.names[i], strlen(output_dir));
}
