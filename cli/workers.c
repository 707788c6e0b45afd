/*
 * The worker processes of a parallel batch.
 *
 * With -j N above 1, up to N child processes fit files at once, each one
 * file at a time: the library's state belongs to its process, so the calls
 * of one process never overlap. A file that fails is reported with the
 * library's message from the worker.
 *
 * POSIX: N forked children live for the whole batch. Each has the batch's
 * lists from the fork, reads the index of its next file from a command pipe,
 * and answers on a reply pipe; its heap is reused from file to file, as in a
 * batch of one process. A worker that dies (a crash inside a decoder) fails
 * its file, and a new one takes its place.
 *
 * Windows: one process per file, this program's own fit command started with
 * CreateProcess and given the same --quality and --filter; its exit status
 * and stderr are the answer.
 */
#include "workers.h"

#include "imgresize.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef _WIN32
#  include <poll.h>
#  include <signal.h>
#  include <sys/types.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#ifdef _WIN32
struct worker {
    HANDLE process;
    HANDLE output;
    int file;
};
#else
struct worker {
    pid_t pid;
    int commands; /* write end: the index of the next file */
    int replies;  /* read end: struct reply, then the message */
    int file;     /* the file in hand, -1 when idle */
};

struct reply {
    int file;
    int ok;
    int length; /* of the message that follows */
};
#endif

struct worker_pool {
    const struct batch_files *batch;
    int width, height;
    const struct options *options; /* --quality and --filter, for Windows */
    int jobs;
    int live; /* workers[0 .. live) */
    struct worker *workers;
#ifdef _WIN32
    char program[MAX_PATH]; /* this program, found at the first hand-out */
#else
    void (*old_sigpipe)(int); /* put back by stop_workers */
#endif
};

struct worker_pool *create_worker_pool(int jobs, const struct batch_files *batch, int width,
                                       int height, const struct options *options)
{
    struct worker_pool *pool = (struct worker_pool *)checked_malloc(sizeof *pool);
    pool->batch = batch;
    pool->width = width;
    pool->height = height;
    pool->options = options;
    pool->jobs = jobs;
    pool->live = 0;
    pool->workers = (struct worker *)checked_malloc((size_t)jobs * sizeof *pool->workers);
#ifdef _WIN32
    pool->program[0] = '\0';
#else
    /* A worker that died must not take this process with it at the next
     * write to its command pipe. */
    pool->old_sigpipe = signal(SIGPIPE, SIG_IGN);
#endif
    return pool;
}

#ifdef _WIN32
/* One more argument for a command line, quoted as the C runtime reads it
 * back: backslashes are literal except before a quote. */
static void append_argument(char *line, size_t capacity, const char *argument)
{
    size_t at = strlen(line);
#  define PUT(c) do { if (at + 1 < capacity) line[at++] = (c); } while (0)
    if (at > 0)
        PUT(' ');
    PUT('"');
    for (const char *c = argument;; ++c) {
        size_t backslashes = 0;
        while (*c == '\\') {
            ++backslashes;
            ++c;
        }
        if (*c == '\0' || *c == '"') {
            /* Doubled before a quote, ours or one in the argument. */
            for (size_t i = 0; i < backslashes * 2; ++i)
                PUT('\\');
            if (*c == '\0')
                break;
            PUT('\\');
            PUT('"');
        } else {
            for (size_t i = 0; i < backslashes; ++i)
                PUT('\\');
            PUT(*c);
        }
    }
    PUT('"');
    line[at] = '\0';
#  undef PUT
}

/* Starts a process for `file` when fewer than `jobs` run; 0 when none can
 * be started. */
