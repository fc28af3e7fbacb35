#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real vorlane driven through its bus service, on a real X server (Xvfb) and a real session
bus, with the bus's own clients (busctl, gdbus) and a vorlane-monitor listening.

Run under dbus-run-session, which gives the test a session bus of its own:

    dbus-run-session -- python3 panel_bus_test.py BIN_DIR

Every process the test starts is ended by its pid; Xvfb picks a free display number itself.
"""

import pathlib
import shutil
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from processes import PanelCase, Process, free_port, signal_monitor, wait_for_listener  # noqa: E402

BIN_DIR = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
TIMEOUT = 15
NAME, PATH, INTERFACE = "org.vorlane.Panel", "/org/vorlane/Panel1", "org.vorlane.Panel1"

STARTUP = ["centre 0x50 14225000", "span 0x60 150000", "mode 0x80 3", "frequency 0x70 14225000",
           "rfgain 0x90 1"]

# From a fresh start (20 m, SSB and "+0 dB" chosen, a span of 150 kHz, a step of 50 kHz): a band,
# a mode, a gain and an arrow, each named as a script may name it; the commands at a monitor,
# and the PropertiesChanged that gdbus monitor shows after them. The place of each control on
# the window (left, top, width, height in twips) is where the click goes.
PRESSES = [
    ("40M", (600, 3480, 615, 375),
     ["rfgain 0x90 1", "centre 0x50 7200000", "span 0x60 150000", "mode 0x80 4",
      "frequency 0x70 7200000"],
     "{'Band': <40>, 'CenterHz': <7200000>}"),
    ("ModeRTTY", (600, 6240, 855, 375),
     ["centre 0x50 7090000", "span 0x60 20000", "mode 0x80 5", "frequency 0x70 7090000"],
     "{'Mode': <'RTTY'>}"),
    ("-10 dB", (480, 7800, 855, 255), ["rfgain 0x90 2"], "{'Gain': <'-10 dB'>}"),
    (">", (1320, 600, 375, 4215),
     ["centre 0x50 7225000", "span 0x60 150000", "mode 0x80 3", "frequency 0x70 7225000"],
     "{'CenterHz': <7225000>, 'UpVisible': <false>}"),
]

# The order in which linux_test_press_client presses the bands.
BANDS = ["Meter80", "Meter60", "Meter40", "Meter30", "Meter20", "Meter17", "Meter15", "Meter12",
         "Meter10"]

AFTER_PRESSES = {"Band": "i 40", "CenterHz": "i 7225000", "SpanHz": "i 150000",
                 "ScrollHz": "i 50000", "Mode": 's "RTTY"', "Gain": 's "-10 dB"',
                 "UpVisible": "b false", "DownVisible": "b true", "CallSign": 's "QZ9X"',
                 "Followed": "u 0"}


def pixels(twips):
    return (twips + 7) // 15


def busctl(*args):
    return subprocess.run(["busctl", "--user", *args], capture_output=True, text=True,
                          timeout=TIMEOUT)


def gdbus_call(method, *args, dest=NAME):
    return subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", PATH,
                           "--method", method, "--", *args], capture_output=True, text=True,
                          timeout=TIMEOUT)


def press(control, dest=NAME):
    return gdbus_call(INTERFACE + ".Press", control, dest=dest)


def error_name(result):
    """The D-Bus error of a failed gdbus call ("org.vorlane.Panel1.Error.Hidden")."""
    prefix = "GDBus.Error:"
    text = result.stderr
    assert result.returncode != 0 and prefix in text, text
    return text.split(prefix, 1)[1].split(":", 1)[0]


class PanelBus(PanelCase):
    prefix = "vorlane-bus-"

    def monitor(self):
        monitor = Process([str(BIN_DIR / "vorlane-monitor")], self.started, env=self.env)
        ready = monitor.next_lines(1)
        self.assertTrue(ready and ready[0].startswith("listening"), ready)
        return monitor

    def vorlane(self, folder="panel", ini=None):
        """A panel started from a folder of its own, with ini (bytes) as its Vorlane.ini."""
        (self.dir / folder).mkdir()
        if ini is not None:
            (self.dir / folder / "Vorlane.ini").write_bytes(ini)
        program = self.dir / folder / "vorlane"
        shutil.copy2(BIN_DIR / "vorlane", program)
        return Process([str(program)], self.started, env=self.env)

    def owner(self):
        result = busctl("status", NAME)
        for line in result.stdout.splitlines():
            if line.startswith("PID="):
                return int(line[4:])
        return None

    def wait_for_name(self, panel):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if self.owner() == panel.popen.pid:
                return
            self.assertTrue(panel.alive(), "\n".join(panel.stderr))
            time.sleep(0.05)
        self.fail(NAME + " was never taken")

    def gdbus_monitor(self):
        """gdbus monitor on the panel's name: every signal of the panel, one line each."""
        return signal_monitor(NAME, self.started)

    def window(self):
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "^Vorlanes$"], env=self.env, capture_output=True, text=True,
                               timeout=TIMEOUT).stdout.split()
        self.assertTrue(found)
        return found[0]

    def click(self, window, place):
        left, top, width, height = place
        # Into the option's indicator, the part of an option that takes a click.
        x, y = pixels(left) + 8, pixels(top + height // 2)
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                       env=self.env, check=True, timeout=TIMEOUT)

    def test_press_sends_what_a_click_sends_and_the_properties_follow(self):
        commands = self.monitor()
        panel = self.vorlane()
        self.assertEqual(commands.next_lines(5), STARTUP)
        self.wait_for_name(panel)
        signals = self.gdbus_monitor()
        for control, _, sent, changed in PRESSES:
            with self.subTest(press=control):
                result = press(control)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.strip(), "()")
                self.assertEqual(commands.next_lines(len(sent)), sent)
                # The commands first, then the properties that changed, from the one sender.
                expected = ["/org/vorlane/Receiver1: org.vorlane.Receiver1.SpectraVueExtMsg (%s)"
                            % ", ".join(str(int(word, 0)) for word in line.split()[1:])
                            for line in sent]
                expected.append("/org/vorlane/Panel1: org.freedesktop.DBus.Properties."
                                "PropertiesChanged ('org.vorlane.Panel1', %s, @as [])" % changed)
                self.assertEqual(signals.next_lines(len(expected)), expected)
        for name, value in AFTER_PRESSES.items():
            self.assertEqual(busctl("get-property", NAME, PATH, INTERFACE, name).stdout.strip(),
                             value, name)

        # The same clicks with the mouse, on a fresh panel that holds the name once the first
        # has ended, send the same commands and announce the same changes.
        panel.end()
        second = self.vorlane("second")
        self.assertEqual(commands.next_lines(5), STARTUP)
        self.wait_for_name(second)
        signals = self.gdbus_monitor()
        window = self.window()
        for control, place, sent, changed in PRESSES:
            with self.subTest(click=control):
                self.click(window, place)
                self.assertEqual(commands.next_lines(len(sent)), sent)
                self.assertEqual(signals.next_lines(len(sent) + 1)[-1],
                                 "/org/vorlane/Panel1: org.freedesktop.DBus.Properties."
                                 "PropertiesChanged ('org.vorlane.Panel1', %s, @as [])" % changed)

    def test_press_calls_sent_without_waiting_lose_no_command(self):
        """A script that sends its calls without waiting for the answers keeps the bus busy with
        the panel's answers as well as its commands: every call is answered with success and
        every tuning set arrives, whole and in order, even with a second listener beside the
        first that never reads what the bus sends it."""
        commands = self.monitor()
        panel = self.vorlane()
        self.assertEqual(commands.next_lines(5), STARTUP)
        self.wait_for_name(panel)
        # Each band's tuning set, as it comes in the cycle: the second round, one call at a time.
        sets = {}
        for _ in range(2):
            for band in BANDS:
                self.assertEqual(press(band).returncode, 0)
                sets[band] = commands.next_lines(5)
        presses = 10000
        for beside in ([], ["--stalled-listener"]):
            with self.subTest(beside=beside):
                client = subprocess.run([str(BIN_DIR / "linux_test_press_client"), str(presses),
                                         *beside], capture_output=True, text=True, timeout=120)
                self.assertEqual(client.stdout.splitlines()[:-1], [f"ok {presses}"],
                                 client.stdout + client.stderr)
                expected = [line for i in range(presses) for line in sets[BANDS[i % len(BANDS)]]]
                got = commands.next_lines(len(expected))
                first_wrong = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                                   min(len(got), len(expected)))
                self.assertEqual(len(got), len(expected), f"{len(got)} commands arrived")
                self.assertEqual(got, expected, f"the first wrong one at {first_wrong}")
        time.sleep(0.2)
        self.assertTrue(commands.lines.empty(), "more commands than calls")
        self.assertEqual([line for line in panel.stderr if line.startswith("vorlane:")], [])

    def test_follow_moves_the_centre_and_the_band_and_sends_nothing(self):
        commands = self.monitor()
        panel = self.vorlane()
        self.assertEqual(commands.next_lines(5), STARTUP)
        self.wait_for_name(panel)
        signals = self.gdbus_monitor()
        # The rig's knob took it to 40 m: the band follows, the window's lower edge lies below
        # the band's, so "<" hides.
        result = gdbus_call(INTERFACE + ".Follow", "7074000")
        self.assertEqual((result.returncode, result.stdout.strip()), (0, "()"), result.stderr)
        self.assertEqual(signals.next_lines(1), [
            "/org/vorlane/Panel1: org.freedesktop.DBus.Properties.PropertiesChanged "
            "('org.vorlane.Panel1', {'Band': <40>, 'CenterHz': <7074000>, 'DownVisible': <false>, "
            "'Followed': <uint32 1>}, @as [])"])
        # Outside every band both arrows hide; ">" is then refused as hidden.
        self.assertEqual(gdbus_call(INTERFACE + ".Follow", "145000000").returncode, 0)
        self.assertEqual(error_name(press(">")), "org.vorlane.Panel1.Error.Hidden")
        for bad in ("0", "-7074000"):
            with self.subTest(centre=bad):
                self.assertEqual(error_name(gdbus_call(INTERFACE + ".Follow", bad)),
                                 "org.freedesktop.DBus.Error.InvalidArgs")
        wrong = busctl("call", NAME, PATH, INTERFACE, "Follow", "s", "7074000")
        self.assertIn("one int32", wrong.stderr)
        time.sleep(0.2)
        self.assertTrue(commands.lines.empty(), "Follow sent a command")
        # The next arrow steps from where the receiver was followed to.
        self.assertEqual(gdbus_call(INTERFACE + ".Follow", "7074000").returncode, 0)
        self.assertEqual(press(">").returncode, 0)
        self.assertEqual(commands.next_lines(4), ["centre 0x50 7124000", "span 0x60 150000",
                                                  "mode 0x80 3", "frequency 0x70 7124000"])
        self.assertEqual(busctl("get-property", NAME, PATH, INTERFACE, "Followed").stdout.strip(),
                         "u 3")

    def test_the_panel_follows_the_rigs_knob_through_the_bridge(self):
        """vorlane-rigctl --follow against the real rigctld: the knob turned from another
        client moves the panel to 40 m, and a click on ">" steps from the rig's frequency."""
        rigctld, rigctl = shutil.which("rigctld"), shutil.which("rigctl")
        if not rigctld or not rigctl:
            self.skipTest("no rigctld here (Debian's libhamlib-utils)")
        port = free_port()
        rig = Process([rigctld, "-m", "1", "-T", "127.0.0.1", "-t", str(port)], self.started)
        wait_for_listener(port, rig.alive, lambda: "\n".join(rig.stderr))
        bridge = Process([str(BIN_DIR / "vorlane-rigctl"), "--follow", "--poll", "100", "--port",
                          str(port)], self.started, env=self.env)
        self.assertTrue(bridge.next_line().startswith("listening"), bridge.stderr)
        panel = self.vorlane()
        self.wait_for_name(panel)

        def rig_says(*query):
            return subprocess.run([rigctl, "-m", "2", "-r", f"127.0.0.1:{port}", *query],
                                  capture_output=True, text=True, timeout=TIMEOUT).stdout.split()

        def band():
            return busctl("get-property", NAME, PATH, INTERFACE, "Band").stdout.strip()

        # The panel's start-up tuned the rig to 20 m; then the operator turns the knob.
        deadline = time.monotonic() + TIMEOUT
        while rig_says("f") != ["14225000"]:
            self.assertLess(time.monotonic(), deadline, "the panel's start-up never reached the rig")
            time.sleep(0.05)
        self.assertEqual(rig_says("F", "7074000"), [])
        deadline = time.monotonic() + TIMEOUT
        while band() != "i 40":
            self.assertLess(time.monotonic(), deadline, "the panel never followed the rig")
            time.sleep(0.05)
        self.assertEqual(busctl("get-property", NAME, PATH, INTERFACE, "CenterHz").stdout.strip(),
                         "i 7074000")
        self.click(self.window(), PRESSES[3][1])  # ">"
        deadline = time.monotonic() + TIMEOUT
        while rig_says("f", "m")[:2] != ["7124000", "USB"]:
            self.assertLess(time.monotonic(), deadline, rig_says("f", "m"))
            time.sleep(0.05)
        self.assertTrue(bridge.alive(), bridge.stderr)

    def test_each_error(self):
        panel = self.vorlane()
        self.wait_for_name(panel)
        commands = self.monitor()
        cases = [
            ("80M", "org.vorlane.Panel1.Error.NoSuchControl"),
            ("meter40", "org.vorlane.Panel1.Error.NoSuchControl"),
            ("", "org.vorlane.Panel1.Error.NoSuchControl"),
            ("RF Gain", "org.vorlane.Panel1.Error.NotPressable"),
            ("ModeFrame", "org.vorlane.Panel1.Error.NotPressable"),
            ("Label1", "org.vorlane.Panel1.Error.NotPressable"),
            ("V1.2", "org.vorlane.Panel1.Error.NotPressable"),
        ]
        for control, error in cases:
            with self.subTest(control=control):
                self.assertEqual(error_name(press(control)), error)
        # On 12 m both edges of the window lie beyond the band's, and both arrows hide.
        self.assertEqual(press("12M").returncode, 0)
        self.assertEqual(len(commands.next_lines(5)), 5)
        for arrow in ("Up", ">", "Down", "<"):
            with self.subTest(arrow=arrow):
                result = press(arrow)
                self.assertEqual(error_name(result), "org.vorlane.Panel1.Error.Hidden")
                self.assertIn("hidden", result.stderr)
        self.assertEqual(busctl("get-property", NAME, PATH, INTERFACE, "UpVisible").stdout.strip(),
                         "b false")

        wrong = busctl("call", NAME, PATH, INTERFACE, "Press", "i", "7")
        self.assertNotEqual(wrong.returncode, 0)
        self.assertIn("one string", wrong.stderr)
        calls = [
            (("org.freedesktop.DBus.Properties.Set", INTERFACE, "Band", "<int32 40>"),
             "org.freedesktop.DBus.Error.PropertyReadOnly"),
            (("org.freedesktop.DBus.Properties.Get", INTERFACE, "Frequency"),
             "org.freedesktop.DBus.Error.UnknownProperty"),
            (("org.freedesktop.DBus.Properties.Get", "org.vorlane.Receiver1", "Band"),
             "org.freedesktop.DBus.Error.UnknownInterface"),
            ((INTERFACE + ".Release", "40M"), "org.freedesktop.DBus.Error.UnknownMethod"),
        ]
        # Each method takes exactly its arguments: one more or one less is refused, not ignored.
        invalid = "org.freedesktop.DBus.Error.InvalidArgs"
        properties = "org.freedesktop.DBus.Properties."
        calls += [((method, *args), invalid) for method, *args in [
            (INTERFACE + ".Press", "40M", "10M"),
            (INTERFACE + ".Press",),
            (properties + "Get", INTERFACE, "Band", "Mode"),
            (properties + "Get", INTERFACE),
            (properties + "GetAll", INTERFACE, "Band"),
            (properties + "GetAll",),
            (properties + "Set", INTERFACE, "Band"),
            (properties + "Set", INTERFACE, "Band", "<int32 40>", "<int32 40>"),
            ("org.freedesktop.DBus.Introspectable.Introspect", "all"),
        ]]
        for call, error in calls:
            with self.subTest(call=call):
                self.assertEqual(error_name(gdbus_call(*call)), error)
        time.sleep(0.2)
        self.assertTrue(commands.lines.empty(), "a refused call sent a command")
        self.assertTrue(panel.alive())

    def test_introspection_and_peer(self):
        panel = self.vorlane()
        self.wait_for_name(panel)
        xml = gdbus_call("org.freedesktop.DBus.Introspectable.Introspect")
        self.assertEqual(xml.returncode, 0, xml.stderr)
        text = xml.stdout.strip()[2:-3].encode().decode("unicode_escape")  # ('...',)
        node = ElementTree.fromstring(text)
        interfaces = {i.get("name"): i for i in node.findall("interface")}
        self.assertEqual(set(interfaces), {"org.freedesktop.DBus.Introspectable",
                                           "org.freedesktop.DBus.Properties",
                                           "org.freedesktop.DBus.Peer", INTERFACE})
        panel_interface = interfaces[INTERFACE]
        self.assertEqual([(m.get("name"), [(a.get("type"), a.get("direction"))
                                           for a in m.findall("arg")])
                          for m in panel_interface.findall("method")],
                         [("Press", [("s", "in")]), ("Activate", []),
                          ("Follow", [("i", "in")])])
        self.assertEqual({p.get("name"): (p.get("type"), p.get("access"))
                          for p in panel_interface.findall("property")},
                         {"Band": ("i", "read"), "CenterHz": ("i", "read"),
                          "SpanHz": ("i", "read"), "ScrollHz": ("i", "read"),
                          "Mode": ("s", "read"), "Gain": ("s", "read"),
                          "UpVisible": ("b", "read"), "DownVisible": ("b", "read"),
                          "CallSign": ("s", "read"), "Followed": ("u", "read")})
        # The installed file holds the same interface.
        installed = ElementTree.parse(pathlib.Path(__file__).resolve().parents[2] / "service"
                                      / "org.vorlane.Panel1.xml").getroot()
        self.assertEqual(ElementTree.tostring(installed.find("interface")).strip(),
                         ElementTree.tostring(panel_interface).strip())

        listed = busctl("introspect", NAME, PATH)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn(".Press", listed.stdout)
        self.assertIn(".CenterHz", listed.stdout)
        tree = busctl("tree", "--list", NAME)
        self.assertEqual(tree.stdout.split(), ["/", "/org", "/org/vorlane", PATH])

        self.assertEqual(gdbus_call("org.freedesktop.DBus.Peer.Ping").returncode, 0)
        machine = gdbus_call("org.freedesktop.DBus.Peer.GetMachineId")
        self.assertEqual(machine.returncode, 0, machine.stderr)
        self.assertRegex(machine.stdout, r"^\('[0-9a-f]{32}',\)")
        all_properties = gdbus_call("org.freedesktop.DBus.Properties.GetAll", INTERFACE)
        self.assertEqual(all_properties.stdout.strip(),
                         "({'Band': <20>, 'CenterHz': <14225000>, 'SpanHz': <150000>, "
                         "'ScrollHz': <50000>, 'Mode': <'SSB'>, 'Gain': <'+0 dB'>, "
                         "'UpVisible': <true>, 'DownVisible': <true>, 'CallSign': <'QZ9X'>, "
                         "'Followed': <uint32 0>},)")

    def test_a_call_sign_of_any_bytes_reads_as_text(self):
        panel = self.vorlane(ini=b"[User]\nCallSign=F\xe9\x01<X>\n")
        self.wait_for_name(panel)
        got = gdbus_call("org.freedesktop.DBus.Properties.Get", INTERFACE, "CallSign")
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(got.stdout.strip(), "(<'F\ufffd\\u0001<X>'>,)")
        self.assertEqual(press("40M").returncode, 0)
        self.assertTrue(panel.alive())

    def test_two_panels_at_once(self):
        commands = self.monitor()
        first = self.vorlane("first")
        self.wait_for_name(first)
        second = self.vorlane("second")
        self.assertEqual(commands.next_lines(10), STARTUP + STARTUP)
        deadline = time.monotonic() + TIMEOUT
        while not any("another panel" in line for line in second.stderr):
            self.assertLess(time.monotonic(), deadline, second.stderr)
            time.sleep(0.05)
        self.assertEqual(self.owner(), first.popen.pid)
        # The name's holder answers; the second is still reached at its unique name.
        self.assertEqual(press("40M").returncode, 0)
        self.assertEqual(len(commands.next_lines(5)), 5)
        unique_name = next(line.split()[0] for line in busctl("list", "--unique").stdout.splitlines()
                           if line.split()[1:2] == [str(second.popen.pid)])
        self.assertEqual(press("-20 dB", dest=unique_name).returncode, 0)
        self.assertEqual(commands.next_lines(1), ["rfgain 0x90 3"])
        self.assertEqual(busctl("get-property", unique_name, PATH, INTERFACE, "Gain").stdout.strip(),
                         's "-20 dB"')
        self.assertEqual(busctl("get-property", NAME, PATH, INTERFACE, "Gain").stdout.strip(),
                         's "+0 dB"')
        time.sleep(0.2)
        said = lambda panel: [line for line in panel.stderr if line.startswith("vorlane:")]
        self.assertEqual(len(said(second)), 1, second.stderr)  # said once
        self.assertEqual(said(first), [])
        self.assertTrue(first.alive() and second.alive())

    def focused_pid(self):
        result = subprocess.run(["xdotool", "getwindowfocus", "getwindowpid"], env=self.env,
                                capture_output=True, text=True, timeout=TIMEOUT)
        return int(result.stdout) if result.returncode == 0 else None

    def wait_for_focus(self, panel):
        deadline = time.monotonic() + TIMEOUT
        while self.focused_pid() != panel.popen.pid:
            self.assertLess(time.monotonic(), deadline, "the focus stays elsewhere")
            time.sleep(0.05)

    def test_a_second_start_on_the_same_file_brings_the_first_to_the_front(self):
        commands = self.monitor()
        first = self.vorlane("first")
        self.wait_for_name(first)
        self.wait_for_focus(first)
        other = self.vorlane("other")  # another file: it runs beside the first, and has the focus
        self.assertEqual(commands.next_lines(10), STARTUP + STARTUP)
        self.wait_for_focus(other)
        other_window = subprocess.run(["xdotool", "getwindowfocus"], env=self.env, check=True,
                                      capture_output=True, text=True).stdout.strip()
        file, link = self.dir / "first" / "Vorlane.ini", self.dir / "link.ini"
        link.symlink_to(file)
        # The same program again, and the file by a link (to nothing yet: the first panel makes
        # the file at its close): the same file, so the same panel.
        for args, named in (([str(self.dir / "first" / "vorlane")], file),
                            ([str(BIN_DIR / "vorlane"), "--settings", str(link)], link)):
            with self.subTest(args=args):
                subprocess.run(["xdotool", "windowfocus", "--sync", other_window],
                               env=self.env, check=True, timeout=TIMEOUT)
                self.wait_for_focus(other)
                second = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                        timeout=TIMEOUT)
                self.assertEqual(second.returncode, 0, second.stderr)
                self.assertEqual(second.stdout, "")
                self.assertEqual(second.stderr,
                                 f"vorlane: a panel already runs on {named}; it is brought to the "
                                 "front, and this one ends\n")
                self.wait_for_focus(first)
        # Neither start tuned the receiver: the next commands are the first panel's 40M.
        self.assertEqual(press("40M").returncode, 0)
        self.assertEqual(commands.next_lines(5), PRESSES[0][2])
        self.assertTrue(first.alive() and other.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
