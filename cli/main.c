/*
 * imgresize: the command-line face of quendril-imgresize.
 *
 * Each subcommand is one library call (batch on a terminal: one call per
 * file, so that a progress count can be shown). Failures print the
 * library's own message on stderr. Exit status: 0 success, 1 an operation
 * failed, 2 the command line was wrong.
 *
 * This file is the command line: the usage and help texts, the parsing of
 * options and operands, and main. The commands themselves are in
 * commands.c.
 */
#include "commands.h"
#include "options.h"

#include "imgresize.h"

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The one-line reminder that usage_error writes to stderr after every command-line error; the full
   text is help_text. */
static const char usage_line[] =
    "usage: imgresize [--quality N] [--filter F] COMMAND ARGS...  (imgresize --help for details)\n";

/* Printed on stdout for -h or --help, then passed through finish, so a failed write still turns
   the exit status into a failure. */
static const char help_text[] =
    "usage: imgresize [--quality N] [--filter F] COMMAND ARGS...\n"
    "\n"
    "Resize image files with quendril-imgresize. Input files may be in any format\n"
    "stb_image reads (JPEG, PNG, BMP, GIF, PSD, PIC, PNM, HDR, TGA). The output\n"
    "format follows OUT's extension: .png, .jpg/.jpeg, .bmp or .tga (any case),\n"
    "PNG for anything else. An existing OUT is replaced.\n"
    "\n"
    "Commands:\n"
    "  exact IN OUT W H        resize IN to exactly W x H pixels (aspect ratio not kept)\n"
    "  fit IN OUT W H          resize IN to fit within W x H, keeping its aspect ratio;\n"
    "                          enlarges as well as shrinks\n"
    "  percent IN OUT P        scale IN by P percent (50 halves, 200 doubles)\n"
    "  thumbnail IN OUT SIZE   fit IN within a SIZE x SIZE square\n"
    "  batch INDIR OUTDIR W H  fit every .png, .jpg, .jpeg, .bmp and .tga file directly\n"
    "                          in INDIR (any case) within W x H and write it under the\n"
    "                          same name into OUTDIR, which is created when missing\n"
    "                          (one level only); with -r also the files of every\n"
    "                          subdirectory, into the same tree under OUTDIR; prints\n"
    "                          how many files were written and names every file that\n"
    "                          failed; on a terminal a progress bar is shown on stderr\n"
    "  info FILE...            print one JSON record per readable FILE, one per line:\n"
    "                          {\"path\":...,\"width\":...,\"height\":...,\"format\":...,\n"
    "                          \"file_size\":...}\n"
    "\n"
    "Options (anywhere on the line; \"--\" ends them):\n"
    "  --quality N             JPEG quality 1 to 100 (default 85)\n"
    "  --filter F              resampling filter: point (0), bilinear (1),\n"
    "                          bicubic (2, Catmull-Rom, the default) or lanczos3 (3)\n"
    "  -j N, --jobs N          batch: fit N files at a time, each in a worker process\n"
    "                          (default: the number of online processors; 1: one\n"
    "                          file after another in this process)\n"
    "  -r, --recursive         batch: enter subdirectories too (links to directories\n"
    "                          are not followed)\n"    "  -h, --help              show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "Exit status: 0 success; 1 an operation failed (the library's message is printed\n"
    "on stderr; for batch: the batch could not start or an eligible file failed);\n"
    "2 the command line was wrong.\n";

#if defined(__GNUC__)
/* Lets GCC and Clang check each call's arguments against its printf-style format string. */
__attribute__((format(printf, 1, 2)))
#endif
static int usage_error(const char *format, ...)
{
    /* Prints "imgresize: ", the message, a newline and usage_line, then returns EXIT_USAGE so that
       callers can return its result directly. */
    va_list args;
    va_start(args, format);
    fputs("imgresize: ", stderr);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    fputs(usage_line, stderr);
    return EXIT_USAGE;
}

/* The whole text must be a decimal int; anything else is a usage error. */
static int parse_int(const char *text, int *value)
{
    /* errno is cleared first because strtol sets it only on overflow. The INT_MIN and INT_MAX
       checks matter where long is wider than int. For example, "12x" stops at 'x' and "" leaves
       end at text, so both are rejected. */
    char *end = NULL;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return 0;
    *value = (int)parsed;
    return 1;
}

static int parse_filter(const char *text, int *filter)
{
    /* The array index is the filter's code, so "bicubic" gives 2. Anything that is not a name
       falls back to a number from 0 to 3: "3" is accepted and "4" is refused. */
    static const char *const names[] = {"point", "bilinear", "bicubic", "lanczos3"};
    for (int code = 0; code < 4; ++code) {
        if (strcmp(text, names[code]) == 0) {
            *filter = code;
            return 1;
        }
    }
    return parse_int(text, filter) && *filter >= 0 && *filter <= 3;
}

/* A record or count that never reached stdout (a full disk, a closed pipe)
 * is a failure too. */
static int finish(int status)
{
    /* The flush pushes out whatever the command left in stdout's buffer, so a write error shows up
       here. ferror also catches a write that failed earlier. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fputs("imgresize: cannot write to standard output\n", stderr);
        /* A status that is already a failure is kept; only a success becomes EXIT_FAILED. */
        return status == EXIT_OK ? EXIT_FAILED : status;
    }
    return status;
}

