"""Ctrl-C stops a long batch: a real SIGINT to a child Python process that is
inside format_many() (or a Dask partition formatted in its main thread)
raises KeyboardInterrupt there at once, and interrupted batches leak
nothing."""

import signal
import subprocess
import sys
import textwrap
import time

import pytest

# The child formats a batch that takes seconds, several times over, and
# reports when each starts and when KeyboardInterrupt reached it.
CHILD = textwrap.dedent("""
    import sys, time
    import orvalt, orvalt.dask
    import dask.bag as db

    conditions = " and ".join(f"c{i} = {i}" for i in range(150))
    batch = [f"select a{n}, b, c from t{n} where {conditions}" for n in range(80000)]

    def resident():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * 4096

    if sys.argv[1] == "dask":
        # The bag is made (its graph hashed) once, before any round.
        bag = orvalt.dask.format_lines(db.from_sequence(batch, npartitions=1))
        call = lambda: bag.compute(scheduler="sync")
    else:
        call = lambda: orvalt.format_many(batch)
    for _ in range(int(sys.argv[2])):
        print("start", flush=True)
        started = time.monotonic()
        try:
            call()
            print("finished", time.monotonic() - started, flush=True)
        except KeyboardInterrupt:
            print("interrupted", time.monotonic(), resident(), flush=True)
""")

ROUNDS = 6


@pytest.mark.parametrize("call", ["format_many", "dask"])
def test_sigint_stops_the_batch_at_once_and_leaks_nothing(call):
    child = subprocess.Popen([sys.executable, "-c", CHILD, call, str(ROUNDS)],
                             stdout=subprocess.PIPE, text=True)
    try:
        delays, resident = [], []
        for _ in range(ROUNDS):
            assert child.stdout.readline() == "start\n"
            time.sleep(0.3)  # well inside the batch, which takes seconds
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            what, *rest = child.stdout.readline().split()
            assert what == "interrupted", f"the batch ran to its end: {what} {rest}"
            delays.append(float(rest[0]) - sent)
            resident.append(int(rest[1]))
        assert child.wait(timeout=60) == 0
    finally:
        child.kill()
        child.wait()
    print(f"{call}: KeyboardInterrupt after {max(delays) * 1000:.1f} ms at most; "
          f"resident {resident[1] >> 20} MB after round 2, {resident[-1] >> 20} MB after "
          f"round {ROUNDS}")
    # The batch takes seconds: a second is far beyond what a slice of a few
    # milliseconds can take, even on a loaded machine.
    assert max(delays) < 1.0, delays
    # What each interrupted batch formatted is freed: rounds after the
    # second (when the allocator has its pools) do not grow.
    assert resident[-1] - resident[1] < 8 << 20, resident
