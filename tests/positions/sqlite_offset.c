/* Prepares each line of standard input as an SQLite statement and prints,
 * per line, the byte offset SQLite gives for its error (-1 when it gives
 * none, or when the statement is fine), a TAB and the error message. */
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

static const char kSchema[] =
    "create table pg_class(oid, relname, relpages, relkind);"
    "create table pg_index(indrelid, indisunique);";

int main(void) {
    sqlite3 *db = NULL;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, NULL, NULL, NULL) != SQLITE_OK) {
        fprintf(stderr, "sqlite_offset: %s\n", db ? sqlite3_errmsg(db) : "cannot open");
        return 2;
    }
    static char line[1 << 16];
    while (fgets(line, sizeof line, stdin) != NULL) {
        size_t n = strlen(line);
        if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
        sqlite3_stmt *stmt = NULL;
        int rc = sqlite3_prepare_v2(db, line, (int)n, &stmt, NULL);
        if (rc == SQLITE_OK)
            printf("-1\t\n");
        else
            printf("%d\t%s\n", sqlite3_error_offset(db), sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return 0;
}
