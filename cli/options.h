/* What every part of the imgresize tool shares: its exit statuses. */
#ifndef IMGRESIZE_CLI_OPTIONS_H
#define IMGRESIZE_CLI_OPTIONS_H

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

#endif
