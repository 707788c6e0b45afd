/* The batch's progress bar on stderr (progress.c). */
#ifndef IMGRESIZE_CLI_PROGRESS_H
#define IMGRESIZE_CLI_PROGRESS_H

/* A one-line bar on stderr, rewritten in place, on a terminal only:
 *   batch: 12/40 files, 1 failed [######--------------] 0:23 left */
struct progress {
    int shown; /* stderr is a terminal */
    int total, done, failed;
    double started;
    int width; /* of the line on screen, to clear it */
};

int stderr_is_terminal(void);

/* A bar for `total` files, none done yet; nothing is shown until
 * show_progress. */
void start_progress(struct progress *progress, int total);
void show_progress(struct progress *progress);
/* Takes the bar off the screen, so that other text can be written. */
void clear_progress(struct progress *progress);
/* One file done; `message` is the failure's text for stderr, or NULL. */
void file_done(struct progress *progress, const char *message);

#endif
