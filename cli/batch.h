/* The batch command of the imgresize tool (batch.c). */
#ifndef IMGRESIZE_CLI_BATCH_H
#define IMGRESIZE_CLI_BATCH_H

#include "options.h"

/* Fits the image files of `input_dir` (with options->recursive, of its whole
 * tree) within `width` x `height` into `output_dir`; prints how many were
 * written. Returns the exit status. */
int run_batch(const char *input_dir, const char *output_dir, int width, int height,
              const struct options *options);

#endif
