/* The C test programs' one way to read a test file: the whole file, with a
 * NUL after it, or NULL when it cannot be opened. */
#ifndef ORVALT_TESTS_READ_FILE_H
#define ORVALT_TESTS_READ_FILE_H

#include <stdio.h>
#include <stdlib.h>

static char *read_file(const char *path, size_t *length) {
    FILE *f = fopen(path, "rb");
    char *text;
    long n;
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    n = ftell(f);
    fseek(f, 0, SEEK_SET);
    text = malloc((size_t)n + 1);
    if (!text || fread(text, 1, (size_t)n, f) != (size_t)n) abort();
    text[n] = '\0';
    fclose(f);
    *length = (size_t)n;
    return text;
}

#endif