struct command {
    const char *name;
    const char *operands; /* for the usage message */
    int operand_count;    /* -1: one or more */
};

/* Commands are looked up by exact name. operand_count decides both the operand-count check and
   whether any numbers are parsed. */
static const struct command commands[] = {
    {"exact", "IN OUT W H", 4},        {"fit", "IN OUT W H", 4},
    {"percent", "IN OUT P", 3},        {"thumbnail", "IN OUT SIZE", 3},
    {"batch", "INDIR OUTDIR W H", 4},  {"info", "FILE...", -1},
};

/* Parses the command line and runs the command; `operands` has room for
 * every argument. Returns the exit status. */
static int run_command_line(int argc, char **argv, char **operands)
{
    /* Options may stand anywhere; everything else is the command and its
     * operands, in order. */
    int count = 0, options_done = 0;
    /* The fields are quality, filter, jobs and recursive. -1 marks quality and filter as not
       given, and jobs 0 asks for one job per online processor. */
    struct options options = {-1, -1, 0, 0};
    const char *batch_option = NULL; /* the first -j or -r, for a misplaced one */
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        /* An argument counts as an operand after "--", when it does not start with '-', when it is
           a lone "-", or when '-' is followed by a digit. The last case lets "-5" reach parse_int
           as a number instead of being read as an option. */
        if (options_done || arg[0] != '-' || arg[1] == '\0' ||
            (arg[1] >= '0' && arg[1] <= '9')) {
            operands[count++] = argv[i];
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            /* Help exits at once, even when later arguments are wrong. */
            fputs(help_text, stdout);
            return finish(EXIT_OK);
        } else if (strcmp(arg, "--version") == 0) {
            printf("imgresize %s\n", IMGRESIZE_VERSION_STRING);
            return finish(EXIT_OK);
        } else if (strcmp(arg, "-r") == 0 || strcmp(arg, "--recursive") == 0) {
            options.recursive = 1;
            /* Only the first -j or -r is kept, so the error message names the one the user wrote
               first. */
            batch_option = batch_option ? batch_option : arg;
        } else if (strncmp(arg, "-j", 2) == 0 || strncmp(arg, "--jobs", 6) == 0) {
            /* arg[1] tells "-j" from "--jobs". The accepted forms are "-j 4", "-j4", "-j=4",
               "--jobs 4" and "--jobs=4"; "--jobsx" is refused. */
            const size_t name_length = arg[1] == 'j' ? 2 : 6;
            const char *value;
            if (name_length == 6 && arg[6] != '\0' && arg[6] != '=')
                return usage_error("unknown option '%s'", arg);
            /* The following argument is taken as the value even when it looks like an option;
               parse_int then rejects it. */
            if (arg[name_length] == '\0' && i + 1 < argc)
                value = argv[++i];
            else if (arg[name_length] == '\0')
                return usage_error("%s needs a value", arg);
            else
                value = arg + name_length + (arg[name_length] == '=');
            /* Values below 1 are refused, so the default 0 cannot be asked for explicitly. */
            if (!parse_int(value, &options.jobs) || options.jobs < 1)
                return usage_error("-j takes a positive integer, not '%s'", value);
            batch_option = batch_option ? batch_option : arg;
        } else if (strncmp(arg, "--quality", 9) == 0 || strncmp(arg, "--filter", 8) == 0) {
            /* arg[2] is 'q' only for --quality, because --filter has 'f' there. */
            const int is_quality = arg[2] == 'q';
            const size_t name_length = is_quality ? 9 : 8;
            const char *value;
            /* Only "=value" or a separate argument is accepted, so "--quality90" is reported as an
               unknown option. */
            if (arg[name_length] == '=')
                value = arg + name_length + 1;
            else if (arg[name_length] == '\0' && i + 1 < argc)
                value = argv[++i];
            else if (arg[name_length] == '\0')
                return usage_error("%s needs a value", arg);
            else
                return usage_error("unknown option '%s'", arg);
            if (is_quality) {
                /* A later --quality or --filter replaces an earlier one. */
                if (!parse_int(value, &options.quality) || options.quality < 1 ||
                    options.quality > 100)
                    return usage_error("--quality takes an integer from 1 to 100, not '%s'", value);
            } else if (!parse_filter(value, &options.filter)) {
                return usage_error(
                    "--filter takes point, bilinear, bicubic, lanczos3 or 0 to 3, not '%s'", value);
            }
        } else {
            return usage_error("unknown option '%s'", arg);
        }
    }

    /* This happens when the line holds only options, or nothing at all. */
    if (count == 0)
        return usage_error("no command given");
    const struct command *command = NULL;
    for (size_t c = 0; c < sizeof commands / sizeof commands[0]; ++c)
        if (strcmp(operands[0], commands[c].name) == 0)
            command = &commands[c];
    if (command == NULL)
        return usage_error("unknown command '%s'", operands[0]);

    /* args skips the command's name, so args[0] is its first operand. */
    char **args = operands + 1;
    const int arg_count = count - 1;
    /* A fixed count must match exactly; info's -1 needs at least one operand. */
    if ((command->operand_count < 0 && arg_count < 1) ||
        (command->operand_count >= 0 && arg_count != command->operand_count)) {
        return usage_error("%s takes %s", command->name, command->operands);
    }
    static const char *const number_names[] = {"W", "H"};
    int numbers[2] = {0, 0};
    /* Only commands with more than two operands take numbers, from args[2] onward. For example,
       "fit a b 10 x" fails at n = 1 and names H. */
    if (command->operand_count > 2) {
        for (int n = 0; n + 2 < arg_count; ++n) {
            if (!parse_int(args[2 + n], &numbers[n])) {
                /* With three operands the single number is P for percent and SIZE for thumbnail. */
                const char *name = arg_count == 3 ? (strcmp(command->name, "percent") == 0 ? "P" : "SIZE")
                                                  : number_names[n];
                return usage_error("%s %s must be an integer, not '%s'", command->name, name,
                                   args[2 + n]);
            }
        }
    }

    /* This check comes after the operand checks, so a bad operand is reported first; "-j 4 fit
       ..." is an error. */
    if (batch_option != NULL && strcmp(command->name, "batch") != 0)
        return usage_error("%s applies to batch only", batch_option);
    /* finish catches output that run_command left in stdout's buffer. */
    return finish(run_command(command->name, args, arg_count, numbers, &options));
}

int main(int argc, char **argv)
{
    /* Released on every path, --help, --version and usage errors included. */
    char **operands = (char **)calloc((size_t)argc + 1, sizeof *operands);
    /* The allocation failing exits with EXIT_FAILED and prints no message. */
    if (operands == NULL)
        return EXIT_FAILED;
    /* run_command_line returns from many points, so freeing here covers all of them. */
    const int status = run_command_line(argc, argv, operands);
    free(operands);
    return status;
}
