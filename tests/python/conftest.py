"""Shared fixtures of the orvalt package's tests.

They test the package as installed (pip install ./python): run them with
that Python, from the repository's root, e.g. bash scripts/test-python.sh.
ORVALT_BIN names the orvalt tool that the Dask test compares with.
"""

import importlib.util
import os
import random
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
DEMO = ROOT / "data" / "demo"


def _load_generator():
    loader_spec = importlib.util.spec_from_file_location("gen_statements", ROOT / "bench" / "gen_statements.py")
    module = importlib.util.module_from_spec(loader_spec)
    loader_spec.loader.exec_module(module)
    return module


gen_statements = _load_generator()


def generated(count, seed):
    """`count` statements of the shapes and lengths people feed the formatter."""
    gen = gen_statements.Gen(random.Random(seed))
    return [gen.statement(random.Random(seed + i).randint(50, 4000)) for i in range(count)]


@pytest.fixture(scope="session")
def demo():
    """(sql, formatted) pairs of the ten demo statements, bytes as stored."""
    return [
        ((DEMO / f"{i:02d}.sql").read_bytes(), (DEMO / "formatted" / f"{i:02d}.txt").read_bytes())
        for i in range(1, 11)
    ]


@pytest.fixture(scope="session")
def orvalt_bin():
    path = Path(os.environ.get("ORVALT_BIN", ROOT / "build" / "release" / "bin" / "orvalt"))
    if not os.access(path, os.X_OK):
        pytest.fail(f"no orvalt tool at {path}: build it (bash scripts/build.sh release) "
                    "or set ORVALT_BIN")
    return path
