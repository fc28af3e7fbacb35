#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The command lines of vorlane, vorlane-monitor and vorlane-rigctl: for each program a table of
arguments with the exit status and the exact text on standard output and on standard error.

    python3 command_line_test.py BIN_DIR

No display and no session bus: --help, --version and every mistake are answered before either
is needed. A command line that is right gets past the options to the bus, which is not there,
and ends with the bus's status (1), not the usage's (2).
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve()
NO_BUS = "unix:path=/nonexistent/vorlane-test-bus"


def mistake(program, problem):
    return f"{program}: {problem}\nTry '{program} --help'.\n"


# The panel's help names the settings file it would use: here always {cwd}/mine.ini.
PANEL_HELP = """\
usage: vorlane [--settings FILE] [Qt options]

A control panel for an amateur-radio receiver program: each click becomes commands on the
session bus for the receiver running beside it.

  --settings FILE  read and write FILE as the settings file
  -h, --help       print this help and exit
  -V, --version    print the version and exit

Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt.

Settings file: {cwd}/mine.ini
  (given with --settings)
"""

MONITOR_HELP = """\
usage: vorlane-monitor [--count N] [--timestamps]
Listens like a receiver and prints each command of the panel as it arrives,
one a line: its name, its code and its value.

  --count N       exit after N commands
  --timestamps    start each line with the arrival time, seconds on the
                  monotonic clock
  -h, --help      print this help and exit
  -V, --version   print the version and exit
"""

RIGCTL_HELP = """\
usage: vorlane-rigctl [--server HOST:PORT[,offset=HZ]]... [--host HOST] [--port PORT]
                      [--follow [--both-ways] [--poll MS]] [--offset HZ]
                      [--tune-while-transmitting] [--quiet | --verbose]
Drives rigctld-protocol servers (Hamlib's rigctld, an SDR program's remote control)
with the panel's commands.
  --server HOST:PORT  a server to drive; give it again for more ([::1]:4532 for IPv6)
                      (,offset=HZ after it: that server tuned HZ away)
  --host HOST         the host of the one server (default 127.0.0.1)
  --port PORT         the port of the one server (default 4532)
  --follow            the first server is the rig: the others and the panel follow
                      its knob
  --both-ways         with --follow, a follower's own change goes to the rig too
  --poll MS           with --follow, ask the rig every MS milliseconds (default 500,
                      at least 100)
  --offset HZ         the offset of the server named just before
  --tune-while-transmitting
                      retune a rig even while it transmits
  -q, --quiet         log only a failure to start, outages and a server's return
  -v, --verbose       log each line sent and each reply as well
  -h, --help          print this help and exit
  -V, --version       print the version and exit
"""

# (arguments, exit status, standard output, standard error)
P, M, R = "vorlane", "vorlane-monitor", "vorlane-rigctl"
PANEL = [
    (["--settings=mine.ini", "--help"], 0, PANEL_HELP, ""),
    (["-h", "--settings", "mine.ini"], 0, PANEL_HELP, ""),
    (["--version"], 0, "vorlane 1.2\n", ""),
    (["-V"], 0, "vorlane 1.2\n", ""),
    (["--bogus"], 2, "", mistake(P, "unknown option '--bogus'")),
    (["-x"], 2, "", mistake(P, "unknown option '-x'")),
    (["--settings"], 2, "", mistake(P, "option '--settings' needs a value")),
    (["--settings="], 2, "", mistake(P, "bad value '' for option '--settings': "
                                        "not the name of a file")),
    (["--settings", "/"], 2, "", mistake(P, "bad value '/' for option '--settings': "
                                            "a folder, not a file")),
    (["--version=2"], 2, "", mistake(P, "option '--version' takes no value")),
    (["extra"], 2, "", mistake(P, "unexpected argument 'extra'")),
    # Qt's options pass, with one dash or two, each with its value, but only written in full as
    # Qt reads them.
    (["-platform", "offscreen", "--version"], 0, "vorlane 1.2\n", ""),
    (["--platform=offscreen", "-style", "Fusion", "-reverse", "-V"], 0, "vorlane 1.2\n", ""),
    (["-platform"], 2, "", mistake(P, "option '-platform' needs a value")),
    (["-plat", "offscreen", "-V"], 2, "", mistake(P, "unknown option '-plat'")),
    (["-reverse=yes"], 2, "", mistake(P, "option '-reverse' takes no value")),
]

