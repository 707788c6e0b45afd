/*
 * The output file.
 *
 * An output never overwrites the file it replaces. It is written to a new
 * file in the same directory, created exclusively under an unpredictable
 * name that starts with OUTPUT_TEMPORARY_PREFIX, and moved over the output
 * path (rename, or MoveFileExA on Windows, which replace the name in one
 * step) only once every byte was written and the file closed cleanly. On
 * any failure the new file is removed and whatever was at the output path
 * stays as it was; only a process killed while writing leaves one behind.
 * Nothing is flushed to the disk (no fsync): what the path holds after a
 * power loss is the file system's affair.
 *
 * What callers could do when the output was opened with "wb" still holds:
 * - A symbolic link at the output path stays a link; the file it leads to
 *   gets the image, and the new file is made in that file's directory.
 * - An output that exists and is not a regular file (/dev/null, a FIFO, a
 *   device) is written through its path as before. Moving a file over it
 *   would put a regular file in its place, which root's rename would do.
 * - An existing file is replaced only when the caller may write to it,
 *   judged with the process's effective rights as an open would judge them:
 *   a read-only file is refused, except to root, who could write it before.
 * - The new file takes the old one's permission bits, and its owner and
 *   group as far as the process may set them; a new output gets the mode an
 *   open gives it (0666 less the umask). On Windows the new file gets the
 *   permissions its directory gives new files.
 * - A directory that refuses new files (EACCES, EPERM) while the caller may
 *   write the existing file: that file is written in place, as before,
 *   without the promise above.
 */
#ifndef IMGRESIZE_OUTPUT_FILE_H
#define IMGRESIZE_OUTPUT_FILE_H

#include "common.h"

#include "paths.h"

#include <cstdio>

#include <sys/stat.h>
#include <sys/types.h>

#define OUTPUT_TEMPORARY_PREFIX ".imgresize-"

/* How an output path is written. */
enum output_mode {
    OUTPUT_IN_PLACE, /* through the path itself, opened with "wb" */
    OUTPUT_NEW,      /* a temporary file moved to where no file is yet */
    OUTPUT_REPLACE,  /* a temporary file moved over an existing regular file */
    OUTPUT_FAILED    /* memory ran out while finding the way */
};

/* An output being written: the file the encoder writes to and, unless it
 * is written in place, where that file goes once it is complete. */
struct output_file {
    FILE *file;
    enum output_mode mode;
    enum path_encoding encoding; /* of the paths below */
    char *final_path;     /* the path (links followed) to replace or create */
    char *temporary_path; /* the file being written, beside final_path */
#ifndef _WIN32
    struct stat old_status; /* of the file being replaced */
#endif
};

/* Opens the file the encoder writes `path` (read as `encoding`) to: a
 * temporary file, or the path itself where the output is written in place.
 * Returns 0 when no file could be opened (nothing was created then). */
int open_output(const char *path, enum path_encoding encoding, struct output_file *output);

/* Closes the output. When `written` (every byte reached the file) and the
 * close succeeds, a temporary file is moved over the output path; otherwise
 * it is removed. Returns 1 only when the output path now leads to the
 * complete file. */
int close_output(struct output_file *output, int written);

#endif /* IMGRESIZE_OUTPUT_FILE_H */
