#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The rig bridge's benchmark (./dev bench-rig): real clicks on the panel, through the bridge,
to rigctld's dummy rig, in one interleaved run.

    dbus-run-session -- python3 linux/rigctl/bench/bench.py BIN_DIR [--rounds N]
        [--wine SESSION_DIR WINDOWS_BIN_DIR]

BIN_DIR holds vorlane, vorlane-rigctl and vorlane-bench-xclick. The panel runs on an Xvfb of
the benchmark's own with the bridge on the run's session bus; with --wine, vorlane.exe and
vorlane-rigctl.exe run as well, in that Wine session (its own Xvfb), against the same rigctld -m 1
on a free port. vorlane-bench-xclick clicks each panel through XTest, as a mouse does, and says
when the last release left it. A connection of the benchmark's own polls the rig ("f", "m")
until it holds what the clicks asked for. Each measure is set against the same lines sent
straight to rigctld on a second connection:

- a band click (40M and 20M in turn) until the rig is on the click's frequency, against a bare
  F line; the rig is idle before each;
- a burst of 100 clicks (40M and 20M in turn, then 17M), from the last click until the rig holds
  the last click's frequency and mode, against those last F and M lines sent straight; the rig
  is on 15M (clicked on the panel) before each.

Every round measures each bridge once, the two in turn (A, B, then B, A), with the same count
of each; the ratios between the bridges come from those same rounds.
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

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
from processes import end, free_port, panel_env, start_xvfb, wait_for_listener  # noqa: E402
from rig_client import Rig  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("bin")
parser.add_argument("--rounds", type=int, default=40)
parser.add_argument("--bursts", type=int, default=15)
parser.add_argument("--wine", nargs=2, metavar=("SESSION_DIR", "WINDOWS_BIN_DIR"))
options = parser.parse_args()

# What each clicked band sends with SSB chosen (the panel's start): centre and mode.
BANDS = {"Meter15": (21275000, "USB"), "Meter17": (18118000, "USB"), "Meter20": (14225000, "USB"),
         "Meter40": (7200000, "LSB")}
BURST = ["Meter40", "Meter20"] * 49 + ["Meter40", "Meter17"]
# The dummy rig takes about 20 ms for F and for M: a click's lines are all done after this.
IDLE = 0.15


class Clicker:
    """vorlane-bench-xclick serving one panel's window: each click's last release, in seconds
    of the monotonic clock."""

    def __init__(self, bin_dir, env):
        self.popen = subprocess.Popen([str(bin_dir / "vorlane-bench-xclick"), "serve", "Vorlanes"],
                                      env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True)
        if self.popen.stdout.readline().strip() != "ready":
            raise RuntimeError("the clicker found no panel")

    def send(self, line):
        self.popen.stdin.write(line + "\n")
        self.popen.stdin.flush()
        return int(self.popen.stdout.readline()) / 1e6


class Bridge:
    """One panel and its bridge, on one platform."""

    def __init__(self, name, processes, clicker):
        self.name, self.processes, self.clicker = name, processes, clicker
        self.clicks, self.bares, self.bursts, self.lasts = [], [], [], []


def start_linux(bin_dir, port, work, started):
    xvfb, display = start_xvfb()
    started.append(xvfb)
    env = panel_env(display)
    started.append(subprocess.Popen([str(bin_dir / "vorlane-rigctl"), "--quiet", "--port",
                                     str(port)], stdin=subprocess.DEVNULL))
    started.append(subprocess.Popen([str(bin_dir / "vorlane"), "--settings",
                                     str(work / "linux.ini")], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL))
    clicker = Clicker(bin_dir, env)
    started.append(clicker.popen)
    return Bridge("vorlane-rigctl", started[-4:], clicker)


