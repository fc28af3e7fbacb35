#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The rig bridge's benchmark (./dev bench-rig), against rigctld's dummy rig, in one run.

    dbus-run-session -- python3 linux/rigctl/bench/bench.py BIN_DIR [--rounds N]
        [--wine SESSION_DIR WINDOWS_BIN_DIR]

BIN_DIR holds vorlane-rigctl and rigctl_test_sender (the tests' stand-in for the panel, which
posts the panel's signals on the session bus). With --wine, vorlane-rigctl.exe and its own
stand-in (which posts the panel's window messages) run in that Wine session as well, against the
same server. rigctld -m 1 listens on a free port; a second connection of the benchmark's own
polls the rig ("f", then the other settings) until it reports what was sent. Each measure is set
against the same lines sent straight to rigctld:

- a band click (the gain, then centre, span, mode, frequency, as the panel posts them) until the
  rig reports the click's frequency, against a bare F line; the rig is idle before each click;
- a burst of 100 clicks, from the last click posted until the rig reports every setting of the
  last click, against the last click's seven lines sent one after another.
"""

import argparse
import os
import pathlib
import socket
import statistics
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
from processes import free_port, wait_for_listener  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("bin")
parser.add_argument("--rounds", type=int, default=40)
parser.add_argument("--wine", nargs=2, metavar=("SESSION_DIR", "WINDOWS_BIN_DIR"))
options = parser.parse_args()

GAIN, CENTRE, SPAN, FREQUENCY, MODE = 0x90, 0x50, 0x60, 0x70, 0x80
MODES = {3: "USB", 4: "LSB", 5: "CW"}
GAINS = {0: ("10", "0"), 1: ("0", "0"), 2: ("0", "10"), 3: ("0", "20")}
# The dummy rig takes about 20 ms for F and for M: a click's lines are all done after this.
IDLE = 0.15


def click(centre, mode, gain, span=150000):
    return [(GAIN, gain), (CENTRE, centre), (SPAN, span), (MODE, mode), (FREQUENCY, centre)]


def lines_for(centre, mode, gain, span=150000):
    preamp, att = GAINS[gain]
    return [f"F {centre}", f"M {MODES[mode]} 0", f"L PREAMP {preamp}", f"L ATT {att}",
            "L SPECTRUM_MODE 2", f"L SPECTRUM_EDGE_LOW {centre - span // 2}",
            f"L SPECTRUM_EDGE_HIGH {centre + span // 2}"]


def state_for(centre, mode, gain, span=150000):
    return [str(centre), MODES[mode], *GAINS[gain], str(centre - span // 2),
            str(centre + span // 2)]


class Rig:
    """A connection to rigctld: one command, one answer."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def line(self):
        while b"\n" not in self.buffer:
            self.buffer += self.socket.recv(4096)
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def ask(self, command, answers=1):
        self.socket.sendall(command.encode() + b"\n")
        return [self.line() for _ in range(answers)]

    def state(self):
        frequency = self.ask("f")[0]
        mode = self.ask("m", 2)[0]
        return [frequency, mode] + [self.ask(f"l {level}")[0] for level in
                                    ("PREAMP", "ATT", "SPECTRUM_EDGE_LOW", "SPECTRUM_EDGE_HIGH")]

    def wait_for(self, read, expected):
        while read() != expected:
            pass
        return time.perf_counter()


class Sender:
    """The stand-in for the panel: posts the commands written to its stdin."""

    def __init__(self, args, env=None):
        self.popen = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True, env=env)
        assert self.popen.stdout.readline().strip() == "ready"
        self.posted = 0

    def post(self, commands):
        """Posts the commands; the time when the last of them has left."""
        self.popen.stdin.write("".join(f"{code} {value}\n" for code, value in commands))
        self.popen.stdin.flush()
        self.posted += len(commands)
        while self.popen.stdout.readline().strip() != f"posted {self.posted}":
            pass
        return time.perf_counter()


def wine_env(session):
    with open(os.path.join(session, "display")) as display:
        return dict(os.environ, WINEPREFIX=os.path.join(session, "prefix"), WINEARCH="win64",
                    WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                    DISPLAY=":" + display.read().strip())


def measure(sender, poll, straight):
    """The clicks and the bursts through one bridge, each with its straight reference."""
    # A band click against a bare F line, alternating between two bands.
    bands = [(7200000, 4, 1), (14225000, 3, 0)]
    clicks, bares = [], []
    for round_ in range(options.rounds):
        centre, mode, gain = bands[round_ % 2]
        start = time.perf_counter()
        sender.post(click(centre, mode, gain))
        clicks.append(poll.wait_for(lambda: poll.ask("f")[0], str(centre)) - start)
        poll.wait_for(poll.state, state_for(centre, mode, gain))
        time.sleep(IDLE)
        start = time.perf_counter()
        straight.socket.sendall(f"F {centre + 500}\n".encode())
        bares.append(poll.wait_for(lambda: poll.ask("f")[0], str(centre + 500)) - start)
        straight.line()
        time.sleep(IDLE)

    # A burst of 100 clicks to its last values, against the last values sent straight.
    bursts, lasts = [], []
    for round_ in range(max(5, options.rounds // 3)):
        base = 7000000 + round_ * 200000
        burst = []
        for step in range(100):
            burst += click(base + step * 1000, 3 + step % 3, step % 4)
        last = (base + 99000, 3 + 99 % 3, 99 % 4)
        elsewhere = (21025000, 5, 2)
        # The rig somewhere else first, through the bridge: it sends again only the gain and
        # the window it has not last sent itself.
        sender.post(click(*elsewhere))
        poll.wait_for(poll.state, state_for(*elsewhere))
        time.sleep(IDLE)
        posted = sender.post(burst)
        bursts.append(poll.wait_for(poll.state, state_for(*last)) - posted)
        time.sleep(IDLE)
        for line in lines_for(*elsewhere):
            straight.ask(line)
        start = time.perf_counter()
        for line in lines_for(*last):
            straight.ask(line)
        lasts.append(poll.wait_for(poll.state, state_for(*last)) - start)
        time.sleep(IDLE)
    return clicks, bares, bursts, lasts


def p90(values):
    return statistics.quantiles(values, n=10)[-1]


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def main():
    port = free_port()
    started = []
    rigctld = subprocess.Popen(["rigctld", "-m", "1", "-T", "127.0.0.1", "-t", str(port)])
    started.append(rigctld)
    try:
        wait_for_listener(port, lambda: rigctld.poll() is None,
                          lambda: f"rigctld ended with status {rigctld.returncode}", timeout=5)
        poll = Rig(port)
        straight = Rig(port)
        bridges = [("vorlane-rigctl", os.path.join(options.bin, "vorlane-rigctl"),
                    os.path.join(options.bin, "rigctl_test_sender"), [], None)]
        if options.wine:
            session, windows_bin = options.wine
            bridges.append(("vorlane-rigctl.exe under Wine",
                            os.path.join(windows_bin, "vorlane-rigctl.exe"),
                            os.path.join(windows_bin, "rigctl_test_sender.exe"), ["wine"],
                            wine_env(session)))
        results = {}
        for name, bridge_path, sender_path, runner, env in bridges:
            bridge = subprocess.Popen([*runner, bridge_path, "--quiet", "--port", str(port)],
                                      env=env, stdin=subprocess.DEVNULL)
            started.append(bridge)
            sender = Sender([*runner, sender_path], env)
            started.append(sender.popen)
            time.sleep(1 if env else 0.5)  # the bridge listens
            results[name] = measure(sender, poll, straight)
            for process in (sender.popen, bridge):
                process.terminate()
                process.wait()

        print("| measure | through the bridge | straight to rigctld | ratio | goal |")
        print("|---|---|---|---|---|")
        for name, (clicks, bares, bursts, lasts) in results.items():
            rows = [
                ("band click to the rig on its frequency, median", statistics.median(clicks),
                 statistics.median(bares), "within 1.1x"),
                ("band click to the rig on its frequency, 90th percentile", p90(clicks),
                 p90(bares), "within 1.2x"),
                ("burst of 100 clicks to the rig on the last values, median",
                 statistics.median(bursts), statistics.median(lasts), "within 1.1x"),
            ]
            print(f"| **{name}** | | | | |")
            for measure_name, a, b, goal in rows:
                print(f"| {measure_name} | {ms(a)} | {ms(b)} | {a / b:.2f} | {goal} |")
        if len(results) == 2:
            (linux, wine) = results.values()
            print("\n| measure | vorlane-rigctl.exe under Wine | vorlane-rigctl | ratio | goal |")
            print("|---|---|---|---|---|")
            for measure_name, index, statistic in [
                    ("band click, median", 0, statistics.median),
                    ("band click, 90th percentile", 0, p90),
                    ("burst of 100 clicks, median", 2, statistics.median)]:
                a, b = statistic(wine[index]), statistic(linux[index])
                print(f"| {measure_name} | {ms(a)} | {ms(b)} | {a / b:.2f} | within 1.1x |")
        clicks = next(iter(results.values()))[0]
        print(f"\n{len(clicks)} clicks and {max(5, options.rounds // 3)} bursts a bridge.")
    finally:
        for process in reversed(started):
            if process.poll() is None:
                process.terminate()
                process.wait()


main()
