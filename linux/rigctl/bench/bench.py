#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The rig bridge's benchmark (./dev bench-rig), against rigctld's dummy rig, in one run.

    dbus-run-session -- python3 linux/rigctl/bench/bench.py BIN_DIR [--rounds N]

BIN_DIR holds vorlane-rigctl and rigctl_test_sender (the tests' stand-in for the panel, which
posts the panel's signals on the session bus). rigctld -m 1 listens on a free port; a second
connection of the benchmark's own polls the rig ("f", then the other settings) until it reports
what was sent. Two measures, each against the same lines sent straight to rigctld:

- a band click (the gain, then centre, span, mode, frequency, as the panel posts them) until the
  rig reports the click's frequency, against a bare F line;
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

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests"))
from processes import free_port, wait_for_listener  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("bin")
parser.add_argument("--rounds", type=int, default=30)
options = parser.parse_args()

GAIN, CENTRE, SPAN, FREQUENCY, MODE = 0x90, 0x50, 0x60, 0x70, 0x80
MODES = {3: "USB", 4: "LSB", 5: "CW"}
GAINS = {0: ("10", "0"), 1: ("0", "0"), 2: ("0", "10"), 3: ("0", "20")}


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
    def __init__(self, path):
        self.popen = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True)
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
        bridge = subprocess.Popen([os.path.join(options.bin, "vorlane-rigctl"), "--quiet",
                                   "--port", str(port)])
        started.append(bridge)
        sender = Sender(os.path.join(options.bin, "rigctl_test_sender"))
        started.append(sender.popen)
        poll = Rig(port)
        straight = Rig(port)
        time.sleep(0.5)  # the bridge listens

        # A band click against a bare F line, alternating between two bands.
        bands = [(7200000, 4, 1), (14225000, 3, 0)]
        clicks, bares = [], []
        for round_ in range(options.rounds):
            centre, mode, gain = bands[round_ % 2]
            start = time.perf_counter()
            sender.post(click(centre, mode, gain))
            clicks.append(poll.wait_for(lambda: poll.ask("f")[0], str(centre)) - start)
            time.sleep(0.1)  # the rest of the click goes out
            start = time.perf_counter()
            straight.socket.sendall(f"F {centre + 500}\n".encode())
            bares.append(poll.wait_for(lambda: poll.ask("f")[0], str(centre + 500)) - start)
            straight.line()
            time.sleep(0.05)

        # A burst of 100 clicks to its last values, against the last values sent straight.
        bursts, lasts, posting = [], [], []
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
            time.sleep(0.1)
            start = time.perf_counter()
            posted = sender.post(burst)
            posting.append(posted - start)
            bursts.append(poll.wait_for(poll.state, state_for(*last)) - posted)
            time.sleep(0.1)
            for line in lines_for(*elsewhere):
                straight.ask(line)
            start = time.perf_counter()
            for line in lines_for(*last):
                straight.ask(line)
            lasts.append(poll.wait_for(poll.state, state_for(*last)) - start)
            time.sleep(0.1)

        rows = [
            ("band click to the rig on its frequency, median", clicks, bares, "within 1.1x"),
            ("burst of 100 clicks to the rig on the last values, median", bursts, lasts,
             "within 1.1x"),
        ]
        print("| measure | through vorlane-rigctl | straight to rigctld | ratio | goal |")
        print("|---|---|---|---|---|")
        for name, through, direct, goal in rows:
            a, b = statistics.median(through), statistics.median(direct)
            print(f"| {name} | {ms(a)} | {ms(b)} | {a / b:.2f} | {goal} |")
        print(f"\n{len(clicks)} clicks, {len(bursts)} bursts; posting a burst of 100 clicks took "
              f"{ms(statistics.median(posting))} (median), not counted.")
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait()


main()