int hand_out(struct worker_pool *pool, int file)
{
    if (pool->live >= pool->jobs)
        return 0;
    if (pool->program[0] == '\0' &&
        GetModuleFileNameA(NULL, pool->program, sizeof pool->program) == 0)
        return 0;
    const char *program = pool->program;
    const char *input = pool->batch->inputs.names[file];
    const char *output = pool->batch->outputs.names[file];
    const size_t capacity = strlen(program) + strlen(input) * 2 + strlen(output) * 2 + 128;
    char *line = (char *)checked_malloc(capacity);
    char number[16];
    line[0] = '\0';
    append_argument(line, capacity, program);
    if (pool->options->quality >= 0) {
        snprintf(number, sizeof number, "%d", pool->options->quality);
        append_argument(line, capacity, "--quality");
        append_argument(line, capacity, number);
    }
    if (pool->options->filter >= 0) {
        snprintf(number, sizeof number, "%d", pool->options->filter);
        append_argument(line, capacity, "--filter");
        append_argument(line, capacity, number);
    }
    append_argument(line, capacity, "--");
    append_argument(line, capacity, "fit");
    append_argument(line, capacity, input);
    append_argument(line, capacity, output);
    snprintf(number, sizeof number, "%d", pool->width);
    append_argument(line, capacity, number);
    snprintf(number, sizeof number, "%d", pool->height);
    append_argument(line, capacity, number);

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, MESSAGE_CAPACITY)) {
        free(line);
        return 0;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = NULL;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION started;
    const BOOL created = CreateProcessA(program, line, NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL,
                                        NULL, &startup, &started);
    free(line);
    /* The child has its own copy; the pipe ends when the child does. */
    CloseHandle(write_end);
    if (!created) {
        CloseHandle(read_end);
        return 0;
    }
    CloseHandle(started.hThread);
    struct worker *worker = &pool->workers[pool->live++];
    worker->process = started.hProcess;
    worker->output = read_end;
    worker->file = file;
    return 1;
}

/* Waits for one of the live processes to end; it leaves the array. */
void wait_worker(struct worker_pool *pool, struct worker_result *result)
{
    struct worker *workers = pool->workers;
    HANDLE processes[MAXIMUM_WAIT_OBJECTS];
    for (int i = 0; i < pool->live; ++i)
        processes[i] = workers[i].process;
    const DWORD signalled = WaitForMultipleObjects((DWORD)pool->live, processes, FALSE, INFINITE);
    int index = 0;
    if (signalled - WAIT_OBJECT_0 < (DWORD)pool->live)
        index = (int)(signalled - WAIT_OBJECT_0);
    else
        WaitForSingleObject(processes[0], INFINITE);
    struct worker *worker = &workers[index];
    DWORD code = 1;
    GetExitCodeProcess(worker->process, &code);
    size_t length = 0;
    DWORD got;
    while (length + 1 < sizeof result->message &&
           ReadFile(worker->output, result->message + length,
                    (DWORD)(sizeof result->message - 1 - length), &got, NULL) &&
           got > 0)
        length += got;
    result->message[length] = '\0';
    /* The child wrote in text mode; this program's stderr adds its own \r. */
    char *to = result->message;
    for (const char *from = result->message; *from != '\0'; ++from)
        if (*from != '\r')
            *to++ = *from;
    *to = '\0';
    result->file = worker->file;
    result->ok = code == 0;
    if (!result->ok && result->message[0] == '\0')
        snprintf(result->message, sizeof result->message,
                 "its worker process ended with status 0x%lx", (unsigned long)code);
    CloseHandle(worker->process);
    CloseHandle(worker->output);
    workers[index] = workers[--pool->live];
}

void stop_workers(struct worker_pool *pool)
{
    /* every process has ended with its file */
    free(pool->workers);
    free(pool);
}
#else
/* Whole reads and writes on a pipe; 0 at its end or on an error. */
static int read_fully(int descriptor, void *buffer, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t got = read(descriptor, (char *)buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        done += (size_t)got;
    }
    return 1;
}

static int write_fully(int descriptor, const void *buffer, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t put = write(descriptor, (const char *)buffer + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return 0;
        done += (size_t)put;
    }
    return 1;
}

/* The worker's life: fit each file whose index arrives until the parent
 * closes the command pipe. */
static void serve(int commands, int replies, const struct batch_files *batch, int width,
                  int height)
{
    int file;
    char message[MESSAGE_CAPACITY];
    while (read_fully(commands, &file, sizeof file)) {
        struct reply reply = {file, 0, 0};
        reply.ok = imgresize_fit(batch->inputs.names[file], batch->outputs.names[file], width,
                                 height);
        if (!reply.ok) {
            reply.length = snprintf(message, sizeof message, "imgresize: %s\n",
                                    imgresize_last_error());
            if (reply.length >= (int)sizeof message)
                reply.length = (int)sizeof message - 1;
        }
        if (!write_fully(replies, &reply, sizeof reply) ||
            !write_fully(replies, message, (size_t)reply.length))
            break;
    }
    _exit(EXIT_OK);
}

