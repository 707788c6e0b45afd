/*
 * The directory batch: fits every PNG, JPEG, BMP and TGA file directly in
 * one directory into a box, writing each under its own name into a second
 * directory.
 */
#ifndef IMGRESIZE_BATCH_H
#define IMGRESIZE_BATCH_H

#include "common.h"

#include "paths.h"

struct batch_request {
    const char *input_dir;
    const char *output_dir;
    enum path_encoding encoding; /* of the directories and the files' paths */
    int max_width, max_height;
    int filter;  /* IMGRESIZE_FILTER_* */
    int quality; /* JPEG quality, 1 to 100 */
    int format;  /* an output_format, or FORMAT_BY_EXTENSION (each file's own) */
};

/* Runs the batch. Returns the number of files written, or -1 when the
 * batch cannot start, with its message in `error`. After a count, `error`
 * holds the message of the last file processed if that file failed, and ""
 * otherwise: each file's request empties it first. */
int run_batch(const struct batch_request *batch, struct error_text *error);

#endif /* IMGRESIZE_BATCH_H */
