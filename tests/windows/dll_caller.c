/* Calls orvalt16.dll as an old Windows program does: LoadLibrary, the entries
 * bound by ordinal and by name, buffers filled the way the desktop program
 * fills them. Every buffer has guard bytes on both sides; beeps are counted
 * through ORVALTBEEPHOOK.
 *
 * Usage: dll_caller DEMO_DIR. Prints one line per failed check and, when it
 * ran to the end, "dll_caller: N passed, N failed". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "orvalt/orvalt.h"
#include "read_file.h"

/* These types must match the exported functions exactly: GetProcAddress returns an untyped
   pointer, so the compiler cannot notice a wrong parameter or calling convention. */
typedef int16_t(__cdecl *orvalt_fn)(char *, int16_t, char *, int16_t, int16_t);
typedef int16_t(__cdecl *mybeep_fn)(void);
typedef void (*beep_hook)(void *);
typedef void(__cdecl *hook_fn)(beep_hook, void *);

/* The ordinals of the published interface. */
enum {
    kOrdinalMybeep = 1,
    kOrdinalOrvalt = 2,
    kOrdinalHook = 3,
    kOrdinalVersion = 4,
    kOrdinalFormat = 5,
    kOrdinalLocate = 6,
    kOrdinalFree = 7,
    kOrdinalNormalize = 8,
    kOrdinalFingerprint = 9
};
typedef int32_t(__cdecl *version_fn)(void);
typedef int32_t(__cdecl *format_fn)(const char *, size_t, const orvalt_options *, orvalt_result **);
typedef int32_t(__cdecl *locate_fn)(const orvalt_result *, int64_t, int32_t, orvalt_location *);
typedef void(__cdecl *free_fn)(orvalt_result *);
typedef int32_t(__cdecl *normalize_fn)(const char *, size_t, const orvalt_shape_options *,
                                       orvalt_result **);
typedef int32_t(__cdecl *fingerprint_fn)(const char *, size_t, const orvalt_shape_options *,
                                         uint64_t *);

#define GUARD 64
#define PATTERN 0xA5

/* The reports are compared byte for byte, with their CR LF line ends, so any change of wording in
   the library must be made here too. */
static const char kUnknownToken[] =
    "The string starts with unknown token.\r\n"
    "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\r\n";
static const char kTruncated[] =
    "During formatting the SQL string was inflated beyond the allocated buffer. The string was "
    "truncated.\r\n"
    "Allocate the longer buffer for SQL statement.\r\n";
static const char kTooLong[] =
    "The SQL string is longer than the buffer length passed.\r\n"
    "Pass the proper length of the buffer.\r\n";

static int passed, failed;

/* Counts one pass or one failure and carries on, so a failed check does not stop the run; code
   that depends on the result must test it again itself. A NULL detail leaves out the colon as
   well. */
static void check(int ok, const char *what, const char *detail) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    }
}

/* A buffer of `size` bytes between two guards of PATTERN bytes. */
typedef struct {
    unsigned char *block;
    size_t size;
} Guarded;

/* Allocates guard, buffer and guard as one block, and aborts when there is no memory. The caller
   frees g.block, not data(g), which points 64 bytes into the block. */
static Guarded guarded(size_t size, unsigned char fill) {
    Guarded g;
    g.size = size;
    g.block = malloc(size + 2 * GUARD);
    if (!g.block) abort();
    memset(g.block, PATTERN, GUARD);
    memset(g.block + GUARD, fill, size);
    memset(g.block + GUARD + size, PATTERN, GUARD);
    return g;
}

static char *data(Guarded g) {
    return (char *)g.block + GUARD;
}

/* Checks both guards in one pass; g.size must still be the size given to guarded(), since it
   locates the second guard. */
static int guards_intact(Guarded g) {
    for (size_t i = 0; i < GUARD; ++i)
        if (g.block[i] != PATTERN || g.block[GUARD + g.size + i] != PATTERN) return 0;
    return 1;
}

/* Runs on through the whole program, so each section that checks it sets it to 0 just before the
   call. */
