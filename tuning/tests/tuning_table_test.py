#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The tables of what each band and mode button sends, in README.md and in vorlane(1), against
what tuning_table makes of the tuner: the same lines between each file's two markers.

    python3 tuning_table_test.py TUNING_TABLE SOURCE_DIR            # compare; a diff when not
    python3 tuning_table_test.py TUNING_TABLE SOURCE_DIR --write    # write them anew
"""

import difflib
import pathlib
import subprocess
import sys

# Each file, the format tuning_table writes for it, and the lines that stand before and after.
FILES = [
    ("README.md", "markdown",
     "<!-- begin: what a click sends, made by tuning/tests/tuning_table_test.py -->",
     "<!-- end: what a click sends -->"),
    ("packaging/linux/man/vorlane.1", "man",
     '.\\" begin: what a click sends, made by tuning/tests/tuning_table_test.py',
     '.\\" end: what a click sends'),
]


def between(text, begin, end):
    """The text before the lines between the markers, those lines, and the text after."""
    start = text.index(begin + "\n") + len(begin) + 1
    stop = text.index(end + "\n", start)
    return text[:start], text[start:stop], text[stop:]


def main():
    program, source = sys.argv[1], pathlib.Path(sys.argv[2])
    write = sys.argv[3:] == ["--write"]
    stale = []
    for name, form, begin, end in FILES:
        path = source / name
        text = path.read_bytes().decode()
        made = subprocess.run([program, form], capture_output=True, text=True, check=True).stdout
        before, now, after = between(text, begin, end)
        if now == made:
            continue
        if write:
            path.write_bytes((before + made + after).encode())
            print(f"wrote the table in {name}")
        else:
            sys.stdout.writelines(difflib.unified_diff(
                now.splitlines(keepends=True), made.splitlines(keepends=True),
                f"{name} (as it stands)", f"{name} (as the tuner sends)"))
            stale.append(name)
    if stale:
        print(f"The table in {', '.join(stale)} is not what the buttons send. To write it anew:\n"
              f"  python3 {pathlib.Path(__file__).resolve()} {pathlib.Path(program).resolve()} "
              f"{source.resolve()} --write")
        return 1
    if not write:
        print("the tables in " + " and ".join(name for name, *_ in FILES) + " are what the "
              "buttons send")
    return 0


if __name__ == "__main__":
    sys.exit(main())
