#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlane.exe --help under Wine for a user whose name is beyond the ANSI code page.

    user_help_test.py SESSION_DIR BIN_DIR

Runs in the Wine session that windows/tools/wine/session started in SESSION_DIR, for the user of
the environment (USER=山田). A copy of the panel under Program Files keeps its settings in the
user's application data; --help names that file whole, on a console (a terminal, through
Wine's console) as its characters and in a file or a pipe as UTF-8. Every process started here is
ended by its pid.
"""

import os
import pathlib
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SESSION_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "linux" / "tests" / "support"))
from processes import end  # noqa: E402

TIMEOUT = 60
USER = os.environ.get("USER", "")


class UserHelp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = dict(os.environ, DISPLAY=":" + (SESSION_DIR / "display").read_text().strip(),
                       WINEPREFIX=str(SESSION_DIR / "prefix"), WINEARCH="win64",
                       WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        folder = "Vorlane help test %d" % os.getpid()
        cls.installed = SESSION_DIR / "prefix" / "drive_c" / "Program Files" / folder
        cls.installed.mkdir(parents=True)
        shutil.copy2(BIN_DIR / "vorlane.exe", cls.installed / "vorlane.exe")
        cls.program = "C:\\Program Files\\%s\\vorlane.exe" % folder
        cls.expected = ("Settings file: C:\\users\\%s\\AppData\\Roaming\\Vorlane\\Vorlane.ini\r\n"
                        % USER)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.installed, ignore_errors=True)

    def setUp(self):
        self.assertTrue(USER and not USER.isascii(), "run for a user named beyond ASCII: %r" % USER)

    def test_in_a_file_the_help_is_utf8(self):
        # A file, not a pipe: Wine's background processes may inherit the output and hold it.
        with tempfile.TemporaryFile() as output:
            popen = subprocess.Popen(["wine", self.program, "--help"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=output,
                                     stderr=subprocess.DEVNULL)
            try:
                self.assertEqual(popen.wait(timeout=TIMEOUT), 0)
            finally:
                end(popen)
            output.seek(0)
            text = output.read()
        self.assertIn(self.expected.encode("utf-8"), text)

    def test_on_a_console_the_help_is_its_characters(self):
        main, terminal = pty.openpty()
        popen = subprocess.Popen(["wine", self.program, "--help"], env=self.env,
                                 stdin=terminal, stdout=terminal, stderr=terminal)
        os.close(terminal)
        text = b""
        try:
            # Until the line is there, or the program has ended and a second has passed silent:
            # Wine's console may hold the terminal open beyond the program's end.
            deadline = time.monotonic() + TIMEOUT
            quiet_since = None
            while self.expected.encode("utf-8") not in text.replace(b"\r\r\n", b"\r\n"):
                ready, _, _ = select.select([main], [], [], 0.1)
                if ready:
                    try:
                        text += os.read(main, 4096)
                    except OSError:  # the terminal's last holder has closed it
                        break
                    quiet_since = None
                elif popen.poll() is not None:
                    quiet_since = quiet_since or time.monotonic()
                    if time.monotonic() - quiet_since > 1:
                        break
                if time.monotonic() > deadline:
                    break
            self.assertEqual(popen.wait(timeout=TIMEOUT), 0)
        finally:
            end(popen)
            os.close(main)
        self.assertIn(self.expected.encode("utf-8"), text.replace(b"\r\r\n", b"\r\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
