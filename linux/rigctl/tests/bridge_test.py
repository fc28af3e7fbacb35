#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlane-rigctl between a stand-in for the panel and Debian's rigctld with its dummy rig.

Run under dbus-run-session, which gives the test a session bus of its own:

    dbus-run-session -- python3 bridge_test.py BRIDGE SENDER RIGCTLD RIGCTL VORLANE

The sender posts the panel's signals, and the real panel its start-up commands; the rig is read
back with rigctl, as a user would. rigctld listens on free ports of 127.0.0.1 (two of them for
two servers at once); a few lines of socket code stand in for servers that answer nonsense or
serve one client at a time, and a dbus-daemon of the test's own for a bus that goes away. Every
process the test starts is ended by its pid.
"""

import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
from processes import Process, free_port, wait_for_listener  # noqa: E402

BRIDGE, SENDER, RIGCTLD, RIGCTL, VORLANE = sys.argv[1:6]
del sys.argv[1:6]
TIMEOUT = 15

GAIN, CENTRE, SPAN, FREQUENCY, MODE = 0x90, 0x50, 0x60, 0x70, 0x80
MODES = {3: "USB", 4: "LSB", 5: "CW"}
# gain code: (PREAMP, ATT)
GAINS = {0: ("10", "0"), 1: ("0", "0"), 2: ("0", "10"), 3: ("0", "20")}


def click(centre, mode, gain, span=150000):
    """What a band button posts: the gain, then the tuning set in the panel's order."""
    return [(GAIN, gain), (CENTRE, centre), (SPAN, span), (MODE, mode), (FREQUENCY, centre)]


def rig_after(centre, mode, gain):
    """What rigctl reads back once a click has arrived."""
    return (str(centre), MODES[mode], *GAINS[gain])


def outages(bridge):
    """The lines of the bridge's log that tell of a lost or missing server."""
    return [line for line in bridge.stderr
            if line.endswith("; retrying") or line.endswith("at the next command")]


