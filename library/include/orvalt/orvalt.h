/* orvalt/orvalt.h - the formatter for callers in any language, through C.
 *
 * The same engine as orvalt/format.h, behind a C99 interface that C++ and
 * any language with a C foreign-function interface can call: no buffer of
 * fixed size, a text of any length in, the laid-out text out in memory the
 * library allocates. The calls live in the same library as the entries of
 * orvalt16.h (liborvalt16.so, orvalt16.dll); both headers may be included
 * in one program.
 *
 *     orvalt_options options = ORVALT_OPTIONS_INIT;   (modern layout, width 100, LF)
 *     orvalt_result *r = NULL;
 *     if (orvalt_format(sql, strlen(sql), &options, &r) >= ORVALT_CODE_REFUSED)
 *         fwrite(r->text, 1, r->length, stdout);
 *     orvalt_free(r);
 *
 * Conventions:
 * - Nothing crosses this interface but return values: no exception, no
 *   signal, no exit. Running out of memory is the result ORVALT_CODE_NO_MEMORY.
 * - Threads: the calls keep no state between them, so any number of threads
 *   may format at once. A result belongs to its caller: it may be read from
 *   any thread, but is freed exactly once, by orvalt_free.
 * - Ownership: the library never keeps or changes the caller's text; the
 *   result and everything it points to is the library's allocation until
 *   orvalt_free.
 * - Encoding: text is 8-bit bytes. The engine looks only at ASCII bytes and
 *   inserts only spaces and line ends, so UTF-8, Windows-1252 and any other
 *   encoding that keeps ASCII as ASCII come back intact. NUL bytes are
 *   allowed (see the layouts). Positions count bytes from 0, or characters
 *   of UTF-8 from 1 (ORVALT_UNIT_CHAR).
 * - Extensible structures: every structure the caller passes starts with
 *   its size (sizeof as the caller compiled it). A library newer than the
 *   caller's header gives the fields the caller does not know their
 *   defaults; one older than the caller's header accepts the fields it does
 *   not know only when they are zero (their defaults). Zero is the default
 *   of every field.
 */
#ifndef ORVALT_ORVALT_H
#define ORVALT_ORVALT_H

#include <stddef.h>
#include <stdint.h>

/* As ORVALT16_API in orvalt16.h: the library's build exports the calls,
 * a caller on Windows imports them. */
#if defined(_WIN32)
#if defined(ORVALT16_BUILDING)
#define ORVALT_API __declspec(dllexport)
#else
#define ORVALT_API __declspec(dllimport)
#endif
#elif defined(ORVALT16_BUILDING)
#define ORVALT_API __attribute__((visibility("default")))
#else
#define ORVALT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of orvalt_format. The first three are the engine's codes, those
 * of ORVALT (ORVALT_OK, ORVALT_TRUNCATED, ORVALT_REFUSED); the last two come
 * with no result at all. A result at or above ORVALT_CODE_REFUSED has a
 * text to use. */
enum {
    ORVALT_CODE_FORMATTED = 0,  /* laid out completely */
    ORVALT_CODE_CUT = -1,       /* classic: laid out, then cut to the capacity */
    ORVALT_CODE_REFUSED = -2,   /* classic: not laid out; the text is the input */
    ORVALT_CODE_NO_MEMORY = -3, /* the library could not allocate what the call needs */
    ORVALT_CODE_INVALID = -4    /* an argument or option is not one this library knows */
};

/* orvalt_options.layout */
enum {
    /* Every statement of the text, split at ";": groups stay on one line
     * when they fit the width; idempotent, nothing refused or cut, NUL
     * bytes kept as they are. The text has no leading or trailing
     * whitespace and no final line end. */
    ORVALT_LAYOUT_MODERN = 0,
    /* The layout of ORVALT and the desktop program: one statement, which
     * ends at the first NUL byte; a statement longer than the capacity is
     * refused, a laid-out text longer than it is cut. */
    ORVALT_LAYOUT_CLASSIC = 1
};

/* orvalt_options.dialect: which quoting and comment forms protect text. */
enum {
    ORVALT_DIALECT_STANDARD = 0,
    ORVALT_DIALECT_MYSQL = 1, /* also \ escapes, # comments, `names` */
    ORVALT_DIALECT_TSQL = 2   /* also [names] */
};

/* orvalt_options.line_end: the line end the library writes. */
enum {
    ORVALT_LINE_END_LF = 0,
    ORVALT_LINE_END_CRLF = 1, /* as ORVALT writes */
    /* The style of the first line end in the input (a lone CR counts as
     * LF); LF when it has none. */
    ORVALT_LINE_END_AS_INPUT = 2
};

/* orvalt_locate's unit. */
enum {
    ORVALT_UNIT_BYTE = 0, /* 0-based byte offset (SQLite's sqlite3_error_offset) */
    ORVALT_UNIT_CHAR = 1  /* 1-based character of UTF-8 (PostgreSQL's "at character N") */
};

/* The modern layout's default width, and the classic layout's default
 * capacity (16 MiB: nothing real is cut, as with the orvalt tool). */
#define ORVALT_DEFAULT_WIDTH 100
#define ORVALT_DEFAULT_CAPACITY 16777216

