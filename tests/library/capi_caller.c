/* Calls orvalt/orvalt.h from C, as a caller in another language does through
 * its C interface. Every input lies in a buffer of exactly its length,
 * followed by guard bytes that are neither NUL nor whitespace: a library that
 * read past the length would show them in its text, one that wrote there
 * would change them.
 *
 * Usage: capi_caller LAYOUT_DIR [ORVALT_TOOL] (the NN.in.sql / NN.out.sql
 * examples; the tool, when given, must print the same fingerprints).
 * Ends with "capi_caller: N passed, N failed". */
/* mkstemp and popen, to run the tool. */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Both headers in one program: their names must not collide. */
#include "orvalt/orvalt.h"
#include "orvalt16.h"
#include "read_file.h"

#if defined(__linux__) && !defined(ORVALT_SANITIZED)
#include <sys/resource.h>
/* Guards both the definition of no_memory() and its call in main(), so the two conditions have to
   stay the same. */
#define TEST_NO_MEMORY 1
#endif

#define GUARD 32
/* format_guarded searches result texts for this byte, so no input that goes through it may contain
   a capital Z. */
#define GUARD_BYTE 'Z'

static int passed, failed, beeps;

static void count_beep(void *context) {
    (void)context;
    ++beeps;
}

/* Records the outcome and returns it without stopping the program. Callers use the return value to
   print details or to skip checks that would make no sense after a failure. */
static int check(int ok, const char *name, const char *what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "FAILED: %s: %s\n", name, what);
    }
    return ok;
}

/* A copy of `length` bytes with GUARD guard bytes after it. */
static char *guarded(const char *text, size_t length) {
    /* Even a length of 0 gives a real block, since the guard bytes are part of it. memcpy is
       skipped in that case, so the source pointer is not used at all. */
    char *copy = malloc(length + GUARD);
    if (!copy) abort();
    if (length) memcpy(copy, text, length);
    memset(copy + length, GUARD_BYTE, GUARD);
    return copy;
}

static int guard_intact(const char *copy, size_t length) {
    for (size_t i = 0; i < GUARD; ++i)
        if (copy[length + i] != GUARD_BYTE) return 0;
    return 1;
}

/* A NUL is not in this list, so the comparisons below treat it as content that has to survive the
   layout. */
static int is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/* The bytes outside whitespace of a and b, in order, are the same. */
static int same_but_whitespace(const char *a, size_t na, const char *b, size_t nb) {
    /* Each index skips whitespace on its own, then one byte of each text is compared. "a b" and
       "a\nb " match, while "ab" and "a" do not, because only one of them is used up. Whitespace
       that joins or splits words is not noticed: "ab" also matches "a b". */
    size_t i = 0, j = 0;
    for (;;) {
        while (i < na && is_space(a[i])) ++i;
        while (j < nb && is_space(b[j])) ++j;
        if (i == na || j == nb) return i == na && j == nb;
        if (a[i++] != b[j++]) return 0;
    }
}

/* orvalt_format on a guarded copy of the input; *result as it gives it. */
static int32_t format_guarded(const char *name, const char *text, size_t length,
                              const orvalt_options *options, orvalt_result **result) {
    /* The caller owns *result afterwards and must pass it to orvalt_free. A result still held in
       *result from an earlier call is not freed here, so it has to be released first. */
    char *copy = guarded(text, length);
    int32_t code = orvalt_format(copy, length, options, result);
    check(guard_intact(copy, length), name, "guard bytes after the input intact");
    /* The input is released before the result is examined, so the result has to own its text and
       must not point into the copy. */
    free(copy);
    /* Codes from ORVALT_CODE_REFUSED upwards come with a result, even when the statement was
       refused. Codes below it must leave *result at NULL. */
    if (code >= ORVALT_CODE_REFUSED) {
        check(*result != NULL && (*result)->code == code, name, "a result with the code");
        check(*result != NULL && (*result)->text[(*result)->length] == '\0' &&
                  (*result)->reports[(*result)->reports_length] == '\0',
              name, "text and reports NUL-terminated");
        check(*result != NULL && memchr((*result)->text, GUARD_BYTE, (*result)->length) == NULL,
              name, "nothing of the guard in the text");
    } else {
        check(*result == NULL, name, "no result without a text");
    }
    return code;
}

