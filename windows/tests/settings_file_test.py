#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real vorlane.exe under Wine with settings files a user may not mean to have.

    settings_file_test.py SESSION_DIR BIN_DIR

Runs in the Wine session that windows/tools/wine/session started in SESSION_DIR (its Xvfb display and
its prefix). A folder, a FIFO and a read-only file where Vorlane.ini should be; files beside it
named like the panel's own new files; a copy in a folder deeper than 260 characters; and the
panel killed with SIGKILL at random moments of its close, while it writes the position. Every
process started here is ended by its pid.
"""

import os
import pathlib
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

SESSION_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "linux" / "tests" / "support"))
from processes import close_window, find_window  # noqa: E402

TIMEOUT = 60
KILLS = 30

# Names a person may give a file beside Vorlane.ini, like the panel's own new files but not of
# their pattern: each stays through a close, however old.
LOOK_ALIKES = ["Vorlane.ini.new-20240101-1", "Vorlane.ini.new-2024", ".vorlane-00000001-0123",
               ".vorlane-00000001-0123456789abcdef.ini"]

# Off every screen: the panel moves the window onto the screen, so its close writes both keys.
OLD_TEXT = "[User]\r\nCallSign=K1ABC\r\n[LastData]\r\nFormLeft=-99999\r\nFormTop=-99999\r\n"


def unkept_line(ini, cause):
    """The line a panel says when its close left the settings file at `ini` as it was, as the
    Linux panel says it."""
    return ("vorlane: the window's position is not kept: cannot write Z:%s (%s); the file is "
            "left as it was" % (str(ini).replace("/", "\\"), cause))


class Panel:
    """vorlane.exe started from `folder` under Wine, its output kept in a file of the folder's
    parent (Wine's background processes may hold it open beyond the panel's end)."""

    def __init__(self, folder, env, started):
        self.output = open(folder.parent / ("output-%d" % len(started)), "w")
        self.popen = subprocess.Popen(["wine", str(folder / "vorlane.exe")], env=env,
                                      cwd=folder.parent, stdin=subprocess.DEVNULL,
                                      stdout=self.output, stderr=subprocess.STDOUT)
        started.append(self)
        self.env = env

    def window(self):
        return find_window(self.popen, self.env, timeout=TIMEOUT)

    def end(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait()
        self.output.close()


class WineSettingsFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = ":" + (SESSION_DIR / "display").read_text().strip()
        cls.env = dict(os.environ, DISPLAY=cls.display, WINEPREFIX=str(SESSION_DIR / "prefix"),
                       WINEARCH="win64", WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def setUp(self):
        self.started = []
        self.base = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-wine-settings-"))
        self.dir = self.base / "panel"
        self.dir.mkdir()
        shutil.copy2(BIN_DIR / "vorlane.exe", self.dir / "vorlane.exe")

    def tearDown(self):
        for panel in reversed(self.started):
            panel.end()
        shutil.rmtree(self.base, ignore_errors=True)

    @property
    def ini(self):
        return self.dir / "Vorlane.ini"

    def names(self):
        return sorted(path.name for path in self.dir.iterdir())

    def start(self, folder=None):
        panel = Panel(folder or self.dir, self.env, self.started)
        window = panel.window()
        self.assertIsNotNone(window, "no window; vorlane.exe ended with %s" % panel.popen.poll())
        return panel, window

    def said(self, panel):
        """What the panel printed, once it has ended."""
        panel.output.flush()
        return pathlib.Path(panel.output.name).read_text()

    def close(self, panel, window):
        started = time.monotonic()
        close_window(self.display, window)
        self.assertEqual(panel.popen.wait(timeout=TIMEOUT), 0)
        return time.monotonic() - started

    def test_a_folder_and_a_fifo_read_as_no_file_and_stay(self):
        for make, is_kind in ((os.mkdir, stat.S_ISDIR), (os.mkfifo, stat.S_ISFIFO)):
            with self.subTest(kind=is_kind.__name__):
                make(self.ini)
                panel, window = self.start()
                self.close(panel, window)
                # The cause the system gave: Wine's calls meet a FIFO with an invalid parameter.
                cause = "it is a folder, not a regular file" if is_kind is stat.S_ISDIR else ".*"
                self.assertRegex(self.said(panel), "^" + re.escape(unkept_line(self.ini, "@"))
                                 .replace("@", cause) + "\n$")
                self.assertTrue(is_kind(os.lstat(self.ini).st_mode), "replaced at close")
                self.assertEqual(self.names(), ["Vorlane.ini", "vorlane.exe"])
                (os.rmdir if is_kind is stat.S_ISDIR else os.unlink)(self.ini)

    def test_a_read_only_file_stays_exactly_as_it_is(self):
        self.ini.write_bytes(OLD_TEXT.encode())
        self.ini.chmod(0o444)
        panel, window = self.start()
        self.close(panel, window)
        self.assertEqual(self.said(panel), unkept_line(self.ini, "the file is read-only") + "\n")
        self.assertEqual(self.ini.read_bytes(), OLD_TEXT.encode())
        self.assertEqual(stat.S_IMODE(os.stat(self.ini).st_mode), 0o444)
        self.assertEqual(self.names(), ["Vorlane.ini", "vorlane.exe"])

    def test_a_close_removes_no_file_that_only_looks_like_its_own(self):
        self.ini.write_bytes(OLD_TEXT.encode())
        eleven_minutes_ago = time.time() - 11 * 60
        for name in LOOK_ALIKES:
            (self.dir / name).write_text("mine\n")
            os.utime(self.dir / name, (eleven_minutes_ago, eleven_minutes_ago))
        panel, window = self.start()
        self.close(panel, window)
        self.assertEqual(self.said(panel), "", "a kept position is not reported")
        self.assertNotEqual(self.ini.read_bytes(), OLD_TEXT.encode())
        self.assertEqual(self.names(), sorted(["Vorlane.ini", "vorlane.exe"] + LOOK_ALIKES))

    def test_a_copy_deeper_than_260_characters_reads_and_writes_the_file_beside_it(self):
        # Started from the command line (CreateProcessW takes no program beyond 260 characters).
        deep = self.dir.joinpath(*("a folder of a long name, number %d" % i for i in range(8)))
        self.assertGreater(len("Z:" + str(deep / "Vorlane.ini")), 260)
        deep.mkdir(parents=True)
        shutil.copy2(BIN_DIR / "vorlane.exe", deep / "vorlane.exe")
        (deep / "Vorlane.ini").write_bytes(OLD_TEXT.encode())
        self.close(*self.start(deep))
        text = (deep / "Vorlane.ini").read_text()
        self.assertIn("CallSign=K1ABC", text)
        # Read: the position off every screen was moved onto one, not the default's 1065 twips.
        self.assertNotIn("FormLeft=-99999", text)
        self.assertNotIn("FormLeft=1065", text)
        self.assertEqual(sorted(p.name for p in deep.iterdir()), ["Vorlane.ini", "vorlane.exe"])

    def test_killed_while_closing_the_file_is_the_old_or_the_new_never_between(self):
        # The file a close writes, and when in the close it is replaced (the process lives on
        # for a while after), from one close left alone.
        self.ini.write_bytes(OLD_TEXT.encode())
        panel, window = self.start()
        old_file = os.stat(self.ini).st_ino
        started = time.monotonic()
        close_window(self.display, window)
        while os.stat(self.ini).st_ino == old_file and time.monotonic() < started + TIMEOUT:
            time.sleep(0.001)
        write_time = time.monotonic() - started
        self.assertEqual(panel.popen.wait(timeout=TIMEOUT), 0)
        new_text = self.ini.read_bytes()
        self.assertNotEqual(new_text, OLD_TEXT.encode())
        self.assertEqual(self.names(), ["Vorlane.ini", "vorlane.exe"], "a copy left behind")

        outcomes = {"old": 0, "new": 0}
        for run in range(KILLS):
            self.ini.write_bytes(OLD_TEXT.encode())
            panel, window = self.start()
            close_window(self.display, window)
            time.sleep(random.uniform(0.7 * write_time, 1.3 * write_time))
            panel.popen.send_signal(signal.SIGKILL)
            panel.popen.wait(timeout=TIMEOUT)
            text = self.ini.read_bytes()
            self.assertIn(text, (OLD_TEXT.encode(), new_text), "run %d: a torn file" % run)
            outcomes["old" if text == OLD_TEXT.encode() else "new"] += 1
        print("\n%d kills around a write at %.0f ms: %s" % (KILLS, write_time * 1000, outcomes),
              file=sys.stderr)

        # The next close that runs to its end removes the copies the killed ones left.
        self.ini.write_bytes(OLD_TEXT.encode())
        self.close(*self.start())
        self.assertEqual(self.ini.read_bytes(), new_text)
        self.assertEqual(self.names(), ["Vorlane.ini", "vorlane.exe"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
