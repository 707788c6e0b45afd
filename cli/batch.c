/*
 * The batch command: which files (batch_files.c), then either the library's
 * own imgresize_batch call or the tool's loop over the files, in this process
 * or handed out to worker processes (workers.c), with a progress bar
 * (progress.c) on a terminal.
 */
#include "batch.h"

#include "batch_files.h"
#include "commands.h"
#include "progress.h"
#include "workers.h"

#include "imgresize.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <unistd.h>
#endif

static int online_processors(void)
{
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return (int)system.dwNumberOfProcessors;
#else
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (int)count : 1;
#endif
}

/* How many files -j lets fit at a time: 0 means one per online processor;
 * no more than the workers can be waited on. */
static int jobs_to_run(int jobs)
{
    if (jobs == 0)
        jobs = online_processors();
    if (jobs > MAX_JOBS)
        jobs = MAX_JOBS;
    return jobs;
}

/* A worker that ended without the library's message (a crash) leaves the
 * file named with what is known. */
static void report_worker_result(struct progress *progress, const struct worker_result *result,
                                 const char *input)
{
    if (result->ok) {
        file_done(progress, NULL);
    } else if (strncmp(result->message, "imgresize: ", 11) == 0) {
        file_done(progress, result->message);
    } else {
        char line[MESSAGE_CAPACITY + 1200];
        snprintf(line, sizeof line, "imgresize: '%s' was not written: %s\n", input,
                 result->message);
        file_done(progress, line);
    }
}

/* Fits every file of `batch`, in this process (jobs 1) or in up to `jobs`
 * worker processes; every failure's message goes to stderr as it happens.
 * Returns the number of files written. */
static int fit_files(struct batch_files *batch, const char *output_dir, int width, int height,
                     int jobs, const struct options *options)
{
    make_output_directories(batch, output_dir);

    const int total = batch->inputs.count;
    char **inputs = batch->inputs.names, **outputs = batch->outputs.names;
    struct progress progress;
    start_progress(&progress, total);
    show_progress(&progress);
    int written = 0;
    if (jobs > total)
        jobs = total;
    if (jobs <= 1) {
        for (int i = 0; i < total; ++i) {
            if (imgresize_fit(inputs[i], outputs[i], width, height)) {
                ++written;
                file_done(&progress, NULL);
            } else {
                char line[1100];
                snprintf(line, sizeof line, "imgresize: %s\n", imgresize_last_error());
                file_done(&progress, line);
            }
        }
        clear_progress(&progress);
        return written;
    }

    struct worker_pool *pool = create_worker_pool(jobs, batch, width, height, options);
    struct worker_result *result = (struct worker_result *)checked_malloc(sizeof *result);
    int busy = 0, next = 0;
    while (next < total || busy > 0) {
        while (next < total && busy < jobs) {
            if (hand_out(pool, next)) {
                ++busy;
            } else if (busy == 0) {
                /* No process to be had: this one does the file itself. */
                const int ok = imgresize_fit(inputs[next], outputs[next], width, height);
                snprintf(result->message, sizeof result->message, "imgresize: %s\n",
                         imgresize_last_error());
                written += ok;
                file_done(&progress, ok ? NULL : result->message);
            } else {
                break; /* try again when a worker is free */
            }
            ++next;
        }
        if (busy > 0) {
            wait_worker(pool, result);
            --busy;
            written += result->ok;
            report_worker_result(&progress, result, inputs[result->file]);
        }
    }
    stop_workers(pool);
    free(result);
    clear_progress(&progress);
    return written;
}

/* batch [-j N] [-r] INDIR OUTDIR W H. Without -r the files are the
 * library's: those directly in INDIR. With -j 1 and without -r, stderr not a
 * terminal, the tool makes the library's one imgresize_batch call; otherwise
 * it fits the files itself, one imgresize_fit call per file, so that each
 * failure can be named and progress shown. When the batch cannot start
 * (missing directory, bad bounds) or a joined path would be too long for the
 * library's buffers, the tool makes the library's own call instead, so the
 * messages are the library's. */
int run_batch(const char *input_dir, const char *output_dir, int width, int height,
              const struct options *options)
{
    const int jobs = jobs_to_run(options->jobs);
    struct batch_files batch;
    memset(&batch, 0, sizeof batch);
    int own_list = 0;
    if (width > 0 && height > 0) {
        if (options->recursive)
            own_list = collect_tree(input_dir, output_dir, &batch);
        else
            own_list = collect_level(input_dir, output_dir, &batch) == 1 &&
                       (jobs > 1 || stderr_is_terminal());
    }

    int written;
    if (own_list) {
        written = fit_files(&batch, output_dir, width, height, jobs, options);
    } else {
        written = imgresize_batch(input_dir, output_dir, width, height);
        if (written < 0) {
            free_batch_files(&batch);
            return failed();
        }
    }

    const int total = batch.inputs.count;
    printf("%d of %d files written to %s\n", written, total, output_dir);
    fflush(stdout);
    int status = batch.unreadable > 0 ? EXIT_FAILED : EXIT_OK;
    if (written < total) {
        const int failures = total - written;
        fprintf(stderr, "imgresize: %d of %d files failed\n", failures, total);
        /* The library keeps the message of the last file only, and only
         * when that file failed. */
        if (!own_list && imgresize_last_error()[0] != '\0')
            fprintf(stderr, "imgresize: last failure: %s\n", imgresize_last_error());
        status = EXIT_FAILED;
    }
    free_batch_files(&batch);
    return status;
}
