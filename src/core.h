/*
 * The per-call core: one operation run from end to end from a request that
 * carries everything it needs, reporting into an error buffer of the
 * caller's. Nothing here, or in the units below it, reads or writes a
 * process-wide variable; the exported interface (interface.cpp) fills the
 * request from its settings.
 *
 * The road of a request: open the input and read its metadata (source),
 * refuse a file too short for its header (decode_bound), decode it, reduced
 * where a JPEG allows (decode), check the target against the ints of the
 * resampler and encoders (size_guard), resample (resample), turn the
 * picture upright (orient), encode and write the output file (encode,
 * output_file).
 */
#ifndef IMGRESIZE_CORE_H
#define IMGRESIZE_CORE_H

#include "common.h"

/* How the target size follows from the picture's size as displayed. */
enum target_rule {
    TARGET_EXACT,     /* exactly width x height */
    TARGET_FIT,       /* within width x height, aspect ratio kept */
    TARGET_PERCENT,   /* each side scaled by percent */
    TARGET_THUMBNAIL, /* within size x size */
};

/* One resizing operation. */
struct resize_request {
    const char *input_path;
    const char *output_path;
    enum target_rule rule;
    int width, height; /* TARGET_EXACT: the size; TARGET_FIT: the bounds */
    int percent;       /* TARGET_PERCENT */
    int size;          /* TARGET_THUMBNAIL */
    int filter;        /* IMGRESIZE_FILTER_* */
    int quality;       /* JPEG quality, 1 to 100 */
};

/* Runs a resizing operation: checks its arguments, works out the target
 * from the source, decodes, resamples and writes the output. Empties
 * `error` first. Returns 1 when the output was written; 0 with one message
 * in `error`. */
int run_resize(const struct resize_request *request, struct error_text *error);

/* Capacity of an info record, its NUL included. */
enum { INFO_RECORD_CAPACITY = 512 };

/* Describes the image at `path` as a one-line JSON record in `record`
 * (INFO_RECORD_CAPACITY bytes). Empties `error` and `record` first. Returns
 * 1 with the record; 0 with an empty record and one message in `error`. */
int describe_image(const char *path, char *record, struct error_text *error);

#endif /* IMGRESIZE_CORE_H */
