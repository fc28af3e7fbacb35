#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real vorlane flooded with Press calls by scripts that send them all without waiting for
the answers, on a real X server (Xvfb) and a dbus-daemon of the test's own: meanwhile the window
answers the window manager's ping (_NET_WM_PING, sent here as a window manager sends it) and a
real click; every call is answered and every tuning set arrives whole; the memory the flood took
is given back. And the daemon killed in the middle of a flood: the panel says so in its own line,
and in no other.

    python3 flood_test.py BIN_DIR

Every process the test starts is ended by its pid; Xvfb picks a free display number itself and
the daemon listens on a socket in the test's own folder.
"""

import os
import pathlib
import queue
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from processes import (PanelCase, Process, WindowPing, close_window, find_window,  # noqa: E402
                       held_stopped)

BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
TIMEOUT = 15
# Far above what a live window takes, far below the seconds a window busy with a flood took.
ANSWER_BOUND = 1.0

STARTUP = ["centre 0x50 14225000", "span 0x60 150000", "mode 0x80 3", "frequency 0x70 14225000",
           "rfgain 0x90 1"]
# The order in which linux_test_press_client presses the bands.
BANDS = ["Meter80", "Meter60", "Meter40", "Meter30", "Meter20", "Meter17", "Meter15", "Meter12",
         "Meter10"]
# The gain options no band sets, so that their commands tell the clicks from the flood's: each
# one's place on the window (left, top, width, height in twips) and its command.
CLICKS = [((480, 8160, 855, 255), "rfgain 0x90 3"), ((480, 7800, 855, 255), "rfgain 0x90 2")]


def pixels(twips):
    return (twips + 7) // 15


class Flood(PanelCase):
    prefix = "vorlane-flood-"

    def setUp(self):
        super().setUp()
        self.copy_program(BIN_DIR / "vorlane")
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)  # so that Qt has nothing to say of its own
        self.daemon = Process(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--print-address=1", "--address=unix:dir=" + str(self.dir)],
                              self.started)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.daemon.next_line()
        self.monitor = Process([str(BIN_DIR / "vorlane-monitor")], self.started, env=self.env)
        self.assertTrue(self.monitor.next_line().startswith("listening"))
        self.panel = Process([str(self.dir / "vorlane")], self.started, env=self.env,
                             own_session=True)
        self.window = find_window(self.panel.popen, self.env)
        self.assertIsNotNone(self.window, self.panel.stderr)
        self.assertEqual(self.monitor.next_lines(5), STARTUP)
        self.pings = WindowPing(self.display)
        self.addCleanup(self.pings.close)

    def callers(self, count, calls):
        return [Process([str(BIN_DIR / "linux_test_press_client"), str(calls)], self.started,
                        env=self.env) for _ in range(count)]

    def answers(self, caller):
        """What a caller's calls were answered with, once it has had them all."""
        self.assertEqual(caller.popen.wait(timeout=600), 0, caller.stderr)
        caller.end()
        return [line for line in caller.stdout if not line.startswith("seconds")]

    def click(self, place):
        left, top, width, height = place
        # Into the option's indicator, the part of an option that takes a click.
        subprocess.run(["xdotool", "mousemove", "--window", str(self.window),
                        str(pixels(left) + 8), str(pixels(top + height // 2)), "click", "1"],
                       env=self.env, check=True, timeout=TIMEOUT)

    def commands_until(self, line, arrived):
        """Takes the monitor's lines into `arrived` until `line` has come; the seconds it took."""
        began = time.monotonic()
        while time.monotonic() - began < TIMEOUT:
            try:
                got = self.monitor.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            arrived.append(got)
            if got == line:
                return time.monotonic() - began
        self.fail(f"{line} never came")

    def resident_kib(self):
        status = pathlib.Path(f"/proc/{self.panel.popen.pid}/status").read_text()
        return int(re.search(r"VmRSS:\s+(\d+)", status).group(1))

    def band_sets(self):
        """Each band's tuning set as it comes in the cycle: the second round, one call at a time."""
        sets = {}
        for _ in range(2):
            for band in BANDS:
                result = subprocess.run(["gdbus", "call", "--session", "--dest",
                                         "org.vorlane.Panel", "--object-path",
                                         "/org/vorlane/Panel1", "--method",
                                         "org.vorlane.Panel1.Press", band], env=self.env,
                                        capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(result.returncode, 0, result.stderr)
                sets[band] = self.monitor.next_lines(5)
        return sets

    def cpu_ticks(self, process):
        fields = pathlib.Path(f"/proc/{process.popen.pid}/stat").read_text().rsplit(")", 1)[1]
        return sum(int(ticks) for ticks in fields.split()[11:13])  # utime, stime

    def wait_until_idle(self, process):
        """Returns once the process has used the processor and then stopped using it."""
        began = self.cpu_ticks(process)
        deadline = time.monotonic() + 120
        while self.cpu_ticks(process) == began:
            self.assertLess(time.monotonic(), deadline, "the flood never reached the bus")
            time.sleep(0.1)
        while True:
            ticks = self.cpu_ticks(process)
            time.sleep(0.5)
            if self.cpu_ticks(process) == ticks:
                return
            self.assertLess(time.monotonic(), deadline, "the bus never went quiet")

    def test_during_a_flood_the_window_answers_and_every_call_is_answered(self):
        self.assertIn("_NET_WM_PING", self.pings.protocols(self.window))
        sets = self.band_sets()
        idle = self.resident_kib()
        # The calls of four scripts wait at the bus while the panel is stopped, as they would
        # behind a panel that was busy or swapped out: all of them there when it goes on.
        callers, calls = 4, 8000
        with held_stopped(self.panel):
            flooding = self.callers(callers, calls)
            self.wait_until_idle(self.daemon)
        arrived = []
        rounds = 0
        while rounds < 6 and any(caller.alive() for caller in flooding):
            with self.subTest(round=rounds):
                self.assertIsNotNone(self.pings.ping(self.window, ANSWER_BOUND),
                                     "the window did not answer the ping")
                place, command = CLICKS[rounds % len(CLICKS)]
                began = time.monotonic()
                self.click(place)
                self.commands_until(command, arrived)
                self.assertLess(time.monotonic() - began, ANSWER_BOUND, "the click waited")
            rounds += 1
        self.assertGreaterEqual(rounds, 2, "the flood was over before the window was tried: " +
                                repr([(c.popen.poll(), c.stdout, c.stderr) for c in flooding]))

        for caller in flooding:
            self.assertEqual(self.answers(caller), [f"ok {calls}"])
        # Every set whole; the callers' sets interleaved, each caller's in its own order.
        clicked = {command for _, command in CLICKS}
        expected = callers * calls * 5 + rounds
        arrived += self.monitor.next_lines(expected - len(arrived))
        self.assertEqual(len(arrived), expected)
        flood = [line for line in arrived if line not in clicked]
        at = [callers] + [0] * (len(BANDS) - 1)  # how many callers are at each band of the cycle
        for first in range(0, len(flood), 5):
            band = next((i for i, b in enumerate(BANDS) if sets[b] == flood[first:first + 5]), None)
            self.assertIsNotNone(band, f"a broken set at {first}: {flood[first:first + 5]}")
            self.assertGreater(at[band], 0, f"{BANDS[band]} out of its callers' order at {first}")
            at[band] -= 1
            at[(band + 1) % len(BANDS)] += 1

        # What the flood took is given back, once the panel has answered it all.
        after = self.resident_kib()
        self.assertLess(after - idle, 8 * 1024, f"{idle} kiB idle, {after} kiB after the flood")
        self.assertEqual(self.panel.stderr, [])

    def test_a_daemon_killed_during_a_flood_leaves_only_the_panels_own_line(self):
        self.band_sets()
        flooding = self.callers(1, 20000)
        self.commands_until("rfgain 0x90 1", [])  # the flood has begun
        self.daemon.end()  # by its pid
        flooding[0].popen.wait(timeout=TIMEOUT)
        self.click(CLICKS[0][0])  # a click after the bus has gone, which the panel notices
        # Rounds of the panel's loop after the bus has gone: any notifier left on the closed
        # socket has been polled and complained by now.
        for _ in range(3):
            self.assertIsNotNone(self.pings.ping(self.window, ANSWER_BOUND))
        close_window(self.display, self.window)
        self.assertEqual(self.panel.popen.wait(timeout=TIMEOUT), 0, self.panel.stderr)
        self.panel.end()
        self.assertEqual(self.panel.stderr,
                         ["vorlane: the session bus has gone; commands to the receiver go nowhere"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
