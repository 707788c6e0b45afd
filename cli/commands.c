/*
 * The commands of the imgresize tool. Each is one library call: exact, fit,
 * percent and thumbnail as they stand, info once per file with the path put
 * into its record; batch has batch.c.
 */
#include "commands.h"

#include "batch.h"

#include "imgresize.h"

#include <stdio.h>
#include <string.h>

int failed(void)
{
    fprintf(stderr, "imgresize: %s\n", imgresize_last_error());
    return EXIT_FAILED;
}

/* ---- info --------------------------------------------------------------- */

/* Writes `text` as a JSON string. Bytes from 0x80 up are passed through, so
 * UTF-8 paths stay readable. */
static void print_json_string(const char *text)
{
    putchar('"');
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\')
            printf("\\%c", *c);
        else if (*c < 0x20)
            printf("\\u%04x", *c);
        else
            putchar(*c);
    }
    putchar('"');
}

static int run_info(int count, char **files)
{
    int status = EXIT_OK;
    for (int i = 0; i < count; ++i) {
        const char *record = imgresize_info(files[i]);
        if (record[0] != '{') {
            status = failed();
            continue;
        }
        /* The library's record with the path put in front of its keys. */
        fputs("{\"path\":", stdout);
        print_json_string(files[i]);
        printf(",%s\n", record + 1);
        fflush(stdout);
    }
    return status;
}

int run_command(const char *name, char **args, int arg_count, const int numbers[2],
                const struct options *options)
{
    if (options->quality >= 0)
        imgresize_set_quality(options->quality);
    if (options->filter >= 0)
        imgresize_set_filter(options->filter);

    int status;
    if (strcmp(name, "exact") == 0)
        status = imgresize_exact(args[0], args[1], numbers[0], numbers[1]) ? EXIT_OK : failed();
    else if (strcmp(name, "fit") == 0)
        status = imgresize_fit(args[0], args[1], numbers[0], numbers[1]) ? EXIT_OK : failed();
    else if (strcmp(name, "percent") == 0)
        status = imgresize_percent(args[0], args[1], numbers[0]) ? EXIT_OK : failed();
    else if (strcmp(name, "thumbnail") == 0)
        status = imgresize_thumbnail(args[0], args[1], numbers[0]) ? EXIT_OK : failed();
    else if (strcmp(name, "batch") == 0)
        status = run_batch(args[0], args[1], numbers[0], numbers[1], options);
    else
        status = run_info(arg_count, args);
    return status;
}
