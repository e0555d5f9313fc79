"""orvalt.dask on a LocalCluster of 4 worker processes, against the orvalt tool."""

import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import dask.bag as db
import pytest
from distributed import Client, LocalCluster, wait

import orvalt.dask
from conftest import ROOT

# Bounds the waits so that a stuck cluster fails the test instead of hanging it.
TIMEOUT = 60


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=40) as cluster, \
            Client(cluster, timeout=TIMEOUT) as client:
        yield client


def tool(orvalt_bin, paths, *options):
    run = subprocess.run([orvalt_bin, "--quiet", *options, *map(str, paths)], capture_output=True,
                         timeout=TIMEOUT)
    assert run.returncode in (0, 1), run.stderr  # 1: some statement was refused or cut
    return run.stdout


# The tool's classic layout, one statement a line: --capacity asks for the
# classic layout, here with the tool's default capacity.
CLASSIC_LINES = ("--lines", "--capacity", str(orvalt.DEFAULT_CAPACITY))


def write_with_dask(client, paths, out, **read):
    lines = db.read_text([str(p) for p in paths], linedelimiter="\n", **read)
    assert lines.npartitions == len(paths)  # one partition per file, in order
    written = orvalt.dask.to_textfiles(orvalt.dask.format_lines(lines, layout="classic"),
                                       str(out / "*.sql"), compute=False, **read)
    wait(client.compute(written), timeout=TIMEOUT)
    return b"".join((out / f"{i}.sql").read_bytes() for i in range(len(paths)))


def test_100000_statements_in_8_files_as_the_tool_formats_them(client, orvalt_bin, tmp_path):
    inputs = [tmp_path / f"audit-{i}.log" for i in range(8)]
    generator = ROOT / "bench" / "gen_statements.py"
    with ThreadPoolExecutor(len(inputs)) as pool:
        list(pool.map(lambda i: subprocess.run(
            [sys.executable, generator, "-n", "12500", "--seed", str(i + 1), "-o", inputs[i]],
            check=True, timeout=TIMEOUT), range(len(inputs))))
    assert sum(p.read_bytes().count(b"\n") for p in inputs) == 100_000

    out = tmp_path / "formatted"
    assert write_with_dask(client, inputs, out) == tool(orvalt_bin, inputs, *CLASSIC_LINES)


def test_line_ends_empty_lines_and_nul_as_the_tool_reads_them(client, orvalt_bin, tmp_path):
    lines = [b"select a,b from t\r\n", b"\n", b"\r\n", b"selec a, b from t\n",
             b"select a\rb,c from t where x=1\n", b"select a,b from t\0where x\n",
             b"select 'caf\xe9', x from t\n", b"update t set a=1 where b=2 and c=3"]
    path = tmp_path / "edges.log"
    path.write_bytes(b"".join(lines))
    # Latin-1 maps every byte to one character and back: bytes pass as they are.
    got = write_with_dask(client, [path], tmp_path / "formatted", encoding="latin-1")
    assert got == tool(orvalt_bin, [path], *CLASSIC_LINES)


def test_format_lines_keeps_the_order_and_the_paths(client, tmp_path):
    paths = []
    for f in range(3):
        paths.append(tmp_path / f"{f}.log")
        paths[-1].write_text("".join(f"select f{f}, s{s} from t{s}\n" for s in range(500)))
    bag = db.read_text([str(p) for p in paths], linedelimiter="\n", include_path=True,
                       blocksize=4096)  # several partitions a file
    assert bag.npartitions > len(paths)
    got = client.compute(orvalt.dask.format_lines(bag, line_end="\r\n")).result(TIMEOUT)
    assert got == [(orvalt.format(f"select f{f}, s{s} from t{s}", line_end="\r\n"), str(p))
                   for f, p in enumerate(paths) for s in range(500)]


def test_to_textfiles_into_a_folder_keeps_each_input_files_name(client, orvalt_bin, tmp_path):
    paths = []
    for f, name in enumerate(["payments.log", "audit-2026-12-24.log", "x"]):
        paths.append(tmp_path / "in" / name)
        paths[-1].parent.mkdir(exist_ok=True)
        paths[-1].write_text("".join(f"select f{f}, s{s} from t{s} where a=1\n"
                                     for s in range(400)))
    # Several partitions a file: each file's parts are joined in their order.
    bag = db.read_text([str(p) for p in paths], linedelimiter="\n", include_path=True,
                       blocksize=4096)
    assert bag.npartitions > len(paths)
    out = tmp_path / "formatted"
    written = orvalt.dask.to_textfiles(orvalt.dask.format_lines(bag, layout="classic"), str(out),
                                       compute=False)
    wait(client.compute(written), timeout=TIMEOUT)
    assert sorted(p.name for p in out.iterdir()) == sorted(p.name for p in paths)
    for p in paths:
        assert (out / p.name).read_bytes() == tool(orvalt_bin, [p], *CLASSIC_LINES), p.name


def test_bad_options_raise_at_once():
    with pytest.raises(ValueError, match="unknown dialect 'oracle'"):
        orvalt.dask.format_lines(db.from_sequence(["select a from t\n"]), dialect="oracle")
    with pytest.raises(TypeError, match="capacity must be an int or None, not str"):
        orvalt.dask.format_lines(db.from_sequence(["select a from t\n"]), capacity="1")