typedef struct orvalt_options {
    /* sizeof(orvalt_options) as the caller compiled it. */
    uint32_t size;
    /* ORVALT_LAYOUT_MODERN (0) or ORVALT_LAYOUT_CLASSIC. */
    int32_t layout;
    /* Modern: the line width a group must fit to stay on one line; 0 is
     * ORVALT_DEFAULT_WIDTH; a negative width is invalid. The classic
     * layout does not use it. */
    int32_t width;
    /* ORVALT_DIALECT_STANDARD (0), _MYSQL or _TSQL. */
    int32_t dialect;
    /* ORVALT_LINE_END_LF (0), _CRLF or _AS_INPUT. */
    int32_t line_end;
    /* Nonzero: keep the map from the input's positions to the text's, for
     * orvalt_locate. It costs time and memory. */
    int32_t keep_positions;
    /* Classic: the text capacity in bytes; 0 is ORVALT_DEFAULT_CAPACITY.
     * With LF line ends each line end the library writes counts as two
     * bytes, so that a text is cut where the same call with CR LF (and
     * ORVALT) cuts it. Modern, which has no capacity: must be 0. */
    int64_t capacity;
} orvalt_options;

/* An orvalt_options with every field at its default: modern, width 100,
 * standard dialect, LF, no positions. */
#define ORVALT_OPTIONS_INIT \
    { sizeof(orvalt_options), 0, 0, 0, 0, 0, 0 }

/* What orvalt_format gives. The library allocates it and later versions may
 * add fields at its end; the caller only reads it. */
typedef struct orvalt_result {
    /* The value orvalt_format returned. */
    int32_t code;
    /* The laid-out text (FORMATTED), the cut laid-out text (CUT) or the
     * input as given (REFUSED; the classic layout's input ends at its first
     * NUL): `length` bytes followed by a NUL byte, which is not counted.
     * The modern layout's text may hold NUL bytes of the input. */
    const char *text;
    size_t length;
    /* The reports, each a sentence or two, each sentence followed by the
     * line end of the text: "" when there are none. `reports_length` bytes
     * followed by a NUL byte. */
    const char *reports;
    size_t reports_length;
    /* Modern: the statements the text held, and how many of them are of a
     * kind the layout leaves as they were (ALTER, GRANT...). Classic: 0. */
    int64_t statements;
    int64_t unchanged;
} orvalt_result;

/* Lays out `length` bytes at `text` (NULL is allowed when length is 0).
 * `options` may be NULL for every default. On success *result receives a
 * result to read and to free with orvalt_free, and the call returns its
 * code: ORVALT_CODE_FORMATTED, _CUT or _REFUSED. On ORVALT_CODE_NO_MEMORY
 * or ORVALT_CODE_INVALID, *result is NULL. Only text[0] to text[length - 1]
 * are read. */
ORVALT_API int32_t orvalt_format(const char *text, size_t length, const orvalt_options *options,
                                 orvalt_result **result);

typedef struct orvalt_location {
    /* sizeof(orvalt_location) as the caller compiled it; the library fills
     * only the fields that fit. */
    uint32_t size;
    /* Nonzero: the position lies in the part a cut removed; the rest then
     * names the end of the cut text. */
    int32_t cut_off;
    int64_t line;   /* 1-based line of the result's text */
    int64_t column; /* 1-based, counted in the unit asked for */
    int64_t offset; /* 0-based byte offset into the result's text */
} orvalt_location;

/* Where `position` of the input lies in the result's text: a position in
 * whitespace that the layout removed names the first character after it.
 * Returns 1 and fills *where; returns 0 when the position lies outside the
 * input, when the result was made without keep_positions, or for an
 * argument that is NULL or an unknown unit. */
ORVALT_API int32_t orvalt_locate(const orvalt_result *result, int64_t position, int32_t unit,
                                 orvalt_location *where);

/* Options of orvalt_normalize and orvalt_fingerprint, under the size rule
 * of every structure here. */
typedef struct orvalt_shape_options {
    /* sizeof(orvalt_shape_options) as the caller compiled it. */
    uint32_t size;
    /* ORVALT_DIALECT_STANDARD (0), _MYSQL or _TSQL: which forms are
     * constants, names and comments (in mysql "..." is a string). */
    int32_t dialect;
} orvalt_shape_options;

#define ORVALT_SHAPE_OPTIONS_INIT \
    { sizeof(orvalt_shape_options), 0 }

/* The statement's shape, as `orvalt digest` groups a log by it: every
 * constant (a number, a string in any of its forms, a dollar-quoted text)
 * becomes $1, $2, ... in order, after the highest $N the text already holds;
 * a list of only constants after `in`, and a `values` list of rows of only
 * constants, becomes its first item followed by ", ..."; comments are
 * dropped and the whitespace between two tokens becomes one space. Key
 * words and names keep their case; true, false and null are words.
 * `options` may be NULL for the defaults. On success the call returns
 * ORVALT_CODE_FORMATTED and *result receives a result whose text is the
 * shape (reports empty, statements and unchanged 0), to free with
 * orvalt_free; on ORVALT_CODE_NO_MEMORY or ORVALT_CODE_INVALID, *result is
 * NULL. Only text[0] to text[length - 1] are read. */
ORVALT_API int32_t orvalt_normalize(const char *text, size_t length,
                                    const orvalt_shape_options *options, orvalt_result **result);

/* The 64-bit fingerprint of the statement's shape, the value `orvalt
 * digest` prints as 16 hex digits: the same for two statements that differ
 * only in their constants, lists of constants, whitespace, comments, the
 * case of key words and unquoted names and a final ";"; stable across runs,
 * machines and versions (XXH3-64 of the shape's tokens in a fixed
 * spelling). Returns ORVALT_CODE_FORMATTED and stores it in *fingerprint,
 * or returns ORVALT_CODE_NO_MEMORY or ORVALT_CODE_INVALID and leaves
 * *fingerprint 0. */
ORVALT_API int32_t orvalt_fingerprint(const char *text, size_t length,
                                      const orvalt_shape_options *options, uint64_t *fingerprint);

/* Frees a result and everything it points to. NULL is allowed. */
ORVALT_API void orvalt_free(orvalt_result *result);

#ifdef __cplusplus
}
#endif

#endif /* ORVALT_ORVALT_H */
