/* A library by the formatter's file name that lacks its entry. */
int orvalt_test_no_entry_here(void) {
    return 0;
}
