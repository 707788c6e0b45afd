/* Which files a batch fits, and where to (batch_files.c). */
#ifndef IMGRESIZE_CLI_BATCH_FILES_H
#define IMGRESIZE_CLI_BATCH_FILES_H

#include <stddef.h>

/* Strings the list owns, in the order they were added. */
struct name_list {
    char **names;
    int count;
    int capacity;
};

/* The files of one batch: inputs[i] is fitted into outputs[i]; the output
 * directories below the top one are created, parents first, before any file
 * is written. */
struct batch_files {
    struct name_list inputs, outputs, directories;
    int unreadable; /* subdirectories that could not be read */
};

/* malloc, or the tool's exit with "out of memory". */
void *checked_malloc(size_t size);

/* Without -r: the files directly in `input_dir`, as the library's batch
 * takes them. 0: the directory cannot be read; -1: a path would be too long
 * for the library (the files are listed all the same); 1 otherwise. */
int collect_level(const char *input_dir, const char *output_dir, struct batch_files *batch);
/* With -r: the whole tree; creates `output_dir`. 0 when `input_dir` cannot
 * be read. */
int collect_tree(const char *input_dir, const char *output_dir, struct batch_files *batch);
/* Creates `output_dir` and the batch's directories below it. */
void make_output_directories(struct batch_files *batch, const char *output_dir);
void free_batch_files(struct batch_files *batch);

#endif
