"""orvalt.dask.digest_files on a LocalCluster of 4 worker processes: the
groups of many files digested across the workers are those of one
`orvalt digest` over all of them."""

import json
import random
import subprocess

import dask.bag as db
import pytest
from distributed import Client, LocalCluster

import orvalt.dask

TIMEOUT = 60

SHAPES = [
    "select * from orders where id = {i} and name = '{w}'",
    "SELECT a, b FROM items WHERE kind IN ({l}) /* app */",
    "update stock set qty = qty - {i} where item = {i}",
    "insert into audit (who, what) values ('{w}', {i}), ('{w}', {i})",
    "select 1/{i} from t where id = {i}",
]


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=40) as cluster, \
            Client(cluster, timeout=TIMEOUT) as client:
        yield client


def statement(r):
    return r.choice(SHAPES).format(i=r.randint(0, 999), w=r.choice(["ann", "bob"]),
                                   l=", ".join(str(r.randint(0, 99)) for _ in range(r.randint(1, 6))))


def server_log(r, hour):
    """A log of two sessions: statements, their durations, and errors whose
    statement was logged before them."""
    lines = []
    for n in range(400):
        t = f"2026-12-23 {hour:02d}:{n // 60:02d}:{n % 60:02d}.{r.randint(0, 999):03d} UTC"
        pid = 200 + n % 2
        q = statement(r)
        lines.append(f"{t} [{pid}] LOG:  statement: {q}")
        if q.startswith("select 1/") and r.random() < 0.5:
            lines.append(f"{t} [{pid}] ERROR:  division by zero")
            lines.append(f"{t} [{pid}] STATEMENT:  {q}")
        else:
            lines.append(f"{t} [{pid}] LOG:  duration: {r.randint(1, 99999) / 1000:.3f} ms")
    return "\n".join(lines) + "\n"


def tool(orvalt_bin, paths, *options):
    run = subprocess.run([str(orvalt_bin), "digest", "--quiet", "--json", *options,
                          *map(str, paths)], capture_output=True, timeout=TIMEOUT, check=True)
    return [json.loads(line) for line in run.stdout.splitlines()]


@pytest.mark.parametrize("sort", ["count", "duration", "errors", "first"])
def test_server_logs_merge_as_one_digest(client, orvalt_bin, tmp_path, sort):
    r = random.Random(11)
    paths = []
    for f in range(7):
        paths.append(tmp_path / f"postgresql-{f}.log")
        paths[-1].write_text(server_log(r, f))
    bag = db.from_sequence([str(p) for p in paths], npartitions=3)  # several files a partition
    got = client.compute(orvalt.dask.digest_files(bag, pg_log=True, sort=sort,
                                                  orvalt_bin=str(orvalt_bin))).result(TIMEOUT)
    want = tool(orvalt_bin, paths, "--pg-log", "--sort", sort)
    assert len(want) == len(SHAPES) and sum(g["errors"] for g in want) > 0
    assert got == want


def test_statements_one_a_line_with_top_and_dialect(client, orvalt_bin, tmp_path):
    r = random.Random(12)
    paths = []
    for f in range(5):
        paths.append(tmp_path / f"audit-{f}.sql")
        # Files of other sizes, one empty: its digest has no group.
        paths[-1].write_text("".join(statement(r) + "\n" for _ in range(300 * f)))
    bag = db.from_sequence([str(p) for p in paths], npartitions=5)
    got = client.compute(orvalt.dask.digest_files(bag, dialect="mysql", top=3, jobs=2,
                                                  orvalt_bin=str(orvalt_bin))).result(TIMEOUT)
    assert got == tool(orvalt_bin, paths, "--dialect", "mysql", "--top", "3")
    assert len(got) == 3


def test_bad_arguments_raise_at_once(client, orvalt_bin, tmp_path):
    bag = db.from_sequence(["x.log"])
    with pytest.raises(ValueError, match="unknown dialect 'oracle'"):
        orvalt.dask.digest_files(bag, dialect="oracle")
    with pytest.raises(ValueError, match="sort must be one of"):
        orvalt.dask.digest_files(bag, sort="size")
    with pytest.raises(ValueError, match="top must be"):
        orvalt.dask.digest_files(bag, top=0)
    # A file the tool cannot read fails the computation with the tool's words.
    missing = db.from_sequence([str(tmp_path / "missing.log")])
    with pytest.raises(RuntimeError, match="missing.log"):
        client.compute(orvalt.dask.digest_files(missing, orvalt_bin=str(orvalt_bin))).result(TIMEOUT)
