/*
 * quendril-imgresize: resize image files from any language.
 *
 * The library reads an image file (any format stb_image decodes: JPEG, PNG,
 * BMP, GIF, PSD, PIC, PNM, HDR, TGA), resamples it and writes a new file whose
 * format follows from the output path's extension: ".png", ".jpg"/".jpeg",
 * ".bmp" or ".tga", compared without regard to case; PNG for anything else.
 *
 * Two families of functions share one library:
 *
 *  - The eleven functions of the first part (imgresize_exact ... imgresize_info)
 *    share process-wide state: the settings, the last-error text and the info
 *    record. Their calls must not overlap in time, and the strings they return
 *    belong to the library until the next call rewrites them.
 *  - The reentrant family (imgresize_context_* and the functions that take a
 *    context) carries its own settings and texts in a context of the caller's.
 *    Any number of calls run at once, from any threads, each on a context of
 *    its own; they read files and memory and write files and memory, and take
 *    paths in UTF-8 on every platform. It touches no process-wide state.
 *
 * Conventions of the eleven:
 *
 *  - Operations that do work return 1 on success and 0 on failure
 *    (imgresize_batch: a count, or -1). On failure imgresize_last_error()
 *    returns a message naming the offending path or value; every operation
 *    first empties that message, so after a success it is "".
 *  - Paths are NUL-terminated narrow strings in the process's code page,
 *    passed to the C runtime unchanged. A NULL path is reported, never
 *    dereferenced.
 *  - Returned strings point into static storage owned by the library. Never
 *    free them. Their content stays valid until the next call that rewrites
 *    it: copy the text before calling the library again.
 *  - Threads: the library creates none and takes no locks. The last-error
 *    text, the info record, the JPEG quality and the filter are shared by the
 *    whole process, so calls must not overlap in time. A host that calls from
 *    several threads serialises the calls itself.
 *  - Nothing needs to be called first; loading the library runs no code.
 *
 * Photographs come out as they are shown. Every operation works on the
 * picture as displayed: a JPEG (APP1 "Exif") or PNG (eXIf) whose EXIF
 * Orientation is 2 to 8 is mirrored and/or turned upright, its sizes are the
 * displayed ones (orientations 5 to 8 swap width and height), and the file
 * written carries no orientation, so no viewer turns it twice. A missing or
 * malformed orientation means the pixels as stored. An embedded ICC profile
 * (JPEG APP2 "ICC_PROFILE", PNG iCCP) is copied unchanged into PNG and JPEG
 * output when its colour space fits the pixels written ("RGB " with colour;
 * "GRAY" with grey PNG output, as JPEG output is always colour); BMP and TGA
 * output, mismatched profiles (a CMYK JPEG's, whose pixels arrive as RGB) and
 * malformed ones are dropped. Pixels are never colour-converted. Nothing else
 * of a file's metadata (other EXIF fields, XMP, comments, text chunks) is
 * copied.
 *
 * On Windows the functions use the __stdcall convention, which on x64 is the
 * one standard convention; the exported names carry no decoration.
 */
#ifndef QUENDRIL_IMGRESIZE_H
#define QUENDRIL_IMGRESIZE_H

#define IMGRESIZE_VERSION_MAJOR 1
#define IMGRESIZE_VERSION_MINOR 1
#define IMGRESIZE_VERSION_PATCH 0
#define IMGRESIZE_VERSION_STRING "1.1.0"

#ifndef IMGRESIZE_API
#  if defined(_WIN32)
#    if defined(IMGRESIZE_BUILD)
#      define IMGRESIZE_API __declspec(dllexport)
#    elif defined(IMGRESIZE_STATIC)
#      define IMGRESIZE_API
#    else
#      define IMGRESIZE_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__) && !defined(IMGRESIZE_STATIC)
#    define IMGRESIZE_API __attribute__((visibility("default")))
#  else
#    define IMGRESIZE_API
#  endif
#endif

#ifndef IMGRESIZE_CALL
#  if defined(_WIN32)
#    define IMGRESIZE_CALL __stdcall
#  else
#    define IMGRESIZE_CALL
#  endif
#endif

#include <stddef.h>