/* What the modern layout promises of every text. */
static void modern_properties(const char *name, const char *input, size_t length,
                              const orvalt_result *r, const orvalt_options *options) {
    orvalt_result *again = NULL;
    /* NULL options mean the defaults, and those use LF line ends. */
    const int32_t line_end = options ? options->line_end : ORVALT_LINE_END_LF;
    int trailing = 0;
    check(r->code == ORVALT_CODE_FORMATTED && r->reports_length == 0, name, "formatted, no report");
    check(same_but_whitespace(input, length, r->text, r->length), name, "only whitespace changed");
    /* The test for length 0 comes first, because an empty text has no last byte to look at. */
    check(r->length == 0 || (!is_space(r->text[0]) && !is_space(r->text[r->length - 1])), name,
          "no leading or trailing whitespace");
    /* Written as i + 1 < length so that an empty text does not wrap around to a huge bound. The
       last byte is not examined as a blank, but the check before has already ruled out whitespace
       there. */
    for (size_t i = 0; i + 1 < r->length; ++i) {
        if (r->text[i] == ' ' && (r->text[i + 1] == '\n' || r->text[i + 1] == '\r')) trailing = 1;
        /* With LF line ends any carriage return is wrong, so it sets the same flag as a blank
           before a line end. */
        if (line_end == ORVALT_LINE_END_LF && r->text[i] == '\r') trailing = 1;
    }
    check(!trailing, name, "no blank before a line end, and LF line ends");
    /* The laid-out text goes back in with the same options and must come out byte for byte the
       same. */
    if (format_guarded(name, r->text, r->length, options, &again) == ORVALT_CODE_FORMATTED)
        check(again->length == r->length && memcmp(again->text, r->text, r->length) == 0, name,
              "a second pass changes nothing");
    orvalt_free(again);
}

#define LF_UNKNOWN_TOKEN                      \
    "The string starts with unknown token.\n" \
    "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\n"

/* Expected text NULL: the modern layout's properties are checked instead. */
typedef struct {
    const char *name;
    const char *input;
    /* Inputs that contain a NUL need an explicit length, since strlen would stop there: "select
       a,b\0 from t" has 10 + 1 + 7 = 18 bytes. */
    size_t length; /* 0: strlen(input) */
    int32_t layout, dialect, line_end;
    /* 0 asks for the default capacity. The modern layout accepts no other value, as invalid()
       shows. */
    int64_t capacity;
    int32_t code;
    const char *text;
    const char *reports;
} Case;

/* The cut case shows how capacity is counted: "select a," is 9 bytes, CR LF 2, the indent 7 and "b
   " 2, together exactly 20, although the LF text returned has only 19. The refused case passes 16
   for a statement of 17 bytes. */
static const Case kCases[] = {
    {"classic, LF", "select a,b from t", 0, ORVALT_LAYOUT_CLASSIC, ORVALT_DIALECT_STANDARD,
     ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED, "select a,\n       b \nfrom t", ""},
    {"classic, CR LF", "select a,b from t", 0, ORVALT_LAYOUT_CLASSIC, ORVALT_DIALECT_STANDARD,
     ORVALT_LINE_END_CRLF, 0, ORVALT_CODE_FORMATTED, "select a,\r\n       b \r\nfrom t", ""},
    {"classic, line ends as the input's CR LF", "select a,\r\nb from t", 0, ORVALT_LAYOUT_CLASSIC,
     ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_AS_INPUT, 0, ORVALT_CODE_FORMATTED,
     "select a,\r\n        b \r\nfrom t", ""},
    {"classic, line ends as the input's LF", "select a,\nb from t", 0, ORVALT_LAYOUT_CLASSIC,
     ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_AS_INPUT, 0, ORVALT_CODE_FORMATTED,
     "select a,\n        b \nfrom t", ""},
    {"classic, tsql names", "select [a,b],c from t", 0, ORVALT_LAYOUT_CLASSIC, ORVALT_DIALECT_TSQL,
     ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED, "select [a,b],\n       c \nfrom t", ""},
    {"classic, mysql quotes", "select 'it\\',s',c from t", 0, ORVALT_LAYOUT_CLASSIC,
     ORVALT_DIALECT_MYSQL, ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED,
     "select 'it\\',s',\n       c \nfrom t", ""},
    {"classic refuses, reports in LF", "drop table t", 0, ORVALT_LAYOUT_CLASSIC,
     ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_LF, 0, ORVALT_CODE_REFUSED, "drop table t",
     LF_UNKNOWN_TOKEN},
    {"classic ends at a NUL", "select a,b\0 from t", 18, ORVALT_LAYOUT_CLASSIC,
     ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED, "select a,\n       b",
     ""},
    {"classic cuts at the capacity, counting CR LF", "select a,b from t", 0, ORVALT_LAYOUT_CLASSIC,
     ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_LF, 20, ORVALT_CODE_CUT, "select a,\n       b ",
     "During formatting the SQL string was inflated beyond the allocated buffer. The string was "
     "truncated.\nAllocate the longer buffer for SQL statement.\n"},
    {"classic refuses a statement over the capacity", "select a,b from t", 0, ORVALT_LAYOUT_CLASSIC,
     ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_LF, 16, ORVALT_CODE_REFUSED, "select a,b from t",
     "The SQL string is longer than the buffer length passed.\n"
     "Pass the proper length of the buffer.\n"},
    {"modern, several statements", "select a,b from t;select 1;\n\nselect 2", 0,
     ORVALT_LAYOUT_MODERN, ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED,
     NULL, NULL},
    {"modern keeps NUL bytes", "select 'a\0b', c from t; select\0 1", 33, ORVALT_LAYOUT_MODERN,
     ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED, NULL, NULL},
    {"modern trims the text", "  \r\n\tselect a , b from t where x = 1  \n\n", 0,
     ORVALT_LAYOUT_MODERN, ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED,
     NULL, NULL},
    {"modern refuses nothing", "drop table t; hello world", 0, ORVALT_LAYOUT_MODERN,
     ORVALT_DIALECT_STANDARD, ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED, NULL, NULL},
    {"modern, mysql comments", "select a, # note\n b from t", 0, ORVALT_LAYOUT_MODERN,
     ORVALT_DIALECT_MYSQL, ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED, NULL, NULL},
    {"modern, only whitespace", " \n\t ", 0, ORVALT_LAYOUT_MODERN, ORVALT_DIALECT_STANDARD,
     ORVALT_LINE_END_LF, 0, ORVALT_CODE_FORMATTED, "", ""},
};

