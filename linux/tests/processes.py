# SPDX-License-Identifier: GPL-3.0-or-later
"""A started program whose output lines are collected as they come, for the end-to-end tests.

Each Process joins the test's list of started processes, so that tearDown ends every one of them
by its own pid (terminate, then kill after 5 s), never by name.
"""

import queue
import subprocess
import threading
import time

TIMEOUT = 15


class Process:
    def __init__(self, args, started, env=None, stdin=None):
        self.popen = subprocess.Popen(args, stdin=stdin, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, errors="replace")
        started.append(self)
        self.lines = queue.Queue()
        self.stdout = []
        self.stderr = []
        self.readers = [threading.Thread(target=self._read, args=(self.popen.stdout, self._keep)),
                        threading.Thread(target=self._read, args=(self.popen.stderr, self.stderr.append))]
        for reader in self.readers:
            reader.start()

    def _keep(self, line):
        self.stdout.append(line)
        self.lines.put(line)

    @staticmethod
    def _read(stream, keep):
        for line in stream:
            keep(line.rstrip("\n"))

    def next_line(self):
        return self.lines.get(timeout=TIMEOUT)

    def next_lines(self, count):
        """Up to count lines, as many as arrive within the timeout."""
        got = []
        deadline = time.monotonic() + TIMEOUT
        while len(got) < count:
            try:
                got.append(self.lines.get(timeout=max(0.0, deadline - time.monotonic())))
            except queue.Empty:
                break
        return got

    def alive(self):
        return self.popen.poll() is None

    def end(self):
        if self.popen.poll() is None:
            self.popen.terminate()
            try:
                self.popen.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        if self.popen.stdin:
            self.popen.stdin.close()
        for reader in self.readers:
            reader.join()
        self.popen.stdout.close()
        self.popen.stderr.close()