/* A new worker at workers[live]; 0 when no process can be had. */
static int start_worker(struct worker_pool *pool)
{
    int commands[2], replies[2];
    if (pipe(commands) != 0)
        return 0;
    if (pipe(replies) != 0) {
        close(commands[0]);
        close(commands[1]);
        return 0;
    }
    /* Nothing buffered may be written twice. */
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        /* Only the parent may hold the other workers' pipes, or they would
         * never see their command pipe end. */
        for (int i = 0; i < pool->live; ++i) {
            close(pool->workers[i].commands);
            close(pool->workers[i].replies);
        }
        close(commands[1]);
        close(replies[0]);
        serve(commands[0], replies[1], pool->batch, pool->width, pool->height);
    }
    close(commands[0]);
    close(replies[1]);
    if (pid < 0) {
        close(commands[1]);
        close(replies[0]);
        return 0;
    }
    struct worker *worker = &pool->workers[pool->live++];
    worker->pid = pid;
    worker->commands = commands[1];
    worker->replies = replies[0];
    worker->file = -1;
    return 1;
}

/* Gives `file` to an idle worker, starting one when fewer than `jobs`
 * live; 0 when no worker can take it. */
int hand_out(struct worker_pool *pool, int file)
{
    struct worker *idle = NULL;
    for (int i = 0; i < pool->live && idle == NULL; ++i)
        if (pool->workers[i].file < 0)
            idle = &pool->workers[i];
    if (idle == NULL) {
        if (pool->live >= pool->jobs || !start_worker(pool))
            return 0;
        idle = &pool->workers[pool->live - 1];
    }
    idle->file = file;
    /* A worker that has died shows at its reply pipe's end (wait_worker). */
    (void)write_fully(idle->commands, &file, sizeof file);
    return 1;
}

static void end_worker(struct worker *worker, int *status)
{
    close(worker->commands);
    close(worker->replies);
    while (waitpid(worker->pid, status, 0) < 0 && errno == EINTR) {
    }
}

/* Waits for a busy worker's answer. A worker that died fails its file and
 * leaves the array; the others stay, idle, for the next files. */
void wait_worker(struct worker_pool *pool, struct worker_result *result)
{
    struct worker *workers = pool->workers;
    struct pollfd watched[MAX_JOBS];
    int index = -1;
    while (index < 0) {
        int count = 0;
        for (int i = 0; i < pool->live; ++i) {
            if (workers[i].file >= 0) {
                watched[count].fd = workers[i].replies;
                watched[count].events = POLLIN;
                watched[count].revents = 0;
                ++count;
            }
        }
        if (poll(watched, (nfds_t)count, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0, w = 0; i < pool->live && index < 0; ++i)
            if (workers[i].file >= 0 && watched[w++].revents != 0)
                index = i;
    }
    if (index < 0)
        index = 0; /* poll failed: the first busy worker is read, blocking */
    while (workers[index].file < 0)
        ++index;
    struct worker *worker = &workers[index];
    struct reply reply;
    result->file = worker->file;
    result->message[0] = '\0';
    if (read_fully(worker->replies, &reply, sizeof reply) && reply.file == worker->file &&
        reply.length >= 0 && reply.length < (int)sizeof result->message &&
        read_fully(worker->replies, result->message, (size_t)reply.length)) {
        result->message[reply.length] = '\0';
        result->ok = reply.ok;
        worker->file = -1;
        return;
    }
    int status = 0;
    end_worker(worker, &status);
    result->ok = 0;
    if (WIFSIGNALED(status))
        snprintf(result->message, sizeof result->message,
                 "its worker process ended by signal %d", WTERMSIG(status));
    else
        snprintf(result->message, sizeof result->message,
                 "its worker process ended with status %d", WEXITSTATUS(status));
    workers[index] = workers[--pool->live];
}

/* Closes every command pipe, so the workers leave, and waits for them. */
void stop_workers(struct worker_pool *pool)
{
    int status;
    for (int i = 0; i < pool->live; ++i)
        end_worker(&pool->workers[i], &status);
    signal(SIGPIPE, pool->old_sigpipe);
    free(pool->workers);
    free(pool);
}
#endif
