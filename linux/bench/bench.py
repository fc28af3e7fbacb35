# SPDX-License-Identifier: GPL-3.0-or-later
"""The Linux benchmark's measurements; run through linux/bench/run.

    bench.py BIN_DIR [--starts N] [--clicks N] [--burst N] [--rounds N]

Every program runs on one fresh Xvfb and the session bus of the run, and every process started
here is ended by its pid.

Start-up: the time from starting a program to its window being mapped on the X server (seen
through the root window's substructure events) and to its first command at a listener
(vorlane-monitor --timestamps, another process), for vorlane, vorlane-bench-minimal (the
layout's widgets and nothing else) and vorlane-bench-qt (a QApplication that sends at once),
started alternately the same way. Peak memory: VmHWM of each program once its window is shown.

A click: vorlane-bench-xclick presses and releases the mouse over "40M" through XTest, as a real
mouse does, and listens on the bus itself: from the release leaving the clicker to the fifth
command arriving, one click at a time, on vorlane, on vorlane-bench-qt --widget (a bare QWidget
sending from its mouseReleaseEvent: the floor for a Qt widget program) and on vorlane-bench-xlib
(a bare Xlib window sending through libdbus), the three windows side by side and clicked in turn,
the same count each, so that every ratio compares clicks of the same moments. Throughput: every click at
once, the clicks a second from the first click leaving the clicker to the last command at the
listener, every command checked in order, against the bus floor: bursts of five sent straight
from a process, from the first burst's arrival to the last.
Beside those, vorlane-bench-click clicks inside the panel's own process with QTest.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
from processes import MapWatch, end, panel_env, start_xvfb  # noqa: E402


PANEL = "vorlane"
MINIMAL = "vorlane-bench-minimal"
QT_PEER = "vorlane-bench-qt"
XLIB_PEER = "vorlane-bench-xlib"
WIDGET_PEER = "the bare QWidget peer"
TITLES = {PANEL: "Vorlanes", QT_PEER: "Vorlane Qt peer", XLIB_PEER: "Vorlane Xlib peer",
          WIDGET_PEER: "Vorlane QWidget peer"}
PROGRAMS = {PANEL: [PANEL], XLIB_PEER: [XLIB_PEER], WIDGET_PEER: [QT_PEER, "--widget"]}


def peak_memory_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise RuntimeError("no VmHWM")


class Arrivals:
    """A listener that runs throughout the start-ups: the monotonic time of every command."""

    def __init__(self, bin_dir, env):
        self.process = subprocess.Popen([str(bin_dir / "vorlane-monitor"), "--timestamps"],
                                        env=env, stdout=subprocess.PIPE, text=True)
        if not self.process.stdout.readline().startswith("listening"):
            raise RuntimeError("the monitor did not start")
        self.times = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.times.append(float(line.split()[0]))

    def count(self):
        with self.lock:
            return len(self.times)

    def first_after(self, index, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if len(self.times) > index:
                    return self.times[index]
            time.sleep(0.005)
        raise RuntimeError("no command arrived")


def start_once(x11, arrivals, program, env, cwd, sends):
    """Start to window shown, start to first command (when `sends`), and peak memory."""
    x11.drain()
    before = arrivals.count() if sends else 0
    started = time.monotonic()
    process = subprocess.Popen([str(program)], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        shown, _ = x11.wait_for(process)
        first = arrivals.first_after(before) - started if sends else None
        time.sleep(0.3)  # let it settle: paint, fonts, the bus
        return shown - started, first, peak_memory_kib(process.pid)
    finally:
        end(process)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def xclick(bin_dir, env, cwd, args, programs):
    """Runs the clicker (or the floor's listener) against `programs` (each a command line),
    started once it listens."""
    clicker = subprocess.Popen([str(bin_dir / "vorlane-bench-xclick")] + args, env=env,
                               stdout=subprocess.PIPE, text=True)
    targets = []
    try:
        if clicker.stdout.readline().strip() != "listening":
            raise RuntimeError("the clicker did not start")
        for program in programs:
            targets.append(subprocess.Popen([str(program[0])] + program[1:], env=env, cwd=cwd,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        out, _ = clicker.communicate(timeout=600)
        if clicker.returncode != 0:
            raise RuntimeError(f"vorlane-bench-xclick {' '.join(args)} failed")
        return out.split()
    finally:
        end(clicker)
        for target in targets:
            end(target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", type=pathlib.Path)
    parser.add_argument("--starts", type=int, default=20)
    parser.add_argument("--clicks", type=int, default=2000)
    parser.add_argument("--burst", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    bin_dir = args.bin_dir.resolve()

    xvfb, display = start_xvfb()
    work = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-bench-"))
    processes = []
    try:
        env = panel_env(display)
        x11 = MapWatch(display)
        # Copies, so that vorlane's settings file lies in a folder of the benchmark's own.
        for name in (PANEL, MINIMAL, QT_PEER, XLIB_PEER):
            shutil.copy2(bin_dir / name, work / name)

        arrivals = Arrivals(bin_dir, env)
        processes.append(arrivals.process)
        sends = {PANEL: True, MINIMAL: False, QT_PEER: True}
        shown = {name: [] for name in sends}
        first = {name: [] for name in sends}
        memory = {name: [] for name in sends}
        for name in sends:  # one run each to warm the caches, not counted
            start_once(x11, arrivals, work / name, env, work, sends[name])
        for _ in range(args.starts):
            for name in sends:
                seconds, first_seconds, kib = start_once(x11, arrivals, work / name, env, work,
                                                         sends[name])
                shown[name].append(seconds)
                first[name].append(first_seconds)
                memory[name].append(kib)
        end(arrivals.process)  # a second listener would slow the bus for the clicks

        # One click at a time, three windows side by side and clicked in turn (A, B, C, A, B,
        # C ...), so that whatever else the machine does at a moment falls on all alike: vorlane,
        # the bare QWidget peer and the bare Xlib peer. Each round starts the programs anew, and
        # where the scheduler puts a program's threads decides much of its clicks' time: many
        # short rounds, so that no one placement weighs for long. The order (and so the place
        # on the screen) turns round by round.
        trio = (PANEL, WIDGET_PEER, XLIB_PEER)
        latency_ms = {name: [] for name in trio}
        for turn in range(args.rounds):
            names = trio[turn % 3:] + trio[:turn % 3]
            out = xclick(bin_dir, env, work,
                         ["latency", str(args.clicks // args.rounds)] + [TITLES[n] for n in names],
                         [[work / PROGRAMS[n][0]] + PROGRAMS[n][1:] for n in names])
            for window, microseconds in zip(out[::2], out[1::2]):
                latency_ms[names[int(window)]].append(int(microseconds) / 1000)

        throughput = {name: [] for name in (PANEL, XLIB_PEER, QT_PEER, "floor")}
        for _ in range(3):
            for name in throughput:
                if name == "floor":
                    out = xclick(bin_dir, env, work, ["floor", str(args.burst)],
                                 [[work / XLIB_PEER, "--burst", str(args.burst)]])
                else:
                    out = xclick(bin_dir, env, work, ["throughput", TITLES[name],
                                                      str(args.burst)], [[work / name]])
                throughput[name].append(float(out[1]))

        monitor = subprocess.Popen([str(bin_dir / "vorlane-monitor"), "--timestamps", "--count",
                                    str(5 * (args.clicks + 1))], env=env, stdout=subprocess.PIPE,
                                   text=True)
        processes.append(monitor)
        if not monitor.stdout.readline().startswith("listening"):
            raise RuntimeError("the monitor did not start")
        # Read as the lines come, so that a full pipe never holds the monitor back.
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(l.split() for l in monitor.stdout))
        reader.start()
        clicker = subprocess.run([str(bin_dir / "vorlane-bench-click"), str(args.clicks)], env=env,
                                 capture_output=True, text=True, timeout=600, check=True)
        rows = [line.split() for line in clicker.stdout.splitlines() if line.startswith("click ")]
        clicks = [int(row[1]) for row in rows]
        reader.join(timeout=30)  # the monitor ends after start-up's five and five a click
        last_of_click = [lines[5 * (i + 1) + 4] for i in range(len(clicks))]
        assert all(line[1] == "frequency" for line in last_of_click)
        in_process_ms = [(round(float(line[0]) * 1e6) - clicked) / 1000
                         for line, clicked in zip(last_of_click, clicks)]
    finally:
        for process in processes:
            end(process)
        end(xvfb)
        shutil.rmtree(work, ignore_errors=True)

    median = statistics.median
    p99 = lambda values: percentile(values, 0.99)

    def row(measure, ours, theirs, unit, goal, digits=1):
        ratio = f"{ours / theirs:.2f}" if theirs else ""
        theirs_text = f"{theirs:.{digits}f} {unit}" if theirs else ""
        print(f"| {measure} | {ours:.{digits}f} {unit} | {theirs_text} | {ratio} | {goal} |")

    print("The machine's load (1, 5 and 15 minutes) at the end: %.2f %.2f %.2f\n" % os.getloadavg())
    print("Each ratio is from this one run, its two sides taken in turn (A, B, A, B ...), the same "
          "count of each: the start-ups one program after another, the clicks on three windows "
          "side by side clicked in turn, the floods program after program in each of 3 rounds.\n")
    print("| measure | vorlane | yardstick | ratio | goal |")
    print("|---|---|---|---|---|")
    row(f"start to window shown, median of {args.starts} (minimal Qt window)",
        median(shown[PANEL]) * 1000, median(shown[MINIMAL]) * 1000, "ms", "within 1.1x")
    row(f"start to first command at a listener, median (QApplication and send)",
        median(first[PANEL]) * 1000, median(first[QT_PEER]) * 1000, "ms", "within 1.2x")
    row("peak memory (VmHWM), median (minimal Qt window)", median(memory[PANEL]) / 1024,
        median(memory[MINIMAL]) / 1024, "MiB", "within 1.05x")
    count = len(latency_ms[PANEL])
    for label, measure, goal, widget_goal in (
            (f"median of {count}", median, "within 1.25x", "within 1.1x"),
            ("99th percentile", p99, "within 1.5x", "")):
        row(f"X click to fifth command at a listener, {label} (bare Xlib)",
            measure(latency_ms[PANEL]), measure(latency_ms[XLIB_PEER]), "ms", goal, 3)
        row(f"the same, the panel against the bare QWidget, {label}",
            measure(latency_ms[PANEL]), measure(latency_ms[WIDGET_PEER]), "ms", widget_goal, 3)
        row(f"the same, the bare QWidget against bare Xlib, {label}",
            measure(latency_ms[WIDGET_PEER]), measure(latency_ms[XLIB_PEER]), "ms", "", 3)
    row(f"clicks a second, {args.burst} at once, median of 3 (bus floor: bursts of five)",
        median(throughput[PANEL]), median(throughput["floor"]), "/s", "at least 0.5x", 0)
    row("the same, bare Xlib against the bus floor", median(throughput[XLIB_PEER]),
        median(throughput["floor"]), "/s", "", 0)
    row("the same, one-button Qt program against the bus floor", median(throughput[QT_PEER]),
        median(throughput["floor"]), "/s", "", 0)
    row(f"QTest click in the panel's process to last command, median of {len(in_process_ms)}",
        median(in_process_ms), 0, "ms", "", 3)
    row("the same, 99th percentile", p99(in_process_ms), 0, "ms", "", 3)


if __name__ == "__main__":
    sys.exit(main())
