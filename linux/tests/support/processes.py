# SPDX-License-Identifier: GPL-3.0-or-later
"""What the end-to-end tests share: started programs whose output is kept, an Xvfb on a free
display, and test cases that run the panel on it.

Each started program joins the test's list of started processes, so that tearDown ends every one
of them by its own pid (terminate, then kill after 5 s), never by name.
"""

import contextlib
import ctypes
import os
import pathlib
import queue
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

TIMEOUT = 15


def end(popen):
    """Ends the started program by its pid: asked first, killed when it has not ended in 5 s."""
    if popen.poll() is None:
        popen.terminate()
        try:
            popen.wait(timeout=5)
        except subprocess.TimeoutExpired:
            popen.kill()
            popen.wait()


class _Started:
    """A started program, ended by its pid."""

    def alive(self):
        return self.popen.poll() is None

    def _stop(self):
        end(self.popen)
        if self.popen.stdin:
            self.popen.stdin.close()


class Process(_Started):
    """A program whose output lines are collected as they come."""

    def __init__(self, args, started, env=None, stdin=None, own_session=False):
        # own_session, for a program that a test holds stopped: the kernel sends SIGHUP and
        # SIGCONT to a stopped process group that an exit leaves without a parent outside it,
        # which would let the program go on; in a session of its own, no such exit touches it.
        self.popen = subprocess.Popen(args, stdin=stdin, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, errors="replace",
                                      start_new_session=own_session)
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

    def end(self):
        self._stop()
        for reader in self.readers:
            reader.join()
        self.popen.stdout.close()
        self.popen.stderr.close()


def process_state(pid):
    """The state letter that /proc gives for the process: "T" while it is stopped."""
    return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]


@contextlib.contextmanager
def held_stopped(process):
    """The process stopped (SIGSTOP) for the block and going on (SIGCONT) after it. The block
    begins once the process is stopped, and fails if the process went on meanwhile."""
    pid = process.popen.pid
    os.kill(pid, signal.SIGSTOP)
    deadline = time.monotonic() + TIMEOUT
    while process_state(pid) != "T":
        if time.monotonic() > deadline:
            raise AssertionError(f"{process.popen.args[0]} never stopped")
        time.sleep(0.01)
    try:
        yield
        if process_state(pid) != "T":
            raise AssertionError(f"{process.popen.args[0]} went on while it was held stopped")
    finally:
        os.kill(pid, signal.SIGCONT)


def signal_monitor(name, started, env=None):
    """gdbus monitor on every signal of the program that owns `name` on the session bus, one line
    each, once the bus hands those signals to it. gdbus says who owns the name first and asks the
    bus for that owner's signals afterwards: the bus's own list of match rules tells when it
    has them."""
    monitor = Process(["gdbus", "monitor", "--session", "--dest", name], started, env=env)
    lines = monitor.next_lines(2)  # "Monitoring ...", "The name ... is owned by :1.n"
    if len(lines) != 2 or "is owned by" not in lines[1]:
        raise AssertionError(f"gdbus monitor on {name} said {lines}")
    rule = f"\"type='signal',sender='{lines[1].split()[-1]}'\""
    deadline = time.monotonic() + TIMEOUT
    while True:
        rules = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                "--object-path", "/org/freedesktop/DBus", "--method",
                                "org.freedesktop.DBus.Debug.Stats.GetAllMatchRules"],
                               capture_output=True, text=True, env=env, timeout=TIMEOUT)
        if rule in rules.stdout:
            return monitor
        if time.monotonic() > deadline:
            raise AssertionError(f"the bus never held gdbus monitor's rule {rule}: "
                                 f"{rules.stdout}{rules.stderr}")
        time.sleep(0.02)


class FileProcess(_Started):
    """A program whose output goes to files in `folder`, read back when asked: Wine's background
    processes may inherit a pipe and keep it open long after the program ended."""

    def __init__(self, args, folder, started, env=None, stdin=None, timeout=TIMEOUT):
        name = os.path.basename(args[-1] if args[0] == "wine" else args[0])
        self.out_path = os.path.join(folder, f"{len(started)}-{name}.out")
        self.err_path = os.path.join(folder, f"{len(started)}-{name}.err")
        self.timeout = timeout
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.popen = subprocess.Popen(args, stdin=stdin, stdout=out, stderr=err, env=env,
                                          text=True)
        started.append(self)

    def stdout(self):
        with open(self.out_path, errors="replace") as out:
            return [line.rstrip("\r\n") for line in out]

    def stderr(self):
        with open(self.err_path, errors="replace") as err:
            return [line.rstrip("\r\n") for line in err]

    def wait_for(self, line):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if line in self.stdout():
                return
            if self.popen.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError(f"no line {line!r}: {self.stdout()} {self.stderr()}")

    def end(self):
        self._stop()


