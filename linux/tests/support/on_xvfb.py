#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a test program on an Xvfb of its own, through X11, and ends the Xvfb by its pid:

    on_xvfb.py PROGRAM [ARGUMENTS...]

The exit status is the program's."""

import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from processes import end, panel_env, start_xvfb  # noqa: E402


def main():
    xvfb, display = start_xvfb()
    try:
        return subprocess.run(sys.argv[1:], env=panel_env(display)).returncode
    finally:
        end(xvfb)


if __name__ == "__main__":
    sys.exit(main())
