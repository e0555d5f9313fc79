/* Calls the library from C, as a C program would: formats one statement and
 * provokes one report, counting the beep through ORVALTBEEPHOOK. */
#include <stdio.h>
#include <string.h>

#include "orvalt16.h"

static int beeps;
static void count_beep(void *context) {
    (void)context;
    ++beeps;
}

static int check(int ok, const char *what) {
    if (!ok) fprintf(stderr, "c_caller: %s\n", what);
    return ok ? 0 : 1;
}

int main(void) {
    char text[4096];
    char error[1024];
    int failures = 0;
    int16_t rc;

    /* Installed before the first call, so that the check for no beep on success can notice one. */
    ORVALTBEEPHOOK(count_beep, NULL);

    strcpy(text, "select a,b from t");
    /* Old content in the buffer makes the later check for an empty string meaningful. */
    strcpy(error, "old text");
    rc = ORVALT(text, 4095, error, 1023, 0);
    failures += check(rc == ORVALT_OK, "result 0 expected");
    failures += check(strcmp(text, "select a,\r\n       b \r\nfrom t") == 0, "formatted text");
    failures += check(error[0] == '\0', "empty error buffer");
    failures += check(beeps == 0, "no beep on success");

    strcpy(text, "drop table t");
    rc = ORVALT(text, 4095, error, 1023, 0);
    failures += check(rc == ORVALT_REFUSED, "result -2 expected");
    failures += check(strcmp(text, "drop table t") == 0, "text untouched");
    failures +=
        check(strcmp(error,
                     "The string starts with unknown token.\r\n"
                     "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\r\n") == 0,
              "unknown-token report");
    failures += check(beeps == 1, "one beep after the report");

    /* The order inside the condition matters: MYBEEP() runs first and raises the counter from 1 to
       2, and only then is the counter compared. */
    failures += check(MYBEEP() == 0 && beeps == 2, "MYBEEP returns 0 and beeps");
    /* Compares the version compiled in from the header with the one the linked library reports,
       which catches a mismatched pair. */
    failures += check(ORVALTVERSION() == ORVALT16_VERSION_NUMBER, "the header's version");
    ORVALTBEEPHOOK(NULL, NULL);

    /* The exit status tells the test run the outcome: 0 when all checks held, otherwise 1. */
    if (failures == 0) puts("c_caller: ok");
    return failures ? 1 : 0;
}