static int beeps;
static void *beep_context;
static void count_beep(void *context) {
    ++beeps;
    beep_context = context;
}

/* The desktop program's call: 4095 characters filled up with spaces, an
 * error buffer of 1023 spaces. */
static void demo_statements(orvalt_fn orvalt, const char *demo_dir) {
    for (int i = 1; i <= 10; ++i) {
        char path[MAX_PATH], name[32];
        size_t length, expected_length;
        char *statement, *expected;
        Guarded text = guarded(4096, ' '), error = guarded(1024, ' ');
        int16_t rc;

        snprintf(name, sizeof name, "demo %02d", i);
        snprintf(path, sizeof path, "%s/%02d.sql", demo_dir, i);
        statement = read_file(path, &length);
        snprintf(path, sizeof path, "%s/formatted/%02d.txt", demo_dir, i);
        expected = read_file(path, &expected_length);
        check(statement && expected, "demo files readable", path);
        if (!statement || !expected) return;

        /* Copies the statement without a NUL, so the spaces of the fill follow it directly up to
           the NUL at 4095. The call must cope with that long tail of blanks. */
        memcpy(data(text), statement, length);
        data(text)[4095] = '\0';
        data(error)[1023] = '\0';
        beeps = 0;
        rc = orvalt(data(text), 4095, data(error), 1023, 0);
        check(rc == 0, name, "result 0");
        check(strcmp(data(text), expected) == 0, name, "formatted as expected");
        /* The buffer began with spaces, so a NUL in its first byte shows that the call itself
           wrote an empty report. */
        check(data(error)[0] == '\0', name, "no report");
        check(beeps == 0, name, "no beep");
        check(guards_intact(text) && guards_intact(error), name, "guard bytes intact");
        free(text.block);
        free(error.block);
        free(statement);
        free(expected);
    }
}

/* -1: the formatted statement does not fit and is cut; the report fits, or
 * is cut at the error buffer's capacity. */
static void truncated(orvalt_fn orvalt, const char *demo_dir) {
    /* The report is 149 characters long: 1023 leaves room to spare, 149 fits it exactly, 20 cuts
       it, and 0 leaves space for the NUL alone. */
    static const int error_capacities[] = {1023, 149, 20, 0};
    char path[MAX_PATH];
    size_t length, expected_length;
    char *statement, *expected;

    snprintf(path, sizeof path, "%s/01.sql", demo_dir);
    statement = read_file(path, &length);
    snprintf(path, sizeof path, "%s/formatted/01.txt", demo_dir);
    expected = read_file(path, &expected_length);
    if (!statement || !expected) return;

    for (size_t c = 0; c < sizeof error_capacities / sizeof *error_capacities; ++c) {
        const int capacity = error_capacities[c];
        const int16_t text_capacity = (int16_t)length; /* no room to grow */
        /* Both buffers are one byte longer than the capacity passed, for the NUL. The 'x' fill
           holds no NUL, so a terminator found in the error buffer was written by the call. */
        Guarded text = guarded(length + 1, 'x'), error = guarded((size_t)capacity + 1, 'x');
        char name[48];
        /* The smaller of report length and capacity: 149 for 1023 and 149, 20 for 20, and 0 for 0. */
        size_t want = strlen(kTruncated) < (size_t)capacity ? strlen(kTruncated) : (size_t)capacity;
        int16_t rc;

        snprintf(name, sizeof name, "truncated, error capacity %d", capacity);
        /* The extra byte is the one after the file's contents, which has to be the NUL: the text
           buffer is exactly full, with its terminator at the index passed as liSQLLen. */
        memcpy(data(text), statement, length + 1);
        beeps = 0;
        rc = orvalt(data(text), text_capacity, data(error), (int16_t)capacity, 0);
        check(rc == -1, name, "result -1");
        check(memchr(data(text), '\0', length + 1) != NULL, name, "text ends within the buffer");
        /* The text must be a prefix of the expected one. The length condition is needed because an
           empty text is a prefix of everything and would otherwise pass. */
        check(strncmp(data(text), expected, strlen(data(text))) == 0 &&
                  strlen(data(text)) > length / 2,
              name, "text is the formatted statement, cut");
        check(strlen(data(error)) == want && strncmp(data(error), kTruncated, want) == 0, name,
              "report, cut at the capacity");
        check(beeps == 1, name, "one beep");
        check(guards_intact(text) && guards_intact(error), name, "guard bytes intact");
        free(text.block);
        free(error.block);
    }
    free(statement);
    free(expected);
}

