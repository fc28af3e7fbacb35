#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vorlane-rigctl when something goes wrong for a while, and what its journal says of it.

Run as bridge_test.py is, under dbus-run-session:

    dbus-run-session -- python3 trouble_test.py BRIDGE SENDER RIGCTLD RIGCTL VORLANE

A radio that is switched off and on again: the real rigctld for a Yaesu FT-857 (Hamlib's model
1022) on a pty whose other end is a CAT stand-in of the test's own, which answers the radio's
five-byte commands or, switched off, nothing. A slow rig: a proxy between the bridge and the dummy
rig's rigctld that holds one answer back. Servers that keep closing, and a name server on
loopback that never answers, seen by the bridge through a resolv.conf of a mount namespace of its
own. Every process is ended by its pid, rigctld before the pty it reads.
"""

import os
import re
import select
import shutil
import socket
import tempfile
import threading
import time
import tty
import unittest

from bridge_test import (BRIDGE, FREQUENCY, GAIN, MODE, RIGCTLD, TIMEOUT, BridgeCase, FakeServer,
                         click, free_port)  # bridge_test takes the arguments
from processes import Process, SilentNameServer, wait_for_listener

CENTRE, SPAN = 0x50, 0x60
FT857_MODES = {0x00: "LSB", 0x01: "USB", 0x02: "CW"}


class Ft857:
    """The CAT port of an FT-857 on a pty: it takes the frequency and the mode, answers the
    status, frequency and memory reads, and answers nothing while switched off."""

    def __init__(self):
        self.master, slave = os.openpty()
        tty.setraw(self.master)
        self.path = os.ttyname(slave)
        os.close(slave)  # rigctld opens it by its name
        self.on = True
        self.frequency = 14000000
        self.mode = 0x01
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self._serve)
        self.thread.start()

    def state(self):
        with self.lock:
            return self.frequency, FT857_MODES.get(self.mode, hex(self.mode))

    def switch(self, on):
        with self.lock:
            self.on = on

    def _serve(self):
        command = b""
        while not self.stopping:
            if not select.select([self.master], [], [], 0.1)[0]:
                continue
            try:
                command += os.read(self.master, 64)
            except OSError:  # no one has the other end open yet, or any more
                time.sleep(0.05)
                continue
            while len(command) >= 5:
                self._answer(command[:5])
                command = command[5:]

    def _answer(self, command):
        with self.lock:
            if not self.on:
                return
            opcode = command[4]
            reply = b""
            if opcode == 0x01:  # the frequency, in BCD tens of hertz
                self.frequency = int(command[:4].hex()) * 10
            elif opcode == 0x07:
                self.mode = command[0]
            elif opcode == 0x03:
                reply = bytes.fromhex(f"{self.frequency // 10:08d}") + bytes([self.mode])
            elif opcode == 0xF7:
                reply = b"\x80"  # not transmitting
            elif opcode == 0xE7:
                reply = b"\x00"
            elif opcode == 0xBB:  # a memory read
                reply = b"\x00\x00"
        if reply:
            os.write(self.master, reply)

    def close(self):
        self.stopping = True
        self.thread.join(TIMEOUT)
        os.close(self.master)


class HoldingProxy:
    """Between the bridge and rigctld: passes each line on and its answer back, except that the
    answer to the first `held` line waits until release()."""

    def __init__(self, upstream_port, held):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen()
        self.port = self.listener.getsockname()[1]
        self.upstream_port = upstream_port
        self.held = held
        self.holding = threading.Event()
        self.released = threading.Event()
        self.thread = threading.Thread(target=self._serve)
        self.thread.start()

    def _serve(self):
        try:
            bridge, _ = self.listener.accept()
        except OSError:
            return
        with bridge, socket.create_connection(("127.0.0.1", self.upstream_port)) as rig:
            from_bridge = bridge.makefile("rb")
            from_rig = rig.makefile("rb")
            for line in from_bridge:
                rig.sendall(line)
                answer = from_rig.readline()
                if line.strip() == self.held.encode() and not self.holding.is_set():
                    self.holding.set()
                    self.released.wait(TIMEOUT)
                bridge.sendall(answer)

    def close(self):
        self.released.set()
        self.listener.close()
        self.thread.join(TIMEOUT)


def wait_until(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(what())


class SilentRadio(BridgeCase):
    """rigctld for an FT-857 whose CAT stand-in is switched off and on again."""

    def ft857(self, *conf):
        radio = Ft857()
        self.addCleanup(radio.close)  # after tearDown has ended rigctld
        server = Process([RIGCTLD, "-m", "1022", "-r", radio.path, "-T", "127.0.0.1",
                          "-t", str(self.port), *conf], self.started)
        wait_for_listener(self.port, server.alive, lambda: "\n".join(server.stderr))
        return radio

    def journal(self, bridge):
        return [line.removeprefix("vorlane-rigctl: ") for line in bridge.stderr]

    def test_a_radio_switched_off_gets_the_latest_values_once_it_is_on_again(self):
        radio = self.ft857()
        bridge = self.bridge()
        sender = self.sender()
        self.post(sender, click(14225000, 3, 1))
        wait_until(lambda: radio.state() == (14225000, "USB"), radio.state)

        radio.switch(False)
        self.post(sender, click(7200000, 4, 1))  # 40M, then CW
        self.post(sender, [(CENTRE, 7030000), (SPAN, 150000), (MODE, 5), (FREQUENCY, 7030000)])
        silent = f"127.0.0.1:{self.port}: the radio does not answer"
        wait_until(lambda: any(line.startswith(silent) for line in self.journal(bridge)),
                   lambda: self.journal(bridge))
        radio.switch(True)
        wait_until(lambda: radio.state() == (7030000, "CW"), radio.state)
        back = f"127.0.0.1:{self.port}: the radio answers again"
        wait_until(lambda: back in self.journal(bridge), lambda: self.journal(bridge))

        journal = self.journal(bridge)
        radio_lines = [line for line in journal if "radio" in line]
        self.assertEqual(len(radio_lines), 2, journal)
        # The frequency of 40M or of CW, whichever was on its way.
        self.assertRegex(radio_lines[0], re.escape(silent) + r': the server answered "RPRT -5" '
                         r'\(timed out\) to "F 7(200|030)000"; sending the latest values again$')
        self.assertEqual(radio_lines[1], back)
        # What the FT-857 cannot do is said once each, with its meaning.
        refusals = [line for line in journal if "not sent again" in line]
        self.assertIn(f'127.0.0.1:{self.port} answered "RPRT -11" (not available on this rig) to '
                      '"L PREAMP 0": not sent again', refusals)
        self.assertEqual(len(refusals), len(set(refusals)), journal)

    def test_a_server_that_holds_each_command_for_the_radio_is_said_once(self):
        # rigctld waits 6 s for each answer of the radio, past the bridge's 5 s.
        radio = self.ft857("-C", "timeout=6000")
        bridge = self.bridge("--verbose")
        sender = self.sender()
        self.post(sender, [(FREQUENCY, 14225000)])
        wait_until(lambda: radio.state()[0] == 14225000, radio.state)

        radio.switch(False)
        self.post(sender, [(FREQUENCY, 7030000)])
        # Two connections more, each with the frequency again, unanswered. rigctld asks the
        # radio more than once before it answers, so the third comes some 40 s on, later on a
        # busy machine.
        wait_until(lambda: bridge.stdout.count("sent F 7030000") >= 3, lambda: bridge.stdout,
                   timeout=6 * TIMEOUT)
        name = f"127.0.0.1:{self.port}"
        self.assertEqual(self.journal(bridge), [
            f"connected to {name}",
            f'{name}: the radio does not answer: the server answers, but not "F 7030000" within '
            "5 s; sending the latest values again"])
        radio.switch(True)
        wait_until(lambda: f"{name}: the radio answers again" in self.journal(bridge),
                   lambda: self.journal(bridge), timeout=3 * TIMEOUT)
        self.assertEqual(radio.state()[0], 7030000)
        self.assertEqual(len(self.journal(bridge)), 3, self.journal(bridge))


class SlowRig(BridgeCase):
    """The dummy rig behind a proxy that holds an answer back, as a slow rig does."""

    def test_a_gain_clicked_again_while_its_equal_is_on_its_way_is_sent_after_it(self):
        self.rigctld()
        proxy = HoldingProxy(self.port, "L ATT 20")
        self.addCleanup(proxy.close)
        bridge = Process([BRIDGE, "--port", str(proxy.port)], self.started)
        self.assertTrue(bridge.next_line().startswith("listening"), bridge.stderr)
        sender = self.sender()
        self.post(sender, [(GAIN, 3)])  # -20 dB
        self.assertTrue(proxy.holding.wait(TIMEOUT))
        self.rig("L ATT 30")  # another client, while the bridge waits for its answer
        # -20 dB again; the mode the table does not know tells when the bridge has taken it.
        self.post(sender, [(GAIN, 3), (MODE, 9)])
        wait_until(lambda: any("skipped" in line for line in bridge.stderr), lambda: bridge.stderr)
        proxy.released.set()
        self.wait_for_rig(("0", "20"), lambda: self.rig("l PREAMP", "l ATT"))


class KeepsClosing(BridgeCase):
    """Servers that close, over and over: the journal says so once, and the bridge pauses."""

    def test_a_server_that_answers_only_the_vfo_question_is_tried_with_a_growing_pause(self):
        def cuts_at_the_first_command(connection, lines):
            if next(lines, None) is not None:
                connection.sendall(b"0\n")
            if next(lines, None) is not None:
                connection.sendall(b"RPR")
                connection.shutdown(socket.SHUT_WR)  # an orderly end: all of it arrives
            for _ in lines:  # until the bridge hangs up
                pass

        fake = FakeServer(self.port, [cuts_at_the_first_command] * 100)
        self.addCleanup(fake.thread.join, TIMEOUT)
        self.addCleanup(fake.close)
        bridge = self.bridge()
        sender = self.sender()
        self.post(sender, [(FREQUENCY, 7200000)])
        start = time.monotonic()
        wait_until(lambda: len(fake.received) >= 2, lambda: fake.received)
        time.sleep(3)  # the connections of 3 s
        elapsed = time.monotonic() - start
        # Pauses of 0.1, 0.2, 0.4, 0.8, 1.6 and 2 s: about seven connections in 3 s.
        self.assertLessEqual(len(fake.received), 3 + elapsed / 0.5, fake.received)
        self.assertEqual(bridge.stderr, [
            f"vorlane-rigctl: connected to 127.0.0.1:{self.port}",
            f"vorlane-rigctl: 127.0.0.1:{self.port}: server closed the connection; retrying"])

    def test_a_server_that_keeps_closing_is_said_once(self):
        # After the answer to the frequency, with the mode still to go; or after the click, as a
        # server that serves one client at a time does when another client knocks the bridge off.
        def closes_after_the_frequency(connection, lines):
            for line in lines:
                connection.sendall(b"0\n" if line == "\\chk_vfo" else b"RPRT 0\n")
                if line.startswith("F "):
                    break
            connection.shutdown(socket.SHUT_WR)  # an orderly end: all of it arrives
            for _ in lines:  # until the bridge hangs up
                pass

        name = f"127.0.0.1:{self.port}"
        cases = [
            ([(MODE, 4), (FREQUENCY, 0)], [
                f"connected to {name}", f"{name}: server closed the connection; retrying",
                f"connected to {name}"]),
            ([(FREQUENCY, 0)], [
                f"connected to {name}",
                f"{name}: server closed the connection; connecting again at the next command",
                f"connected to {name}"]),
        ]
        for commands, journal in cases:
            with self.subTest(commands=commands):
                self.port = free_port()
                name_now = f"127.0.0.1:{self.port}"
                fake = FakeServer(self.port, [closes_after_the_frequency] * 200)
                bridge = self.bridge()
                sender = self.sender()
                try:
                    for step in range(6):
                        frequency = 7000000 + step * 1000
                        self.post(sender, [(code, value or frequency) for code, value in commands])
                        wait_until(lambda: any(f"F {frequency}" in lines for lines in fake.received),
                                   lambda: fake.received)
                finally:
                    fake.close()
                    fake.thread.join(TIMEOUT)
                self.assertEqual([line.removeprefix("vorlane-rigctl: ") for line in bridge.stderr],
                                 [line.replace(name, name_now) for line in journal])
                bridge.end()


class SlowName(BridgeCase):
    """A name server of the test's own on loopback that never answers."""

    def test_a_lookup_that_hangs_is_said_once_after_5_s(self):
        folder = tempfile.mkdtemp(prefix="vorlane-rigctl-dns-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        names = SilentNameServer(folder)
        self.addCleanup(names.close)
        if names.prefix is None:
            self.skipTest("no mount namespace or loopback address for a name server here")
        bridge = Process([*names.prefix, BRIDGE, "--quiet", "--server", f"rigs.test:{self.port}"],
                         self.started)
        slow = f"vorlane-rigctl: rigs.test:{self.port}: the server's name is still being looked " \
               "up, after 5 s"
        wait_until(lambda: slow in bridge.stderr, lambda: bridge.stderr)
        self.assertIn(b"\x04rigs\x04test\x00", names.query())  # it asked the test's server
        self.assertEqual(bridge.stderr, [slow])

if __name__ == "__main__":
    unittest.main(verbosity=2)