static void cases(void) {
    for (size_t c = 0; c < sizeof kCases / sizeof *kCases; ++c) {
        const Case *k = &kCases[c];
        const size_t length = k->length ? k->length : strlen(k->input);
        orvalt_options options = ORVALT_OPTIONS_INIT;
        orvalt_result *r = NULL;
        int32_t code;
        options.layout = k->layout;
        options.dialect = k->dialect;
        options.line_end = k->line_end;
        options.capacity = k->capacity;
        code = format_guarded(k->name, k->input, length, &options, &r);
        /* The text is looked at only after the code was right, since with an unexpected code r may
           be NULL. All codes expected in the table come with a result. */
        if (!check(code == k->code, k->name, "result code")) {
            fprintf(stderr, "  got %d\n", (int)code);
        } else if (k->text) {
            /* The lengths are compared first, which keeps memcmp within both texts. */
            if (!check(r->length == strlen(k->text) && memcmp(r->text, k->text, r->length) == 0,
                       k->name, "text"))
                fprintf(stderr, "  got [%.*s]\n", (int)r->length, r->text);
            check(strcmp(r->reports, k->reports) == 0, k->name, "reports");
        } else {
            modern_properties(k->name, k->input, length, r, &options);
        }
        /* Also reached when there is no result; orvalt_free takes NULL. */
        orvalt_free(r);
    }
}

/* NULL options, ORVALT_OPTIONS_INIT, a structure of only the size field and
 * one from a newer header with zeros beyond the known fields all mean the
 * defaults: the modern layout with LF line ends. */
static void defaults(void) {
    static const char sql[] = "select a,b from t where x=1";
    /* Plays a structure from a later header with 16 bytes of fields that this library does not
       know. */
    unsigned char newer[sizeof(orvalt_options) + 16];
    orvalt_options init = ORVALT_OPTIONS_INIT, only_size, zeroed;
    const orvalt_options *ways[4];
    orvalt_result *first = NULL;
    /* Fills the fields beyond size with values that would be refused if read, such as a width of
       -1. The call can succeed only if the library stops at the size of 4 set below. */
    memset(&only_size, 0xFF, sizeof only_size);
    only_size.size = sizeof(uint32_t);
    memset(&zeroed, 0, sizeof zeroed);
    zeroed.size = sizeof zeroed;
    memset(newer, 0, sizeof newer);
    memcpy(newer, &zeroed, sizeof zeroed);
    ((orvalt_options *)newer)->size = sizeof newer;
    ways[0] = &init;
    ways[1] = &only_size;
    ways[2] = &zeroed;
    ways[3] = (const orvalt_options *)newer;

    /* The result with NULL options is the reference for the four other ways, so without it there
       is nothing to compare. */
    if (format_guarded("NULL options", sql, strlen(sql), NULL, &first) != ORVALT_CODE_FORMATTED)
        return;
    modern_properties("NULL options", sql, strlen(sql), first, NULL);
    for (int w = 0; w < 4; ++w) {
        orvalt_result *r = NULL;
        char name[40];
        snprintf(name, sizeof name, "default options, way %d", w + 1);
        if (format_guarded(name, sql, strlen(sql), ways[w], &r) == ORVALT_CODE_FORMATTED)
            check(r->length == first->length && memcmp(r->text, first->text, r->length) == 0, name,
                  "the same text as with NULL options");
        orvalt_free(r);
    }
    orvalt_free(first);

    /* A newer caller's field this library does not know, set: refused. */
    newer[sizeof(orvalt_options) + 3] = 1;
    {
        /* The address serves only as a value other than NULL; this code neither reads through it
           nor frees it. */
        orvalt_result *r = (orvalt_result *)&first; /* not NULL: the call must clear it */
        check(orvalt_format(sql, strlen(sql), (const orvalt_options *)newer, &r) ==
                      ORVALT_CODE_INVALID &&
                  r == NULL,
              "an unknown field set", "ORVALT_CODE_INVALID, no result");
    }
}

