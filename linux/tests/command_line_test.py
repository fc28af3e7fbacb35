#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The command lines of vorlane and vorlane-monitor: a table of arguments, with the exit status
and the stream each answer goes to (the other one stays empty).

    python3 command_line_test.py BIN_DIR

No display and no session bus: --help, --version and every mistake are answered before either
is needed. A command line that is right gets past the options to the bus, which is not there,
and ends with the bus's status (1), not the usage's (2).
"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve()
NO_BUS = "unix:path=/nonexistent/vorlane-test-bus"

# (arguments, exit status, "out" or "err", a pattern the answer matches)
PANEL = [
    (["--help"], 0, "out", r"^usage: vorlane \[--settings FILE\] \[Qt options\]\n(.*\n)*"
                           r"Settings file: /.*/Vorlane\.ini\n"),
    (["-h"], 0, "out", r"^usage: vorlane "),
    (["--version"], 0, "out", r"^vorlane 1\.2\n$"),
    (["--settings=mine.ini", "--help"], 0, "out", r"\nSettings file: {cwd}/mine\.ini\n"),
    (["--settings", "mine.ini", "--help"], 0, "out", r"\nSettings file: {cwd}/mine\.ini\n"),
    (["-platform", "offscreen", "--version"], 0, "out", r"^vorlane 1\.2\n$"),
    (["--platform=offscreen", "-style", "Fusion", "--version"], 0, "out", r"^vorlane 1\.2\n$"),
    (["--bogus"], 2, "err", r"^vorlane: Unknown option 'bogus'\.\nusage: vorlane "),
    (["--settings"], 2, "err", r"^vorlane: Missing value after '--settings'\.\nusage: vorlane "),
    (["--settings="], 2, "err", r"^vorlane: --settings needs the name of a file\nusage: "),
    (["--settings", "/"], 2, "err", r"^vorlane: --settings / is a folder\nusage: "),
    (["--version=2"], 2, "err", r"^vorlane: .*'--version'.*\nusage: vorlane "),
    (["extra"], 2, "err", r"^vorlane: unexpected argument 'extra'\nusage: vorlane "),
]

MONITOR = [
    (["--help"], 0, "out", r"^usage: vorlane-monitor \[--count N\] \[--timestamps\]\n"
                           r"(.*\n)*  --count N .*\n  --timestamps "),
    (["-h"], 0, "out", r"^usage: vorlane-monitor "),
    (["--version"], 0, "out", r"^vorlane-monitor 1\.2\n$"),
    (["--bogus"], 2, "err", r"^vorlane-monitor: unknown option '--bogus'\nusage: vorlane-monitor "),
    (["-x"], 2, "err", r"^vorlane-monitor: unknown option '-x'\nusage: vorlane-monitor "),
    (["--count"], 2, "err", r"^vorlane-monitor: '--count' needs a value\nusage: "),
    (["--count=0"], 2, "err", r"^vorlane-monitor: --count needs a whole number of 1 or more, "
                              r"not '0'\nusage: "),
    (["--count", "-3"], 2, "err", r"not '-3'\n"),
    (["--count=5x"], 2, "err", r"not '5x'\n"),
    (["--count=99999999999999999999"], 2, "err", r"not '99999999999999999999'\n"),
    (["--timestamps=yes"], 2, "err", r"^vorlane-monitor: '--timestamps=yes' takes no value\n"),
    (["--count", "3", "extra"], 2, "err", r"^vorlane-monitor: unexpected argument 'extra'\n"),
    # Right, so on to the bus, which is not there.
    (["--count=3"], 1, "err", r"^vorlane-monitor: cannot listen on the session bus"),
    (["--count", "3", "--timestamps"], 1, "err", r"^vorlane-monitor: cannot listen"),
]


class CommandLines(unittest.TestCase):
    def check(self, program, table):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS
        with tempfile.TemporaryDirectory(prefix="vorlane-cli-") as cwd:
            cwd = os.path.realpath(cwd)
            for args, status, stream, pattern in table:
                with self.subTest(args=args):
                    done = subprocess.run([str(BIN_DIR / program), *args], cwd=cwd, env=env,
                                          capture_output=True, text=True, timeout=30)
                    answer, other = ((done.stdout, done.stderr) if stream == "out"
                                     else (done.stderr, done.stdout))
                    self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                    self.assertRegex(answer, pattern.replace("{cwd}", re.escape(cwd)))
                    self.assertEqual(other, "")

    def test_vorlane(self):
        self.check("vorlane", PANEL)

    def test_vorlane_monitor(self):
        self.check("vorlane-monitor", MONITOR)


if __name__ == "__main__":
    unittest.main()
