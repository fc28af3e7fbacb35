# SPDX-License-Identifier: GPL-3.0-or-later
"""What the rig benchmarks share: a connection of their own to a rigctld."""

import socket
import time


class Rig:
    """A connection to rigctld: one command, one answer."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def line(self):
        while b"\n" not in self.buffer:
            self.buffer += self.socket.recv(4096)
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def ask(self, command, answers=1):
        self.socket.sendall(command.encode() + b"\n")
        return [self.line() for _ in range(answers)]

    def tuned(self):
        return self.ask("f")[0], self.ask("m", 2)[0]

    def wait_for(self, read, expected, timeout=10):
        deadline = time.monotonic() + timeout
        while read() != expected:
            if time.monotonic() > deadline:
                raise RuntimeError(f"the rig never held {expected}")
        return time.monotonic()