/* -2: refused statements leave the text untouched, byte for byte. */
static void refused(orvalt_fn orvalt) {
    static const char *const statements[] = {"drop table t", "", "with x as (select 1) select 2"};
    for (size_t s = 0; s < sizeof statements / sizeof *statements; ++s) {
        Guarded text = guarded(100, ' '), error = guarded(1024, 'x');
        char before[100];
        int16_t rc;

        strcpy(data(text), statements[s]);
        data(text)[99] = '\0';
        /* Snapshots all 100 bytes, not only the string, so that a change to the blanks behind the
           statement's NUL is noticed too. */
        memcpy(before, data(text), sizeof before);
        /* An old report must be replaced completely, not appended to or left standing. */
        strcpy(data(error), "left over from an earlier call");
        beeps = 0;
        rc = orvalt(data(text), 99, data(error), 1023, 0);
        check(rc == -2, statements[s], "result -2");
        check(memcmp(before, data(text), sizeof before) == 0, statements[s], "text untouched");
        check(strcmp(data(error), kUnknownToken) == 0, statements[s], "unknown-token report");
        check(beeps == 1, statements[s], "one beep");
        check(guards_intact(text) && guards_intact(error), statements[s], "guard bytes intact");
        free(text.block);
        free(error.block);
    }

    /* No NUL within liSQLLen + 1 bytes: refused without reading on. */
    {
        Guarded text = guarded(11, 'a'), error = guarded(1024, 'x');
        int16_t rc;
        /* Exactly 11 characters, so they fill the buffer with no room for a NUL, and the guard
           follows at once. With liSQLLen 10 the call may look at indexes 0 to 10 and no further. */
        memcpy(data(text), "select a,b ", 11);
        /* Makes the buffer an empty string, so that a call that writes no report fails the
           comparison below instead of sending strcmp through a fill without a NUL. */
        data(error)[0] = '\0';
        beeps = 0;
        rc = orvalt(data(text), 10, data(error), 1023, 0);
        check(rc == -2, "no NUL in the buffer", "result -2");
        check(memcmp(data(text), "select a,b ", 11) == 0, "no NUL in the buffer", "untouched");
        check(strcmp(data(error), kTooLong) == 0, "no NUL in the buffer", "too-long report");
        check(beeps == 1, "no NUL in the buffer", "one beep");
        check(guards_intact(text) && guards_intact(error), "no NUL in the buffer", "guards");
        free(text.block);
        free(error.block);
    }

    /* A NULL error buffer drops the report; the beep still sounds. */
    {
        char text[] = "drop table t";
        beeps = 0;
        /* The && makes the call finish before beeps is read; the same order matters in the other
           checks that combine a call with its effects. */
        check(orvalt(text, (int16_t)strlen(text), NULL, 0, 0) == -2 && beeps == 1,
              "NULL error buffer", "result -2, one beep");
    }
}

/* The calls of orvalt/orvalt.h, bound by ordinal and by name: the demo
 * statements in the classic layout with CR LF give the desktop program's
 * text, with no report and no beep; the modern layout gives a text without
 * surrounding whitespace; a position maps to its own byte. */
static FARPROC bound(HMODULE dll, int ordinal, const char *name) {
    /* MAKEINTRESOURCEA puts the number where the name pointer goes, and GetProcAddress takes such
       a small value as an ordinal. */
    FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(ordinal));
    char what[64];
    snprintf(what, sizeof what, "%s by ordinal %d and by name", name, ordinal);
    /* The NULL test comes first because two failed lookups would also be equal. A missing entry is
       counted here, and the caller then only has to give up on the NULL returned. */
    check(by_ordinal != NULL && by_ordinal == GetProcAddress(dll, name), what, NULL);
    return by_ordinal;
}

