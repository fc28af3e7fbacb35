# SPDX-License-Identifier: GPL-3.0-or-later
"""The settings file's part of the Linux benchmark; run through linux/bench/run.

    settings_bench.py BIN_DIR [--starts N] [--megabytes N]

vorlane started with a settings file of 50 MB of three kinds (blank lines; "k=1" lines inside
the [User] section that start-up searches, before its three keys; one line holding a 50 MB
value), its five settings at the file's end, against the same program with the usual small file,
the four started in turn. Start-up is the time from
starting the program to its window being mapped; peak memory is VmHWM once the window is shown.
Every process started here is ended by its pid.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from bench import MapWatch, end, panel_env, start_once, start_xvfb  # noqa: E402

USER_KEYS = "CallSign=K1ABC\nFreqSpan=150\nFreqScroll=50\n"
LAST_DATA = "[LastData]\nFormLeft=1065\nFormTop=2430\n"
SETTINGS = "[User]\n" + USER_KEYS + LAST_DATA


def files(size):
    """The name and the text of each kind of file, `size` bytes before the settings."""
    return [
        ("usual small file", SETTINGS.encode()),
        ("blank lines", b"\n" * size + SETTINGS.encode()),
        ('"k=1" lines in [User]', b"[User]\n" + b"k=1\n" * (size // 4) +
         (USER_KEYS + LAST_DATA).encode()),
        ("one line of one value", b"[Other]\nk=" + b"v" * size + b"\n" + SETTINGS.encode()),
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", type=pathlib.Path)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--megabytes", type=int, default=50)
    args = parser.parse_args()
    size = args.megabytes * 1000 * 1000

    xvfb, display = start_xvfb()
    work = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-bench-settings-"))
    results = []
    try:
        env = panel_env(display)
        x11 = MapWatch(display)
        # A folder and a copy of the program for each kind of file, started in turn (A, B, C,
        # D, A, B ...), so that whatever else the machine does falls on all alike.
        kinds = files(size)
        starts = []
        for index, (name, text) in enumerate(kinds):
            folder = work / str(index)
            folder.mkdir()
            shutil.copy2(args.bin_dir.resolve() / "vorlane", folder / "vorlane")
            (folder / "Vorlane.ini").write_bytes(text)
            starts.append((x11, None, folder / "vorlane", env, folder, False))
            start_once(*starts[-1])  # warms the page cache, not counted
        runs = [[] for _ in starts]
        for _ in range(args.starts):
            for start, kind_runs in zip(starts, runs):
                kind_runs.append(start_once(*start))
        for (name, text), kind_runs in zip(kinds, runs):
            results.append((name, len(text), statistics.median(r[0] for r in kind_runs),
                            statistics.median(r[2] for r in kind_runs)))
    finally:
        end(xvfb)
        shutil.rmtree(work, ignore_errors=True)

    _, _, base_seconds, base_kib = results[0]
    print("The machine's load (1, 5 and 15 minutes) at the end: %.2f %.2f %.2f\n" % os.getloadavg())
    print(f"| settings file, median of {args.starts} starts | start to window shown | "
          f"above the small file | peak memory (VmHWM) | above the small file, x file size |")
    print("|---|---|---|---|---|")
    for name, file_size, seconds, kib in results:
        extra = (kib - base_kib) * 1024 / file_size if file_size > 1000 else 0
        print(f"| {name}, {file_size / 1e6:.0f} MB | {seconds * 1000:.0f} ms | "
              f"{(seconds - base_seconds) * 1000:.0f} ms | {kib / 1024:.1f} MiB | "
              f"{(kib - base_kib) / 1024:.1f} MiB, {extra:.2f}x |")


if __name__ == "__main__":
    sys.exit(main())
