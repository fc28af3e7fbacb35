#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real vorlane on a real Wayland compositor (weston, headless, with XWayland) and on an X
server that dies under it, on a session bus of the test's own:

    dbus-run-session -- python3 window_system_test.py BIN_DIR

On Wayland the panel is not told where its window stands: it leaves the saved position as it
is and says so once. Not told which platform to use, it goes through XWayland and keeps the
position as on X11. An X server killed under it ends it with status 1, and the place the window
last stood at is in the file. Every process started here is ended by its pid; weston's socket
lies in a folder of the test's own, and XWayland and Xvfb find free display numbers themselves.
"""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from processes import (Process, end, find_window, panel_env, start_weston,  # noqa: E402
                       start_xvfb)

TIMEOUT = 15
PANEL = ("--dest", "org.vorlane.Panel", "--object-path", "/org/vorlane/Panel1")
UNKNOWN_PLACE = "on Wayland a program is not told where its window stands"

# Off every screen, so that a panel that places its window writes both keys at its close; the
# comment and the missing [User] must survive whatever is written.
SAVED = "[LastData]\nFormLeft=-99999\nFormTop=-99999\n; the operator's own note\n"


def band(env):
    """The panel's Band property through its bus service, or None while it has no answer."""
    result = subprocess.run(["gdbus", "call", "--session", *PANEL, "--method",
                             "org.freedesktop.DBus.Properties.Get", "org.vorlane.Panel1", "Band"],
                            env=env, capture_output=True, text=True, timeout=TIMEOUT)
    return result.stdout.strip() if result.returncode == 0 else None


def position(text):
    values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    return int(values["FormLeft"]), int(values["FormTop"])


class Case(unittest.TestCase):
    def setUp(self):
        self.started = []
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-window-system-"))
        shutil.copy2(BIN_DIR / "vorlane", self.dir / "vorlane")

    def tearDown(self):
        for process in reversed(self.started):
            process.end()
        shutil.rmtree(self.dir, ignore_errors=True)

    @property
    def ini(self):
        return self.dir / "Vorlane.ini"

    def start(self, env, *args):
        """The panel, once its service answers: start-up has run and its window is shown."""
        panel = Process([str(self.dir / "vorlane"), *args], self.started, env=env)
        deadline = time.monotonic() + TIMEOUT
        while band(env) is None:
            self.assertIsNone(panel.popen.poll(), "vorlane ended: " + "\n".join(panel.stderr))
            self.assertLess(time.monotonic(), deadline, "vorlane's service never answered")
            time.sleep(0.05)
        return panel

    def end_panel(self, panel, status=0):
        panel.popen.send_signal(signal.SIGTERM)
        self.assertEqual(panel.popen.wait(timeout=TIMEOUT), status, "\n".join(panel.stderr))
        panel.end()


@unittest.skipUnless(shutil.which("weston") and shutil.which("Xwayland"),
                     "needs weston, xwayland and qt6-wayland")
class OnWeston(Case):
    @classmethod
    def setUpClass(cls):
        cls.runtime = tempfile.mkdtemp(prefix="vorlane-weston-")
        cls.weston, cls.socket, cls.xwayland = start_weston(cls.runtime, xwayland=True)

    @classmethod
    def tearDownClass(cls):
        end(cls.weston)
        shutil.rmtree(cls.runtime, ignore_errors=True)

    def desktop_env(self, **changes):
        """A Wayland desktop's environment, with its XWayland display; a value of None unsets."""
        env = dict(panel_env(self.xwayland), XDG_RUNTIME_DIR=self.runtime,
                   WAYLAND_DISPLAY=self.socket, XDG_SESSION_TYPE="wayland")
        env.pop("QT_QPA_PLATFORM")
        env.update(changes)
        return {key: value for key, value in env.items() if value is not None}

    def test_on_wayland_the_saved_position_stays_as_it_is_and_stderr_says_so_once(self):
        cases = [
            ("QT_QPA_PLATFORM=wayland", self.desktop_env(QT_QPA_PLATFORM="wayland"), []),
            ("-platform wayland", self.desktop_env(), ["-platform", "wayland"]),
            ("no X display", self.desktop_env(DISPLAY=None), []),
        ]
        for name, env, args in cases:
            with self.subTest(name):
                self.ini.write_text(SAVED)
                panel = self.start(env, *args)
                self.end_panel(panel)
                self.assertEqual(self.ini.read_text(), SAVED)
                said = [line for line in panel.stderr if UNKNOWN_PLACE in line]
                self.assertEqual(len(said), 1, panel.stderr)
                self.assertIn(str(self.ini), said[0])

    def test_not_told_which_platform_the_panel_goes_through_xwayland_and_keeps_its_place(self):
        self.ini.write_text(SAVED)
        env = self.desktop_env()
        panel = self.start(env)
        self.assertIsNotNone(find_window(panel.popen, env), "no window on XWayland")
        self.end_panel(panel)
        left, top = position(self.ini.read_text())
        self.assertGreaterEqual(min(left, top), 0, "placed on the screen")
        self.assertTrue(self.ini.read_text().endswith("; the operator's own note\n"))
        self.assertFalse([line for line in panel.stderr if UNKNOWN_PLACE in line], panel.stderr)


class XServerGone(Case):
    def test_killed_under_the_panel_the_x_server_leaves_the_last_place_in_the_file(self):
        xvfb, display = start_xvfb()
        try:
            env = panel_env(display)
            self.ini.write_text(SAVED)
            panel = self.start(env)
            window = find_window(panel.popen, env)
            subprocess.run(["xdotool", "windowmove", "--sync", str(window), "300", "200"], env=env,
                           check=True, timeout=TIMEOUT)
            # Qt handles the X server's events in their order: once a key pressed after the move
            # has retuned the panel (17 m), the panel has seen the move. The key goes where the
            # focus is, which the panel asks for as it is shown: pressed again until it arrives.
            deadline = time.monotonic() + TIMEOUT
            while band(env) != "(<17>,)":
                self.assertLess(time.monotonic(), deadline, "the key never reached the panel")
                subprocess.run(["xdotool", "key", "4"], env=env, check=True, timeout=TIMEOUT)
                time.sleep(0.1)
        finally:
            end(xvfb)
        self.assertEqual(panel.popen.wait(timeout=TIMEOUT), 1, "\n".join(panel.stderr))
        self.assertEqual(self.ini.read_text(),
                         "[LastData]\nFormLeft=4500\nFormTop=3000\n; the operator's own note\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
