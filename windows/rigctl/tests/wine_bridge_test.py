#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlane-rigctl.exe beside the real vorlane.exe in one Wine session, driving Debian's rigctld.

    python3 wine_bridge_test.py SESSION_DIR BRIDGE_EXE PANEL_DRIVER_EXE RIGCTLD RIGCTL

SESSION_DIR is a Wine session started by windows/tools/wine/session (the Windows tests' fixture). The
panel is started and clicked by the driver, a Windows program of the tests; the rig servers run on
the Linux side on free ports (Wine's sockets are the host's), and the rigs are read back with
rigctl. The Windows programs write to files, since Wine's background processes may inherit a
pipe and keep it open. Every process the test starts is ended by its pid.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "linux" / "tests" / "support"))
from processes import FileProcess, SilentNameServer, free_port, wait_for_listener  # noqa: E402

SESSION, BRIDGE, DRIVER, RIGCTLD, RIGCTL = sys.argv[1:6]
del sys.argv[1:6]
TIMEOUT = 30


def wine_env():
    with open(os.path.join(SESSION, "display")) as display:
        return dict(os.environ, WINEPREFIX=os.path.join(SESSION, "prefix"), WINEARCH="win64",
                    WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                    DISPLAY=":" + display.read().strip())


class WineBridge(unittest.TestCase):
    def setUp(self):
        self.started = []
        self.folder = tempfile.mkdtemp(prefix="vorlane-wine-rigctl-")
        self.env = wine_env()

    def tearDown(self):
        for process in reversed(self.started):
            process.end()
        shutil.rmtree(self.folder, ignore_errors=True)

    def wine(self, *args, stdin=None):
        return FileProcess(["wine", *args], self.folder, self.started, env=self.env, stdin=stdin,
                           timeout=TIMEOUT)

    def rigctld(self, port):
        server = FileProcess([RIGCTLD, "-m", "1", "-T", "127.0.0.1", "-t", str(port)], self.folder,
                             self.started, timeout=TIMEOUT)
        wait_for_listener(port, server.alive, server.stderr, TIMEOUT)
        return server

    def rig(self, port, *queries):
        args = [RIGCTL, "-m", "2", "-r", f"127.0.0.1:{port}"]
        for query in queries:
            args += query.split()
        return tuple(subprocess.run(args, capture_output=True, text=True,
                                    timeout=TIMEOUT).stdout.split())

    def wait_for_rig(self, port, expected):
        """Waits until the rig on port has the frequency, mode, preamp, attenuator and window."""
        deadline = time.monotonic() + TIMEOUT
        state = None
        while time.monotonic() < deadline:
            state = self.rig(port, "f", "m", "l PREAMP", "l ATT", "l SPECTRUM_EDGE_LOW",
                             "l SPECTRUM_EDGE_HIGH")
            state = state[:2] + state[3:] if len(state) == 7 else state  # without the passband
            if state == expected:
                return
            time.sleep(0.1)
        self.assertEqual(state, expected)

    @staticmethod
    def sent_to(bridge, port):
        """The lines the bridge says it sent to the server on port, in their order."""
        return [line for line in bridge.stdout() if line.startswith("sent ")
                and line.endswith(f" to 127.0.0.1:{port}")]

    def click(self, driver, *names):
        driver.popen.stdin.write("".join(f"click {name}\n" for name in names))
        driver.popen.stdin.flush()
        driver.wait_for(f"clicked {names[-1]}")

    def test_the_panel_drives_two_rigs_through_starts_clicks_a_restart_and_a_burst(self):
        first, second = free_port(), free_port()
        self.rigctld(first)
        second_server = self.rigctld(second)
        bridge = self.wine(BRIDGE, "--verbose", "--server", f"127.0.0.1:{first}", "--server",
                           f"127.0.0.1:{second}")
        bridge.wait_for("listening for the window message: SpectraVueExtMsg, rig servers "
                        f"127.0.0.1:{first}, 127.0.0.1:{second}")
        driver = self.wine(DRIVER, stdin=subprocess.PIPE)
        driver.wait_for("shown")

        # The panel's start-up: 20 m, upper sideband, +0 dB, its window of 150 kHz.
        start_up = ("14225000", "USB", "0", "0", "14150000", "14300000")
        self.wait_for_rig(first, start_up)
        self.wait_for_rig(second, start_up)
        self.assertEqual(self.sent_to(bridge, first)[0], f"sent \\chk_vfo to 127.0.0.1:{first}",
                         "the connection's question first")

        self.click(driver, "Meter40")
        forty = ("7200000", "LSB", "0", "0", "7125000", "7275000")
        self.wait_for_rig(first, forty)
        self.wait_for_rig(second, forty)
        self.click(driver, "RFGainMin20")
        forty_at_minus_20 = ("7200000", "LSB", "0", "20", "7125000", "7275000")
        self.wait_for_rig(first, forty_at_minus_20)

        # The second server goes away and comes back: it gets the latest values, and the first
        # is not held back meanwhile.
        second_server.end()
        self.click(driver, "Meter20")
        twenty = ("14225000", "USB", "10", "0", "14150000", "14300000")
        self.wait_for_rig(first, twenty)
        self.rigctld(second)
        self.wait_for_rig(second, twenty)
        # The new connection's question, then the latest values, the frequency first. (At the
        # panel's start the bridge holds a begun set only so long for its frequency, and under
        # Wine the start's broadcasts may come further apart.)
        to_second = self.sent_to(bridge, second)
        again = max(i for i, line in enumerate(to_second) if "chk_vfo" in line)
        self.assertEqual(to_second[again:again + 2], [f"sent \\chk_vfo to 127.0.0.1:{second}",
                                                      f"sent F 14225000 to 127.0.0.1:{second}"])

        # A burst of clicks ends on the last one.
        self.click(driver, *(["Meter40", "Meter20"] * 15), "Meter17")
        seventeen = ("18118000", "USB", "10", "0", "18068000", "18168000")
        self.wait_for_rig(first, seventeen)
        self.wait_for_rig(second, seventeen)

        driver.popen.stdin.write("close\n")
        driver.popen.stdin.flush()
        driver.wait_for("closed 0")
        self.assertTrue(bridge.alive(), bridge.stderr())
        outages = [line for line in bridge.stderr() if line.endswith("; retrying")
                   or line.endswith("at the next command")]
        # The second server's close, then the outage the next click found.
        self.assertEqual(len(outages), 2, bridge.stderr())
        self.assertTrue(all(f"127.0.0.1:{second}: " in line for line in outages), outages)

    def test_a_lookup_that_hangs_is_said_once_after_5_s(self):
        # A name server of the test's own that never answers, seen through a resolv.conf bound
        # in a mount namespace: Wine looks names up with the host's resolver.
        names = SilentNameServer(self.folder)
        self.addCleanup(names.close)
        if names.prefix is None:
            self.skipTest("no mount namespace or loopback address for a name server here")
        port = free_port()
        bridge = FileProcess([*names.prefix, "wine", BRIDGE, "--quiet", "--server",
                              f"rigs.test:{port}"], self.folder, self.started, env=self.env,
                             timeout=TIMEOUT)
        slow = f"vorlane-rigctl: rigs.test:{port}: the server's name is still being looked up, " \
               "after 5 s"
        deadline = time.monotonic() + TIMEOUT
        while slow not in bridge.stderr() and time.monotonic() < deadline:
            self.assertTrue(bridge.alive(), bridge.stderr())
            time.sleep(0.1)
        self.assertEqual(bridge.stderr(), [slow])
        self.assertIn(b"\x04rigs\x04test\x00", names.query())


    def test_the_panel_and_a_follower_follow_the_rigs_knob(self):
        rig, follower = free_port(), free_port()
        self.rigctld(rig)
        self.rigctld(follower)
        bridge = self.wine(BRIDGE, "--verbose", "--follow", "--poll", "100", "--server",
                           f"127.0.0.1:{rig}", "--server", f"127.0.0.1:{follower},offset=-12000")
        bridge.wait_for("listening for the window message: SpectraVueExtMsg, rig servers "
                        f"127.0.0.1:{rig}, 127.0.0.1:{follower}")
        driver = self.wine(DRIVER, stdin=subprocess.PIPE)
        driver.wait_for("shown")
        self.wait_for_rig(follower, ("14213000", "USB", "0", "0", "14138000", "14288000"))
        self.assertEqual(self.rig(rig, "F 7074000"), ())  # the knob, from another client
        deadline = time.monotonic() + TIMEOUT
        while self.rig(follower, "f") != ("7062000",):
            self.assertLess(time.monotonic(), deadline, bridge.stdout())
            time.sleep(0.05)
        # The panel followed to 40 m: ">" steps from the rig's frequency.
        self.click(driver, "Up")
        deadline = time.monotonic() + TIMEOUT
        while self.rig(rig, "f", "m")[:2] != ("7124000", "USB"):
            self.assertLess(time.monotonic(), deadline, bridge.stdout())
            time.sleep(0.05)
        self.assertEqual(self.rig(follower, "f"), ("7112000",))
        sets = [line for line in bridge.stdout() if line.startswith("sent F ")]
        self.assertEqual(sets.count(f"sent F 7062000 to 127.0.0.1:{follower}"), 1, sets)
        self.assertFalse([line for line in sets if line.endswith(f"to 127.0.0.1:{rig}")
                          and "7074000" in line], "the knob's change went back to the rig")
        driver.popen.stdin.write("close\n")
        driver.popen.stdin.flush()
        driver.wait_for("closed 0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
