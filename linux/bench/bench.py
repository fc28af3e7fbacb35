"""The Linux benchmark's measurements; run through linux/bench/run.

    bench.py BIN_DIR [--starts N] [--clicks N]

Start-up: the time from starting a program to its window being mapped on the X server, seen
through the root window's substructure events, for vorlane and for vorlane-bench-minimal (the
same 22 widgets and nothing else), started alternately the same way. Peak memory: VmHWM of each
program once its window is shown. Click to delivery: vorlane-bench-click clicks "40M" and "80 M"
in turn on the real panel (each click also announcing its changed properties on the bus);
vorlane-monitor --timestamps, another process, notes when the last of the click's
five commands arrives. The click counts from the button's release (when a button acts) and,
apart, from Qt's clicked signal, after Qt has repainted the released button. Every process started here is ended by its pid.
"""

import argparse
import ctypes
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class X11:
    """Just enough of libX11 to wait for a window to be mapped."""

    def __init__(self, display):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XPending.argtypes = [ctypes.c_void_p]
        self.lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(display.encode())
        root = self.lib.XDefaultRootWindow(self.dpy)
        self.lib.XSelectInput(self.dpy, root, SUBSTRUCTURE_NOTIFY_MASK)
        self.lib.XSync(self.dpy, 0)
        self.event = (ctypes.c_long * 24)()

    def drain(self):
        while self.lib.XPending(self.dpy):
            self.lib.XNextEvent(self.dpy, self.event)

    def wait_for_map(self, process, timeout=20):
        import select
        deadline = time.monotonic() + timeout
        fd = self.lib.XConnectionNumber(self.dpy)
        while time.monotonic() < deadline:
            while self.lib.XPending(self.dpy):
                self.lib.XNextEvent(self.dpy, self.event)
                if ctypes.cast(self.event, ctypes.POINTER(ctypes.c_int))[0] == MAP_NOTIFY:
                    return time.monotonic()
            if process.poll() is not None:
                raise RuntimeError(f"{process.args[0]} ended before showing its window")
            select.select([fd], [], [], 0.05)
        raise RuntimeError("no window was mapped")


def peak_memory_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def end(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_once(x11, program, env, cwd):
    x11.drain()
    started = time.monotonic()
    process = subprocess.Popen([str(program)], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        shown = x11.wait_for_map(process)
        time.sleep(0.3)  # let it settle: paint, fonts, the bus
        return shown - started, peak_memory_kib(process.pid)
    finally:
        end(process)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", type=pathlib.Path)
    parser.add_argument("--starts", type=int, default=20)
    parser.add_argument("--clicks", type=int, default=1000)
    args = parser.parse_args()
    bin_dir = args.bin_dir.resolve()

    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    work = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-bench-"))
    processes = []
    try:
        with os.fdopen(read_end) as displayfd:
            display = ":" + displayfd.readline().strip()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        x11 = X11(display)
        # Copies, so that vorlane's settings file lies in a folder of the benchmark's own.
        for name in ("vorlane", "vorlane-bench-minimal"):
            shutil.copy2(bin_dir / name, work / name)

        times = {"vorlane": [], "vorlane-bench-minimal": []}
        memory = {"vorlane": [], "vorlane-bench-minimal": []}
        for name in times:  # one run each to warm the caches, not counted
            start_once(x11, work / name, env, work)
        for _ in range(args.starts):
            for name in times:
                seconds, kib = start_once(x11, work / name, env, work)
                times[name].append(seconds)
                memory[name].append(kib)

        monitor = subprocess.Popen([str(bin_dir / "vorlane-monitor"), "--timestamps", "--count",
                                    str(5 * (args.clicks + 1))], env=env, stdout=subprocess.PIPE,
                                   text=True)
        processes.append(monitor)
        if not monitor.stdout.readline().startswith("listening"):
            raise RuntimeError("the monitor did not start")
        # Read as the lines come, so that a full pipe never holds the monitor back.
        arrivals = []
        reader = threading.Thread(target=lambda: arrivals.extend(l.split() for l in monitor.stdout))
        reader.start()
        clicker = subprocess.run([str(bin_dir / "vorlane-bench-click"), str(args.clicks)], env=env,
                                 capture_output=True, text=True, timeout=600, check=True)
        rows = [line.split() for line in clicker.stdout.splitlines() if line.startswith("click ")]
        clicks = [int(row[1]) for row in rows]
        reports = [int(row[2]) for row in rows]
        reader.join(timeout=30)  # the monitor ends after start-up's five and five a click
        last_of_click = [round(float(arrivals[5 * (i + 1) + 4][0]) * 1e6) for i in range(len(clicks))]
        assert all(a[1] == "frequency" for a in (arrivals[5 * (i + 1) + 4] for i in range(len(clicks))))
        latency_ms = [(arrived - clicked) / 1000 for arrived, clicked in zip(last_of_click, clicks)]
        from_report_ms = [(arrived - reported) / 1000 for arrived, reported in zip(last_of_click, reports)]
    finally:
        for process in processes:
            end(process)
        end(xvfb)
        shutil.rmtree(work, ignore_errors=True)

    ms = lambda seconds: seconds * 1000
    start_panel = statistics.median(times["vorlane"])
    start_minimal = statistics.median(times["vorlane-bench-minimal"])
    memory_panel = statistics.median(memory["vorlane"])
    memory_minimal = statistics.median(memory["vorlane-bench-minimal"])
    print(f"| measure | vorlane | minimal Qt window | ratio | goal |")
    print(f"|---|---|---|---|---|")
    print(f"| start to window shown, median of {args.starts} | {ms(start_panel):.1f} ms | "
          f"{ms(start_minimal):.1f} ms | {start_panel / start_minimal:.2f} | within 1.2x |")
    print(f"| peak memory (VmHWM), median | {memory_panel / 1024:.1f} MiB | "
          f"{memory_minimal / 1024:.1f} MiB | {memory_panel / memory_minimal:.2f} | within 1.2x |")
    print(f"| click (button released) to last command at a listener, median of {len(latency_ms)} | "
          f"{statistics.median(latency_ms):.3f} ms | | | |")
    print(f"| click (button released) to last command at a listener, 99th percentile | "
          f"{percentile(latency_ms, 0.99):.3f} ms | | | under 1 ms |")
    print(f"| Qt's click signal to last command at a listener, median | "
          f"{statistics.median(from_report_ms):.3f} ms | | | |")
    print(f"| Qt's click signal to last command at a listener, 99th percentile | "
          f"{percentile(from_report_ms, 0.99):.3f} ms | | | |")


if __name__ == "__main__":
    sys.exit(main())