static void invalid(void) {
    /* Each row breaks one rule and leaves the other fields valid, so a refusal can be put down to
       that field. The capacity of 4095, for instance, is wrong only because layout 0 is the modern
       one. */
    static const struct {
        const char *name;
        int32_t layout, width, dialect, line_end;
        int64_t capacity;
    } bad[] = {
        {"unknown layout", 2, 0, 0, 0, 0},          {"negative width", 0, -1, 0, 0, 0},
        {"unknown dialect", 0, 0, 3, 0, 0},         {"unknown line end", 0, 0, 0, 3, 0},
        {"capacity with modern", 0, 0, 0, 0, 4095}, {"negative capacity", 1, 0, 0, 0, -1},
    };
    orvalt_result *r = NULL;
    for (size_t b = 0; b < sizeof bad / sizeof *bad; ++b) {
        orvalt_options options = ORVALT_OPTIONS_INIT;
        options.layout = bad[b].layout;
        options.width = bad[b].width;
        options.dialect = bad[b].dialect;
        options.line_end = bad[b].line_end;
        options.capacity = bad[b].capacity;
        /* r can be reused from row to row without being freed, because format_guarded checks that
           a refused call left it at NULL. */
        check(format_guarded(bad[b].name, "select 1", 8, &options, &r) == ORVALT_CODE_INVALID,
              bad[b].name, "ORVALT_CODE_INVALID");
    }
    check(orvalt_format("select 1", 8, NULL, NULL) == ORVALT_CODE_INVALID, "NULL result pointer",
          "ORVALT_CODE_INVALID");
    /* NULL is acceptable as a text only together with length 0. The call after this one tests that
       side and must still give a real, empty result. */
    check(orvalt_format(NULL, 3, NULL, &r) == ORVALT_CODE_INVALID && r == NULL,
          "NULL text of length 3", "ORVALT_CODE_INVALID");
    check(orvalt_format(NULL, 0, NULL, &r) == ORVALT_CODE_FORMATTED && r->length == 0 &&
              r->text[0] == '\0',
          "NULL text of length 0", "formatted, empty");
    orvalt_free(r);
    orvalt_free(NULL);
}

/* Positions, as a database names them, in the laid-out text. */
static void positions(void) {
    /* "select a,b " takes 11 bytes, so "frm" starts at byte 11 counted from 0 and at character 12
       counted from 1. In the laid-out text the second line has 7 blanks, "b" and another blank
       before it, which makes column 10. */
    static const char sql[] = "select a,b frm t where x=1";
    orvalt_options options = ORVALT_OPTIONS_INIT;
    orvalt_location at, small;
    orvalt_result *r = NULL;
    int32_t unit;

    options.layout = ORVALT_LAYOUT_CLASSIC;
    /* orvalt_locate finds positions only in a result made with this option on. It stays on for the
       modern layout below and is turned off for the last case. */
    options.keep_positions = 1;
    if (format_guarded("classic positions", sql, strlen(sql), &options, &r) !=
        ORVALT_CODE_FORMATTED)
        return;
    for (unit = ORVALT_UNIT_BYTE; unit <= ORVALT_UNIT_CHAR; ++unit) {
        /* "frm": byte 11, character 12; line 2, column 10 of the text. */
        memset(&at, 0, sizeof at);
        /* The caller states the size of its structure before the call, and the library fills in no
           more than that. */
        at.size = sizeof at;
        check(orvalt_locate(r, unit == ORVALT_UNIT_BYTE ? 11 : 12, unit, &at) == 1 &&
                  at.line == 2 && at.column == 10 && !at.cut_off &&
                  memcmp(r->text + at.offset, "frm", 3) == 0,
              unit == ORVALT_UNIT_BYTE ? "byte 11" : "character 12", "line 2, column 10");
    }
    memset(&at, 0, sizeof at);
    at.size = sizeof at;
    check(orvalt_locate(r, 1000, ORVALT_UNIT_BYTE, &at) == 0, "a position past the input",
          "not found");
    check(orvalt_locate(r, 0, 7, &at) == 0, "an unknown unit", "not found");
    /* A caller whose structure ends before `line` gets only what fits. */
    memset(&small, 0x5A, sizeof small);
    small.size = (uint32_t)offsetof(orvalt_location, line);
    /* cut_off lies inside the stated size and changes from the fill pattern to 0, while line lies
       just beyond it and must keep its eight 0x5A bytes. */
    check(orvalt_locate(r, 11, ORVALT_UNIT_BYTE, &small) == 1 && small.cut_off == 0 &&
              small.size == offsetof(orvalt_location, line) && small.line == 0x5A5A5A5A5A5A5A5A,
          "a smaller location", "only its fields written");
    orvalt_free(r);

    /* Modern: each byte outside whitespace maps to the same byte. */
    options.layout = ORVALT_LAYOUT_MODERN;
    if (format_guarded("modern positions", sql, strlen(sql), &options, &r) ==
        ORVALT_CODE_FORMATTED) {
        int wrong = 0;
        for (size_t i = 0; i < strlen(sql); ++i) {
            /* Whitespace may be dropped or replaced by the layout, so only the other bytes have a
               fixed counterpart to compare with. */
            if (is_space(sql[i])) continue;
            at.size = sizeof at;
            if (orvalt_locate(r, (int64_t)i, ORVALT_UNIT_BYTE, &at) != 1 ||
                r->text[at.offset] != sql[i])
                wrong = 1;
        }
        check(!wrong, "modern positions", "every byte maps to itself");
    }
    orvalt_free(r);

    options.keep_positions = 0;
    /* Any code that comes with a result will do here, because only the missing positions matter. */
    if (format_guarded("no positions kept", sql, strlen(sql), &options, &r) >= ORVALT_CODE_REFUSED)
        check(orvalt_locate(r, 11, ORVALT_UNIT_BYTE, &at) == 0, "no positions kept", "not found");
    orvalt_free(r);
}

