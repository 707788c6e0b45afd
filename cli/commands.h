/* The commands of the imgresize tool (commands.c), each one library call;
 * batch is batch.c's. */
#ifndef IMGRESIZE_CLI_COMMANDS_H
#define IMGRESIZE_CLI_COMMANDS_H

#include "options.h"

/* Prints the library's message for the call that failed; EXIT_FAILED. */
int failed(void);

/* Runs the command `name` on its `arg_count` operands `args`, whose numbers
 * (W and H, P or SIZE) are already parsed into `numbers`. Returns the exit
 * status; what the command printed may still sit in stdout's buffer. */
int run_command(const char *name, char **args, int arg_count, const int numbers[2],
                const struct options *options);

#endif
