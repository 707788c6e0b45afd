/*
 * The reentrant family: contexts that carry one caller's settings and texts,
 * and the operations that run the per-call core with them. Nothing here is
 * shared between contexts, so calls on different contexts run at once from
 * any threads. Paths are UTF-8 (paths.h).
 */
#include "common.h"

#include "batch.h"
#include "core.h"

#include <cstdlib>
#include <cstring>

// Holds one caller's settings and the texts handed back to it. `a` and `b` mean different things
// per rule: exact and fit read both as width and height, while percent and thumbnail read only
// `a`.
struct imgresize_context {
    // Set only by a successful imgresize_context_set_target. Until then, every resize and batch
    // call fails with a message.
    int has_target;
    enum target_rule rule;
    int a, b; /* the rule's sizes (imgresize_context_set_target) */
    int filter;
    int quality;
    int format; /* an output_format, or FORMAT_BY_EXTENSION */
    // The strings returned by imgresize_context_error and the info calls point into `error` and
    // `record`. Each lasts until the next call on this context rewrites it.
    char error[ERROR_CAPACITY];
    char record[INFO_RECORD_CAPACITY];
    // Not set up in imgresize_context_new; start_call points it at `error` on each call before
    // anything can report into it.
    struct error_text error_buffer;
};

/* Empties the context's error text for a new call and returns its buffer. */
static struct error_text *start_call(imgresize_context *context)
{
    context->error_buffer.text = context->error;
    context->error_buffer.capacity = sizeof context->error;
    // Clearing on every call, successes included, keeps the error text tied to the latest call
    // only.
    clear_error(&context->error_buffer);
    return &context->error_buffer;
}

IMGRESIZE_API imgresize_context *IMGRESIZE_CALL imgresize_context_new(void)
{
    // calloc zeroes every field, so has_target starts at 0 and imgresize_context_error returns an
    // empty text before any call.
    imgresize_context *context = (imgresize_context *)calloc(1, sizeof *context);
    if (context == NULL)
        return NULL;
    context->filter = IMGRESIZE_FILTER_BICUBIC;
    // The default lies inside the 1 to 100 range that imgresize_context_set_option enforces.
    context->quality = 85;
    context->format = FORMAT_BY_EXTENSION;
    return context;
}

