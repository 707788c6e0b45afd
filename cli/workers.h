/* The worker processes of a parallel batch (workers.c). */
#ifndef IMGRESIZE_CLI_WORKERS_H
#define IMGRESIZE_CLI_WORKERS_H

#include "batch_files.h"
#include "options.h"

#ifdef _WIN32
#  include <windows.h>
#endif

/* The largest -j: Windows waits on at most MAXIMUM_WAIT_OBJECTS processes. */
#ifdef _WIN32
enum { MAX_JOBS = MAXIMUM_WAIT_OBJECTS };
#else
enum { MAX_JOBS = 1024 };
#endif

enum { MESSAGE_CAPACITY = 4096 };

struct worker_result {
    int file;   /* index into the batch */
    int ok;     /* the file was written */
    char message[MESSAGE_CAPACITY];
};

/* Up to `jobs` workers that fit the files of `batch` within width x height. */
struct worker_pool;

/* A pool with no worker yet: they start as files are handed out. */
struct worker_pool *create_worker_pool(int jobs, const struct batch_files *batch, int width,
                                       int height, const struct options *options);
/* Gives the batch's file `file` to a worker; 0 when none can take it. */
int hand_out(struct worker_pool *pool, int file);
/* Waits for a worker to finish its file; `result` says which and how. */
void wait_worker(struct worker_pool *pool, struct worker_result *result);
/* Ends the workers and frees the pool. */
void stop_workers(struct worker_pool *pool);

#endif
