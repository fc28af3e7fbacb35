#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real vorlane on a real X server (Xvfb) with settings files a user may not mean to have.

    dbus-run-session -- python3 settings_file_test.py BIN_DIR

A folder, a FIFO and a link to nothing where Vorlane.ini should be; files beside it named like
the panel's own new files; a settings file of the longest name; and the panel killed with
SIGKILL at random moments of its close, while it writes the position. Every process started
here is ended by its pid; Xvfb picks a free display number itself (-displayfd).
"""

import os
import pathlib
import random
import signal
import stat
import subprocess
import sys
import time
import unittest

BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from processes import PanelCase, Process, close_window, find_window  # noqa: E402

TIMEOUT = 15
KILLS = 40

# Names a person may give a file beside Vorlane.ini, like the panel's own new files but not of
# their pattern: each stays through a close, however old.
LOOK_ALIKES = ["Vorlane.ini.new-20240101-1", "Vorlane.ini.new-2024", ".vorlane-00000001-0123",
               ".vorlane-00000001-0123456789abcdef.ini"]

# Off every screen: the panel moves the window onto the screen, so its close writes both keys.
OLD_TEXT = "[User]\nCallSign=K1ABC\n\n[LastData]\nFormLeft=-99999\nFormTop=-99999\n; kept\n"


class SettingsFile(PanelCase):
    prefix = "vorlane-settings-"

    def setUp(self):
        super().setUp()
        self.copy_program(BIN_DIR / "vorlane")

    @property
    def ini(self):
        return self.dir / "Vorlane.ini"

    def names(self):
        return sorted(path.name for path in self.dir.iterdir())

    def start(self, *args):
        panel = Process([str(self.dir / "vorlane"), *args], self.started, env=self.env)
        window = find_window(panel.popen, self.env)
        self.assertIsNotNone(window, "vorlane ended: " + "\n".join(panel.stderr))
        return panel, window

    def open_and_close(self, *args):
        panel, window = self.start(*args)
        close_window(self.display, window)
        self.assertEqual(panel.popen.wait(timeout=TIMEOUT), 0, "\n".join(panel.stderr))
        return panel

    def test_a_folder_a_fifo_and_a_socket_read_as_no_file_and_stay(self):
        def make_socket(path):
            import socket
            sock = socket.socket(socket.AF_UNIX)
            sock.bind(str(path))
            sock.close()

        for make, is_kind in ((os.mkdir, stat.S_ISDIR), (os.mkfifo, stat.S_ISFIFO),
                              (make_socket, stat.S_ISSOCK)):
            with self.subTest(kind=is_kind.__name__):
                make(self.ini)
                # A FIFO held start-up for ever, a folder ended it with an exception.
                panel = self.open_and_close()
                self.assertTrue(is_kind(os.lstat(self.ini).st_mode), "replaced at close")
                self.assertEqual(self.names(), ["Vorlane.ini", "vorlane"])
                self.assertFalse([line for line in panel.stderr if "terminate" in line], panel.stderr)
                (os.rmdir if is_kind is stat.S_ISDIR else os.unlink)(self.ini)

    def test_a_link_to_nothing_gets_its_file_and_stays_a_link(self):
        (self.dir / "kept").mkdir()
        os.symlink("kept/panel.ini", self.ini)
        self.open_and_close()
        self.assertTrue(self.ini.is_symlink())
        self.assertEqual((self.dir / "kept" / "panel.ini").read_text(),
                         "[LastData]\nFormLeft=1065\nFormTop=2430\n")
        self.assertEqual(self.names(), ["Vorlane.ini", "kept", "vorlane"])

    def test_a_close_removes_no_file_that_only_looks_like_its_own(self):
        self.ini.write_text(OLD_TEXT)
        eleven_minutes_ago = time.time() - 11 * 60
        for name in LOOK_ALIKES:
            (self.dir / name).write_text("mine\n")
            os.utime(self.dir / name, (eleven_minutes_ago, eleven_minutes_ago))
        self.open_and_close()
        self.assertNotEqual(self.ini.read_text(), OLD_TEXT)
        self.assertEqual(self.names(), sorted(["Vorlane.ini", "vorlane"] + LOOK_ALIKES))

    def test_a_settings_file_of_the_longest_name_is_written(self):
        ini = self.dir / ("v" * 251 + ".ini")  # 255 bytes, as long as a name may be
        ini.write_text(OLD_TEXT)
        self.open_and_close("--settings", str(ini))
        self.assertIn("FormLeft=", ini.read_text())
        self.assertNotEqual(ini.read_text(), OLD_TEXT)
        self.assertEqual(self.names(), sorted([ini.name, "vorlane"]))

    def test_killed_while_closing_the_file_is_the_old_or_the_new_never_between(self):
        # The file a close writes, and how long a close takes, from one close left alone.
        self.ini.write_text(OLD_TEXT)
        panel, window = self.start()
        started = time.monotonic()
        close_window(self.display, window)
        self.assertEqual(panel.popen.wait(timeout=TIMEOUT), 0, "\n".join(panel.stderr))
        close_time = time.monotonic() - started
        new_text = self.ini.read_text()
        self.assertNotEqual(new_text, OLD_TEXT)
        self.assertEqual(self.names(), ["Vorlane.ini", "vorlane"], "a new file left behind")

        outcomes = {"old": 0, "new": 0}
        for run in range(KILLS):
            self.ini.write_text(OLD_TEXT)
            panel, window = self.start()
            close_window(self.display, window)
            time.sleep(random.uniform(0, close_time / 4))
            panel.popen.send_signal(signal.SIGKILL)
            panel.popen.wait(timeout=TIMEOUT)
            text = self.ini.read_text()
            self.assertIn(text, (OLD_TEXT, new_text), "run %d: a torn file" % run)
            outcomes["old" if text == OLD_TEXT else "new"] += 1
        print("\n%d kills within a close of %.0f ms: %s" % (KILLS, close_time * 1000, outcomes),
              file=sys.stderr)

        # The next close that runs to its end removes what the killed ones left.
        self.ini.write_text(OLD_TEXT)
        self.open_and_close()
        self.assertEqual(self.ini.read_text(), new_text)
        self.assertEqual(self.names(), ["Vorlane.ini", "vorlane"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