/* No buffer of fixed size: a text of 4 MB, far over ORVALT's 32767 bytes,
 * and classic's default capacity, far over 32767 too. */
static void long_texts(void) {
    const size_t count = 200000;
    const char item[] = "c1234567 = 89, ";
    size_t length = 0;
    /* 200000 items of 15 bytes are 3000000 bytes. The 64 bytes more hold the 7 of "select ", the 8
       of "d from t" and the NUL that sprintf writes. */
    char *sql = malloc(count * (sizeof item - 1) + 64);
    orvalt_result *r = NULL;
    orvalt_options classic = ORVALT_OPTIONS_INIT;
    if (!sql) abort();
    length += (size_t)sprintf(sql, "select ");
    for (size_t i = 0; i < count; ++i) {
        /* Copies the item without its NUL, so the statement is one unbroken text until the final
           sprintf ends it. */
        memcpy(sql + length, item, sizeof item - 1);
        length += sizeof item - 1;
    }
    length += (size_t)sprintf(sql + length, "d from t");
    if (format_guarded("4 MB, modern", sql, length, NULL, &r) == ORVALT_CODE_FORMATTED)
        check(same_but_whitespace(sql, length, r->text, r->length), "4 MB, modern",
              "only whitespace changed");
    orvalt_free(r);
    classic.layout = ORVALT_LAYOUT_CLASSIC;
    length = 40000;
    /* Makes a shorter statement out of the same buffer by writing a new ending over the last 8 of
       its 40000 bytes. The cut falls inside an item, which leaves "c1234567 =d from t" at the end.
       The capacity stays at 0, so the default has to be large enough. */
    memcpy(sql + length - 8, "d from t", 8);
    check(
        format_guarded("40000 bytes, classic", sql, length, &classic, &r) == ORVALT_CODE_FORMATTED,
        "40000 bytes, classic", "formatted within the default capacity");
    orvalt_free(r);
    free(sql);
}

/* The layout's examples: NN.in.sql gives NN.out.sql without its final LF. */
static void examples(const char *dir) {
    for (int i = 1; i <= 10; ++i) {
        char path[4096], name[32];
        size_t in_length = 0, out_length = 0;
        char *in, *out;
        orvalt_result *r = NULL;
        snprintf(name, sizeof name, "example %02d", i);
        snprintf(path, sizeof path, "%s/%02d.in.sql", dir, i);
        in = read_file(path, &in_length);
        snprintf(path, sizeof path, "%s/%02d.out.sql", dir, i);
        out = read_file(path, &out_length);
        /* Besides a readable file this asks for a length over 0, because the comparison below
           subtracts 1 for the final LF and would otherwise wrap around. */
        if (check(in && out && out_length > 0, name, "example files readable") &&
            format_guarded(name, in, in_length, NULL, &r) == ORVALT_CODE_FORMATTED) {
            /* Compares everything except the last byte of the expected file, since the library
               returns its text without a final line end. */
            if (!check(r->length == out_length - 1 && memcmp(r->text, out, r->length) == 0, name,
                       "the expected layout"))
                fprintf(stderr, "  got [%.*s]\n", (int)r->length, r->text);
        }
        /* Runs on the failing paths too: r, in and out may each be NULL here, which their free
           functions accept. */
        orvalt_free(r);
        free(in);
        free(out);
    }
}

#ifdef TEST_NO_MEMORY
/* The address space this process has mapped, from /proc/self/statm. */
static size_t mapped_bytes(void) {
    /* The first number in statm is the total size in pages, counted here as 4096 bytes each. A
       return value of 0 means that it could not be read, and no_memory() takes that as a failed
       setup. */
    unsigned long pages = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (fscanf(f, "%lu", &pages) != 1) pages = 0;
    fclose(f);
    return (size_t)pages * 4096;
}

/* Out of memory is a result code, with no result: a text of 32 MB whose
 * working storage the address space, held at what is mapped now and 16 MB
 * more, cannot give. (Not under the sanitizers: their shadow memory needs an
 * address space without a limit.) */
