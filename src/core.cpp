/* The per-call core: a resize request or an info request run from end to
 * end, every failure reported into the caller's error buffer. */
#include "common.h"

#include "core.h"

#include "decode.h"
#include "encode.h"
#include "orient.h"
#include "resample.h"
#include "size_guard.h"
#include "source.h"
#include "stb.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

/* The first checks of every resizing operation, input path first. */
static int paths_are_given(const struct resize_request *request, struct error_text *error)
{
    if (is_null_or_empty(request->input_path)) {
        set_error(error, "Input path is NULL or empty");
        return 0;
    }
    if (is_null_or_empty(request->output_path)) {
        set_error(error, "Output path is NULL or empty");
        return 0;
    }
    return 1;
}

/* ---- Exact resize ------------------------------------------------------- */

/* Resizes the request's input to exactly `width` x `height` (the picture as
 * displayed) and writes it to the request's output. */
static int resize_exact(const struct resize_request *request, int width, int height,
                        struct error_text *error)
{
    const char *input_path = request->input_path;
    const char *output_path = request->output_path;
    clear_error(error);
    if (!paths_are_given(request, error))
        return 0;
    if (width <= 0 || height <= 0) {
        set_error(error, "Invalid target dimensions: %dx%d (must be > 0)", width, height);
        return 0;
    }

    struct source input;
    const char *reason = NULL;
    if (!open_source(input_path, &input, &reason)) {
        set_error(error, "Failed to load image '%s': %s", input_path, reason);
        return 0;
    }
    /* The caller asks for the picture as displayed; the pixels are resampled
     * as stored and turned upright afterwards, when they are few. */
    const int swaps = orientation_swaps_axes(input.orientation);
    const int stored_target_width = swaps ? height : width;
    const int stored_target_height = swaps ? width : height;

    int source_width = 0, source_height = 0, channels = 0;
    unsigned char *source =
        decode_source(&input, stored_target_width, stored_target_height, request->filter,
                      &source_width, &source_height, &channels, &reason);
    if (source == NULL) {
        set_error(error, "Failed to load image '%s': %s", input_path,
                  reason ? reason : "unknown error");
        close_source(&input);
        return 0;
    }
    /* Input and output may be one path, and Windows cannot move a file over
     * one that is open: the input is closed before the output is written. */
    close_source_file(&input);

    size_t byte_count = 0;
    if (!target_size_fits(source_width, source_height, width, height, swaps, channels,
                          output_format_for(output_path), request->filter, &byte_count)) {
        stbi_image_free(source);
        close_source(&input);
        set_error(error, "Target dimensions too large: %dx%d", width, height);
        return 0;
    }
    unsigned char *destination = (unsigned char *)malloc(byte_count);
    if (destination == NULL) {
        stbi_image_free(source);
        close_source(&input);
        set_error(error, "Out of memory allocating %dx%d (%zu bytes) destination buffer", width,
                  height, byte_count);
        return 0;
    }

    /* A reduced decode covers the stored picture's size divided by its
     * scale; the sides it rounded up hold a partial last column or row. */
    const double content_width =
        input.decode_scale > 1 ? (double)input.stored_width / input.decode_scale : source_width;
    const double content_height =
        input.decode_scale > 1 ? (double)input.stored_height / input.decode_scale : source_height;
    if (!resize_pixels(source, source_width, source_height, content_width, content_height,
                       destination, stored_target_width, stored_target_height, channels,
                       request->filter, error)) {
        stbi_image_free(source);
        free(destination);
        close_source(&input);
        return 0;
    }
    stbi_image_free(source);

    if (!orient_pixels(&destination, stored_target_width, stored_target_height, channels,
                       input.orientation)) {
        free(destination);
        close_source(&input);
        set_error(error, "Out of memory allocating %dx%d (%zu bytes) destination buffer", width,
                  height, byte_count);
        return 0;
    }

    const int written = write_image(output_path, width, height, channels, destination,
                                    input.icc_profile, input.icc_profile_size,
                                    request->quality, error);
    free(destination);
    close_source(&input);
    return written;
}

/* ---- Sizes derived from the source: fit, percent, thumbnail ------------- */

/* Finds an image's size as displayed from its header, decoding the whole
 * image only when the header query fails or gives no positive size. Returns
 * 0 when neither gives a positive size, with *reason saying why: the
 * decoder's failure reason (a reason the library words itself is copied
 * into `reason_text`), or NULL when the decoder has none. Used by fit,
 * percent and info. */
static int probe_image_size(const char *path, int *width, int *height,
                            char reason_text[REASON_CAPACITY], const char **reason)
{
    *width = 0;
    *height = 0;
    *reason = NULL;
    struct source input;
    if (!open_source(path, &input, reason))
        return 0;
    int stored_width = input.stored_width, stored_height = input.stored_height;
    if (stored_width <= 0 || stored_height <= 0) {
        /* A full-size decode: no target, so the filter plays no part. */
        int channels = 0;
        unsigned char *pixels = decode_source(&input, 0, 0, IMGRESIZE_FILTER_BICUBIC,
                                              &stored_width, &stored_height, &channels, reason);
        if (pixels == NULL) {
            if (*reason == input.reason) {
                memcpy(reason_text, input.reason, REASON_CAPACITY);
                *reason = reason_text;
            }
            close_source(&input);
            return 0;
        }
        stbi_image_free(pixels);
        /* A decode without a size must never reach the scale arithmetic. The
         * decoder succeeded, so its failure reason is stale (a GIF header
         * even leaves it empty) and says nothing about this file. */
        if (stored_width <= 0 || stored_height <= 0) {
            close_source(&input);
            *reason = "image has no pixels";
            return 0;
        }
    }
    /* Sizes are those of the picture as displayed. */
    const int swaps = orientation_swaps_axes(input.orientation);
    *width = swaps ? stored_height : stored_width;
    *height = swaps ? stored_width : stored_height;
    close_source(&input);
    return 1;
}