def wait_for_listener(port, alive, ended, timeout=TIMEOUT):
    """Returns once something takes connections on 127.0.0.1:port; fails with ended() when
    alive() says the process that is to listen has ended, or when nothing listens in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not alive():
            raise AssertionError(ended())
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise AssertionError(f"nothing listens on port {port}")


def free_port():
    """A TCP port on 127.0.0.1 that no one listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class SilentNameServer:
    """A name server on a loopback address of its own (so that two runs never meet) that takes
    every query and answers none, and `prefix`, the command prefix that runs a program in a mount
    namespace whose /etc/resolv.conf names only it, with a lookup's wait of 30 s. `prefix` is None
    where no mount namespace can be made, or no such address bound."""

    def __init__(self, folder):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.settimeout(TIMEOUT)
        self.prefix = None
        for attempt in range(100):
            address = f"127.53.{os.getpid() % 250 + 1}.{(attempt * 7 + 1) % 250 + 1}"
            try:
                self.socket.bind((address, 53))
                break
            except OSError:
                continue
        else:
            return
        resolv = pathlib.Path(folder) / "resolv.conf"
        resolv.write_text(f"nameserver {address}\noptions timeout:30 attempts:1\n")
        prefix = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/resolv.conf && exec "$@"',
                  str(resolv)]
        if subprocess.run([*prefix, "true"], capture_output=True, timeout=TIMEOUT).returncode == 0:
            self.prefix = prefix

    def query(self):
        """The first query that arrived, as its bytes."""
        return self.socket.recvfrom(512)[0]

    def close(self):
        self.socket.close()


def start_xvfb():
    """An Xvfb on a free display, and its name. Another one started at the same moment may take
    the same number: then this one ends, and the next try takes another number. The server does
    not reset when its last client goes (-noreset): a panel started just after another ended
    would otherwise find no server to connect to."""
    for _ in range(5):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-noreset", "-displayfd", str(write_end), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write_end],
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            number = displayfd.readline().strip()
        display = ":" + number
        if number and subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                                     env=dict(os.environ, DISPLAY=display)).returncode == 0:
            return xvfb, display
        xvfb.terminate()
        xvfb.wait()
    raise AssertionError("no Xvfb display")


def start_weston(runtime_dir, xwayland=False):
    """A weston on its headless backend, its socket in runtime_dir (the XDG_RUNTIME_DIR to give
    its clients, a folder of the caller's own), and its Wayland socket's name; with xwayland,
    also the X display it serves through XWayland, on a number it finds free itself (None
    without). Ended by its pid, weston ends its own clients and its XWayland server."""
    os.chmod(runtime_dir, 0o700)
    log = pathlib.Path(runtime_dir) / "weston.log"
    socket_name = "wayland-vorlane"
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--socket=" + socket_name, "--idle-time=0",
         "--no-config", "--log=" + str(log)] + (["--xwayland"] if xwayland else []),
        env=dict(os.environ, XDG_RUNTIME_DIR=str(runtime_dir)), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    listening = "xserver listening on display "
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline and weston.poll() is None:
        if (pathlib.Path(runtime_dir) / socket_name).exists():
            if not xwayland:
                return weston, socket_name, None
            for line in (log.read_text(errors="replace") if log.exists() else "").splitlines():
                if listening in line:
                    return weston, socket_name, line.split(listening)[1].strip()
        time.sleep(0.02)
    end(weston)
    raise AssertionError("weston did not start: " + (log.read_text() if log.exists() else ""))


def find_window(popen, env, title="^Vorlanes$", timeout=TIMEOUT):
    """The id of the process's mapped window of that title; None when the process ended first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        # --all: the process's window of that title, not any window of either.
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(popen.pid), "--name", title],
                               env=env, capture_output=True, text=True).stdout.split()
        if found:
            return int(found[0])
        if popen.poll() is not None:
            return None
        time.sleep(0.02)
    raise AssertionError("no window titled " + title)


def open_display(display):
    """libX11 through ctypes and a connection to `display`, for the caller to close with
    XCloseDisplay; what else the caller calls it declares itself."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    assert connection, "cannot open " + display
    return x11, connection