/* Filter codes for imgresize_set_filter() and IMGRESIZE_OPTION_FILTER. */
#define IMGRESIZE_FILTER_POINT    0 /* point sampling (box average when shrinking) */
#define IMGRESIZE_FILTER_BILINEAR 1 /* triangle */
#define IMGRESIZE_FILTER_BICUBIC  2 /* Catmull-Rom, the default */
#define IMGRESIZE_FILTER_LANCZOS3 3 /* Lanczos-3 */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Settings and errors ------------------------------------------------ */

/*
 * imgresize_init() resets the settings: empties the last-error text, sets the
 * JPEG quality to 85 and the filter to IMGRESIZE_FILTER_BICUBIC. The info
 * record of the last imgresize_info() call is left alone. Calling it is
 * optional; the defaults hold from load.
 *
 * @return 1, always.
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_init(void);

/*
 * imgresize_cleanup() makes the same three resets as imgresize_init(). The
 * library holds no memory or open file between calls, so nothing else needs
 * releasing; calling it is optional.
 */
IMGRESIZE_API void IMGRESIZE_CALL imgresize_cleanup(void);

/*
 * imgresize_set_quality() sets the JPEG quality used by later writes to
 * ".jpg"/".jpeg" outputs. Values above 100 store 100, values of 0 or below
 * store 1. Leaves the last-error text alone. Default 85.
 */
IMGRESIZE_API void IMGRESIZE_CALL imgresize_set_quality(int quality);

/*
 * imgresize_set_filter() selects the resampling filter for later resizes:
 * 0 point, 1 bilinear, 2 bicubic (Catmull-Rom), 3 Lanczos-3. Any other value,
 * negative ones included, selects 2. Leaves the last-error text alone.
 */
IMGRESIZE_API void IMGRESIZE_CALL imgresize_set_filter(int filter);

/*
 * imgresize_last_error() returns the message of the most recent failure, or
 * "" when the last operation succeeded or nothing has failed yet.
 *
 * @return never NULL; the same library-owned buffer for the life of the
 *         library. Its text changes with the next operation.
 */
IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_last_error(void);

/* ---- Resizing ----------------------------------------------------------- */

