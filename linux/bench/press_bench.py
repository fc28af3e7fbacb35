# SPDX-License-Identifier: GPL-3.0-or-later
"""Press calls sent without waiting, on a fresh Xvfb and the session bus of the run; run through
linux/bench/run.

    press_bench.py BIN_DIR [--presses N] [--runs N]

linux_test_press_client sends N Press calls to vorlane, cycling through the nine bands, all at
once, and then reads the answers; vorlane-monitor reads the commands. Each run checks that N
tuning sets arrived, whole and in the order of the calls; once with the monitor alone, once
with a second listener beside it that never reads its socket. The figures: the sets that
arrived and the calls a second (from the first call to the last answer). Every process started
here is ended by its pid.
"""

import argparse
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
from processes import end, panel_env, start_xvfb  # noqa: E402

BANDS = ["Meter80", "Meter60", "Meter40", "Meter30", "Meter20", "Meter17", "Meter15", "Meter12",
         "Meter10"]


class Monitor:
    """vorlane-monitor, its lines collected as they come."""

    def __init__(self, bin_dir, env):
        self.process = subprocess.Popen([str(bin_dir / "vorlane-monitor")], env=env,
                                        stdout=subprocess.PIPE, text=True)
        if not self.process.stdout.readline().startswith("listening"):
            raise RuntimeError("the monitor did not start")
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def take(self, count, timeout=60):
        """The next `count` lines, or as many as came until nothing came for `timeout` s."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if len(self.lines) >= count:
                    break
                before = len(self.lines)
            time.sleep(0.05)
            with self.lock:
                if len(self.lines) != before:
                    deadline = time.monotonic() + timeout
        with self.lock:
            taken, self.lines = self.lines[:count], self.lines[count:]
        return taken


def press_once(bin_dir, env, band):
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.vorlane.Panel", "--object-path",
                    "/org/vorlane/Panel1", "--method", "org.vorlane.Panel1.Press", band],
                   env=env, check=True, capture_output=True, timeout=15)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", type=pathlib.Path)
    parser.add_argument("--presses", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    bin_dir = args.bin_dir.resolve()

    xvfb, display = start_xvfb()
    work = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-press-bench-"))
    processes = []
    results = {False: [], True: []}  # beside a stalled listener: [(sets in order, calls/s)]
    try:
        env = panel_env(display)
        shutil.copy2(bin_dir / "vorlane", work / "vorlane")
        monitor = Monitor(bin_dir, env)
        processes.append(monitor.process)
        panel = subprocess.Popen([str(work / "vorlane")], env=env, cwd=work,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(panel)
        monitor.take(5)  # the start's commands
        time.sleep(0.5)  # the panel takes its name
        # Each band's tuning set as it comes in the cycle: the second round, one call at a time.
        sets = {}
        for _ in range(2):
            for band in BANDS:
                press_once(bin_dir, env, band)
                sets[band] = monitor.take(5)
        expected = [line for i in range(args.presses) for line in sets[BANDS[i % len(BANDS)]]]
        for _ in range(args.runs):
            for stalled in (False, True):
                client = subprocess.run([str(bin_dir / "linux_test_press_client"),
                                         str(args.presses)] +
                                        (["--stalled-listener"] if stalled else []),
                                        env=env, capture_output=True, text=True, timeout=600,
                                        check=True)
                figures = dict(line.rsplit(" ", 1) for line in client.stdout.splitlines())
                got = monitor.take(len(expected), timeout=10)
                whole = 0  # the sets that arrived whole and in order, before the first that did not
                while (whole < args.presses and
                       got[5 * whole:5 * whole + 5] == expected[5 * whole:5 * whole + 5]):
                    whole += 1
                if int(figures.get("ok", 0)) != args.presses:
                    print(f"warning: {client.stdout.split()}", file=sys.stderr)
                results[stalled].append((whole, args.presses / float(figures["seconds"])))
    finally:
        for process in reversed(processes):
            end(process)
        end(xvfb)
        shutil.rmtree(work, ignore_errors=True)

    print("| measure | vorlane | goal |")
    print("|---|---|---|")
    for stalled, label in ((False, "a reading listener"),
                           (True, "a stalled listener beside the reading one")):
        print(f"| {args.presses} pipelined Press calls, {label}: tuning sets whole and in order "
              f"(worst of {args.runs}) | {min(w for w, _ in results[stalled])} | "
              f"{args.presses} |")
        print(f"| the same, calls a second, median | "
              f"{statistics.median(r for _, r in results[stalled]):.0f} /s | |")


if __name__ == "__main__":
    sys.exit(main())