static void no_memory(void) {
    const size_t length = (size_t)32 << 20;
    char *sql = malloc(length);
    struct rlimit old, tight;
    orvalt_result placeholder, *r = NULL;
    /* All of this happens before the limit is lowered, so an early return leaves the process as it
       was. */
    if (!sql || getrlimit(RLIMIT_AS, &old) != 0 || mapped_bytes() == 0) {
        check(0, "no memory", "set up");
        free(sql);
        return;
    }
    /* The pattern is 20 bytes long and repeats over the whole buffer, which gives well over a
       million short statements. The last one is cut off where the buffer ends. */
    for (size_t i = 0; i < length; ++i) sql[i] = "select a, b from t; "[i % 20];
    tight = old;
    /* The input is already allocated and therefore part of what is mapped now, so only 16 MB are
       left for the work on 32 MB of text. Only the soft limit changes, which the process may raise
       again up to the hard limit. */
    tight.rlim_cur = mapped_bytes() + ((size_t)16 << 20);
    if (!check(setrlimit(RLIMIT_AS, &tight) == 0, "no memory", "address space limited")) {
        free(sql);
        return;
    }
    for (int layout = ORVALT_LAYOUT_MODERN; layout <= ORVALT_LAYOUT_CLASSIC; ++layout) {
        orvalt_options options = ORVALT_OPTIONS_INIT;
        options.layout = layout;
        /* The classic layout gets a capacity equal to the input, so that it cannot refuse the text
           for its length before it runs out of memory. The modern layout has to be given 0. */
        options.capacity = layout == ORVALT_LAYOUT_CLASSIC ? (int64_t)length : 0;
        r = &placeholder; /* not NULL: the call must clear it */
        check(orvalt_format(sql, length, &options, &r) == ORVALT_CODE_NO_MEMORY && r == NULL,
              layout == ORVALT_LAYOUT_MODERN ? "no memory, modern" : "no memory, classic",
              "ORVALT_CODE_NO_MEMORY, no result");
    }
    /* Put back before the last check, which shows that a failed call leaves the library usable. */
    setrlimit(RLIMIT_AS, &old);
    /* With the address space back, a megabyte of it formats. */
    check(orvalt_format(sql, 1 << 20, NULL, &r) == ORVALT_CODE_FORMATTED, "memory back",
          "formatted");
    orvalt_free(r);
    free(sql);
}
#endif

/* Shapes and fingerprints as orvalt::normalize and orvalt::fingerprint give
 * them (the values the library's own tests pin) and as `orvalt digest`
 * prints them. */
typedef struct {
    const char *name;
    int32_t dialect;
    const char *input;
    /* As in Case, an explicit length is needed only for an input with a NUL inside. */
    size_t length; /* 0: strlen(input) */
    const char *shape;
    uint64_t fingerprint; /* 0: only the same as the tool's */
} ShapeCase;

/* The two insert statements share a fingerprint although they differ in letter case, comments,
   number of rows, final semicolon and dialect. Their shapes still keep the case of the input, so
   the fingerprint ignores more than the shape does. Where the statement already uses $1, its
   constants are numbered from $2. */
static const ShapeCase kShapes[] = {
    {"empty", ORVALT_DIALECT_STANDARD, "", 0, "", UINT64_C(0x2d06800538d394c2)},
    {"one number", ORVALT_DIALECT_STANDARD, "select 1", 0, "select $1",
     UINT64_C(0x930a119d09f4476a)},
    {"an in list", ORVALT_DIALECT_STANDARD, "SELECT * FROM t WHERE id IN (1, 2, 3)", 0,
     "SELECT * FROM t WHERE id IN ($1, ...)", UINT64_C(0xc975c0df0e7f0902)},
    {"values rows", ORVALT_DIALECT_MYSQL,
     "INSERT INTO Audit (who, what) VALUES ('ann', 'login'), ('bob', 'logout')", 0,
     "INSERT INTO Audit (who, what) VALUES ($1, $2), ...", UINT64_C(0xcea4089725307b0f)},
    {"other case, comments, a final ;", ORVALT_DIALECT_TSQL,
     "insert /* app */ into audit (WHO, what)  values ('x', 'y');", 0,
     "insert into audit (WHO, what) values ($1, $2), ...", UINT64_C(0xcea4089725307b0f)},
    {"every string form", ORVALT_DIALECT_STANDARD,
     "select E'b\\'c', $t$y$t$, -1, x - 2 from t where a = $1", 0,
     "select $2, $3, $4, x - $5 from t where a = $1", 0},
    {"mysql strings", ORVALT_DIALECT_MYSQL, "select \"a\", 'b\\'c', `c`, 0x1F from t # c", 0,
     "select $1, $2, `c`, $3 from t", 0},
    /* A batch's final "go" is its end, as a final ";" is. */
    {"tsql names", ORVALT_DIALECT_TSQL, "select N'x', [a b] from t\ngo", 0,
     "select $1, [a b] from t", 0},
    /* A NUL inside a string is part of the constant, as the tool, which
     * reads each line with its NUL bytes, sees it too. */
    {"a NUL byte in a string", ORVALT_DIALECT_STANDARD, "select 'a\0b' from t", 19,
     "select $1 from t", 0},
    {"broken", ORVALT_DIALECT_STANDARD, "select 'open", 0, "select $1", 0},
};

