#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real vorlane worked as a screen reader, switch access or voice control works it: the
actions of its buttons and options through AT-SPI (pyatspi), on a real X server (Xvfb), a real
session bus and an accessibility bus of the test's own, with gdbus monitor listening.

Run under dbus-run-session, which gives the test a session bus of its own, with the Python that
has pyatspi:

    dbus-run-session -- python3 accessibility_test.py BIN_DIR

The accessibility bus is at-spi-bus-launcher's, started by the test with its own bus daemon, and
the registry is started by the test beside it; each is ended by its pid, as are the panels and
Xvfb.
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

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from processes import PanelCase, Process, signal_monitor  # noqa: E402

BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
TIMEOUT = 15
NAME, PATH = "org.vorlane.Panel", "/org/vorlane/Panel1"

STARTUP = ["centre 0x50 14225000", "span 0x60 150000", "mode 0x80 3", "frequency 0x70 14225000",
           "rfgain 0x90 1"]


def tune(centre, span, mode):
    return [f"centre 0x50 {centre}", f"span 0x60 {span}", f"mode 0x80 {mode}",
            f"frequency 0x70 {centre}"]


# From a fresh start (20 m, SSB and "+0 dB" chosen, a span of 150 kHz, a step of 50 kHz): the
# actions on a control, found by its accessible name and role, and after each action the
# commands sent and the properties announced, once, as a click on the control sends and
# announces them.
ACTIONS = [
    ("CW", "radio button", [("Toggle", tune(14075000, 150000, 5), "{'Mode': <'CW'>}")]),
    ("-20 dB", "radio button", [("Toggle", ["rfgain 0x90 3"], "{'Gain': <'-20 dB'>}")]),
    # The chosen option, as a click on it: its handler once more, and no property changes.
    ("SSB", "radio button", [("Toggle", tune(14225000, 150000, 3), None)]),
    ("40M", "push button", [("Press", ["rfgain 0x90 1"] + tune(7200000, 150000, 4),
                             "{'Band': <40>, 'CenterHz': <7200000>}")]),
    # The arrow hides at the band edge; a Press on the hidden arrow does nothing, as no click
    # can reach it.
    ("Frequency window up", "push button",
     [("Press", tune(14275000, 150000, 3), "{'CenterHz': <14275000>, 'UpVisible': <false>}"),
      ("Press", [], None)]),
    # Two presses in a row are two clicks, however soon the second follows the first.
    ("Frequency window down", "push button",
     [("Press", tune(14175000, 150000, 3), "{'CenterHz': <14175000>}"),
      ("Press", tune(14125000, 150000, 3), "{'CenterHz': <14125000>}")]),
]

# Pressed on the bus after the actions: its command and its announcement close what they sent.
CLOSING_PRESS = "+10 dB"
CLOSING = ("Press", ["rfgain 0x90 0"], "{'Gain': <'+10 dB'>}")


def signal_lines(steps):
    """What gdbus monitor shows of each step's commands and then of its announced change."""
    lines = []
    for _, commands, change in steps:
        lines += ["/org/vorlane/Receiver1: org.vorlane.Receiver1.SpectraVueExtMsg (%s)"
                  % ", ".join(str(int(word, 0)) for word in line.split()[1:])
                  for line in commands]
        if change:
            lines.append("/org/vorlane/Panel1: org.freedesktop.DBus.Properties."
                         "PropertiesChanged ('org.vorlane.Panel1', %s, @as [])" % change)
    return lines


def wait_until(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.05)
    raise AssertionError("never " + what)


def bus_owner_pid(name, address=None):
    where = [f"--address={address}"] if address else ["--user"]
    status = subprocess.run(["busctl", *where, "status", name], capture_output=True, text=True,
                            timeout=TIMEOUT)
    for line in status.stdout.splitlines():
        if line.startswith("PID="):
            return int(line[4:])
    return None