MONITOR = [
    (["--help"], 0, MONITOR_HELP, ""),
    (["-h"], 0, MONITOR_HELP, ""),
    (["--version"], 0, "vorlane-monitor 1.2\n", ""),
    (["-V"], 0, "vorlane-monitor 1.2\n", ""),
    (["--bogus"], 2, "", mistake(M, "unknown option '--bogus'")),
    (["-x"], 2, "", mistake(M, "unknown option '-x'")),
    (["--count"], 2, "", mistake(M, "option '--count' needs a value")),
    (["--count=0"], 2, "", mistake(M, "bad value '0' for option '--count': "
                                      "not a whole number of 1 or more")),
    (["--count", "-3"], 2, "", mistake(M, "bad value '-3' for option '--count': "
                                          "not a whole number of 1 or more")),
    (["--count=5x"], 2, "", mistake(M, "bad value '5x' for option '--count': "
                                       "not a whole number of 1 or more")),
    (["--count=99999999999999999999"], 2, "",
     mistake(M, "bad value '99999999999999999999' for option '--count': "
                "not a whole number of 1 or more")),
    (["--timestamps=yes"], 2, "", mistake(M, "option '--timestamps' takes no value")),
    (["--count", "3", "extra"], 2, "", mistake(M, "unexpected argument 'extra'")),
    # A mistake anywhere wins over --help.
    (["--help", "--bogus"], 2, "", mistake(M, "unknown option '--bogus'")),
]

RIGCTL = [
    (["--help"], 0, RIGCTL_HELP, ""),
    (["-h"], 0, RIGCTL_HELP, ""),
    (["--port", "7356", "--help"], 0, RIGCTL_HELP, ""),
    (["--version"], 0, "vorlane-rigctl 1.2\n", ""),
    (["-V"], 0, "vorlane-rigctl 1.2\n", ""),
    (["--bogus"], 2, "", mistake(R, "unknown option '--bogus'")),
    (["-x"], 2, "", mistake(R, "unknown option '-x'")),
    (["-qx"], 2, "", mistake(R, "unknown option '-x'")),
    (["--port"], 2, "", mistake(R, "option '--port' needs a value")),
    (["--follow", "--poll", "50"], 2, "", mistake(R, "bad value '50' for option '--poll': not a "
                                                  "whole number of milliseconds from 100 to 60000")),
    (["--both-ways"], 2, "", mistake(R, "--both-ways goes with --follow")),
    (["--port", "99999"], 2, "", mistake(R, "bad value '99999' for option '--port': "
                                            "not a port number from 1 to 65535")),
    (["--host", ""], 2, "", mistake(R, "bad value '' for option '--host': no host name")),
    (["--server", "::1:4532"], 2, "",
     mistake(R, "bad value '::1:4532' for option '--server': "
                "an IPv6 address goes in brackets, as in [::1]:4532")),
    (["--quiet=yes"], 2, "", mistake(R, "option '--quiet' takes no value")),
    (["4532"], 2, "", mistake(R, "unexpected argument '4532'")),
    (["--server", "a:1", "--server=a:1"], 2, "", mistake(R, "the server 'a:1' is named twice")),
]