/* The fingerprint `orvalt digest` prints for one statement, or 0. */
static uint64_t tool_fingerprint(const char *tool, const ShapeCase *k, size_t length) {
    /* Indexed by the dialect constant, so the names must stay in the order of the ORVALT_DIALECT
       values. */
    static const char *const kDialects[] = {"standard", "mysql", "tsql"};
    char path[] = "/tmp/capi_caller_XXXXXX", command[8192], out[4096];
    unsigned long long value = 0;
    const char *at;
    FILE *f, *p;
    size_t got;
    int fd = mkstemp(path);
    if (fd < 0 || !(f = fdopen(fd, "wb"))) return 0;
    /* Written by length and not as a C string, because one of the inputs contains a NUL. The
       newline that follows ends the line, and with it the statement for the tool. */
    fwrite(k->input, 1, length, f);
    fputc('\n', f);
    fclose(f);
    snprintf(command, sizeof command, "'%s' digest --quiet --json --dialect %s '%s'", tool,
             kDialects[k->dialect], path);
    p = popen(command, "r");
    /* Reads one byte less than the buffer holds, leaving room for the NUL that strstr needs. */
    got = p ? fread(out, 1, sizeof out - 1, p) : 0;
    if (p) pclose(p);
    remove(path);
    out[got] = '\0';
    at = strstr(out, "\"fingerprint\":\"");
    /* The search text is 15 characters long, so at + 15 is the first hexadecimal digit. If the
       field is missing or unreadable the function returns 0, which the caller then reports as a
       difference. */
    if (!at || sscanf(at + 15, "%16llx", &value) != 1) return 0;
    return (uint64_t)value;
}

static void shapes(const char *tool) {
    for (size_t c = 0; c < sizeof kShapes / sizeof *kShapes; ++c) {
        const ShapeCase *k = &kShapes[c];
        const size_t length = k->length ? k->length : strlen(k->input);
        orvalt_shape_options options = ORVALT_SHAPE_OPTIONS_INIT;
        orvalt_result *r = (orvalt_result *)&options; /* not NULL: the call must set it */
        /* The two start with different values, so they cannot agree by accident when one of the
           calls stores nothing. */
        uint64_t value = 1, again = 2;
        char *copy = guarded(k->input, length);
        options.dialect = k->dialect;
        if (check(orvalt_normalize(copy, length, &options, &r) == ORVALT_CODE_FORMATTED && r,
                  k->name, "normalised")) {
            if (!check(r->code == ORVALT_CODE_FORMATTED && r->length == strlen(k->shape) &&
                           memcmp(r->text, k->shape, r->length) == 0 &&
                           r->text[r->length] == '\0' && r->reports_length == 0 &&
                           r->reports[0] == '\0',
                       k->name, "the shape"))
                fprintf(stderr, "  got [%.*s]\n", (int)r->length, r->text);
            /* The shape is its own shape, with the statement's fingerprint. */
            check(orvalt_fingerprint(r->text, r->length, &options, &again) == ORVALT_CODE_FORMATTED,
                  k->name, "the shape's fingerprint");
        }
        orvalt_free(r);
        /* The shape was fingerprinted above; the statement itself must give the same value. This
           also requires normalising a shape again to change nothing that counts for the
           fingerprint. */
        check(orvalt_fingerprint(copy, length, &options, &value) == ORVALT_CODE_FORMATTED &&
                  value == again,
              k->name, "the statement's fingerprint is its shape's");
        check(guard_intact(copy, length), k->name, "guard bytes after the input intact");
        free(copy);
        /* Rows with 0 have no fixed value and are only compared with the shape and, if one is
           given, with the tool. */
        if (k->fingerprint && !check(value == k->fingerprint, k->name, "the pinned fingerprint"))
            fprintf(stderr, "  got %016llx\n", (unsigned long long)value);
        /* The tool reads a statement a line. */
        if (tool && length > 0 && !memchr(k->input, '\n', length) &&
            !check(tool_fingerprint(tool, k, length) == value, k->name, "the tool's fingerprint"))
            fprintf(stderr, "  tool %016llx, library %016llx\n",
                    (unsigned long long)tool_fingerprint(tool, k, length),
                    (unsigned long long)value);
    }
}