IMGRESIZE_API void IMGRESIZE_CALL imgresize_context_free(imgresize_context *context)
{
    // Any text returned from this context points into the freed block and must not be read
    // afterwards.
    free(context);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_context_set_target(imgresize_context *context, int rule,
                                                              int a, int b)
{
    if (context == NULL)
        return 0;
    struct error_text *error = start_call(context);
    switch (rule) {
    case IMGRESIZE_RULE_EXACT:
        context->rule = TARGET_EXACT;
        break;
    case IMGRESIZE_RULE_FIT:
        context->rule = TARGET_FIT;
        break;
    case IMGRESIZE_RULE_PERCENT:
        context->rule = TARGET_PERCENT;
        break;
    case IMGRESIZE_RULE_THUMBNAIL:
        context->rule = TARGET_THUMBNAIL;
        break;
    // An unknown rule returns here before the stores below, so an earlier target and its sizes
    // stay in force.
    default:
        set_error(error, "Unknown target rule: %d", rule);
        return 0;
    }
    context->has_target = 1;
    // The sizes are not checked here; run_resize checks them per rule when a resize runs. For
    // example, RULE_PERCENT with a=50 halves each side and ignores b.
    context->a = a;
    context->b = b;
    return 1;
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_context_set_option(imgresize_context *context,
                                                              int option, int value)
{
    if (context == NULL)
        return 0;
    struct error_text *error = start_call(context);
    switch (option) {
    case IMGRESIZE_OPTION_FILTER:
        // The accepted range runs from point to Lanczos-3, which the message words as 0 to 3.
        if (value < IMGRESIZE_FILTER_POINT || value > IMGRESIZE_FILTER_LANCZOS3) {
            set_error(error, "Invalid filter: %d (must be 0 to 3)", value);
            return 0;
        }
        context->filter = value;
        return 1;
    case IMGRESIZE_OPTION_QUALITY:
        if (value < 1 || value > 100) {
            set_error(error, "Invalid quality: %d (must be 1 to 100)", value);
            return 0;
        }
        context->quality = value;
        return 1;
    default:
        set_error(error, "Unknown option: %d", option);
        return 0;
    }
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_context_set_format(imgresize_context *context,
                                                              const char *format)
{
    if (context == NULL)
        return 0;
    struct error_text *error = start_call(context);
    // A NULL or empty name goes back to choosing the format from the output path's extension.
    if (is_null_or_empty(format)) {
        context->format = FORMAT_BY_EXTENSION;
        return 1;
    }
    enum output_format named;
    if (!output_format_named(format, &named)) {
        set_error(error, "Unknown output format: '%s' (png, jpeg, bmp or tga)", format);
        return 0;
    }
    context->format = named;
    return 1;
}

IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_context_error(const imgresize_context *context)
{
    // Skips start_call, so reading the message does not clear it.
    return context != NULL ? context->error : "";
}

/* A resize request from the context's settings; 0 with a message when the
 * context has no target. */
static int context_request(imgresize_context *context, struct resize_request *request,
                           struct error_text *error)
{
    // Zeroing leaves the input and output fields the caller does not fill at 0 and NULL, e.g.
    // in_memory stays 0 for the file path calls.
    memset(request, 0, sizeof *request);
    if (!context->has_target) {
        set_error(error, "No target: call imgresize_context_set_target() first");
        return 0;
    }
    request->rule = context->rule;
    request->width = context->a;
    request->height = context->b;
    // Every rule's field gets a value, but run_resize reads only the one for the rule. Thumbnail
    // with a=128 reads size=128, and percent with a=50 reads percent=50.
    request->percent = context->a;
    request->size = context->a;
    request->filter = context->filter;
    request->quality = context->quality;
    request->format = context->format;
    return 1;
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_resize_file(imgresize_context *context,
                                                       const char *input_path,
                                                       const char *output_path)
{
    if (context == NULL)
        return 0;
    struct error_text *error = start_call(context);
    struct resize_request request;
    if (!context_request(context, &request, error))
        return 0;
    request.input.path = input_path;
    request.input.encoding = PATH_UTF8;
    request.output.path = output_path;
    request.output.encoding = PATH_UTF8;
    return run_resize(&request, error);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_resize_memory(imgresize_context *context,
                                                         const void *input, size_t size,
                                                         unsigned char **output,
                                                         size_t *output_size)
{
    // These are reset before any check, so the caller sees NULL and 0 after every failure, a NULL
    // context included.
    if (output != NULL)
        *output = NULL;
    if (output_size != NULL)
        *output_size = 0;
    if (context == NULL)
        return 0;
    struct error_text *error = start_call(context);
    struct resize_request request;
    if (!context_request(context, &request, error))
        return 0;
    request.input.in_memory = 1;
    request.input.data = (const unsigned char *)input;
    request.input.size = size;
    request.output.in_memory = 1;
    // The caller's own pointers go into the request, and the written result is stored through
    // them. The buffer is released with imgresize_free.
    request.output.data = output;
    request.output.size = output_size;
    return run_resize(&request, error);
}

IMGRESIZE_API int IMGRESIZE_CALL imgresize_batch_directory(imgresize_context *context,
                                                           const char *input_dir,
                                                           const char *output_dir)
{
    // Failures here return -1 rather than 0. Success returns whatever run_batch returns.
    if (context == NULL)
        return -1;
    struct error_text *error = start_call(context);
    if (!context->has_target ||
        (context->rule != TARGET_FIT && context->rule != TARGET_THUMBNAIL)) {
        set_error(error, "Batch needs a fit or thumbnail target");
        return -1;
    }
    struct batch_request batch;
    memset(&batch, 0, sizeof batch);
    batch.input_dir = input_dir;
    batch.output_dir = output_dir;
    batch.encoding = PATH_UTF8;
    batch.max_width = context->a;
    // A thumbnail of a=128 gives a 128x128 box. A fit uses a as the width bound and b as the
    // height bound.
    batch.max_height = context->rule == TARGET_THUMBNAIL ? context->a : context->b;
    batch.filter = context->filter;
    batch.quality = context->quality;
    batch.format = context->format;
    return run_batch(&batch, error);
}

static const char *describe(imgresize_context *context, const struct image_input *input)
{
    struct error_text *error = start_call(context);
    // Returns the record with channels included, or "" when describe_image fails, with the reason
    // in the context's error text.
    return describe_image(input, 1, context->record, error) ? context->record : "";
}

IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_info_file(imgresize_context *context,
                                                             const char *path)
{
    // A NULL context gives an empty record and has nowhere to keep a message.
    if (context == NULL)
        return "";
    struct image_input input;
    memset(&input, 0, sizeof input);
    input.path = path;
    input.encoding = PATH_UTF8;
    return describe(context, &input);
}

IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_info_memory(imgresize_context *context,
                                                               const void *data, size_t size)
{
    if (context == NULL)
        return "";
    struct image_input input;
    memset(&input, 0, sizeof input);
    input.in_memory = 1;
    input.data = (const unsigned char *)data;
    input.size = size;
    return describe(context, &input);
}

IMGRESIZE_API void IMGRESIZE_CALL imgresize_free(void *buffer)
{
    // Pairs with imgresize_resize_memory's output buffer and passes the pointer straight to
    // free().
    free(buffer);
}
