/*
 * What every part of the imgresize tool shares: its exit statuses and the
 * options of the command line, parsed once (main.c) and handed to the
 * commands as a struct.
 */
#ifndef IMGRESIZE_CLI_OPTIONS_H
#define IMGRESIZE_CLI_OPTIONS_H

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

struct options {
    /* --quality and --filter (the filter's code), -1 when not given; the
     * Windows workers are given them again. */
    int quality, filter;
    int jobs;      /* -j; 0: one per online processor */
    int recursive; /* -r */
};

#endif