static void set_probe_error(struct error_text *error, const char *path, const char *reason)
{
    set_error(error, "Failed to inspect or load image '%s': %s", path,
              reason ? reason : "file not found");
}

/* round() with halves away from zero, then at least one pixel. The value is
 * known to lie within the int range. */
static int round_to_pixels(double size)
{
    const int pixels = (int)round(size);
    return pixels < 1 ? 1 : pixels;
}

static int resize_fit(const struct resize_request *request, int max_width, int max_height,
                      struct error_text *error)
{
    clear_error(error);
    if (!paths_are_given(request, error))
        return 0;
    if (max_width <= 0 || max_height <= 0) {
        set_error(error, "Invalid bounds: max_width=%d, max_height=%d (must be > 0)", max_width,
                  max_height);
        return 0;
    }

    int width = 0, height = 0;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image_size(request->input_path, &width, &height, reason_text, &reason)) {
        set_probe_error(error, request->input_path, reason);
        return 0;
    }

    /* The smaller of the two scales keeps both sides within the box. */
    const double scale_x = (double)max_width / (double)width;
    const double scale_y = (double)max_height / (double)height;
    const double scale = scale_x < scale_y ? scale_x : scale_y;
    const int new_width = round_to_pixels((double)width * scale);
    const int new_height = round_to_pixels((double)height * scale);
    return resize_exact(request, new_width, new_height, error);
}

static int resize_percent(const struct resize_request *request, int percent,
                          struct error_text *error)
{
    clear_error(error);
    if (!paths_are_given(request, error))
        return 0;
    if (percent <= 0) {
        set_error(error, "Invalid percent: %d (must be > 0)", percent);
        return 0;
    }

    int width = 0, height = 0;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image_size(request->input_path, &width, &height, reason_text, &reason)) {
        set_probe_error(error, request->input_path, reason);
        return 0;
    }

    const double scaled_width = round((double)width * (double)percent / 100.0);
    const double scaled_height = round((double)height * (double)percent / 100.0);
    if (scaled_width > (double)INT_MAX || scaled_height > (double)INT_MAX) {
        set_error(error, "Invalid percent: %d (target size out of range for %dx%d)", percent,
                  width, height);
        return 0;
    }
    return resize_exact(request, round_to_pixels(scaled_width), round_to_pixels(scaled_height),
                        error);
}

static int resize_thumbnail(const struct resize_request *request, int size,
                            struct error_text *error)
{
    clear_error(error);
    if (size <= 0) {
        set_error(error, "Invalid thumbnail size: %d (must be > 0)", size);
        return 0;
    }
    return resize_fit(request, size, size, error);
}

int run_resize(const struct resize_request *request, struct error_text *error)
{
    switch (request->rule) {
    case TARGET_FIT:
        return resize_fit(request, request->width, request->height, error);
    case TARGET_PERCENT:
        return resize_percent(request, request->percent, error);
    case TARGET_THUMBNAIL:
        return resize_thumbnail(request, request->size, error);
    case TARGET_EXACT:
        break;
    }
    return resize_exact(request, request->width, request->height, error);
}

/* ---- Image information -------------------------------------------------- */

/* The file's size from a 64-bit status call, so files of 2 GiB and more
 * report their true size. Returns 0 when the status cannot be read. */
static int file_status(const char *path, long long *size, int *is_directory)
{
#ifdef _WIN32
    struct _stat64 status;
    if (_stat64(path, &status) != 0)
        return 0;
    *is_directory = (status.st_mode & _S_IFDIR) != 0;
#else
    struct stat status;
    if (stat(path, &status) != 0)
        return 0;
    *is_directory = S_ISDIR(status.st_mode);
#endif
    *size = (long long)status.st_size;
    return 1;
}

int describe_image(const char *path, char *record, struct error_text *error)
{
    clear_error(error);
    record[0] = '\0';
    if (is_null_or_empty(path)) {
        set_error(error, "Input path is NULL or empty");
        return 0;
    }

    long long file_size = 0;
    int is_directory = 0;
    if (!file_status(path, &file_size, &is_directory)) {
        set_error(error, "Failed to stat file: %s", path);
        return 0;
    }
#ifndef _WIN32
    /* Windows cannot open a directory as a file; glibc can, and would fail
     * only later at the decoder. Keep the failure at the open step. */
    if (is_directory) {
        set_error(error, "Failed to open file '%s': %s", path, strerror(EISDIR));
        return 0;
    }
#endif

    FILE *file = fopen(path, "rb");
    if (file == NULL) {
        set_error(error, "Failed to open file '%s': %s", path, strerror(errno));
        return 0;
    }
    unsigned char header[32];
    memset(header, 0, sizeof header);
    const size_t header_count = fread(header, 1, sizeof header, file);
    fclose(file);

    /* The size rule of fit and percent: a header without a positive size
     * (a top-down BMP's stored height is negative) is decoded in full. */
    int width = 0, height = 0;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image_size(path, &width, &height, reason_text, &reason)) {
        set_error(error, "Failed to read image info for '%s': %s", path,
                  reason ? reason : "unsupported format");
        return 0;
    }

    snprintf(record, INFO_RECORD_CAPACITY,
             "{\"width\":%d,\"height\":%d,\"format\":\"%s\",\"file_size\":%lld}", width, height,
             detect_format(header, header_count, path), file_size);
    return 1;
}