static void c_calls(HMODULE dll, const char *demo_dir) {
    /* The step through void (*)(void) is the neutral function pointer type, which lets the cast
       from FARPROC pass without a warning about mismatched function types. */
    format_fn format = (format_fn)(void (*)(void))bound(dll, kOrdinalFormat, "orvalt_format");
    locate_fn locate = (locate_fn)(void (*)(void))bound(dll, kOrdinalLocate, "orvalt_locate");
    free_fn release = (free_fn)(void (*)(void))bound(dll, kOrdinalFree, "orvalt_free");
    if (!format || !locate || !release) return;
    for (int i = 1; i <= 10; ++i) {
        char path[MAX_PATH], name[40];
        size_t length, expected_length;
        char *statement, *expected;
        orvalt_options options = ORVALT_OPTIONS_INIT;
        orvalt_result *r = NULL;
        Guarded input;

        snprintf(name, sizeof name, "orvalt_format, demo %02d", i);
        snprintf(path, sizeof path, "%s/%02d.sql", demo_dir, i);
        statement = read_file(path, &length);
        snprintf(path, sizeof path, "%s/formatted/%02d.txt", demo_dir, i);
        expected = read_file(path, &expected_length);
        if (!statement || !expected) abort();
        /* No NUL after the statement: the call takes its length. */
        input = guarded(length, 'x');
        /* The guard's 0xA5 bytes follow the last character directly, so a call that looked for a
           NUL instead of using the length would take them into the statement. */
        memcpy(data(input), statement, length);

        options.layout = ORVALT_LAYOUT_CLASSIC;
        options.line_end = ORVALT_LINE_END_CRLF;
        options.capacity = 4095;
        beeps = 0;
        /* The order of the conditions matters: r is read only after the call has returned the
           success code and set it to a result. */
        check(format(data(input), length, &options, &r) == ORVALT_CODE_FORMATTED && r &&
                  r->length == expected_length && strcmp(r->text, expected) == 0 &&
                  r->reports_length == 0 && beeps == 0,
              name, "classic: the desktop program's text, no report, no beep");
        release(r);

        /* An initializer can only be assigned later as a compound literal. It puts every option
           back to its default, so the classic layout, CR LF and the capacity of the first call do
           not carry over. */
        options = (orvalt_options)ORVALT_OPTIONS_INIT;
        options.keep_positions = 1;
        /* The first result has just been released; without this, a call that sets no result would
           leave the old pointer to be read and released again. */
        r = NULL;
        /* The length is tested before text[length - 1], which for an empty text would index before
           its start. */
        if (format(data(input), length, &options, &r) == ORVALT_CODE_FORMATTED && r &&
            r->length > 0 && r->text[0] != ' ' && r->text[r->length - 1] != '\n') {
            orvalt_location at;
            memset(&at, 0, sizeof at);
            /* The struct carries its own size, filled in before the call, after the rest has been
               zeroed. */
            at.size = sizeof at;
            check(locate(r, 0, ORVALT_UNIT_BYTE, &at) == 1 && at.line == 1 && at.column == 1 &&
                      r->text[at.offset] == statement[0],
                  name, "modern: formatted, trimmed; orvalt_locate: the first byte");
        } else {
            check(0, name, "modern: formatted, trimmed");
        }
        release(r);
        check(guards_intact(input), name, "guard bytes intact");
        free(input.block);
        free(statement);
        free(expected);
    }
    /* Releasing NULL must do nothing. There is no result to check: a crash here would show as a
       missing summary line. */
    release(NULL);
}

/* orvalt_normalize and orvalt_fingerprint, bound by ordinal and by name:
 * the shape and the fingerprint the library's own tests pin, the same in
 * the DLL as on Linux, from a guarded buffer. */
