/*
 * The exported interface of the eleven: the imgresize_* functions that share
 * process-wide state, and that state. (The reentrant family, which shares
 * nothing, is in context.cpp.)
 *
 * Process-wide state lives here and nowhere else, in four file-scope
 * variables: the last-error text, the info record, the JPEG quality and the
 * filter. Each operation fills a request from the settings, runs the
 * per-call core (core.h, batch.h) with an error buffer of its own, and
 * copies the core's message into the last-error text: empty after a
 * success, one message after a failure.
 */
#include "common.h"

#include "batch.h"
#include "core.h"

#include <cstring>

static char g_last_error[ERROR_CAPACITY];
static char g_info_buf[INFO_RECORD_CAPACITY];
static int g_quality = 85;
static int g_filter = IMGRESIZE_FILTER_BICUBIC;

/* Returned by imgresize_info() on failure: callers always get a string. */
static const char g_empty_text[] = "";

/* An error buffer for one call; its text becomes the last-error text. */
struct call_error {
    char text[ERROR_CAPACITY];
    struct error_text buffer;
};

static struct error_text *start_call(struct call_error *call)
{
    call->text[0] = '\0';
    call->buffer.text = call->text;
    call->buffer.capacity = sizeof call->text;
    return &call->buffer;
}

static void finish_call(const struct call_error *call)
{
    memcpy(g_last_error, call->text, strlen(call->text) + 1);
}

/* A resize request carrying the current settings. */
static struct resize_request settings_request(const char *input_path, const char *output_path,
                                              enum target_rule rule)
{
    struct resize_request request;
    memset(&request, 0, sizeof request);
    request.input.path = input_path;
    request.input.encoding = PATH_NATIVE;
    request.output.path = output_path;
    request.output.encoding = PATH_NATIVE;
    request.rule = rule;
    request.filter = g_filter;
    request.quality = g_quality;
    request.format = FORMAT_BY_EXTENSION;
    return request;
}

static int resize_with_settings(const struct resize_request *request)
{
    struct call_error call;
    const int result = run_resize(request, start_call(&call));
    finish_call(&call);
    return result;
}

/* ---- Settings and errors ------------------------------------------------ */

IMGRESIZE_API int IMGRESIZE_CALL imgresize_init(void)
{
    g_last_error[0] = '\0';
    g_quality = 85;
    g_filter = IMGRESIZE_FILTER_BICUBIC;
    return 1;
}

IMGRESIZE_API void IMGRESIZE_CALL imgresize_cleanup(void)
{
    (void)imgresize_init();
}

IMGRESIZE_API void IMGRESIZE_CALL imgresize_set_quality(int quality)
{
    if (quality > 100)
        quality = 100;
    else if (quality <= 0)
        quality = 1;
    g_quality = quality;
}

IMGRESIZE_API void IMGRESIZE_CALL imgresize_set_filter(int filter)
{
    /* One unsigned comparison rejects negative codes as well as large ones. */
    g_filter = (unsigned)filter < 4u ? filter : IMGRESIZE_FILTER_BICUBIC;
}

IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_last_error(void)
{
    return g_last_error;
}

/* ---- Resizing ----------------------------------------------------------- */

IMGRESIZE_API int IMGRESIZE_CALL imgresize_exact(const char *input_path, const char *output_path,
                                                 int width, int height)
{
    struct resize_request request = settings_request(input_path, output_path, TARGET_EXACT);
    request.width = width;
    request.height = height;
    return resize_with_settings(&request);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_fit(const char *input_path, const char *output_path,
                                               int max_width, int max_height)
{
    struct resize_request request = settings_request(input_path, output_path, TARGET_FIT);
    request.width = max_width;
    request.height = max_height;
    return resize_with_settings(&request);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_percent(const char *input_path, const char *output_path,
                                                   int percent)
{
    struct resize_request request = settings_request(input_path, output_path, TARGET_PERCENT);
    request.percent = percent;
    return resize_with_settings(&request);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_thumbnail(const char *input_path, const char *output_path,
                                                     int size)
{
    struct resize_request request = settings_request(input_path, output_path, TARGET_THUMBNAIL);
    request.size = size;
    return resize_with_settings(&request);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_batch(const char *input_dir, const char *output_dir,
                                                 int max_width, int max_height)
{
    struct batch_request batch;
    memset(&batch, 0, sizeof batch);
    batch.input_dir = input_dir;
    batch.output_dir = output_dir;
    batch.encoding = PATH_NATIVE;
    batch.format = FORMAT_BY_EXTENSION;
    batch.max_width = max_width;
    batch.max_height = max_height;
    batch.filter = g_filter;
    batch.quality = g_quality;
    struct call_error call;
    const int written = run_batch(&batch, start_call(&call));
    finish_call(&call);
    return written;
}

/* ---- Information -------------------------------------------------------- */

IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_info(const char *path)
{
    char record[INFO_RECORD_CAPACITY];
    struct image_input input;
    memset(&input, 0, sizeof input);
    input.path = path;
    input.encoding = PATH_NATIVE;
    struct call_error call;
    const int described = describe_image(&input, 0, record, start_call(&call));
    finish_call(&call);
    memcpy(g_info_buf, record, strlen(record) + 1);
    return described ? g_info_buf : g_empty_text;
}
