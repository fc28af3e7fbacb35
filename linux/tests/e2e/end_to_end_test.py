#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real vorlane on a real X server (Xvfb) and a real session bus, with two vorlane-monitors.

Run under dbus-run-session, which gives the test a session bus of its own:

    dbus-run-session -- python3 end_to_end_test.py BIN_DIR

The test clicks like a user (xdotool moves the pointer and presses the button through XTEST)
and closes the window as a window manager does, with WM_DELETE_WINDOW. Where a test needs a bus
it can stop (SIGSTOP: a daemon that accepts and never answers) or kill, it starts a dbus-daemon
of its own on a socket in its own folder. Every process it starts is ended by its pid; Xvfb
picks a free display number itself (-displayfd).
"""

import contextlib
import ctypes
import os
import pathlib
import queue
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from processes import (PanelCase, Process, close_window, find_window, held_stopped,  # noqa: E402
                       open_display)

BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
TIMEOUT = 15

# Twips to pixels at 96 DPI, and the middle of a control of the layout (left, top, width, height).
def pixels(twips):
    return (twips + 7) // 15

METER40 = (600, 3480, 615, 375)
FORTY = ["rfgain 0x90 1", "centre 0x50 7200000", "span 0x60 150000", "mode 0x80 4",
         "frequency 0x70 7200000"]
STARTUP = ["centre 0x50 14225000", "span 0x60 150000", "mode 0x80 3", "frequency 0x70 14225000",
           "rfgain 0x90 1"]


def middle(control):
    left, top, width, height = control
    return pixels(left + width // 2), pixels(top + height // 2)


class Screen:
    """What the X server shows of a window, read through libX11 (XGetImage)."""

    def __init__(self, display):
        self.x11, self.display = open_display(display)
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def pixels(self, window, control):
        """The bytes of the control's rectangle, as the window shows it now."""
        left, top, width, height = (pixels(value) for value in control)
        z_pixmap, all_planes = 2, (1 << 64) - 1
        image = self.x11.XGetImage(self.display, window, left, top, width, height, all_planes,
                                   z_pixmap)
        # XImage: width, height, xoffset, format, then the data; bytes_per_line at byte 44.
        data = ctypes.c_void_p.from_address(image + 16).value
        bytes_per_line = ctypes.c_int.from_address(image + 44).value
        shown = ctypes.string_at(data, bytes_per_line * height)
        self.x11.XFree(data)
        self.x11.XFree(image)
        return shown