static void shape_calls(HMODULE dll) {
    /* The list of three literals becomes one placeholder followed by "...", while names, keywords
       and spacing stay as they are. */
    static const char sql[] = "SELECT * FROM t WHERE id IN (1, 2, 3)";
    static const char shape[] = "SELECT * FROM t WHERE id IN ($1, ...)";
    normalize_fn normalize =
        (normalize_fn)(void (*)(void))bound(dll, kOrdinalNormalize, "orvalt_normalize");
    fingerprint_fn fingerprint =
        (fingerprint_fn)(void (*)(void))bound(dll, kOrdinalFingerprint, "orvalt_fingerprint");
    free_fn release = (free_fn)(void (*)(void))bound(dll, kOrdinalFree, "orvalt_free");
    orvalt_result *r = NULL;
    uint64_t value = 0;
    Guarded input;
    if (!normalize || !fingerprint || !release) return;
    input = guarded(strlen(sql), 'x');
    memcpy(data(input), sql, strlen(sql));
    /* Passes NULL for the shape options, so this check and the next one cover what the calls do
       when no options are given. */
    check(normalize(data(input), strlen(sql), NULL, &r) == ORVALT_CODE_FORMATTED && r &&
              r->length == strlen(shape) && strcmp(r->text, shape) == 0,
          "orvalt_normalize", "the shape");
    release(r);
    /* Compares all 64 bits with a fixed value, so any change to how fingerprints are computed
       fails here and needs the constant updated on purpose. */
    check(fingerprint(data(input), strlen(sql), NULL, &value) == ORVALT_CODE_FORMATTED &&
              value == UINT64_C(0xc975c0df0e7f0902),
          "orvalt_fingerprint", "the pinned value");
    check(guards_intact(input), "orvalt_normalize, orvalt_fingerprint", "guard bytes intact");
    free(input.block);
}

/* Threads formatting at once, each with its own buffers: all working state
 * belongs to the call. */
typedef struct {
    /* One per thread. The thread alone writes mismatches while it runs, so the count needs no
       lock; threads() adds the counts up after the wait. */
    orvalt_fn orvalt;
    const char *statement;
    const char *expected;
    int mismatches;
} Worker;

static DWORD WINAPI format_repeatedly(void *argument) {
    Worker *w = argument;
    for (int i = 0; i < 200; ++i) {
        /* The buffers live on the thread's own stack, and the statement is copied in anew each
           round because the call formats it in place. */
        char text[4096], error[1024];
        strcpy(text, w->statement);
        if (w->orvalt(text, 4095, error, 1023, 0) != 0 || strcmp(text, w->expected) != 0)
            ++w->mismatches;
    }
    return 0;
}

static void threads(orvalt_fn orvalt, const char *demo_dir) {
    enum { kThreads = 4 };
    Worker workers[kThreads];
    HANDLE handles[kThreads];
    char *statements[kThreads], *expected[kThreads];
    int started = 0, mismatches = 0;

    for (int t = 0; t < kThreads; ++t) {
        char path[MAX_PATH];
        size_t length;
        /* Different statements, so that shared state would show. */
        snprintf(path, sizeof path, "%s/%02d.sql", demo_dir, 5 + t);
        /* With four threads, 5 + t picks samples 05 to 08, and the matching formatted files below. */
        statements[t] = read_file(path, &length);
        snprintf(path, sizeof path, "%s/formatted/%02d.txt", demo_dir, 5 + t);
        expected[t] = read_file(path, &length);
        if (!statements[t] || !expected[t]) abort();
        workers[t] = (Worker){orvalt, statements[t], expected[t], 0};
    }
    for (int t = 0; t < kThreads; ++t) {
        handles[t] = CreateThread(NULL, 0, format_repeatedly, &workers[t], 0, NULL);
        if (handles[t]) ++started;
    }
    check(started == kThreads, "threads started", NULL);
    /* Waits for all threads, without a time limit, before their statements are freed and their
       counts are read, since they use both until they return. */
    WaitForMultipleObjects((DWORD)started, handles, TRUE, INFINITE);
    for (int t = 0; t < kThreads; ++t) {
        if (handles[t]) CloseHandle(handles[t]);
        mismatches += workers[t].mismatches;
        free(statements[t]);
        free(expected[t]);
    }
    check(mismatches == 0, "four threads at once", "every call formatted as expected");
}

