/*
 * The per-call core: one operation run from end to end from a request that
 * carries everything it needs, reporting into an error buffer of the
 * caller's. Nothing here, or in the units below it, reads or writes a
 * process-wide variable: the eleven exported functions (interface.cpp) fill
 * a request from their settings, the reentrant family (context.cpp) from a
 * context, and any number of requests may run at once on different threads.
 *
 * The road of a request: open the input, a file or memory, and read its
 * metadata (source), refuse a file too short for its header (decode_bound),
 * decode it, reduced where a JPEG allows (decode), check the target against
 * the ints of the resampler and encoders (size_guard), resample (resample),
 * turn the picture upright (orient), encode it into the output file or a
 * new buffer (encode, output_file).
 */
#ifndef IMGRESIZE_CORE_H
#define IMGRESIZE_CORE_H

#include "common.h"

#include "encode.h"
#include "source.h"

/* How the target size follows from the picture's size as displayed. */
enum target_rule {
    TARGET_EXACT,     /* exactly width x height */
    TARGET_FIT,       /* within width x height, aspect ratio kept */
    TARGET_PERCENT,   /* each side scaled by percent */
    TARGET_THUMBNAIL, /* within size x size */
};

/* One resizing operation. */
struct resize_request {
    struct image_input input;
    struct image_output output;
    enum target_rule rule;
    int width, height; /* TARGET_EXACT: the size; TARGET_FIT: the bounds */
    int percent;       /* TARGET_PERCENT */
    int size;          /* TARGET_THUMBNAIL */
    int filter;        /* IMGRESIZE_FILTER_* */
    int quality;       /* JPEG quality, 1 to 100 */
    int format;        /* an output_format, or FORMAT_BY_EXTENSION */
};

/* Runs a resizing operation: checks its arguments, works out the target
 * from the source, decodes, resamples and writes the output. Empties
 * `error` first. Returns 1 when the output was written; 0 with one message
 * in `error`. */
int run_resize(const struct resize_request *request, struct error_text *error);

/* Capacity of an info record, its NUL included. */
enum { INFO_RECORD_CAPACITY = 512 };

/* Describes the input as a one-line JSON record in `record`
 * (INFO_RECORD_CAPACITY bytes): width, height, format and file size, and
 * with `with_channels` the decoder's channel count. Empties `error` and
 * `record` first. Returns 1 with the record; 0 with an empty record and one
 * message in `error`. */
int describe_image(const struct image_input *input, int with_channels, char *record,
                   struct error_text *error);

#endif /* IMGRESIZE_CORE_H */