class EndToEnd(PanelCase):
    prefix = "vorlane-e2e-"

    def setUp(self):
        super().setUp()
        self.copy_program(BIN_DIR / "vorlane")
        self.env.pop("SESSION_MANAGER", None)  # never the desktop's own

    @property
    def ini(self):
        return self.dir / "Vorlane.ini"

    def monitor(self, *args):
        monitor = Process([str(BIN_DIR / "vorlane-monitor"), *args], self.started, env=self.env)
        ready = monitor.next_lines(1)
        self.assertTrue(ready and ready[0].startswith("listening"), ready)
        return monitor

    def vorlane(self, env=None):
        return Process([str(self.dir / "vorlane")], self.started, env=env or self.env)

    def find_window(self, process):
        """The id of the process's mapped top-level window titled "Vorlanes"."""
        window = find_window(process.popen, self.env)
        self.assertIsNotNone(window, "vorlane ended: " + "\n".join(process.stderr))
        return window

    def geometry(self, window):
        info = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True,
                              text=True, check=True).stdout
        value = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def click(self, window, control):
        x, y = middle(control)
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"],
                       env=self.env, check=True)

    def wait_for_exit(self, process):
        return process.popen.wait(timeout=TIMEOUT)

    def own_bus(self):
        """A dbus-daemon of the test's own; the environment that leads to it. Held stopped, its
        socket still accepts, and nothing answers or reads."""
        daemon = Process(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                          "--address=unix:dir=" + str(self.dir)], self.started, own_session=True)
        address = daemon.next_line()
        return daemon, dict(self.env, DBUS_SESSION_BUS_ADDRESS=address)

    def panel_on_own_bus(self):
        """A bus of the test's own with a monitor on it, and the panel started on it, once its
        start-up commands have arrived: the daemon, the monitor, the panel and its window."""
        daemon, env = self.own_bus()
        monitor = Process([str(BIN_DIR / "vorlane-monitor")], self.started, env=env)
        self.assertTrue(monitor.next_line().startswith("listening"))
        panel = self.vorlane(env)
        window = self.find_window(panel)
        self.assertEqual(monitor.next_lines(5), STARTUP)
        return daemon, monitor, panel, window

    def panel_lines(self, panel):
        return [line for line in panel.stderr if line.startswith("vorlane:")]

    def resident_kib(self, process):
        status = pathlib.Path(f"/proc/{process.popen.pid}/status").read_text()
        return int(re.search(r"VmRSS:\s+(\d+)", status).group(1))

    def click_many(self, window, control, count):
        x, y = middle(control)
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                        "click", "--repeat", str(count), "--delay", "1", "1"], env=self.env, check=True)

    def test_start_click_and_close_reach_both_monitors(self):
        self.ini.write_text("[LastData]\nFormLeft=1500\nFormTop=900\n")
        monitors = [self.monitor("--count", "10"), self.monitor()]
        panel = self.vorlane()
        window = self.find_window(panel)

        startup = ["centre 0x50 14225000", "span 0x60 150000", "mode 0x80 3",
                   "frequency 0x70 14225000", "rfgain 0x90 1"]
        for monitor in monitors:
            self.assertEqual(monitor.next_lines(5), startup)

        # Opened at the saved place (1500, 900 twips), with the client area of the layout.
        self.assertEqual(self.geometry(window), (100, 60, 120, 581))
        # Its icon follows once the window is on the screen, for the window manager to show.
        deadline = time.monotonic() + TIMEOUT
        while "Icon (16 x 16)" not in (icon := subprocess.run(
                ["xprop", "-id", str(window), "_NET_WM_ICON"], env=self.env, capture_output=True,
                text=True).stdout) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("Icon (32 x 32)", icon)

        self.click(window, METER40)
        forty = ["rfgain 0x90 1", "centre 0x50 7200000", "span 0x60 150000", "mode 0x80 4",
                 "frequency 0x70 7200000"]
        for monitor in monitors:
            self.assertEqual(monitor.next_lines(5), forty)
        self.assertEqual(self.wait_for_exit(monitors[0]), 0)  # --count 10 reached

        subprocess.run(["xdotool", "windowmove", "--sync", str(window), "200", "120"], env=self.env,
                       check=True)
        close_window(self.display, window)
        self.assertEqual(self.wait_for_exit(panel), 0, "\n".join(panel.stderr))
        self.assertEqual(self.ini.read_text(), "[LastData]\nFormLeft=3000\nFormTop=1800\n")
        time.sleep(0.2)
        self.assertTrue(monitors[1].lines.empty(), "closing sent a command")

    def test_real_mouse_gestures_click_only_inside_the_same_button(self):
        """What makes a click is Qt's own, at Qt's own scale and at twice that. Every gesture that sends nothing is
        followed by one that sends, so a late or a second click shows in the stream."""
        for scale in (1, 2):
            with self.subTest(scale=scale):
                env = dict(self.env, QT_SCALE_FACTOR=str(scale))
                monitor = self.monitor()
                panel = self.vorlane(env)
                window = self.find_window(panel)
                self.assertEqual(monitor.next_lines(5), STARTUP)

                def at(control, dx=0, x=None):
                    """A point of the control in the window's own pixels: its middle, or `x`
                    logical pixels from its left edge, moved by `dx` device pixels."""
                    left, top, width, height = (pixels(value) for value in control)
                    px = left + (width // 2 if x is None else x)
                    return [str(px * scale + dx), str((top + height // 2) * scale)]

                width = pixels(METER40[2])
                move = lambda point: ["mousemove", "--window", str(window), *point]
                # In the RF Gain frame at (240, 6840); an option is clicked on its round mark.
                minus10 = (480, 7800, 855, 255)
                plus0 = (480, 7440, 855, 255)
                mark = 8
                gestures = [
                    ("left click", move(at(METER40)) + ["mousedown", "1", "sleep", "0.05",
                                                        "mouseup", "1"], FORTY),
                    ("released just outside the right edge",
                     move(at(METER40)) + ["mousedown", "1"] + move(at(METER40, 1, width)) +
                     ["mouseup", "1"], []),
                    ("released just inside the right edge",
                     move(at(METER40)) + ["mousedown", "1"] + move(at(METER40, -2, width)) +
                     ["mouseup", "1"], FORTY),
                    ("dragged out and back in",
                     move(at(METER40)) + ["mousedown", "1"] + move(at(METER40, 40, width)) +
                     move(at(METER40)) + ["mouseup", "1"], FORTY),
                    ("right button", move(at(METER40)) + ["click", "3"], []),
                    ("pressed and released at once", move(at(METER40)) + ["click", "1"], FORTY),
                ]
                # At twice the scale the RF gain options lie below the bottom of the screen.
                gestures += [] if scale != 1 else [
                    ("option", move(at(minus10, 0, mark)) + ["click", "1"], ["rfgain 0x90 2"]),
                    ("option released on the next one",
                     move(at(plus0, 0, mark)) + ["mousedown", "1"] + move(at(minus10, 0, mark)) +
                     ["mouseup", "1"], []),
                    ("option again", move(at(plus0, 0, mark)) + ["click", "1"], ["rfgain 0x90 1"]),
                ]
                for name, gesture, sent in gestures:
                    subprocess.run(["xdotool", *gesture], env=self.env, check=True)
                    if sent:
                        self.assertEqual(monitor.next_lines(len(sent)), sent, name)
                close_window(self.display, window)
                self.assertEqual(self.wait_for_exit(panel), 0, "\n".join(panel.stderr))
                time.sleep(0.2)
                self.assertTrue(monitor.lines.empty(), "a gesture clicked twice or late")
                monitor.end()

    def test_a_button_is_drawn_down_while_held_and_up_after_its_click(self):
        """The window paints the released button a moment after its commands: it shows the
        button down while the mouse holds it and up again after the click, as before the
        press."""
        monitor = self.monitor()
        panel = self.vorlane()
        window = self.find_window(panel)
        self.assertEqual(monitor.next_lines(5), STARTUP)
        screen = Screen(self.display)
        self.addCleanup(screen.close)

        def shown_once(differs_from, equal):
            deadline = time.monotonic() + TIMEOUT
            while time.monotonic() < deadline:
                now = screen.pixels(window, METER40)
                if (now == differs_from) == equal:
                    return now
                time.sleep(0.01)
            self.fail("the button was not painted " + ("up" if equal else "down"))

        x, y = middle(METER40)
        xdotool = lambda *args: subprocess.run(["xdotool", *args], env=self.env, check=True)
        xdotool("mousemove", "--window", str(window), str(x), str(y), "sleep", "0.3")
        up = screen.pixels(window, METER40)  # under the pointer, before any press
        for _ in range(3):
            xdotool("mousedown", "1")
            shown_once(up, equal=False)
            xdotool("mouseup", "1")
            self.assertEqual(monitor.next_lines(5), FORTY)
            shown_once(up, equal=True)

    def test_a_held_button_leaves_every_threads_cpus_as_they_were(self):
        """The panel binds no thread to a CPU: while a button is held, after a click, and after a
        press released outside, each of its threads (Qt's own among them) keeps the CPUs that
        taskset gave the panel."""
        cpus = sorted(os.sched_getaffinity(0))[:2]
        if len(cpus) < 2:
            self.skipTest("one CPU")
        monitor = self.monitor()
        panel = Process(["taskset", "-c", ",".join(map(str, cpus)), str(self.dir / "vorlane")],
                        self.started, env=self.env)
        window = self.find_window(panel)
        self.assertEqual(monitor.next_lines(5), STARTUP)
        tasks = pathlib.Path(f"/proc/{panel.popen.pid}/task")

        def masks():
            """Each thread's name and CPUs, from its Cpus_allowed_list ("0-1,4")."""
            found = {}
            for task in tasks.iterdir():
                with contextlib.suppress(FileNotFoundError):  # a thread that just ended
                    text = re.search(r"Cpus_allowed_list:\s+(\S+)",
                                     (task / "status").read_text()).group(1)
                    found[task.name] = ((task / "comm").read_text().strip(),
                                        {cpu for part in text.split(",")
                                         for cpu in range(int(part.split("-")[0]),
                                                          int(part.split("-")[-1]) + 1)})
            return found

        def all_as_given(moment):
            now = masks()
            self.assertGreater(len(now), 1, "the panel runs more than one thread")
            for name, cpus_now in now.values():
                self.assertEqual(cpus_now, set(cpus), f"{name} {moment}")

        all_as_given("before any press")
        x, y = middle(METER40)
        xdotool = lambda *args: subprocess.run(["xdotool", *args], env=self.env, check=True)
        for gesture, sent in ((["mousemove", "--window", str(window), str(x), str(y)], FORTY),
                              (["mousemove", "--window", str(window), "1", "1"], [])):
            xdotool("mousemove", "--window", str(window), str(x), str(y), "mousedown", "1")
            for _ in range(20):  # held for 0.2 s
                all_as_given("while a button is held")
                time.sleep(0.01)
            xdotool(*gesture, "mouseup", "1")
            if sent:
                self.assertEqual(monitor.next_lines(5), sent)
            time.sleep(0.1)
            all_as_given("after the release")
        self.assertTrue(monitor.lines.empty(), "a release outside sent something")

    def test_overflow_is_reported_and_the_program_ends_without_shutdown(self):
        settings = "[User]\nFreqScroll=2147484\n[LastData]\nFormLeft=1500\nFormTop=900\n"
        self.ini.write_text(settings)
        monitor = self.monitor()
        panel = self.vorlane()
        report = self.find_window(panel)  # the message box; the panel is never shown
        subprocess.run(["xdotool", "windowfocus", "--sync", str(report)], env=self.env, check=True)
        subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True)
        self.assertNotEqual(self.wait_for_exit(panel), 0)
        errors = "\n".join(panel.stderr)
        for part in ("Run-time error '6'", "Overflow", "FreqScroll", str(self.ini), "2147483"):
            self.assertIn(part, errors)
        self.assertEqual(self.ini.read_text(), settings)
        time.sleep(0.2)
        self.assertTrue(monitor.lines.empty(), "a command was posted")

    def test_without_a_session_bus_the_panel_still_runs(self):
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + str(self.dir / "no-bus"))
        panel = self.vorlane(env)
        window = self.find_window(panel)
        self.click(window, METER40)
        close_window(self.display, window)
        self.assertEqual(self.wait_for_exit(panel), 0)
        lines = [line for line in panel.stderr if "vorlane:" in line]
        self.assertEqual(len(lines), 1, panel.stderr)
        self.assertIn("commands to the receiver go nowhere", lines[0])
        self.assertIn("FormLeft=1065\nFormTop=2430\n", self.ini.read_text())

    def test_the_window_takes_the_keyboard_focus_as_it_is_shown(self):
        """With no window manager to make it active, the window asks for the focus itself: Qt
        would otherwise wait for the X server at every press until something else gave it."""
        panel = self.vorlane()
        window = self.find_window(panel)
        deadline = time.monotonic() + TIMEOUT
        focus = lambda: subprocess.run(["xdotool", "getwindowfocus"], env=self.env, check=False,
                                       capture_output=True, text=True).stdout.strip()
        while focus() != str(window):
            self.assertLess(time.monotonic(), deadline, "the window never took the focus")
            time.sleep(0.05)
        close_window(self.display, window)
        self.assertEqual(self.wait_for_exit(panel), 0)

    def test_a_bus_that_never_answers_at_start_leaves_the_panel_without_it(self):
        daemon, env = self.own_bus()
        with held_stopped(daemon):
            began = time.monotonic()
            panel = self.vorlane(env)
            window = self.find_window(panel)
            self.assertLess(time.monotonic() - began, 5, "the window waited for the bus")
            self.click(window, METER40)
            subprocess.run(["xdotool", "windowmove", "--sync", str(window), "200", "120"], env=self.env,
                           check=True)
            close_window(self.display, window)
            self.assertEqual(self.wait_for_exit(panel), 0, "\n".join(panel.stderr))
        lines = self.panel_lines(panel)
        self.assertEqual(len(lines), 1, panel.stderr)
        self.assertIn("did not answer", lines[0])
        self.assertIn("commands to the receiver go nowhere", lines[0])
        self.assertEqual(self.ini.read_text(), "[LastData]\nFormLeft=3000\nFormTop=1800\n")

    def test_a_bus_that_freezes_keeps_the_latest_commands_and_lets_the_panel_close(self):
        daemon, monitor, panel, window = self.panel_on_own_bus()

        with held_stopped(daemon):
            # More clicks than the socket and the panel's bound of 1024 waiting commands hold.
            self.click_many(window, METER40, 400)
            before = self.resident_kib(panel)
            self.click_many(window, METER40, 1000)
            grown = self.resident_kib(panel) - before
            lines = self.panel_lines(panel)
            self.assertEqual(len(lines), 1, panel.stderr)
            self.assertIn("keeping the latest 1024 and dropping older ones", lines[0])
            # Unbounded, 1000 more clicks hold more than 2 MB; bounded, next to nothing more.
            self.assertLess(grown, 1024, "kiB grown while the bus took nothing")
        # The bus answers again: the panel says so once it has written what it kept, and the kept
        # commands arrive, the oldest first, ending on the last click.
        deadline = time.monotonic() + TIMEOUT
        while not any("again" in line for line in panel.stderr):
            self.assertLess(time.monotonic(), deadline, "the panel never wrote what it kept")
            time.sleep(0.05)
        arrived = []
        with contextlib.suppress(queue.Empty):
            while True:  # until the monitor has had nothing for half a second
                arrived.append(monitor.lines.get(timeout=0.5))
        self.assertEqual(arrived[-5:], FORTY)
        self.assertLess(len(arrived), 1400 * 5, "nothing was dropped")
        self.assertTrue(all(line in FORTY for line in arrived), arrived[:10])
        lines = self.panel_lines(panel)
        self.assertEqual(len(lines), 2, panel.stderr)
        self.assertRegex(lines[1], r"takes commands again; \d+ older commands were dropped")

        with held_stopped(daemon):
            self.click_many(window, METER40, 400)
            began = time.monotonic()
            close_window(self.display, window)
            self.assertEqual(self.wait_for_exit(panel), 0, "\n".join(panel.stderr))
            self.assertLess(time.monotonic() - began, 5, "closing waited for the bus")
        self.assertIn("FormLeft=1065\nFormTop=2430\n", self.ini.read_text())
        self.assertIn("the rest are lost", self.panel_lines(panel)[-1])

    def test_a_bus_that_goes_away_ends_the_monitor_with_the_reason(self):
        daemon, monitor, panel, window = self.panel_on_own_bus()
        daemon.end()
        self.assertEqual(self.wait_for_exit(monitor), 1)
        self.assertEqual(monitor.stderr, ["vorlane-monitor: the session bus has gone (its daemon ended "
                                          "or closed the connection)"])
        # The panel goes on without it, says so once, and still closes as it should.
        self.click(window, METER40)
        self.click(window, METER40)
        close_window(self.display, window)
        self.assertEqual(self.wait_for_exit(panel), 0, "\n".join(panel.stderr))
        self.assertEqual(self.panel_lines(panel),
                         ["vorlane: the session bus has gone; commands to the receiver go nowhere"])
        self.assertIn("FormLeft=1065\nFormTop=2430\n", self.ini.read_text())

    def test_a_listener_on_a_bus_that_never_answers_gives_up(self):
        daemon, env = self.own_bus()
        with held_stopped(daemon):
            monitor = Process([str(BIN_DIR / "vorlane-monitor")], self.started, env=env)
            self.assertEqual(self.wait_for_exit(monitor), 1)
        self.assertEqual(len(monitor.stderr), 1, monitor.stderr)
        self.assertIn("cannot listen on the session bus: the bus did not answer", monitor.stderr[0])
        self.assertEqual(monitor.stdout, [])

    def test_end_signals_keep_the_position_as_closing_does(self):
        for name in ("SIGTERM", "SIGINT", "SIGHUP"):
            with self.subTest(name):
                self.ini.write_text("[User]\nCallSign=DL1ABC\n[LastData]\nFormLeft=1500\nFormTop=900\n")
                monitor = self.monitor()
                panel = self.vorlane()
                window = self.find_window(panel)
                self.assertEqual(monitor.next_lines(5), STARTUP)
                subprocess.run(["xdotool", "windowmove", "--sync", str(window), "200", "120"],
                               env=self.env, check=True)
                panel.popen.send_signal(getattr(signal, name))
                self.assertEqual(self.wait_for_exit(panel), 0, "\n".join(panel.stderr))
                self.assertEqual(self.ini.read_text(),
                                 "[User]\nCallSign=DL1ABC\n[LastData]\nFormLeft=3000\nFormTop=1800\n")
                time.sleep(0.2)
                self.assertTrue(monitor.lines.empty(), "ending sent a command")
                monitor.end()

    def test_a_signal_at_start_up_is_kept_until_the_window_can_close(self):
        daemon, env = self.own_bus()
        with held_stopped(daemon):
            panel = self.vorlane(env)  # joining the stopped bus takes the panel a second
            time.sleep(0.3)
            panel.popen.send_signal(signal.SIGTERM)
            self.assertEqual(self.wait_for_exit(panel), 0, "\n".join(panel.stderr))
        self.assertEqual(self.ini.read_text(), "[LastData]\nFormLeft=1065\nFormTop=2430\n")

    def test_a_signal_during_the_overflow_report_ends_without_shutdown(self):
        settings = "[User]\nFreqSpan=2147484\n[LastData]\nFormLeft=1500\nFormTop=900\n"
        self.ini.write_text(settings)
        panel = self.vorlane()
        self.find_window(panel)  # the report
        panel.popen.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_for_exit(panel), 1)
        self.assertIn("Overflow", "\n".join(panel.stderr))
        self.assertEqual(self.ini.read_text(), settings)

    def test_a_logout_keeps_the_position_and_the_session_managers_end_closes_the_panel(self):
        self.ini.write_text("[LastData]\nFormLeft=1500\nFormTop=900\n")
        manager = Process([str(BIN_DIR / "linux_test_session_manager")], self.started,
                          stdin=subprocess.PIPE)
        env = dict(self.env, SESSION_MANAGER=manager.next_line())
        panel = self.vorlane(env)
        self.assertEqual(manager.next_line(), "registered")
        window = self.find_window(panel)

        def tell(command):
            manager.popen.stdin.write(command + "\n")
            manager.popen.stdin.flush()

        subprocess.run(["xdotool", "windowmove", "--sync", str(window), "200", "120"], env=self.env,
                       check=True)
        tell("logout")
        self.assertEqual(manager.next_line(), "saved 1")
        self.assertEqual(self.ini.read_text(), "[LastData]\nFormLeft=3000\nFormTop=1800\n")
        self.assertTrue(panel.alive(), "the session manager decides when the panel ends")

        # The logout goes on after the window has moved again: the end writes where it stands.
        subprocess.run(["xdotool", "windowmove", "--sync", str(window), "300", "150"], env=self.env,
                       check=True)
        tell("die")
        self.assertEqual(self.wait_for_exit(panel), 0, "\n".join(panel.stderr))
        self.assertEqual(self.ini.read_text(), "[LastData]\nFormLeft=4500\nFormTop=2250\n")
        self.assertEqual(manager.next_line(), "closed")
        manager.popen.stdin.close()  # the manager ends and removes its socket
        self.assertEqual(manager.popen.wait(timeout=TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
