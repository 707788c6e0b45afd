/*
 * The batch's progress bar: a count of files done and failed, a bar and an
 * estimate of the time left, rewritten in place on stderr after every file.
 */
#include "progress.h"

#include <stdio.h>

#ifdef _WIN32
#  include <windows.h>
#  include <io.h>
#else
#  include <time.h>
#  include <unistd.h>
#endif

int stderr_is_terminal(void)
{
#ifdef _WIN32
    return _isatty(_fileno(stderr));
#else
    return isatty(fileno(stderr));
#endif
}

static double seconds_now(void)
{
#ifdef _WIN32
    return (double)GetTickCount64() / 1000.0;
#else
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
#endif
}

void start_progress(struct progress *progress, int total)
{
    /* Whether to draw is decided once, at the start; redirected stderr gets no bar. */
    progress->shown = stderr_is_terminal();
    progress->total = total;
    progress->done = progress->failed = 0;
    progress->started = seconds_now();
    progress->width = 0;
}

void show_progress(struct progress *progress)
{
    /* A total of 0 would divide by zero below. */
    if (!progress->shown || progress->total == 0)
        return;
    enum { BAR = 20 };
    char bar[BAR + 1];
    /* For example, 12 of 40 files done gives 12 * 20 / 40 = 6 '#' characters. */
    const int filled = progress->done * BAR / progress->total;
    for (int i = 0; i < BAR; ++i)
        bar[i] = i < filled ? '#' : '-';
    bar[BAR] = '\0';
    char left[32] = "-:--";
    /* Before the first file finishes there is no rate to estimate from. */
    if (progress->done > 0) {
        const double elapsed = seconds_now() - progress->started;
        /* Time left is the time per file so far multiplied by the files remaining, rounded. For
           example, 10 s for 4 of 40 files gives 90 s, shown as "1:30". */
        const long seconds =
            (long)(elapsed * (progress->total - progress->done) / progress->done + 0.5);
        snprintf(left, sizeof left, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    const int printed = fprintf(stderr, "\rbatch: %d/%d files, %d failed [%s] %s left",
                                progress->done, progress->total, progress->failed, bar, left);
    /* A shorter line leaves the end of the longer one before it. */
    if (printed - 1 < progress->width)
        fprintf(stderr, "%*s", progress->width - (printed - 1), "");
    /* The widest line is kept, so clear_progress blanks all of it. */
    if (printed - 1 > progress->width)
        progress->width = printed - 1;
    fflush(stderr);
}

void clear_progress(struct progress *progress)
{
    /* Carriage return, spaces, carriage return leaves the cursor at the start of an empty line. */
    if (progress->width > 0)
        fprintf(stderr, "\r%*s\r", progress->width, "");
    progress->width = 0;
}

void file_done(struct progress *progress, const char *message)
{
    progress->done++;
    if (message != NULL) {
        progress->failed++;
        /* The bar is cleared so that the failure message stands on its own line, and it is redrawn
           below that message. */
        clear_progress(progress);
        fputs(message, stderr);
    }
    show_progress(progress);
}