def start_wine(bin_dir, session, windows_bin, port, work, started):
    with open(os.path.join(session, "display")) as display:
        env = dict(os.environ, WINEPREFIX=os.path.join(session, "prefix"), WINEARCH="win64",
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                   DISPLAY=":" + display.read().strip())
    # A copy, so that its settings file lies beside it in a folder of the benchmark's own.
    (work / "wine").mkdir()
    panel = shutil.copy2(os.path.join(windows_bin, "vorlane.exe"), work / "wine")
    started.append(subprocess.Popen(["wine", os.path.join(windows_bin, "vorlane-rigctl.exe"),
                                     "--quiet", "--port", str(port)], env=env,
                                    stdin=subprocess.DEVNULL))
    started.append(subprocess.Popen(["wine", str(panel)], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    clicker = Clicker(bin_dir, env)
    started.append(clicker.popen)
    return Bridge("vorlane-rigctl.exe under Wine", started[-3:], clicker)


def measure_round(bridge, poll, straight, round_):
    """One band click and, in the rounds that have one, one burst, each with its reference."""
    name = "Meter40" if round_ % 2 == 0 else "Meter20"
    centre, mode = BANDS[name]
    released = bridge.clicker.send(f"click {name}")
    bridge.clicks.append(poll.wait_for(lambda: poll.ask("f")[0], str(centre)) - released)
    poll.wait_for(poll.tuned, (str(centre), mode))
    time.sleep(IDLE)
    start = time.monotonic()
    straight.socket.sendall(f"F {centre + 500}\n".encode())
    bridge.bares.append(poll.wait_for(lambda: poll.ask("f")[0], str(centre + 500)) - start)
    straight.line()
    time.sleep(IDLE)

    if round_ >= options.bursts:
        return
    bridge.clicker.send("click Meter15")
    poll.wait_for(poll.tuned, (str(BANDS["Meter15"][0]), BANDS["Meter15"][1]))
    time.sleep(IDLE)
    last = (str(BANDS[BURST[-1]][0]), BANDS[BURST[-1]][1])
    released = bridge.clicker.send("burst " + str(len(BURST)) + " " + " ".join(BURST))
    bridge.bursts.append(poll.wait_for(poll.tuned, last) - released)
    time.sleep(IDLE)
    straight.ask(f"F {BANDS['Meter15'][0]}")
    start = time.monotonic()
    straight.ask(f"F {last[0]}")
    straight.ask(f"M {last[1]} 0")
    bridge.lasts.append(poll.wait_for(poll.tuned, last) - start)
    time.sleep(IDLE)


def p90(values):
    return statistics.quantiles(values, n=10)[-1]


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def main():
    port = free_port()
    started = []
    work = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-bench-rig-"))
    rigctld = subprocess.Popen(["rigctld", "-m", "1", "-T", "127.0.0.1", "-t", str(port)])
    started.append(rigctld)
    try:
        wait_for_listener(port, lambda: rigctld.poll() is None,
                          lambda: f"rigctld ended with status {rigctld.returncode}", timeout=5)
        poll = Rig(port)
        straight = Rig(port)
        bin_dir = pathlib.Path(options.bin).resolve()
        bridges = [start_linux(bin_dir, port, work, started)]
        if options.wine:
            bridges.append(start_wine(bin_dir, *options.wine, port, work, started))
        time.sleep(1)  # the start-ups' tuning sets have reached the rig
        for round_ in range(options.rounds):
            for bridge in bridges if round_ % 2 == 0 else bridges[::-1]:
                measure_round(bridge, poll, straight, round_)

        print("The machine's load (1, 5 and 15 minutes) at the end: %.2f %.2f %.2f\n" % os.getloadavg())
        print(f"{options.rounds} band clicks and {options.bursts} bursts a bridge, real X clicks, "
              "each bridge's round beside the same lines sent straight, the bridges in turn "
              "(A, B, B, A ...).\n")
        print("| measure | through the bridge | straight to rigctld | ratio | goal |")
        print("|---|---|---|---|---|")
        for bridge in bridges:
            rows = [
                ("band click to the rig on its frequency, median", statistics.median(bridge.clicks),
                 statistics.median(bridge.bares), "within 1.1x"),
                ("band click to the rig on its frequency, 90th percentile", p90(bridge.clicks),
                 p90(bridge.bares), "within 1.2x"),
                ("burst of 100 clicks to the rig on the last frequency and mode, median",
                 statistics.median(bridge.bursts), statistics.median(bridge.lasts), "within 1.1x"),
                ("the same, 90th percentile", p90(bridge.bursts), p90(bridge.lasts), ""),
            ]
            print(f"| **{bridge.name}** | | | | |")
            for measure_name, a, b, goal in rows:
                print(f"| {measure_name} | {ms(a)} | {ms(b)} | {a / b:.2f} | {goal} |")
        if len(bridges) == 2:
            linux, wine = bridges
            print("\n| measure | vorlane-rigctl.exe under Wine | vorlane-rigctl | ratio | goal |")
            print("|---|---|---|---|---|")
            for measure_name, values, statistic in [
                    ("band click, median", "clicks", statistics.median),
                    ("band click, 90th percentile", "clicks", p90),
                    ("burst of 100 clicks, median", "bursts", statistics.median)]:
                a, b = statistic(getattr(wine, values)), statistic(getattr(linux, values))
                print(f"| {measure_name} | {ms(a)} | {ms(b)} | {a / b:.2f} | within 1.1x |")
    finally:
        for process in reversed(started):
            end(process)
        shutil.rmtree(work, ignore_errors=True)


main()