/* Returns 0 when all checks passed, 1 when one failed or the DLL or a needed entry is missing, and
   2 for wrong usage. The early exits with 1 print the summary line too. */
int main(int argc, char **argv) {
    HMODULE dll;
    orvalt_fn orvalt, orvalt_by_name;
    mybeep_fn mybeep, mybeep_by_name;
    hook_fn hook, hook_by_name;
    /* Only its address is used, as a context value that the hook must hand back unchanged. */
    int marker = 0;

    if (argc != 2) {
        puts("usage: dll_caller DEMO_DIR");
        return 2;
    }
    dll = LoadLibraryA("orvalt16.dll");
    check(dll != NULL, "LoadLibrary(\"orvalt16.dll\")", NULL);
    if (!dll) {
        printf("dll_caller: %d passed, %d failed\n", passed, failed);
        return 1;
    }

    orvalt = (orvalt_fn)(void (*)(void))GetProcAddress(dll, MAKEINTRESOURCEA(kOrdinalOrvalt));
    mybeep = (mybeep_fn)(void (*)(void))GetProcAddress(dll, MAKEINTRESOURCEA(kOrdinalMybeep));
    hook = (hook_fn)(void (*)(void))GetProcAddress(dll, MAKEINTRESOURCEA(kOrdinalHook));
    orvalt_by_name = (orvalt_fn)(void (*)(void))GetProcAddress(dll, "ORVALT");
    mybeep_by_name = (mybeep_fn)(void (*)(void))GetProcAddress(dll, "MYBEEP");
    hook_by_name = (hook_fn)(void (*)(void))GetProcAddress(dll, "ORVALTBEEPHOOK");
    check(orvalt != NULL && orvalt == orvalt_by_name, "ORVALT by ordinal 2 and by name", NULL);
    check(mybeep != NULL && mybeep == mybeep_by_name, "MYBEEP by ordinal 1 and by name", NULL);
    check(hook != NULL && hook == hook_by_name, "ORVALTBEEPHOOK by ordinal 3 and by name", NULL);
    {
        version_fn version =
            (version_fn)(void (*)(void))GetProcAddress(dll, MAKEINTRESOURCEA(kOrdinalVersion));
        /* The NULL test guards the call to version() at the end of the condition. A failure is
           only counted, because no later section uses this entry. */
        check(version != NULL &&
                  version == (version_fn)(void (*)(void))GetProcAddress(dll, "ORVALTVERSION") &&
                  version() >= 10000,
              "ORVALTVERSION by ordinal 4 and by name", NULL);
    }
    if (!orvalt || !mybeep || !hook) {
        printf("dll_caller: %d passed, %d failed\n", passed, failed);
        return 1;
    }

    /* Installed before the sections below, because their beep checks rely on it: without the hook,
       count_beep() would not run and beeps would stay 0. */
    hook(count_beep, &marker);
    demo_statements(orvalt, argv[1]);
    truncated(orvalt, argv[1]);
    refused(orvalt);
    threads(orvalt, argv[1]);
    c_calls(dll, argv[1]);
    shape_calls(dll);

    beeps = 0;
    /* Cleared because the earlier refusals already stored &marker here; otherwise the check could
       pass on an old value. */
    beep_context = NULL;
    check(mybeep() == 0 && beeps == 1 && beep_context == &marker, "MYBEEP through the hook",
          "returns 0, hook called with its context");
    /* Without a hook MYBEEP sounds MessageBeep and still returns 0. */
    hook(NULL, NULL);
    beeps = 0;
    check(mybeep() == 0 && beeps == 0, "MYBEEP without a hook", "returns 0, hook not called");

    /* Comes last, as the function pointers taken from the DLL are not valid once it is unloaded. */
    check(FreeLibrary(dll) != 0, "FreeLibrary", NULL);
    printf("dll_caller: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
