#!/usr/bin/env python3
"""Statements per second of the Python package orvalt, beside the orvalt tool.

    build/python/venv/bin/python bench/python_bench.py    # after scripts/test-python.sh
    ... python_bench.py --count 400000 --runs 5 --tool build/release/bin/orvalt

The input is generated statements (bench/gen_statements.py) in 8 files. It
times orvalt.format (one call a statement) and orvalt.format_many (one call
per 1000) over all of them, as str, in 1 thread and in 8 threads (the
statements read beforehand), orvalt.dask.format_lines on a LocalCluster
of 4 worker processes from the files to formatted files (the cluster started
beforehand), and the orvalt tool over the same files with --jobs 1 and 8,
its output to /dev/null. Best of --runs runs each.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import dask.bag as db
from distributed import Client, LocalCluster, wait

import orvalt
import orvalt.dask

ROOT = Path(__file__).resolve().parent.parent
FILES = 8
BATCH = 1000  # statements per format_many call


def best(runs, work):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        work()
        times.append(time.perf_counter() - t0)
    return min(times)


def inputs(count, folder):
    paths = [folder / f"statements-{count}-{i}.sql" for i in range(FILES)]
    todo = [(i, p) for i, p in enumerate(paths) if not p.exists()]
    if todo:
        print(f"python_bench: generating {count} statements into {folder}", file=sys.stderr)
        folder.mkdir(parents=True, exist_ok=True)
        gen = ROOT / "bench" / "gen_statements.py"
        with ThreadPoolExecutor(len(todo)) as pool:
            list(pool.map(lambda ip: subprocess.run(
                [sys.executable, gen, "-n", str(count // FILES), "--seed", str(ip[0] + 1),
                 "-o", ip[1]], check=True), todo))
    return paths


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=200_000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--tool", default=str(ROOT / "build" / "release" / "bin" / "orvalt"))
    ap.add_argument("--data", default=str(ROOT / "build" / "bench" / "python"))
    args = ap.parse_args()

    paths = inputs(args.count, Path(args.data))
    statements = [line.rstrip("\n") for p in paths for line in p.open(newline="\n")]
    statements = [s for s in statements if s]
    size = sum(p.stat().st_size for p in paths)
    print(f"input: {len(statements)} statements, {size / 1e6:.1f} MB in {FILES} files; "
          f"{os.cpu_count()} cores")

    def report(what, seconds):
        print(f"{what:<36} {seconds:7.3f} s  {len(statements) / seconds:10.0f} statements/s")

    batches = [statements[i : i + BATCH] for i in range(0, len(statements), BATCH)]

    def each(part):
        return [orvalt.format(s) for s in part]

    def many(part):
        return [orvalt.format_many(b) for b in part]

    report("orvalt.format, 1 thread", best(args.runs, lambda: each(statements)))
    report("orvalt.format_many, 1 thread", best(args.runs, lambda: many(batches)))
    with ThreadPoolExecutor(8) as pool:
        chunks = [statements[i::8] for i in range(8)]
        report("orvalt.format, 8 threads", best(args.runs, lambda: list(pool.map(each, chunks))))
        chunks = [batches[i::8] for i in range(8)]
        report("orvalt.format_many, 8 threads", best(args.runs, lambda: list(pool.map(many, chunks))))

    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=40) as cluster, \
            Client(cluster) as client, tempfile.TemporaryDirectory() as out:
        def dask_run():
            lines = db.read_text([str(p) for p in paths], linedelimiter="\n")
            written = orvalt.dask.to_textfiles(orvalt.dask.format_lines(lines),
                                               os.path.join(out, "*.sql"), compute=False)
            wait(client.compute(written))

        report("orvalt.dask, LocalCluster 4 workers", best(args.runs, dask_run))

    for jobs in (1, 8):
        def tool():
            subprocess.run([args.tool, "--quiet", "--jobs", str(jobs), *map(str, paths)],
                           stdout=subprocess.DEVNULL)
        report(f"orvalt tool, --jobs {jobs}", best(args.runs, tool))


if __name__ == "__main__":
    main()
