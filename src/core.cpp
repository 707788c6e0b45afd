/* The per-call core: a resize request or an info request run from end to
 * end, every failure reported into the caller's error buffer. */
#include "common.h"

#include "core.h"

#include "decode.h"
#include "paths.h"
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

/* stb_image counts an image file's bytes in an int. */
static const size_t INPUT_MEMORY_MAX = INT_MAX;

/* The check of an input, the first check of every operation. */
static int input_is_given(const struct image_input *input, struct error_text *error)
{
    if (!input->in_memory) {
        if (is_null_or_empty(input->path)) {
            set_error(error, "Input path is NULL or empty");
            return 0;
        }
        return 1;
    }
    if (input->data == NULL || input->size == 0) {
        set_error(error, "Input data is NULL or empty");
        return 0;
    }
    if (input->size > INPUT_MEMORY_MAX) {
        set_error(error, "Input data too large: %zu bytes (at most %zu)", input->size,
                  INPUT_MEMORY_MAX);
        return 0;
    }
    return 1;
}

/* The first checks of every resizing operation: the input, then the
 * output. */
static int paths_are_given(const struct resize_request *request, struct error_text *error)
{
    if (!input_is_given(&request->input, error))
        return 0;
    const struct image_output *output = &request->output;
    if (!output->in_memory && is_null_or_empty(output->path)) {
        set_error(error, "Output path is NULL or empty");
        return 0;
    }
    if (output->in_memory && (output->data == NULL || output->size == NULL)) {
        set_error(error, "Output pointers are NULL");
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
    const char *input_path = input_name(&request->input);
    clear_error(error);
    if (!paths_are_given(request, error))
        return 0;
    if (width <= 0 || height <= 0) {
        set_error(error, "Invalid target dimensions: %dx%d (must be > 0)", width, height);
        return 0;
    }

    struct source input;
    const char *reason = NULL;
    if (!open_source(&request->input, &input, &reason)) {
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

    const enum output_format format = output_format_of(&request->output, request->format);
    size_t byte_count = 0;
    if (!target_size_fits(source_width, source_height, width, height, swaps, channels, format,
                          request->filter, &byte_count)) {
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

    const int written = write_image(&request->output, format, width, height, channels,
                                    destination, input.icc_profile, input.icc_profile_size,
                                    request->quality, error);
    free(destination);
    close_source(&input);
    return written;
}

/* ---- Sizes derived from the source: fit, percent, thumbnail ------------- */

/* What a probe learns of an image: its size as displayed, the channel
 * count the decoder gives, and the decoder that reads it. */
struct probe {
    int width, height, channels;
    enum source_format format;
};

/* Finds an image's size as displayed from its header, decoding the whole
 * image only when the header query fails or gives no positive size. Returns
 * 0 when neither gives a positive size, with *reason saying why: the
 * decoder's failure reason (a reason the library words itself is copied
 * into `reason_text`), or NULL when the decoder has none. Used by fit,
 * percent and info. */
static int probe_image(const struct image_input *image, struct probe *probe,
                       char reason_text[REASON_CAPACITY], const char **reason)
{
    memset(probe, 0, sizeof *probe);
    *reason = NULL;
    struct source input;
    if (!open_source(image, &input, reason))
        return 0;
    probe->format = input.format;
    int stored_width = input.stored_width, stored_height = input.stored_height;
    probe->channels = input.stored_channels;
    if (stored_width <= 0 || stored_height <= 0) {
        /* A full-size decode: no target, so the filter plays no part. */
        unsigned char *pixels = decode_source(&input, 0, 0, IMGRESIZE_FILTER_BICUBIC,
                                              &stored_width, &stored_height, &probe->channels,
                                              reason);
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
    probe->width = swaps ? stored_height : stored_width;
    probe->height = swaps ? stored_width : stored_height;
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

    struct probe probe;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image(&request->input, &probe, reason_text, &reason)) {
        set_probe_error(error, input_name(&request->input), reason);
        return 0;
    }
    const int width = probe.width, height = probe.height;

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

    struct probe probe;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image(&request->input, &probe, reason_text, &reason)) {
        set_probe_error(error, input_name(&request->input), reason);
        return 0;
    }
    const int width = probe.width, height = probe.height;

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

/* The info record's format name for an input held in memory: there is no
 * extension to fall back on, so a file without a signature is named by the
 * decoder that reads it. */
static const char *memory_format_name(const unsigned char *header, size_t count,
                                      enum source_format decoder)
{
    const char *name = detect_format(header, count, NULL);
    if (strcmp(name, "unknown") == 0 && decoder == SOURCE_TGA)
        name = "tga";
    return name;
}

int describe_image(const struct image_input *input, int with_channels, char *record,
                   struct error_text *error)
{
    clear_error(error);
    record[0] = '\0';
    if (!input_is_given(input, error))
        return 0;

    const char *name = input_name(input);
    unsigned char header[32];
    memset(header, 0, sizeof header);
    size_t header_count = 0;
    long long file_size = 0;
    if (input->in_memory) {
        file_size = (long long)input->size;
        header_count = input->size < sizeof header ? input->size : sizeof header;
        memcpy(header, input->data, header_count);
    } else {
        int is_directory = 0;
        if (!path_status(name, input->encoding, &file_size, &is_directory)) {
            set_error(error, "Failed to stat file: %s", name);
            return 0;
        }
        char system_error[128];
#ifndef _WIN32
        /* Windows cannot open a directory as a file; glibc can, and would
         * fail only later at the decoder. Keep the failure at the open step. */
        if (is_directory) {
            set_error(error, "Failed to open file '%s': %s", name,
                      system_error_text(EISDIR, system_error, sizeof system_error));
            return 0;
        }
#endif
        FILE *file = open_path(name, input->encoding, "rb");
        if (file == NULL) {
            set_error(error, "Failed to open file '%s': %s", name,
                      system_error_text(errno, system_error, sizeof system_error));
            return 0;
        }
        header_count = fread(header, 1, sizeof header, file);
        fclose(file);
    }

    /* The size rule of fit and percent: a header without a positive size
     * (a top-down BMP's stored height is negative) is decoded in full. */
    struct probe probe;
    const char *reason = NULL;
    char reason_text[REASON_CAPACITY];
    if (!probe_image(input, &probe, reason_text, &reason)) {
        set_error(error, "Failed to read image info for '%s': %s", name,
                  reason ? reason : "unsupported format");
        return 0;
    }

    const char *format = input->in_memory
                             ? memory_format_name(header, header_count, probe.format)
                             : detect_format(header, header_count, name);
    if (with_channels)
        snprintf(record, INFO_RECORD_CAPACITY,
                 "{\"width\":%d,\"height\":%d,\"format\":\"%s\",\"file_size\":%lld,"
                 "\"channels\":%d}",
                 probe.width, probe.height, format, file_size, probe.channels);
    else
        snprintf(record, INFO_RECORD_CAPACITY,
                 "{\"width\":%d,\"height\":%d,\"format\":\"%s\",\"file_size\":%lld}",
                 probe.width, probe.height, format, file_size);
    return 1;
}
