/* orvalt16 - breaks one long SQL statement into indented lines, in place.
 *
 * The C interface is the stable one: two entries, ORVALT and MYBEEP, plus a
 * hook so that a host can hear (or silence) the beep that follows every
 * report, and the version query ORVALTVERSION. Nothing here throws; every
 * failure is a result code and a report.
 */
#ifndef ORVALT16_H
#define ORVALT16_H

#include <stdint.h>

/* The library's build defines ORVALT16_BUILDING: it exports the entries,
 * every caller imports them. Elsewhere than on Windows a caller needs no
 * attribute at all. */
#if defined(_WIN32)
#if defined(ORVALT16_BUILDING)
#define ORVALT16_API __declspec(dllexport)
#else
#define ORVALT16_API __declspec(dllimport)
#endif
#elif defined(ORVALT16_BUILDING)
#define ORVALT16_API __attribute__((visibility("default")))
#else
#define ORVALT16_API
#endif

/* The version of this header. ORVALTVERSION() gives the one of the library
 * actually loaded, which may be newer within the same major version. */
#define ORVALT16_VERSION_MAJOR 1
#define ORVALT16_VERSION_MINOR 1
#define ORVALT16_VERSION_PATCH 0
#define ORVALT16_VERSION_NUMBER \
    (ORVALT16_VERSION_MAJOR * 10000L + ORVALT16_VERSION_MINOR * 100L + ORVALT16_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* Results of ORVALT. */
#define ORVALT_OK (0)         /* formatted completely */
#define ORVALT_TRUNCATED (-1) /* formatted, then cut to fit liSQLLen (a warning) */
#define ORVALT_REFUSED (-2)   /* not formatted; the caller's text is untouched */

/* Formats the NUL-terminated statement in pntr in place.
 *
 * pntr       holds at least liSQLLen + 1 bytes; the statement is at most
 *            liSQLLen characters long. Trailing whitespace is ignored, a
 *            run of blanks that holds a line break counts as one space,
 *            and the result uses CR LF line breaks. Quoted literals and
 *            names, comments, dollar quotes and E'' strings come out byte
 *            for byte.
 * pntrError  holds at least liErrorLen + 1 bytes; it is emptied on entry
 *            and receives the reports, each sentence followed by CR LF.
 *            It may be NULL, which drops the reports.
 * liReserved callers pass 0; it has no effect.
 *
 * Returns ORVALT_OK, ORVALT_TRUNCATED or ORVALT_REFUSED. Each report is
 * followed by exactly one MYBEEP. Calls from several threads at once are
 * safe: all working state belongs to the call. */
ORVALT16_API int16_t ORVALT(char *pntr, int16_t liSQLLen, char *pntrError, int16_t liErrorLen,
                            int16_t liReserved);

/* Sounds the system beep (through the hook below when one is installed)
 * and returns 0. */
ORVALT16_API int16_t MYBEEP(void);

/* Replaces what MYBEEP does: hook(context) is called instead of writing
 * BEL to the controlling terminal. Pass NULL to restore the default. */
typedef void (*orvalt_beep_hook)(void *context);
ORVALT16_API void ORVALTBEEPHOOK(orvalt_beep_hook hook, void *context);

/* The loaded library's version as MAJOR * 10000 + MINOR * 100 + PATCH, to
 * compare with ORVALT16_VERSION_NUMBER. A caller that binds the entries at
 * run time may check the major version before anything else. */
ORVALT16_API int32_t ORVALTVERSION(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVALT16_H */
