# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up under Wine; run through windows/bench/run (./dev bench-wine).

    start_bench.py SESSION_DIR BIN_DIR [--starts N]

In the Wine session that windows/tools/wine/session started in SESSION_DIR (its Xvfb display and its
wineserver, which stays up, so that each start is the program's own and not Wine's), vorlane.exe
and vorlane-bench-minimal.exe (a plain Win32 window with the layout's controls and nothing else)
are started in turn, N times each, after one start each that is not counted. A start is timed
from starting `wine PROGRAM` to the program's window being mapped on the display (its MapNotify,
seen through the root window's substructure events); the window is then closed as a window
manager's close button does. Every process started here is ended by its pid.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "linux" / "tests" / "support"))
from processes import MapWatch, close_window, end  # noqa: E402

PROGRAMS = {"vorlane.exe": b"Vorlanes", "vorlane-bench-minimal.exe": b"Vorlane minimal window"}


def start_once(watch, program, env, display):
    """Start to window shown, in seconds."""
    watch.drain()
    started = time.monotonic()
    process = subprocess.Popen(["wine", str(program)], env=env, cwd=program.parent,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        shown, window = watch.wait_for(process, PROGRAMS[program.name])
        time.sleep(0.3)  # let it settle, as a user would, before closing it
        close_window(display, window)
        process.wait(timeout=20)
        return shown - started
    finally:
        end(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("session_dir", type=pathlib.Path)
    parser.add_argument("bin_dir", type=pathlib.Path)
    parser.add_argument("--starts", type=int, default=20)
    args = parser.parse_args()
    session = args.session_dir.resolve()
    display = ":" + (session / "display").read_text().strip()
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=str(session / "prefix"), WINEARCH="win64",
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    # Copies in a folder of the benchmark's own, where the panel keeps its settings file.
    work = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-bench-wine-"))
    try:
        programs = []
        for name in PROGRAMS:
            shutil.copy2(args.bin_dir.resolve() / name, work / name)
            programs.append(work / name)
        watch = MapWatch(display)
        for program in programs:  # one start each to warm the caches, not counted
            start_once(watch, program, env, display)
        shown = {program.name: [] for program in programs}
        for _ in range(args.starts):
            for program in programs:
                shown[program.name].append(start_once(watch, program, env, display))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    ours = statistics.median(shown["vorlane.exe"]) * 1000
    theirs = statistics.median(shown["vorlane-bench-minimal.exe"]) * 1000
    print("The machine's load (1, 5 and 15 minutes) at the end: %.2f %.2f %.2f\n" % os.getloadavg())
    print("The ratio is from this one run: the two programs started in turn (A, B, A, B ...), "
          f"{args.starts} starts each.\n")
    print("| measure | vorlane.exe | yardstick | ratio | goal |")
    print("|---|---|---|---|---|")
    print(f"| start to window shown under Wine, median of {args.starts} (minimal Win32 window "
          f"with the same controls) | {ours:.0f} ms | {theirs:.0f} ms | {ours / theirs:.2f} | "
          f"within 1.1x |")


if __name__ == "__main__":
    sys.exit(main())