/*
 * imgresize_exact() resizes the image at `input_path` to exactly `width` x
 * `height` pixels (the aspect ratio is not kept) holding the picture as
 * displayed (upright for an EXIF-oriented photograph) and writes it to
 * `output_path`, replacing any file there; input and output may be the same
 * path. The channel count of the source is kept where the output format can
 * hold it (PNG and TGA: 1 to 4; BMP: RGB or RGBA; JPEG: no alpha). A file
 * too short to hold the pixels its header claims is refused before any
 * pixel memory is taken, with REASON "file of N bytes cannot hold WxH
 * pixels (at least M bytes needed)".
 *
 * @return 1 when the output file was written completely; 0 otherwise, with
 *         one of these messages:
 *         "Input path is NULL or empty", "Output path is NULL or empty",
 *         "Invalid target dimensions: WxH (must be > 0)",
 *         "Target dimensions too large: WxH",
 *         "Failed to load image 'PATH': REASON",
 *         "Out of memory allocating WxH (N bytes) destination buffer",
 *         "Unsupported channel count: N",
 *         "stb_image_resize2 failed to resize image buffer",
 *         "Failed to write PNG output: PATH",
 *         "Failed to write JPEG output (quality Q): PATH",
 *         "Failed to write BMP output: PATH",
 *         "Failed to write TGA output: PATH",
 *         "Failed to write output image 'PATH' with format fallback".
 *
 * The image is written to a new file beside the output, named
 * ".imgresize-" + 16 hexadecimal digits + ".tmp", which is moved over
 * `output_path` only once it is complete and closed: after the call the path
 * holds either what it held before or the whole new image, never part of
 * one, and a failed call leaves no file behind. A symbolic link at the
 * output path stays a link and the file it leads to gets the image; an
 * existing output that is not a regular file (/dev/null, a FIFO, a device,
 * NUL) is written through its path and never replaced. The new file keeps
 * the replaced file's permission bits (and its owner and group where the
 * process may set them). Nothing is flushed to disk (no fsync); a process
 * killed while writing may leave a ".imgresize-*.tmp" file.
 * docs/output-files.md lists the exceptions.
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_exact(const char *input_path, const char *output_path,
                                                 int width, int height);

/*
 * imgresize_fit() resizes the image so that it fits within `max_width` x
 * `max_height` with the aspect ratio of the picture as displayed kept (an
 * EXIF orientation of 5 to 8 swaps the stored sides), enlarging as well as
 * shrinking:
 * the result touches the box on at least one side. Each side is rounded to
 * the nearest pixel (halves away from zero) and is at least 1.
 *
 * @return 1 on success; 0 on failure with "Input path is NULL or empty",
 *         "Output path is NULL or empty",
 *         "Invalid bounds: max_width=W, max_height=H (must be > 0)",
 *         "Failed to inspect or load image 'PATH': REASON", or any message of
 *         imgresize_exact().
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_fit(const char *input_path, const char *output_path,
                                               int max_width, int max_height);

/*
 * imgresize_percent() scales the image by `percent` (100 keeps its size,
 * 50 halves it, 200 doubles it), the sides taken as displayed (see
 * imgresize_fit()). Each side is rounded to the nearest pixel
 * (halves away from zero) and is at least 1.
 *
 * @return 1 on success; 0 on failure with the path messages of
 *         imgresize_fit(), "Invalid percent: P (must be > 0)",
 *         "Invalid percent: P (target size out of range for WxH)" when a side
 *         would exceed 2147483647, "Failed to inspect or load image 'PATH':
 *         REASON", or any message of imgresize_exact().
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_percent(const char *input_path, const char *output_path,
                                                   int percent);

/*
 * imgresize_thumbnail() fits the image within a `size` x `size` square; the
 * same as imgresize_fit(input_path, output_path, size, size).
 *
 * @return 1 on success; 0 on failure with "Invalid thumbnail size: N (must be
 *         > 0)" (checked before the paths) or any message of imgresize_fit().
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_thumbnail(const char *input_path, const char *output_path,
                                                     int size);

/*
 * imgresize_batch() fits every file directly inside `input_dir` whose name
 * ends in ".png", ".jpg", ".jpeg", ".bmp" or ".tga" (any case) into
 * `max_width` x `max_height`, as imgresize_fit() does, and writes the result
 * under the same file name (and so in the same format) into `output_dir`.
 * `output_dir` is created first when missing (one level only); it may equal
 * `input_dir`, in which case the images are replaced, each only by its
 * complete result (a file that fails, say on a full disk, keeps its
 * original). Subdirectories are not entered. The directory is listed in full
 * first, then its files are processed in the order the file system listed
 * them; a failing file does not stop the batch.
 *
 * @return the number of files written (0 or more), or -1 when the batch
 *         cannot start: "Input directory is NULL or empty", "Output directory
 *         is NULL or empty", "Invalid batch bounds: WxH (must be > 0)",
 *         "Failed to open input directory: DIR" (also when memory for the
 *         list of its file names runs out).
 *         After a count is returned, imgresize_last_error() holds the message
 *         of the last file processed if that file failed, and "" otherwise,
 *         so check the count against the number of files you expect.
 *         A file whose joined path would exceed 1023 bytes is not processed
 *         and counts as a failure ("Path too long in batch: 'DIR' + 'NAME'").
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_batch(const char *input_dir, const char *output_dir,
                                                 int max_width, int max_height);

/* ---- Information -------------------------------------------------------- */

/*
 * imgresize_info() describes the image at `path` as a one-line JSON record:
 *   {"width":640,"height":480,"format":"png","file_size":12345}
 * "width" and "height" are those of the picture as displayed: a photograph
 * stored 4032 x 3024 with EXIF Orientation 6 (or 5, 7, 8) reports 3024 x
 * 4032, the aspect that the resizing operations produce.
 * "format" is one of "png", "jpeg", "bmp", "gif", "webp", "tga", "unknown",
 * taken from the file's first bytes and else from the path's extension;
 * "file_size" is the size in bytes. Only files stb_image can read get a
 * record, and only with a positive width and height: when the header gives
 * none (a top-down BMP stores a negative height) the image is decoded in
 * full, and a decode without pixels fails with REASON "image has no pixels"
 * (a file too short for the size it claims is refused as by
 * imgresize_exact()).
 *
 * @return never NULL. On success a library-owned buffer holding the record,
 *         valid until the next imgresize_info() call. On failure "" and one of
 *         "Input path is NULL or empty", "Failed to stat file: PATH",
 *         "Failed to open file 'PATH': REASON" (also for a directory),
 *         "Failed to read image info for 'PATH': REASON".
 */
IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_info(const char *path);


/* ==== The reentrant family ================================================
 *
 * A context carries everything one call needs: the target rule and its sizes,
 * the filter, the JPEG quality, the output format, and the texts the last
 * call left (its error message, its info record). Create one, set it up,
 * call any of the operations below with it as often as needed, free it.
 *
 *     imgresize_context *context = imgresize_context_new();
 *     imgresize_context_set_target(context, IMGRESIZE_RULE_FIT, 800, 800);
 *     imgresize_context_set_format(context, "jpeg");
 *     unsigned char *jpeg; size_t jpeg_size;
 *     if (!imgresize_resize_memory(context, upload, upload_size, &jpeg, &jpeg_size))
 *         fprintf(stderr, "%s\n", imgresize_context_error(context));
 *     else { send(jpeg, jpeg_size); imgresize_free(jpeg); }
 *     imgresize_context_free(context);
 *
 * Ownership, one sentence per family:
 *  - A context belongs to the caller from imgresize_context_new() to
 *    imgresize_context_free(); a call may use it from any thread, but one
 *    call at a time (two threads at once need two contexts).
 *  - The texts a context returns (imgresize_context_error(), the info
 *    records) belong to the context and stay valid until the next call with
 *    that context or its release.
 *  - An output buffer (imgresize_resize_memory()) belongs to the caller, who
 *    releases it with imgresize_free().
 *
 * Every call with a context empties its error text first and leaves one
 * message there when it fails; the messages are those of the
 * eleven (an input in memory is named '<memory>', an output in memory
 * <memory>). A NULL context makes every function fail without a message.
 * Paths are UTF-8 on every platform (on Windows they are opened through
 * the wide-character file functions, so every name opens). Files are
 * written as the eleven write them (docs/output-files.md). The same input
 * and settings give the same bytes in a file and in memory.
 */

/* An opaque context (imgresize_context_new). */
typedef struct imgresize_context imgresize_context;

/* Target rules for imgresize_context_set_target(). */
#define IMGRESIZE_RULE_EXACT     0 /* exactly A x B pixels */
#define IMGRESIZE_RULE_FIT       1 /* within A x B, aspect ratio kept (imgresize_fit) */
#define IMGRESIZE_RULE_PERCENT   2 /* A percent of each side; B is not used */
#define IMGRESIZE_RULE_THUMBNAIL 3 /* within A x A; B is not used */

/* Options for imgresize_context_set_option(). */
#define IMGRESIZE_OPTION_FILTER  1 /* an IMGRESIZE_FILTER_* code; default BICUBIC */
#define IMGRESIZE_OPTION_QUALITY 2 /* JPEG quality, 1 to 100; default 85 */

/*
 * imgresize_context_new() makes a context with the defaults: no target (set
 * one before resizing), IMGRESIZE_FILTER_BICUBIC, JPEG quality 85, output
 * format chosen as the eleven choose it (by a file's extension; PNG for
 * memory).
 *
 * @return the context, or NULL when memory runs out.
 */
IMGRESIZE_API imgresize_context *IMGRESIZE_CALL imgresize_context_new(void);

/*
 * imgresize_context_free() releases a context and its texts. NULL is
 * ignored.
 */
IMGRESIZE_API void IMGRESIZE_CALL imgresize_context_free(imgresize_context *context);

/*
 * imgresize_context_set_target() sets the target rule (IMGRESIZE_RULE_*)
 * and its sizes `a` and `b`, which are checked when a resize runs, with the
 * messages of the eleven ("Invalid target dimensions: WxH (must be > 0)",
 * "Invalid bounds: ...", "Invalid percent: ...", "Invalid thumbnail size:
 * ...").
 *
 * @return 1; 0 for an unknown rule ("Unknown target rule: N"), which leaves
 *         the target as it was.
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_context_set_target(imgresize_context *context, int rule,
                                                              int a, int b);

/*
 * imgresize_context_set_option() sets one option (IMGRESIZE_OPTION_*).
 * Unlike imgresize_set_quality() and imgresize_set_filter(), a value out of
 * range is refused, not clamped.
 *
 * @return 1; 0 with "Invalid filter: N (must be 0 to 3)", "Invalid quality: N
 *         (must be 1 to 100)" or "Unknown option: N", the option unchanged.
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_context_set_option(imgresize_context *context,
                                                              int option, int value);

/*
 * imgresize_context_set_format() names the output format: "png", "jpeg" (or
 * "jpg"), "bmp" or "tga", in any case. NULL or "" restores the default: a
 * file's format follows its extension as with the eleven, memory output is
 * PNG. A named format applies to files too, whatever their extension.
 *
 * @return 1; 0 with "Unknown output format: 'NAME' (png, jpeg, bmp or tga)",
 *         the format unchanged.
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_context_set_format(imgresize_context *context,
                                                              const char *format);

/*
 * imgresize_context_error() returns the message of the context's last call:
 * "" after a success.
 *
 * @return never NULL (for a NULL context, ""); owned by the context.
 */
IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_context_error(const imgresize_context *context);

/*
 * imgresize_resize_file() resizes the image at `input_path` by the context's
 * target and writes it to `output_path` (UTF-8 paths), as imgresize_exact(),
 * imgresize_fit(), imgresize_percent() or imgresize_thumbnail() would.
 *
 * @return 1 when the output file was written; 0 with their messages, or "No
 *         target: call imgresize_context_set_target() first".
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_resize_file(imgresize_context *context,
                                                       const char *input_path,
                                                       const char *output_path);

/*
 * imgresize_resize_memory() resizes the image file held in `input` (`size`
 * bytes: any format the library reads, with everything a file has: EXIF
 * orientation, ICC profile, the decode bound judged against `size`,
 * shrink-on-load) by the context's target and encodes it, in the context's
 * format (PNG by default), into a new buffer: *output and *output_size. The
 * buffer holds exactly what imgresize_resize_file() would write.
 *
 * @return 1 with *output (release it with imgresize_free()) and
 *         *output_size; 0 with *output NULL and *output_size 0, and the
 *         messages of imgresize_resize_file(), "Input data is NULL or empty",
 *         "Input data too large: N bytes (at most 2147483647)" or "Output
 *         pointers are NULL".
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_resize_memory(imgresize_context *context,
                                                         const void *input, size_t size,
                                                         unsigned char **output,
                                                         size_t *output_size);

/*
 * imgresize_batch_directory() fits every eligible file of `input_dir` as
 * imgresize_batch() does, with the context's bounds (IMGRESIZE_RULE_FIT,
 * or IMGRESIZE_RULE_THUMBNAIL's square), filter, quality and format, into
 * `output_dir` (UTF-8 paths).
 *
 * @return the number of files written, or -1 with the messages of
 *         imgresize_batch() or "Batch needs a fit or thumbnail target".
 *         After a count, the context's error text holds the message of the
 *         last file processed if that file failed.
 */
IMGRESIZE_API int IMGRESIZE_CALL imgresize_batch_directory(imgresize_context *context,
                                                           const char *input_dir,
                                                           const char *output_dir);

/*
 * imgresize_info_file() describes the image at `path` (UTF-8) as a JSON
 * record: the keys of imgresize_info() and "channels", the channel count
 * the decoder gives (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA):
 *   {"width":640,"height":480,"format":"png","file_size":12345,"channels":3}
 *
 * @return never NULL: the record, owned by the context; "" on failure, with
 *         the messages of imgresize_info().
 */
IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_info_file(imgresize_context *context,
                                                             const char *path);

/*
 * imgresize_info_memory() describes the image file held in `input` (`size`
 * bytes) with the record of imgresize_info_file(); "file_size" is `size`,
 * and a format without a signature ("tga") is named by the decoder that
 * reads it.
 *
 * @return never NULL: the record, owned by the context; "" on failure, with
 *         "Input data is NULL or empty", "Input data too large: ..." or
 *         "Failed to read image info for '<memory>': REASON".
 */
IMGRESIZE_API const char *IMGRESIZE_CALL imgresize_info_memory(imgresize_context *context,
                                                               const void *input, size_t size);

/*
 * imgresize_free() releases a buffer that imgresize_resize_memory() returned.
 * NULL is ignored.
 */
IMGRESIZE_API void IMGRESIZE_CALL imgresize_free(void *buffer);

#ifdef __cplusplus
}
#endif

#endif /* QUENDRIL_IMGRESIZE_H */
