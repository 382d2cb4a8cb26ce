"""Where the tested build lives: the CMake build tree the test runs from (found by walking up
from the folders CTest names to the one holding CMakeCache.txt) and the programs built in it."""

import os
from pathlib import Path

SOURCE_ROOT = Path(__file__).resolve().parents[4]


def build_root():
    for variable in ("TEST_BIN_DIR", "ORVANE"):
        start = os.environ.get(variable)
        if not start:
            continue
        for folder in [Path(start), *Path(start).parents]:
            if (folder / "CMakeCache.txt").is_file():
                return folder
    raise RuntimeError("run through ctest: neither TEST_BIN_DIR nor ORVANE lies in a CMake build tree")


def built_program(name):
    """The program `name` built anywhere in the build tree (drivers sit beside their CMakeLists)."""
    found = [p for p in build_root().rglob(name) if p.is_file() and os.access(p, os.X_OK)]
    if len(found) != 1:
        raise RuntimeError(f"expected one built {name} in {build_root()}, found {found}")
    return found[0]