# An abbreviation: a beginning of one option's name stands for it, and one that several names
# share is ambiguous. The monitor's names each begin with a letter of their own; the panel takes
# its options only in full, as Qt reads its own (-plat above, which three of Qt's names begin).
ABBREVIATIONS = [
    (R, ["--p", "7356"], 2, "", mistake(R, "option '--p' is ambiguous")),
    (R, ["--h"], 2, "", mistake(R, "option '--h' is ambiguous")),
    (R, ["--ve", "--help"], 2, "", mistake(R, "option '--ve' is ambiguous")),
    (R, ["--por=7356", "--vers"], 0, "vorlane-rigctl 1.2\n", ""),
    (R, ["--hel"], 0, RIGCTL_HELP, ""),
    (M, ["--h"], 0, MONITOR_HELP, ""),
    (M, ["--v"], 0, "vorlane-monitor 1.2\n", ""),
    (M, ["--c"], 2, "", mistake(M, "option '--c' needs a value")),
    (P, ["--s", "x.ini"], 2, "", mistake(P, "unknown option '--s'")),
    (P, ["--vers"], 2, "", mistake(P, "unknown option '--vers'")),
]

# Right command lines: past the options, to the bus that is not there.
RIGHT = [
    (M, ["--count=3"]),
    (M, ["--count", "3", "--timestamps"]),
    (R, ["--port", "7356", "-q"]),
    (R, ["--server", "[::1]:4532", "--server=localhost:7356"]),
]


class CommandLines(unittest.TestCase):
    def run_program(self, program, args, cwd):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS
        return subprocess.run([str(BIN_DIR / program), *args], cwd=cwd, env=env,
                              capture_output=True, text=True, timeout=30)

    def check(self, program, table):
        with tempfile.TemporaryDirectory(prefix="vorlane-cli-") as cwd:
            cwd = os.path.realpath(cwd)
            for args, status, out, err in table:
                with self.subTest(args=args):
                    done = self.run_program(program, args, cwd)
                    self.assertEqual((done.returncode, done.stdout, done.stderr),
                                     (status, out.replace("{cwd}", cwd), err))

    def test_vorlane(self):
        self.check(P, PANEL)

    def test_vorlane_monitor(self):
        self.check(M, MONITOR)

    def test_vorlane_rigctl(self):
        self.check(R, RIGCTL)

    def test_an_abbreviation_is_of_one_option_or_ambiguous(self):
        for program, args, status, out, err in ABBREVIATIONS:
            self.check(program, [(args, status, out, err)])

    def test_a_right_command_line_gets_to_the_bus(self):
        for program, args in RIGHT:
            with self.subTest(program=program, args=args):
                done = self.run_program(program, args, "/")
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertTrue(done.stderr.startswith(
                    f"{program}: cannot listen on the session bus: "), done.stderr)

    @unittest.skipIf(shutil.which("dbus-launch"), "dbus-launch would start a bus")
    def test_no_bus_says_where_it_was_looked_for(self):
        """No bus address, no bus of the user's, an X display and no dbus-launch: libdbus's
        autolaunch fails naming dbus-launch, which is not there; the line says where a bus was
        looked for."""
        with tempfile.TemporaryDirectory(prefix="vorlane-cli-") as runtime:
            env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
            env.update(XDG_RUNTIME_DIR=runtime, DISPLAY=":65000", QT_QPA_PLATFORM="offscreen")
            reason = ("DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is no bus of "
                      "this user's")
            for program in (M, R):
                with self.subTest(program=program):
                    done = subprocess.run([str(BIN_DIR / program)], env=env, cwd=runtime,
                                          capture_output=True, text=True, timeout=30)
                    self.assertEqual(done.stderr,
                                     f"{program}: cannot listen on the session bus: {reason}\n")
            # The panel runs on without a bus, its window open: its first line, then its end.
            panel = subprocess.Popen([str(BIN_DIR / P), "--settings", "x.ini"], env=env,
                                     cwd=runtime, stderr=subprocess.PIPE, text=True)
            try:
                self.assertEqual(panel.stderr.readline(),
                                 f"{P}: no D-Bus session bus ({reason}); commands to the receiver "
                                 "go nowhere\n")
            finally:
                panel.terminate()
                panel.wait(timeout=30)
                panel.stderr.close()


if __name__ == "__main__":
    unittest.main()
