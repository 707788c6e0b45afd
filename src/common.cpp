/* Helpers every unit shares: failure messages, extension comparison and
 * the byte-order readers of file headers. */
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
    error->text[0] = '\0';
}

int iequals(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
        if (*a == '\0')
            return 1;
    }
}

int is_null_or_empty(const char *text)
{
    return text == NULL || text[0] == '\0';
}

unsigned read_be16(const unsigned char *bytes)
{
    return (unsigned)bytes[0] << 8 | bytes[1];
}

unsigned long read_be32(const unsigned char *bytes)
{
    return (unsigned long)bytes[0] << 24 | (unsigned long)bytes[1] << 16 |
           (unsigned long)bytes[2] << 8 | bytes[3];
}

unsigned read_le16(const unsigned char *bytes)
{
    return (unsigned)bytes[1] << 8 | bytes[0];
}

unsigned long read_le32(const unsigned char *bytes)
{
    return (unsigned long)read_le16(bytes + 2) << 16 | read_le16(bytes);
}
