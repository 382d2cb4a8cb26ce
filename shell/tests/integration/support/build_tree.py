"""Where the tested build lives: the CMake build tree the test runs from (the folder above
TEST_BIN_DIR that holds CMakeCache.txt) and the source tree."""

import os
from pathlib import Path

SOURCE_ROOT = Path(__file__).resolve().parents[4]


def test_bin_dir():
    return Path(os.environ["TEST_BIN_DIR"])


def build_root():
    for folder in test_bin_dir().parents:
        if (folder / "CMakeCache.txt").is_file():
            return folder
    raise RuntimeError(f"{test_bin_dir()} lies in no CMake build tree")
