"""Builds orvalt._core from the engine's own sources in ../library.

pip builds in place (pip install ./python), so the engine is compiled from
the same checkout as the orvalt tool and the shared library, with the same
C++20 compiler; no prebuilt library is needed.
"""

import os
import re
from pathlib import Path

from setuptools import Extension, setup

here = Path(__file__).resolve().parent
library = here.parent / "library"
if not (library / "include" / "orvalt" / "format.h").is_file():
    raise SystemExit(f"orvalt: the engine's sources are not at {library}; "
                     "install from a checkout of the whole project: pip install ./python")


def relative(path):
    # Relative paths keep the object files under build/: setuptools places
    # each one by its source's path.
    return os.path.relpath(path, here)


def engine_sources():
    # The files CMake builds into orvalt_core, the engine without the C
    # entries and their platform files: one list for both builds.
    cmake = library / "CMakeLists.txt"
    listed = re.search(r"add_library\(\s*orvalt_core\s+STATIC\s+([^)]*)\)", cmake.read_text())
    if not listed:
        raise SystemExit(f"orvalt: no add_library(orvalt_core STATIC ...) in {cmake}")
    return [library / name for name in listed.group(1).split()]


engine = engine_sources()
headers = (sorted((library / "src").glob("*.h")) + sorted((library / "include").rglob("*.h")) +
           sorted((library / "internal").rglob("*.h")))
version = re.search(r"project\(orvalt VERSION ([0-9.]+)",
                    (here.parent / "CMakeLists.txt").read_text()).group(1)

core = Extension(
    "orvalt._core",
    sources=["src/core_module.cpp"] + [relative(p) for p in engine],
    depends=[relative(p) for p in headers],
    include_dirs=[relative(library / "include"), relative(library / "src"),
                  relative(library / "internal")],
    language="c++",
    define_macros=[("ORVALT_VERSION", f'"{version}"')],
    # -g0 and -O3 override Python's own -g -O2: the engine is built as the
    # tool's release build is.
    extra_compile_args=["-std=c++20", "-O3", "-g0", "-fvisibility=hidden",
                        "-fvisibility-inlines-hidden"],
)

setup(version=version, ext_modules=[core])