class MapWatch:
    """The windows mapped on a display, as the X server announces them: for the benchmarks' start
    to window shown."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display):
        self.lib, self.dpy = open_display(display)
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XPending.argtypes = [ctypes.c_void_p]
        self.lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.lib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                        ctypes.POINTER(ctypes.c_char_p)]
        self.lib.XSelectInput(self.dpy, self.lib.XDefaultRootWindow(self.dpy),
                              self.SUBSTRUCTURE_NOTIFY_MASK)
        self.lib.XSync(self.dpy, 0)
        # An XEvent; a XMapEvent's window is its sixth long (type, serial, send_event, display,
        # event, window).
        self.event = (ctypes.c_long * 24)()

    def title(self, window):
        name = ctypes.c_char_p()
        if not self.lib.XFetchName(self.dpy, window, ctypes.byref(name)) or not name.value:
            return None
        return name.value

    def drain(self):
        """Forgets the windows mapped so far."""
        while self.lib.XPending(self.dpy):
            self.lib.XNextEvent(self.dpy, self.event)

    def wait_for(self, process, title=None, timeout=60):
        """The monotonic time a window was seen mapped (the first one titled `title`, bytes,
        when given), and the window. An error when `process` ends first."""
        import select
        deadline = time.monotonic() + timeout
        fd = self.lib.XConnectionNumber(self.dpy)
        while time.monotonic() < deadline:
            while self.lib.XPending(self.dpy):
                self.lib.XNextEvent(self.dpy, self.event)
                if ctypes.cast(self.event, ctypes.POINTER(ctypes.c_int))[0] != self.MAP_NOTIFY:
                    continue
                seen = time.monotonic()
                window = self.event[5]
                if title is None or self.title(window) == title:
                    return seen, window
            if process.poll() is not None:
                raise RuntimeError(f"{process.args} ended before showing its window")
            select.select([fd], [], [], 0.05)
        raise RuntimeError("no window was mapped" if title is None else
                           f"no window titled {title.decode()} was mapped")


class ClientMessage(ctypes.Structure):
    """XClientMessageEvent, with 32-bit data."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


def _declare_client_messages(x11):
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]


def _send_protocol(x11, dpy, window, protocol, *data):
    """A WM_PROTOCOLS client message to the window, as a window manager sends it."""
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(dpy, protocol, 0)
    for i, value in enumerate(data, start=1):
        event.xclient.data[i] = value
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)


def close_window(display, window):
    """Asks the window to close, as a window manager's close button does."""
    x11, dpy = open_display(display)
    _declare_client_messages(x11)
    _send_protocol(x11, dpy, window, b"WM_DELETE_WINDOW")
    x11.XCloseDisplay(dpy)


class WindowPing:
    """The window manager's ping (_NET_WM_PING): a client message to the window, which a live
    window sends back to the root window at once."""

    STRUCTURE_NOTIFY_MASKS = (1 << 17) | (1 << 19)  # of the root window, and of its children

    def __init__(self, display):
        self.lib, self.dpy = open_display(display)
        _declare_client_messages(self.lib)
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.lib.XPending.argtypes = [ctypes.c_void_p]
        self.lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.lib.XGetAtomName.restype = ctypes.c_void_p
        self.lib.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XGetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                             ctypes.POINTER(ctypes.c_int)]
        self.root = self.lib.XDefaultRootWindow(self.dpy)
        # The answer goes to the root window for its structure's listeners.
        self.lib.XSelectInput(self.dpy, self.root, self.STRUCTURE_NOTIFY_MASKS)
        self.ping_atom = self.lib.XInternAtom(self.dpy, b"_NET_WM_PING", 0)
        self.sent = 0

    def close(self):
        self.lib.XCloseDisplay(self.dpy)

    def protocols(self, window):
        """The names of the protocols the window takes part in (WM_PROTOCOLS)."""
        atoms = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_int()
        if not self.lib.XGetWMProtocols(self.dpy, window, ctypes.byref(atoms), ctypes.byref(count)):
            return []
        names = []
        for i in range(count.value):
            name = self.lib.XGetAtomName(self.dpy, atoms[i])
            names.append(ctypes.string_at(name).decode())
            self.lib.XFree(name)
        self.lib.XFree(atoms)
        return names

    def ping(self, window, timeout):
        """Seconds until the window answered a ping, or None when it did not within timeout."""
        import select
        self.sent += 1
        began = time.monotonic()
        _send_protocol(self.lib, self.dpy, window, b"_NET_WM_PING", self.sent, window)
        event = XEvent()
        fd = self.lib.XConnectionNumber(self.dpy)
        while time.monotonic() - began < timeout:
            while self.lib.XPending(self.dpy):
                self.lib.XNextEvent(self.dpy, ctypes.byref(event))
                message = event.xclient
                if (event.type == CLIENT_MESSAGE and message.window == self.root and
                        message.data[0] == self.ping_atom and message.data[1] == self.sent):
                    return time.monotonic() - began
            select.select([fd], [], [], 0.01)
        return None


def panel_env(display, base=None):
    """The environment (os.environ, or base) for a panel on that display, through X11 and at
    Qt's own scale."""
    env = dict(os.environ if base is None else base, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    env.pop("QT_SCALE_FACTOR", None)
    return env


class XvfbCase(unittest.TestCase):
    """Tests that share one Xvfb, started before the first and ended by its pid after the last."""

    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.display = start_xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()


class PanelCase(XvfbCase):
    """Each test with a folder of its own, the panel's environment, and the processes it started
    ended by their pids."""

    prefix = "vorlane-"

    def setUp(self):
        self.started = []
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix=self.prefix))
        self.env = panel_env(self.display)

    def copy_program(self, program):
        """A copy of program in the test's folder, so that the panel's settings file lies there."""
        shutil.copy2(program, self.dir / program.name)

    def tearDown(self):
        for process in reversed(self.started):
            process.end()
        shutil.rmtree(self.dir, ignore_errors=True)