/* The size rule and the arguments of the shape calls. */
static void shape_arguments(void) {
    static const char sql[] = "select 1";
    unsigned char newer[sizeof(orvalt_shape_options) + 8];
    orvalt_shape_options options = ORVALT_SHAPE_OPTIONS_INIT;
    orvalt_result *r = NULL;
    uint64_t value = 1, plain = 0;
    /* This value, made with NULL options, is what the later calls that mean the defaults are
       compared with. */
    check(orvalt_fingerprint(sql, 8, NULL, &plain) == ORVALT_CODE_FORMATTED, "shape, NULL options",
          "the defaults");
    memset(newer, 0, sizeof newer);
    memcpy(newer, &options, sizeof options);
    ((orvalt_shape_options *)newer)->size = sizeof newer;
    check(orvalt_fingerprint(sql, 8, (const orvalt_shape_options *)newer, &value) ==
                  ORVALT_CODE_FORMATTED &&
              value == plain,
          "shape, a newer caller's zeros", "the defaults");
    /* One byte set beyond the known structure stands for an option the library cannot honour, so
       it must refuse instead of ignoring it. */
    newer[sizeof(orvalt_shape_options) + 1] = 1;
    check(orvalt_fingerprint(sql, 8, (const orvalt_shape_options *)newer, &value) ==
                  ORVALT_CODE_INVALID &&
              value == 0,
          "shape, an unknown field set", "ORVALT_CODE_INVALID, fingerprint 0");
    check(
        orvalt_normalize(sql, 8, (const orvalt_shape_options *)newer, &r) == ORVALT_CODE_INVALID &&
            r == NULL,
        "normalize, an unknown field set", "ORVALT_CODE_INVALID, no result");
    options.size = sizeof(uint32_t); /* a caller that knows only the size */
    /* A dialect that would be refused if it were read. Since the stated size ends before this
       field, the call has to succeed with the default. */
    options.dialect = 7;
    check(orvalt_fingerprint(sql, 8, &options, &value) == ORVALT_CODE_FORMATTED && value == plain,
          "shape, only the size", "the dialect beyond it unread");
    /* Restores the full size along with the other fields. Otherwise the dialect of 3 set next
       would lie beyond the stated size and go unnoticed. */
    options = (orvalt_shape_options)ORVALT_SHAPE_OPTIONS_INIT;
    options.dialect = 3;
    check(orvalt_fingerprint(sql, 8, &options, &value) == ORVALT_CODE_INVALID, "shape dialect 3",
          "ORVALT_CODE_INVALID");
    check(orvalt_fingerprint(sql, 8, NULL, NULL) == ORVALT_CODE_INVALID &&
              orvalt_normalize(sql, 8, NULL, NULL) == ORVALT_CODE_INVALID,
          "shape, NULL out-parameters", "ORVALT_CODE_INVALID");
    check(orvalt_fingerprint(NULL, 1, NULL, &value) == ORVALT_CODE_INVALID &&
              orvalt_normalize(NULL, 1, NULL, &r) == ORVALT_CODE_INVALID && r == NULL,
          "shape, NULL text of length 1", "ORVALT_CODE_INVALID");
    /* This result is kept for the orvalt_locate check below and is freed only at the end of the
       function. */
    check(orvalt_normalize(NULL, 0, NULL, &r) == ORVALT_CODE_FORMATTED && r->length == 0 &&
              r->text[0] == '\0',
          "normalize, NULL text of length 0", "empty");
    /* A shape keeps no positions: orvalt_locate finds none. */
    {
        orvalt_location at;
        memset(&at, 0, sizeof at);
        at.size = sizeof at;
        check(orvalt_locate(r, 0, ORVALT_UNIT_BYTE, &at) == 0, "normalize, locate", "not found");
    }
    orvalt_free(r);
}

/* Statements counted, and those of a kind the layout leaves as they are. */
static void counts(void) {
    static const char sql[] = "select 1; alter table t add c int; select 2;";
    orvalt_result *r = NULL;
    /* The alter statement is counted among the three and is also the one left as it is. The final
       semicolon does not begin a fourth statement. */
    if (format_guarded("counts", sql, strlen(sql), NULL, &r) == ORVALT_CODE_FORMATTED)
        check(r->statements == 3 && r->unchanged == 1, "counts", "3 statements, 1 unchanged");
    orvalt_free(r);
}

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        fputs("usage: capi_caller LAYOUT_DIR [ORVALT_TOOL]\n", stderr);
        /* 2 marks a wrong call, as opposed to 1 for failed checks. */
        return 2;
    }
    /* Installed before any test, so that the check near the end covers the calls of all of them. */
    ORVALTBEEPHOOK(count_beep, NULL);
    cases();
    defaults();
    invalid();
    positions();
    long_texts();
    examples(argv[1]);
    counts();
    /* Without a tool the shapes are checked against the library and the fixed values only. */
    shapes(argc == 3 ? argv[2] : NULL);
    shape_arguments();
#ifdef TEST_NO_MEMORY
    /* Comes after the other tests because it limits the address space of the whole process while
       it runs. */
    no_memory();
#endif
    check(beeps == 0, "beeps", "orvalt_format never beeps: the beep belongs to ORVALT");
    ORVALTBEEPHOOK(NULL, NULL);
    printf("capi_caller: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
