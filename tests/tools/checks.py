"""Counted checks for the suites that are plain scripts rather than
unittest: each failure is printed with what was expected, and the summary
line gives the suite's counts.

A suite puts this folder on its path and imports Checks:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
    from checks import Checks
"""

# How much of a failure's detail is printed: enough to see what differs, not
# a whole log.
DETAIL_LIMIT = 3000


class Checks:
    """Counts checks and prints each failure with what was expected."""

    def __init__(self, suite, shown=600):
        # `suite` names the suite in failures and in the summary; `shown` is
        # how many characters of each side equal() prints.
        self.suite = suite
        self.shown = shown
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            if len(detail) > DETAIL_LIMIT:
                detail = detail[:DETAIL_LIMIT] + " ..."
            print(f"FAIL {self.suite}: {name}" + (f"\n  {detail}" if detail else ""), flush=True)
        return ok

    def equal(self, name, got, want):
        return self.check(name, got == want,
                          f"got  {got!r:.{self.shown}}\n  want {want!r:.{self.shown}}")

    def skip(self, name, reason):
        print(f"SKIP {self.suite}: {name}: {reason}", flush=True)

    def summary(self):
        """Prints the counts; the exit status: 0 when all passed, and some did."""
        print(f"{self.suite}: {self.passed} passed, {self.failed} failed", flush=True)
        return 0 if self.failed == 0 and self.passed > 0 else 1