class FakeServer:
    """A server that speaks nonsense: each accepted connection is handed to the next behaviour."""

    def __init__(self, port, behaviours):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen()
        self.behaviours = list(behaviours)
        self.received = []  # per connection, the lines it got
        self.finished = threading.Event()
        self.thread = threading.Thread(target=self._serve)
        self.thread.start()

    def _serve(self):
        for behaviour in self.behaviours:
            try:
                connection, _ = self.listener.accept()
            except OSError:  # closed before all the behaviours were used
                return
            # Closing with a reset leaves no TIME_WAIT behind, so rigctld can take the port next.
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\0\0\0\0\0\0\0")
            lines = []
            self.received.append(lines)
            with connection:
                behaviour(connection, self._reader(connection, lines))
        self.finished.set()

    @staticmethod
    def _reader(connection, lines):
        """Yields the lines the bridge sends, keeping each in lines."""
        buffer = b""
        connection.settimeout(TIMEOUT)
        while True:
            while b"\n" not in buffer:
                try:
                    chunk = connection.recv(4096)
                except OSError:  # the bridge dropped the connection with a reset
                    return
                if not chunk:
                    return
                buffer += chunk
            line, buffer = buffer.split(b"\n", 1)
            lines.append(line.decode())
            yield lines[-1]

    def close(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept that waits
        except OSError:
            pass
        self.listener.close()


class BridgeCase(unittest.TestCase):
    """The bridge, the real rigctld, and the processes a test starts, ended by their pids."""

    def setUp(self):
        self.started = []
        self.port = free_port()

    def tearDown(self):
        for process in reversed(self.started):
            process.end()

    def rigctld(self, port=None):
        """The dummy rig's server on self.port (or port), once it takes connections."""
        port = port or self.port
        server = Process([RIGCTLD, "-m", "1", "-T", "127.0.0.1", "-t", str(port)], self.started)
        wait_for_listener(port, server.alive, lambda: "rigctld ended: " + "\n".join(server.stderr))
        return server

    def bridge(self, *args, servers=None):
        """The bridge driving self.port, or the servers named."""
        named = [arg for server in servers for arg in ("--server", server)] if servers else []
        bridge = Process([BRIDGE, *(named or ["--port", str(self.port)]), *args], self.started)
        self.assertTrue(bridge.next_line().startswith("listening"), bridge.stderr)
        return bridge

    def sender(self):
        sender = Process([SENDER], self.started, stdin=subprocess.PIPE)
        self.assertEqual(sender.next_line(), "ready")
        sender.posted = 0
        return sender

    def post(self, sender, commands):
        sender.popen.stdin.write("".join(f"{code} {value}\n" for code, value in commands))
        sender.popen.stdin.flush()
        sender.posted += len(commands)
        while sender.next_line() != f"posted {sender.posted}":
            pass

    def rig(self, *queries, port=None):
        args = [RIGCTL, "-m", "2", "-r", f"127.0.0.1:{port or self.port}"]
        for query in queries:
            args += query.split()
        return subprocess.run(args, capture_output=True, text=True, timeout=TIMEOUT).stdout.split()

    def rig_state(self, port=None):
        frequency, mode, _passband, preamp, att = self.rig("f", "m", "l PREAMP", "l ATT", port=port)
        return frequency, mode, preamp, att

    def wait_for_rig(self, expected, read=None):
        read = read or self.rig_state
        deadline = time.monotonic() + TIMEOUT
        state = None
        while time.monotonic() < deadline:
            state = tuple(read())
            if state == tuple(expected):
                return
            time.sleep(0.1)
        self.assertEqual(state, tuple(expected))


class Bridge(BridgeCase):
    """Clicks to the dummy rig, and servers that misbehave."""

    def test_clicks_tune_the_rig(self):
        self.rigctld()
        bridge = self.bridge("--verbose")
        sender = self.sender()
        for centre, mode, gain in [(7200000, 4, 1), (14225000, 3, 0), (21025000, 5, 3), (3750000, 4, 2)]:
            self.post(sender, click(centre, mode, gain))
            self.wait_for_rig(rig_after(centre, mode, gain))
        # The panel's window is the rig's spectrum display.
        self.wait_for_rig(("3675000", "3825000"),
                          lambda: self.rig("l SPECTRUM_EDGE_LOW", "l SPECTRUM_EDGE_HIGH"))
        self.assertIn("sent F 3750000", bridge.stdout)
        self.assertIn("sent L ATT 10", bridge.stdout)
        # Each click's frequency first, then its mode; its gain and window after.
        sent = [line for line in bridge.stdout if line.startswith("sent ")]
        self.assertEqual(sent[:4], ["sent \\chk_vfo", "sent F 7200000", "sent M LSB 0",
                                    "sent L PREAMP 0"], sent)

        # A value the mapping does not know is reported and skipped; the rig keeps its mode.
        self.post(sender, [(MODE, 9), (GAIN, 7), (0x40, 1), (FREQUENCY, 7100000)])
        self.wait_for_rig(("7100000", "LSB", "0", "10"))
        problems = [line for line in bridge.stderr if "skipped" in line]
        self.assertEqual(len(problems), 3, bridge.stderr)
        self.assertIn("mode 0x80 9", problems[0])

        self.assertTrue(bridge.alive())
        self.assertEqual([line for line in bridge.stderr if "no server" in line], [])

    def test_the_panels_start_up_tunes_the_rig(self):
        self.rigctld()
        self.assertEqual(self.rig_state(), ("145000000", "FM", "0", "0"))  # the dummy rig's own
        self.bridge()
        folder = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-rigctl-"))
        try:
            # A copy of the panel, so that its settings file lies in the test's own folder.
            shutil.copy2(VORLANE, folder / "vorlane")
            panel = Process([str(folder / "vorlane")], self.started,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            self.wait_for_rig(("14225000", "USB", "0", "0"))
            self.wait_for_rig(("14150000", "14300000"),
                              lambda: self.rig("l SPECTRUM_EDGE_LOW", "l SPECTRUM_EDGE_HIGH"))
            panel.end()
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_quiet_logs_nothing(self):
        self.rigctld()
        bridge = Process([BRIDGE, "--port", str(self.port), "--quiet"], self.started)
        sender = self.sender()
        deadline = time.monotonic() + TIMEOUT
        while self.rig_state() != rig_after(7200000, 4, 2) and time.monotonic() < deadline:
            self.post(sender, click(7200000, 4, 2) + [(MODE, 9)])  # until the bridge listens
            time.sleep(0.2)
        self.assertEqual(self.rig_state(), rig_after(7200000, 4, 2))
        self.assertTrue(bridge.alive())
        bridge.end()
        self.assertEqual((bridge.stdout, bridge.stderr), ([], []))

    def test_the_server_stopped_and_started_again_gets_the_latest_values(self):
        server = self.rigctld()
        bridge = self.bridge()
        sender = self.sender()
        self.post(sender, click(7200000, 4, 1))
        self.wait_for_rig(rig_after(7200000, 4, 1))

        server.end()
        for step in range(20):
            self.post(sender, click(14000000 + step * 10000, 3, step % 4))
            time.sleep(0.05)
        self.post(sender, [(GAIN, 3)])  # the last gain goes out only while the server is away
        self.rigctld()
        self.wait_for_rig(rig_after(14190000, 3, 3))
        for step in range(5):
            self.post(sender, [(CENTRE, 18100000 + step), (SPAN, 150000), (MODE, 5),
                               (FREQUENCY, 18100000 + step)])
        self.wait_for_rig(rig_after(18100004, 5, 3))

        self.assertTrue(bridge.alive())
        # The server went while the bridge had nothing to send: it says so and stays away until
        # the next click, which finds no server: that outage is told once, and the return.
        name = f"vorlane-rigctl: 127.0.0.1:{self.port}"
        self.assertEqual(outages(bridge), [
            f"{name}: server closed the connection; connecting again at the next command",
            f"{name}: no server (Connection refused); retrying"])
        self.assertEqual(bridge.stderr[-1], f"vorlane-rigctl: connected to 127.0.0.1:{self.port}")

    def test_a_burst_of_clicks_ends_on_the_last_one(self):
        self.rigctld()
        bridge = self.bridge()
        sender = self.sender()
        burst = []
        for step in range(100):
            burst += click(7000000 + step * 1000, 3 + step % 3, step % 4)
        self.post(sender, burst)
        last = rig_after(7099000, 3 + 99 % 3, 99 % 4)
        self.wait_for_rig(last)
        print(f"\n  the rig took {sum(line.startswith('sent F') for line in bridge.stdout)} "
              "of the 100 frequencies", file=sys.stderr)
        self.assertTrue(bridge.alive())

    def test_a_server_that_answers_nonsense_does_not_end_the_bridge(self):
        clicks_done = threading.Event()

        def refuses_att_and_garbles_f(connection, lines):
            for line in lines:
                if line.startswith("L ATT"):
                    connection.sendall(b"RPRT -11\n")
                elif line.startswith("F"):
                    connection.sendall(b"\xff\x00 not a reply \x1b[2J\n")
                else:
                    connection.sendall(b"RPRT 0\n")
                if line == "L SPECTRUM_EDGE_HIGH 7375000":  # the second click's last line
                    clicks_done.set()
                    return

        def overlong(connection, lines):
            next(lines, None)
            # Past the bound and no newline for a long while: the bridge drops the connection.
            try:
                connection.sendall(b"RPRT 0" + b"x" * 1_000_000 + b"\nRPRT 0\n")
            except OSError:
                pass
            for _ in lines:
                pass

        def half_line(connection, lines):
            next(lines, None)
            connection.sendall(b"RPR")  # and never the rest: the bridge gives up on it
            for _ in lines:  # until the bridge hangs up
                pass

        def unasked_then_closes(connection, lines):
            connection.sendall(b"RPRT 0\nhello\n" + b"\n" * 1000 + b"RPRT")
            # An orderly end, so that all of it arrives (a reset would drop what is unread).
            connection.shutdown(socket.SHUT_WR)
            for _ in lines:
                pass

        def hangs_up(connection, lines):
            pass

        fake = FakeServer(self.port, [refuses_att_and_garbles_f, overlong, half_line,
                                      unasked_then_closes, hangs_up, hangs_up, hangs_up])
        try:
            bridge = self.bridge()
            sender = self.sender()
            self.post(sender, click(7200000, 4, 1))
            time.sleep(0.5)
            self.post(sender, click(7300000, 4, 2))
            self.assertTrue(clicks_done.wait(TIMEOUT))
            first = fake.received[0]
            # The refused ATT is not sent again on that connection; the frequency goes first.
            self.assertEqual([line for line in first if line.startswith("L ")], [
                "L PREAMP 0", "L ATT 0", "L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW 7125000",
                "L SPECTRUM_EDGE_HIGH 7275000", "L PREAMP 0", "L SPECTRUM_MODE 2",
                "L SPECTRUM_EDGE_LOW 7225000", "L SPECTRUM_EDGE_HIGH 7375000"])
            # Each connection asks once whether the rig transmits before it first tunes it.
            self.assertEqual(first[:3], ["\\chk_vfo", "t", "F 7200000"])
            refusals = [line for line in bridge.stderr if "not sent again" in line]
            self.assertEqual(len(refusals), 1, bridge.stderr)
            self.assertIn("L ATT 0", refusals[0])

            self.post(sender, click(7250000, 4, 0))
            self.assertTrue(fake.finished.wait(3 * TIMEOUT))
        finally:
            fake.close()
            fake.thread.join(TIMEOUT)
        self.assertTrue(bridge.alive(), bridge.stderr)
        # The overlong reply ended its connection at its first line.
        self.assertEqual(len(fake.received[1]), 1, fake.received[1])

        # The real server on the same port: the bridge carries on with the latest values.
        self.rigctld()
        self.wait_for_rig(rig_after(7250000, 4, 0))
        self.post(sender, click(10125000, 5, 3))
        self.wait_for_rig(rig_after(10125000, 5, 3))
        self.assertTrue(bridge.alive())
        self.assertTrue(any("xxx...\" to \"\\chk_vfo\"" in line for line in bridge.stderr),
                        bridge.stderr)
        self.assertTrue(any(r'\xff\x00 not a reply \x1b[2J' in line for line in bridge.stderr),
                        bridge.stderr)
        self.assertTrue(all(line.isprintable() and len(line) < 1000 for line in bridge.stderr))
        count = lambda word: len([line for line in bridge.stderr if word in line])
        self.assertEqual(count("unasked"), 1, bridge.stderr)  # once a connection, however much
        # The refusing server's close, then one outage from the overlong reply on: neither the
        # half line, nor the chattering server that answers only the VFO question, nor a server
        # that hangs up before it answers counts as the server back.
        self.assertEqual(len(outages(bridge)), 2, bridge.stderr)
        self.assertEqual(count("connected to"), 2, bridge.stderr)


class BridgeServers(BridgeCase):
    """Several servers, a server that serves one client at a time, a bus that goes away."""

    def test_two_servers_are_driven_each_on_its_own(self):
        other = free_port()
        self.rigctld()
        second = self.rigctld(other)
        bridge = self.bridge("-v", servers=[f"127.0.0.1:{self.port}", f"127.0.0.1:{other}"])
        sender = self.sender()
        self.post(sender, click(7200000, 4, 1))
        self.wait_for_rig(rig_after(7200000, 4, 1))
        self.wait_for_rig(rig_after(7200000, 4, 1), lambda: self.rig_state(other))
        self.assertIn(f"sent F 7200000 to 127.0.0.1:{other}", bridge.stdout)

        # An absent server holds back neither the clicks nor the other server.
        second.end()
        for step in range(10):
            self.post(sender, click(14000000 + step * 10000, 3, step % 4))
        self.wait_for_rig(rig_after(14090000, 3, 1))
        self.rigctld(other)
        self.wait_for_rig(rig_after(14090000, 3, 1), lambda: self.rig_state(other))
        # Its close, then the outage the next click found.
        self.assertEqual(len(outages(bridge)), 2, bridge.stderr)
        self.assertTrue(all(f"127.0.0.1:{other}: " in line for line in outages(bridge)))
        self.assertTrue(bridge.alive())

    def test_a_server_that_drops_an_idle_bridge_is_left_alone_until_the_next_click(self):
        taken = threading.Event()

        def serves_until_taken(connection, lines):
            for count, _line in enumerate(lines, 1):
                connection.sendall(b"RPRT 0\n")
                if count == 9:  # the connection's questions and the click's lines
                    break
            taken.wait(TIMEOUT)  # another client takes the server's one place
            connection.shutdown(socket.SHUT_RDWR)

        def serves(connection, lines):
            for count, _line in enumerate(lines, 1):
                connection.sendall(b"RPRT 0\n")
                if count == 9:
                    break

        fake = FakeServer(self.port, [serves_until_taken, serves])
        try:
            bridge = self.bridge()
            sender = self.sender()
            self.post(sender, click(7200000, 4, 1))
            deadline = time.monotonic() + TIMEOUT
            while len(fake.received[0]) < 9 and time.monotonic() < deadline:
                time.sleep(0.05)
            taken.set()
            time.sleep(1.5)
            self.assertEqual(len(fake.received), 1, "the bridge stays away while nothing waits")

            self.post(sender, [(GAIN, 3)])
            self.assertTrue(fake.finished.wait(TIMEOUT))
        finally:
            fake.close()
            fake.thread.join(TIMEOUT)
        # The new connection gets everything, the frequency first.
        self.assertEqual(fake.received[1], ["\\chk_vfo", "t", "F 7200000", "M LSB 0", "L PREAMP 0", "L ATT 20",
                                            "L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW 7125000",
                                            "L SPECTRUM_EDGE_HIGH 7275000"])
        self.assertEqual(outages(bridge)[0],
                         f"vorlane-rigctl: 127.0.0.1:{self.port}: server closed the connection; "
                         "connecting again at the next command")
        self.assertFalse(any("no server" in line for line in bridge.stderr), bridge.stderr)

    def test_a_stream_without_newlines_is_dropped_without_spinning(self):
        def streams(connection, lines):
            try:
                while True:
                    connection.sendall(b"x" * 65536)
            except OSError:
                pass

        fake = FakeServer(self.port, [streams] * 4)
        try:
            bridge = self.bridge()
            sender = self.sender()
            self.post(sender, click(7200000, 4, 1))
            self.assertTrue(fake.finished.wait(TIMEOUT))
        finally:
            fake.close()
            fake.thread.join(TIMEOUT)
        with open(f"/proc/{bridge.popen.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        cpu_seconds = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        self.assertLess(cpu_seconds, 0.5, "four connections, each dropped at its first bytes")
        self.assertTrue(any("a reply longer than 256 characters" in line for line in bridge.stderr),
                        bridge.stderr)
        self.assertTrue(bridge.alive())

    def test_the_bus_going_away_ends_the_bridge_with_a_reason(self):
        daemon = Process([shutil.which("dbus-daemon"), "--session", "--nofork", "--print-address"],
                         self.started)
        address = daemon.next_line()
        bridge = Process([BRIDGE, "--port", str(self.port)], self.started,
                         env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
        self.assertTrue(bridge.next_line().startswith("listening"), bridge.stderr)
        daemon.end()
        self.assertEqual(bridge.popen.wait(TIMEOUT), 1)
        bridge.end()
        self.assertIn("vorlane-rigctl: the session bus went away; no more commands can arrive",
                      bridge.stderr)


class OperatorMeets(BridgeCase):
    """What an operator meets: rigctld's VFO mode, a name with two addresses, a gain another
    client changed, and the journal at each level."""

    def vfo_state(self):
        """The rig's frequency, mode, preamplifier and attenuator, asked as rigctld --vfo wants."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=TIMEOUT) as rig:
            replies = rig.makefile("r")
            state = []
            for query, answers in [("f", 1), ("m", 2), ("l PREAMP", 1), ("l ATT", 1)]:
                command, *rest = query.split()
                rig.sendall(" ".join([command, "currVFO", *rest]).encode() + b"\n")
                state += [replies.readline().strip() for _ in range(answers)]
        return state[0], state[1], state[3], state[4]

    def test_rigctld_in_vfo_mode_is_driven(self):
        server = Process([RIGCTLD, "-m", "1", "-o", "-T", "127.0.0.1", "-t", str(self.port)],
                         self.started)
        wait_for_listener(self.port, server.alive, lambda: "\n".join(server.stderr))
        bridge = self.bridge("--verbose")
        sender = self.sender()
        for centre, mode, gain in [(7200000, 4, 3), (14225000, 3, 0)]:
            self.post(sender, click(centre, mode, gain))
            self.wait_for_rig(rig_after(centre, mode, gain), self.vfo_state)
        self.assertIn("sent F currVFO 14225000", bridge.stdout)
        self.assertIn("sent L currVFO PREAMP 10", bridge.stdout)
        self.assertFalse([line for line in bridge.stderr if "answered" in line], bridge.stderr)

    def test_a_name_whose_second_address_listens_is_reached(self):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-rigctl-hosts-"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        hosts = folder / "hosts"
        hosts.write_text("127.0.0.2 rigs.test\n127.0.0.1 rigs.test\n")
        # The bridge sees the test's hosts file in a mount namespace of its own.
        private = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"',
                   str(hosts)]
        lookup = subprocess.run([*private, "getent", "ahosts", "rigs.test"], capture_output=True,
                                text=True, timeout=TIMEOUT)
        if lookup.returncode != 0:
            self.skipTest("no mount namespace here: " + lookup.stderr.strip())
        addresses = [line.split()[0] for line in lookup.stdout.splitlines() if "STREAM" in line]
        self.assertEqual(sorted(addresses), ["127.0.0.1", "127.0.0.2"])
        second = addresses[1]
        server = Process([RIGCTLD, "-m", "1", "-T", second, "-t", str(self.port)], self.started)
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                socket.create_connection((second, self.port), timeout=1).close()
                break
            except OSError:
                self.assertTrue(server.alive(), server.stderr)
                time.sleep(0.05)
        bridge = Process([*private, BRIDGE, "--server", f"rigs.test:{self.port}"], self.started)
        self.assertTrue(bridge.next_line().startswith("listening"), bridge.stderr)
        sender = self.sender()
        self.post(sender, click(7200000, 4, 2))
        self.wait_for_rig(rig_after(7200000, 4, 2),
                          lambda: self.rig_state_at(second))
        self.assertEqual(bridge.stderr,
                         [f"vorlane-rigctl: connected to rigs.test:{self.port} ({second})"])

    def rig_state_at(self, host):
        args = [RIGCTL, "-m", "2", "-r", f"{host}:{self.port}", "f", "m", "l", "PREAMP", "l", "ATT"]
        frequency, mode, _passband, preamp, att = subprocess.run(
            args, capture_output=True, text=True, timeout=TIMEOUT).stdout.split()
        return frequency, mode, preamp, att

    def test_a_gain_another_client_changed_is_restored_by_its_click(self):
        self.rigctld()
        self.bridge()
        sender = self.sender()
        self.post(sender, click(7200000, 4, 1))
        self.wait_for_rig(rig_after(7200000, 4, 1))
        self.rig("L ATT 20")  # a logger, say
        self.assertEqual(self.rig_state(), ("7200000", "LSB", "0", "20"))
        self.post(sender, [(GAIN, 1)])  # the operator clicks the chosen +0 dB
        self.wait_for_rig(rig_after(7200000, 4, 1))

    def test_the_journal_at_each_level(self):
        """50 clicks to a healthy server, then the server gone and one click more."""
        journals = {}
        for level in ["--quiet", None, "--verbose"]:
            self.port = free_port()
            server = self.rigctld()
            bridge = Process([BRIDGE, "--port", str(self.port), *([level] if level else [])],
                             self.started)
            time.sleep(0.3)  # the bridge listens
            sender = self.sender()
            for step in range(50):
                self.post(sender, click(7000000 + step * 1000, 3 + step % 3, step % 4))
                time.sleep(0.02)
            self.wait_for_rig(rig_after(7049000, 3 + 49 % 3, 49 % 4))
            server.end()
            self.post(sender, click(14225000, 3, 0))
            deadline = time.monotonic() + TIMEOUT
            while not outages(bridge) and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(0.5)
            bridge.end()
            journals[level] = bridge
        quiet, normal, verbose = journals.values()
        self.assertEqual(quiet.stdout, [])
        self.assertEqual([line.split(": ", 2)[2] for line in quiet.stderr],
                         ["no server (Connection refused); retrying"])
        self.assertEqual(len(normal.stdout), 1, normal.stdout)  # listening
        self.assertEqual(len(normal.stderr), 3, normal.stderr)  # connected, closed, no server
        self.assertTrue(normal.stderr[0].startswith("vorlane-rigctl: connected to "), normal.stderr)
        self.assertEqual(len(verbose.stderr), 3, verbose.stderr)
        sent = [line for line in verbose.stdout if line.startswith("sent ")]
        got = [line for line in verbose.stdout if line.startswith("got ")]
        self.assertGreaterEqual(len(sent), 8)
        self.assertEqual(len(got), len(sent))
        self.assertEqual(len(verbose.stdout), 1 + len(sent) + len(got))



class RigClient:
    """Another client of a rigctld, as a logger or the operator's knob is: one connection."""

    def __init__(self, port):
        self.connection = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.replies = self.connection.makefile("r")

    def ask(self, line, answers=1):
        self.connection.sendall(line.encode() + b"\n")
        return [self.replies.readline().strip() for _ in range(answers)]

    def close(self):
        self.replies.close()
        self.connection.close()


class Following(BridgeCase):
    """--follow: the rig's knob, a follower's click and the rig's PTT, against real rigctld."""

    def client(self, port=None):
        client = RigClient(port or self.port)
        self.addCleanup(client.close)
        return client

    def wait_for(self, client, line, expected, answers=1):
        deadline = time.monotonic() + TIMEOUT
        got = None
        while time.monotonic() < deadline:
            got = client.ask(line, answers)
            if got == expected:
                return
            time.sleep(0.01)
        self.assertEqual(got, expected)

    def sets(self, bridge, port, but=None):
        return len([line for line in bridge.stdout
                    if line.startswith("sent F ") and line.endswith(f"to 127.0.0.1:{port}")
                    and (but is None or f" {but} " not in line)])

    def test_the_echo_case_one_set_per_change_to_each_server(self):
        # 100 turns and 100 clicks; in VFO mode 10 of each show the same.
        for vfo, changes in (([], 100), (["-o"], 10)):
            with self.subTest(rig=["rigctld -m 1", *vfo]):
                self.port, follower_port = free_port(), free_port()
                rig = Process([RIGCTLD, "-m", "1", *vfo, "-T", "127.0.0.1", "-t", str(self.port)],
                              self.started)
                wait_for_listener(self.port, rig.alive, lambda: "\n".join(rig.stderr))
                self.rigctld(follower_port)
                bridge = self.bridge("--follow", "--both-ways", "--poll", "100", "--verbose",
                                     servers=[f"127.0.0.1:{self.port}",
                                              f"127.0.0.1:{follower_port}"])
                knob, click = self.client(), self.client(follower_port)
                f = "f currVFO" if vfo else "f"
                set_f = "F currVFO" if vfo else "F"
                for turn in range(1, changes + 1):  # the knob, from another client of the rig
                    hz = str(7000000 + turn * 10)
                    self.assertEqual(knob.ask(f"{set_f} {hz}"), ["RPRT 0"])
                    self.wait_for(click, "f", [hz])
                for step in range(1, changes + 1):  # clicks in the follower
                    hz = str(14000000 + step * 100)
                    self.assertEqual(click.ask(f"F {hz}"), ["RPRT 0"])
                    self.wait_for(knob, f, [hz])
                time.sleep(0.5)  # a few more polls: nothing comes back
                # A follower found where the rig was before the first turn may be brought there
                # first (both start on 145 MHz); that set is no change of the test's.
                self.assertEqual(self.sets(bridge, follower_port, but="145000000"), changes,
                                 bridge.stdout)
                self.assertEqual(self.sets(bridge, self.port), changes, bridge.stdout)
                self.assertFalse([line for line in bridge.stderr if "answered" in line],
                                 bridge.stderr)
                bridge.end()

    def test_an_offset_a_follower_that_restarts_and_a_rig_that_stops_answering(self):
        follower_port = free_port()
        rig = self.rigctld()
        follower = self.rigctld(follower_port)
        bridge = self.bridge("--follow", "--poll", "100",
                             servers=[f"127.0.0.1:{self.port}",
                                      f"127.0.0.1:{follower_port},offset=-12000"])
        knob = self.client()
        self.assertEqual(knob.ask("F 7074000"), ["RPRT 0"])
        self.wait_for_rig(["7062000"], lambda: self.rig("f", port=follower_port))

        follower.end()  # the panadapter restarts, at its own frequency
        self.assertEqual(knob.ask("F 7080000"), ["RPRT 0"])
        self.rigctld(follower_port)
        self.wait_for_rig(["7068000"], lambda: self.rig("f", port=follower_port))

        rig.end()  # the rig stops answering: the follower stays where it is, said once
        deadline = time.monotonic() + TIMEOUT
        while not [line for line in outages(bridge) if str(self.port) in line]:
            self.assertLess(time.monotonic(), deadline, bridge.stderr)
            time.sleep(0.05)
        time.sleep(1.5)
        self.assertEqual(self.rig("f", port=follower_port), ["7068000"])
        rig_outages = [line for line in outages(bridge) if f"127.0.0.1:{self.port}:" in line]
        self.assertEqual(len(rig_outages), 1, bridge.stderr)
        self.assertTrue(bridge.alive())

    def test_nothing_is_asked_of_the_rig_while_nothing_follows(self):
        rig = Process([RIGCTLD, "-m", "1", "-vvvv", "-T", "127.0.0.1", "-t", str(self.port)],
                      self.started)
        wait_for_listener(self.port, rig.alive, lambda: "\n".join(rig.stderr))
        absent = free_port()  # a follower that is not there, and no panel
        self.bridge("--follow", "--poll", "100",
                    servers=[f"127.0.0.1:{self.port}", f"127.0.0.1:{absent}"])
        asked = lambda: len([line for line in rig.stderr
                             if "rigctl_get_freq" in line or "rigctl_get_vfo_info" in line])
        time.sleep(1.5)
        self.assertEqual(asked(), 0, "the rig was polled with nobody following")
        self.rigctld(absent)  # the follower comes: now the rig is asked
        deadline = time.monotonic() + TIMEOUT
        while asked() == 0:
            self.assertLess(time.monotonic(), deadline, "never asked")
            time.sleep(0.05)

    def test_tuning_waits_while_the_rig_transmits(self):
        server = Process([RIGCTLD, "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", str(self.port)],
                         self.started)
        wait_for_listener(self.port, server.alive, lambda: "\n".join(server.stderr))
        bridge = self.bridge()
        sender = self.sender()
        operator = self.client()
        self.assertEqual(operator.ask("T 1"), ["RPRT 0"])  # keyed by another client
        self.post(sender, click(7200000, 4, 1))
        time.sleep(1.0)
        self.assertEqual(operator.ask("f"), ["145000000"], "retuned while transmitting")
        self.post(sender, click(14225000, 3, 0))
        time.sleep(1.0)
        self.assertEqual(operator.ask("T 0"), ["RPRT 0"])
        self.wait_for_rig(rig_after(14225000, 3, 0))
        told = [line for line in bridge.stderr if "the rig is transmitting; tuning waits" in line]
        self.assertEqual(told, [f"vorlane-rigctl: 127.0.0.1:{self.port}: "
                                "the rig is transmitting; tuning waits"])

        # Unless the operator wants it otherwise.
        bridge.end()
        self.bridge("--tune-while-transmitting")
        self.assertEqual(operator.ask("T 1"), ["RPRT 0"])
        self.post(sender, click(7200000, 4, 1))
        self.wait_for(operator, "f", ["7200000"])  # (the dummy rig keeps its mode while keyed)

    def gqrx(self, port):
        """Debian's Gqrx on Qt's offscreen platform, its input a file of zeros and its remote
        control on port, with a sound server of the test's own (without one Gqrx never opens
        its remote control), each in a folder of the test's own."""
        gqrx, pulseaudio = shutil.which("gqrx"), shutil.which("pulseaudio")
        if not gqrx or not pulseaudio:
            self.skipTest("no Gqrx or PulseAudio here (Debian's gqrx-sdr, pulseaudio)")
        home = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-gqrx-"))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        runtime = home / "run"
        runtime.mkdir(mode=0o700)
        sound = runtime / "pulse.sock"
        env = dict(os.environ, HOME=str(home), XDG_RUNTIME_DIR=str(runtime))
        server = Process([pulseaudio, "-n", "--daemonize=no", "--exit-idle-time=-1",
                          "--disable-shm=yes", "--use-pid-file=no", "-L", "module-null-sink",
                          "-L", f"module-native-protocol-unix socket={sound} auth-anonymous=1"],
                         self.started, env=env)
        deadline = time.monotonic() + TIMEOUT
        while not sound.exists():
            self.assertTrue(server.alive() and time.monotonic() < deadline, server.stderr)
            time.sleep(0.05)
        (home / ".config" / "gqrx").mkdir(parents=True)
        (home / ".config" / "gqrx" / "default.conf").write_text(
            "[General]\nconfigversion=2\ncrashed=false\n\n[input]\n"
            'device="file=/dev/zero,rate=1000000,freq=14200000,repeat=true,throttle=true"\n'
            "sample_rate=1000000\n\n[remote_control]\nallowed_hosts=127.0.0.1\nenabled=true\n"
            f"port={port}\n")
        program = Process([gqrx], self.started,
                          env=dict(env, PULSE_SERVER=f"unix:{sound}", QT_QPA_PLATFORM="offscreen"))
        wait_for_listener(port, program.alive, lambda: "\n".join(program.stderr), timeout=60)
        return program

    def test_gqrx_follows_the_knob_and_its_readings_go_nowhere(self):
        """Gqrx's remote control serves one client at a time, so only the bridge talks to it
        while the bridge runs: what Gqrx was sent is read off the bridge's log, and Gqrx itself
        once the bridge has ended."""
        gqrx_port = free_port()
        self.rigctld()
        self.gqrx(gqrx_port)
        bridge = self.bridge("--follow", "--both-ways", "--poll", "100", "--verbose",
                             servers=[f"127.0.0.1:{self.port}",
                                      f"127.0.0.1:{gqrx_port},offset=-12000"])
        knob = self.client()
        for turn in range(0, 21):  # Gqrx first brought to the dummy rig's 145 MHz, then the knob
            hz = 145000000 if turn == 0 else 7074000 + turn * 50
            if turn > 0:
                self.assertEqual(knob.ask(f"F {hz}"), ["RPRT 0"])
            deadline = time.monotonic() + TIMEOUT
            while f"sent F {hz - 12000} to 127.0.0.1:{gqrx_port}" not in bridge.stdout:
                self.assertLess(time.monotonic(), deadline, bridge.stdout[-20:])
                time.sleep(0.01)
        time.sleep(0.5)  # a few more readings of both: nothing goes back
        self.assertEqual(self.sets(bridge, gqrx_port), 21, "the rig's first reading, then 20")
        self.assertEqual(self.sets(bridge, self.port), 0, "Gqrx's readings went back to the rig")
        self.assertFalse([line for line in bridge.stderr if "transmitting" in line])
        bridge.end()
        self.assertEqual(self.client(gqrx_port).ask("f"), [str(7075000 - 12000)])



if __name__ == "__main__":
    unittest.main(verbosity=2)