def end_pid(pid):
    """Ends a process that this test did not start itself, by its pid."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        wait_until(lambda: not pathlib.Path(f"/proc/{pid}").exists() or
                   pathlib.Path(f"/proc/{pid}/stat").read_text().split(")")[-1].split()[0] == "Z",
                   f"ended {pid}")
    except (AssertionError, FileNotFoundError):
        pass


class Accessibility(PanelCase):
    prefix = "vorlane-a11y-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The launcher owns org.a11y.Bus on the session bus, where Qt asks for the accessibility
        # bus, and starts that bus's daemon; the registry is ours, so the bus starts none. Qt
        # 6.4 is to find the bus there alone: given its address by AT_SPI_BUS_ADDRESS or on the
        # root window (where the launcher puts it when it has a display), it connects but never
        # turns its accessibility on.
        # Its socket goes in a folder of the test's own, where no other run's launcher puts one.
        cls.runtime = tempfile.mkdtemp(prefix="vorlane-a11y-bus-")
        env = dict(os.environ, XDG_RUNTIME_DIR=cls.runtime)
        env.pop("DISPLAY", None)
        cls.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: bus_owner_pid("org.a11y.Bus") == cls.launcher.pid, "an org.a11y.Bus")
        address = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                                  "--object-path", "/org/a11y/bus", "--method",
                                  "org.a11y.Bus.GetAddress"], capture_output=True, text=True,
                                 check=True, timeout=TIMEOUT).stdout.strip()
        cls.address = address[len("('"):-len("',)")]
        cls.a11y_daemon = bus_owner_pid("org.freedesktop.DBus", cls.address)
        env["AT_SPI_BUS_ADDRESS"] = cls.address
        cls.registry = subprocess.Popen(["/usr/libexec/at-spi2-registryd"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: bus_owner_pid("org.a11y.atspi.Registry", cls.address) ==
                   cls.registry.pid, "a registry")
        # pyatspi finds the accessibility bus by this, from its import on.
        os.environ["AT_SPI_BUS_ADDRESS"] = cls.address
        os.environ["DISPLAY"] = cls.display
        global GLib, pyatspi
        import pyatspi
        from gi.repository import GLib

    @classmethod
    def tearDownClass(cls):
        cls.registry.terminate()
        cls.registry.wait()
        if cls.a11y_daemon:
            end_pid(cls.a11y_daemon)
        cls.launcher.terminate()
        cls.launcher.wait()
        shutil.rmtree(cls.runtime, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        del self.env["AT_SPI_BUS_ADDRESS"]

    def fresh_panel(self, folder):
        """A panel started from a folder of its own, once it has sent its start-up commands, holds
        its bus name and shows its controls to AT-SPI; its application there."""
        monitor = Process([str(BIN_DIR / "vorlane-monitor")], self.started, env=self.env)
        self.assertTrue(monitor.next_line().startswith("listening"))
        (self.dir / folder).mkdir()
        program = self.dir / folder / "vorlane"
        shutil.copy2(BIN_DIR / "vorlane", program)
        panel = Process([str(program)], self.started, env=self.env)
        self.assertEqual(monitor.next_lines(5), STARTUP, "\n".join(panel.stderr))
        wait_until(lambda: bus_owner_pid(NAME) == panel.popen.pid, "the panel's bus name")
        monitor.end()

        def application():
            # libatspi learns of new applications from the registry's signals, which it reads on
            # this thread's main context.
            context = GLib.MainContext.default()
            while context.pending():
                context.iteration(False)
            for app in pyatspi.Registry.getDesktop(0):
                try:
                    if app.get_process_id() == panel.popen.pid and app.childCount:
                        return app
                except (AttributeError, GLib.Error):
                    pass  # an earlier panel that has ended, not yet gone from the registry
            return None
        return panel, wait_until(application, "the panel's application on the accessibility bus")

    def control(self, app, name, role):
        found = pyatspi.findDescendant(
            app, lambda a: a is not None and a.name == name and a.getRoleName() == role)
        self.assertIsNotNone(found, f"{role} {name!r}")
        return found

    def signals(self):
        return signal_monitor(NAME, self.started)

    def test_each_action_runs_the_controls_click_once(self):
        for index, (name, role, steps) in enumerate(ACTIONS):
            with self.subTest(control=name, actions=len(steps)):
                panel, app = self.fresh_panel(f"panel{index}")
                try:
                    self.act(app, name, role, steps)
                finally:
                    panel.end()

    def act(self, app, name, role, steps):
        control = self.control(app, name, role)
        action = control.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        signals = self.signals()
        for wanted, _, _ in steps:
            self.assertIn(wanted, names)
            self.assertTrue(action.doAction(names.index(wanted)))
        closing = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path",
                                  PATH, "--method", "org.vorlane.Panel1.Press", CLOSING_PRESS],
                                 capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(closing.returncode, 0, closing.stderr)
        expected = signal_lines(steps + [CLOSING])
        self.assertEqual(signals.next_lines(len(expected)), expected)
        signals.end()


if __name__ == "__main__":
    unittest.main()
