/* Helpers every unit shares: failure messages and extension comparison. */
#include "common.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

void set_error(struct error_text *error, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(error->text, error->capacity, format, args);
    va_end(args);
}

void clear_error(struct error_text *error)
{
    // Writing only the first byte empties the message, so the buffer needs room for at least one
    // byte.
    error->text[0] = '\0';
}

int iequals(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        // The cast stops bytes above 127 from reaching tolower as negative values.
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
        // This is reached only when both characters match, so one text ending here means both end
        // together.
        if (*a == '\0')
            return 1;
    }
}
