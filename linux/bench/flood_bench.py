# SPDX-License-Identifier: GPL-3.0-or-later
"""The window during a flood of Press calls, on a fresh Xvfb and the session bus of the run; run
through linux/bench/run.

    flood_bench.py BIN_DIR [--callers N] [--calls N]

N callers (linux_test_press_client) each send their Press calls to vorlane all at once, without
waiting for the answers. Meanwhile the window manager's ping (_NET_WM_PING, sent as a window
manager sends it) goes to vorlane and to vorlane-bench-minimal (the layout's widgets, no bus) in
turn, A, B, A, B, every 20 ms, each timed to its answer at the root window; and every fifth round
a real click (XTest) on a gain option of vorlane that no band sets, timed from the release
leaving this process to the option's command at vorlane-monitor --timestamps (another process,
its lines kept in a file). Memory: vorlane's VmRSS and VmHWM when idle, and after the flood.
Every call must be answered with success. Every process started here is ended by its pid.
"""

import argparse
import ctypes
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
from processes import WindowPing, end, find_window, open_display, panel_env, start_xvfb  # noqa: E402

# The gain options no band sets (left + 8 px into the indicator, the middle of the height, in
# pixels at 96 DPI), and each one's command.
CLICKS = [((32 + 8, 552), "rfgain 0x90 3"), ((32 + 8, 528), "rfgain 0x90 2")]


def memory_kib(pid):
    status = pathlib.Path(f"/proc/{pid}/status").read_text()
    return {key: int(re.search(key + r":\s+(\d+)", status).group(1)) for key in ("VmRSS", "VmHWM")}


class Clicker:
    """Real X input through XTest, as a mouse gives it."""

    def __init__(self, display):
        self.x11, self.dpy = open_display(display)
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]

    def click(self, x, y):
        """Moves, presses and releases; the moment the release left."""
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.003)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.x11.XFlush(self.dpy)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XFlush(self.dpy)
        return time.monotonic()

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", type=pathlib.Path)
    parser.add_argument("--callers", type=int, default=4)
    parser.add_argument("--calls", type=int, default=45000)
    args = parser.parse_args()
    bin_dir = args.bin_dir.resolve()

    xvfb, display = start_xvfb()
    work = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-flood-bench-"))
    processes = []
    pings = {"vorlane": [], "minimal": []}
    clicks = []  # (release time, command)
    try:
        env = panel_env(display)
        with open(work / "monitor.txt", "w") as out:
            monitor = subprocess.Popen([str(bin_dir / "vorlane-monitor"), "--timestamps"],
                                       env=env, stdout=out)
        processes.append(monitor)
        shutil.copy2(bin_dir / "vorlane", work / "vorlane")
        panel = subprocess.Popen([str(work / "vorlane")], env=env, cwd=work,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(panel)
        minimal = subprocess.Popen([str(bin_dir / "vorlane-bench-minimal")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(minimal)
        windows = {"vorlane": find_window(panel, env),
                   "minimal": find_window(minimal, env, title="^Minimal$")}
        subprocess.run(["xdotool", "windowmove", str(windows["minimal"]), "600", "0"], env=env,
                       check=True)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell",
                                   str(windows["vorlane"])], env=env, capture_output=True,
                                  text=True, check=True).stdout
        origin = tuple(int(re.search(key + r"=(-?\d+)", geometry).group(1)) for key in "XY")
        pinger = WindowPing(display)
        clicker = Clicker(display)
        time.sleep(1)  # the panel takes its name
        idle = memory_kib(panel.pid)

        began = time.monotonic()
        callers = [subprocess.Popen([str(bin_dir / "linux_test_press_client"), str(args.calls)],
                                    env=env, stdout=subprocess.PIPE, text=True)
                   for _ in range(args.callers)]
        processes.extend(callers)
        rounds = 0
        while any(caller.poll() is None for caller in callers):
            for name in ("vorlane", "minimal") if rounds % 2 == 0 else ("minimal", "vorlane"):
                answered = pinger.ping(windows[name], 30)
                pings[name].append(answered if answered is not None else 30.0)
            if rounds % 5 == 0:
                (x, y), command = CLICKS[len(clicks) % len(CLICKS)]
                clicks.append((clicker.click(origin[0] + x, origin[1] + y), command))
            rounds += 1
            time.sleep(0.02)
        flood_seconds = time.monotonic() - began
        answers = [caller.stdout.read().split() for caller in callers]
        time.sleep(1)
        after = memory_kib(panel.pid)
        pinger.close()
        clicker.close()
    finally:
        for process in reversed(processes):
            end(process)
        end(xvfb)

    arrivals = [(float(line.split()[0]), line.split(" ", 1)[1].strip())
                for line in (work / "monitor.txt").read_text().splitlines()
                if line.endswith(tuple(command for _, command in CLICKS))]
    shutil.rmtree(work, ignore_errors=True)
    if len(arrivals) != len(clicks):
        raise RuntimeError(f"{len(clicks)} clicks, {len(arrivals)} of their commands arrived")
    click_ms = [(arrived - released) * 1000
                for (released, command), (arrived, seen) in zip(clicks, arrivals)]
    ok = sum(int(words[1]) for words in answers if words[:1] == ["ok"])
    total = args.callers * args.calls

    print(f"{args.callers} callers x {args.calls} pipelined Press calls: {ok} of {total} answered "
          f"with success in {flood_seconds:.1f} s; {len(pings['vorlane'])} pings of each window, "
          f"{len(clicks)} clicks")
    print("| measure | vorlane | minimal Qt window | goal |")
    print("|---|---|---|---|")
    for share, label in ((0.5, "median"), (0.99, "99th percentile"), (1.0, "worst")):
        print(f"| ping to its answer during the flood, {label} | "
              f"{percentile(pings['vorlane'], share) * 1000:.1f} ms | "
              f"{percentile(pings['minimal'], share) * 1000:.1f} ms | "
              f"{'within 100 ms' if share == 0.99 else ''} |")
    for share, label in ((0.5, "median"), (0.99, "99th percentile"), (1.0, "worst")):
        print(f"| click to its command at a listener during the flood, {label} | "
              f"{percentile(click_ms, share):.1f} ms | | "
              f"{'within 100 ms' if share == 0.99 else ''} |")
    print(f"| memory idle: VmRSS, VmHWM | {idle['VmRSS'] / 1024:.1f}, "
          f"{idle['VmHWM'] / 1024:.1f} MiB | | |")
    print(f"| peak memory (VmHWM) after the flood | {after['VmHWM'] / 1024:.1f} MiB "
          f"({after['VmHWM'] / idle['VmRSS']:.2f}x idle) | | below 2x idle |")
    print(f"| VmRSS after the flood | {after['VmRSS'] / 1024:.1f} MiB | | near idle |")
    return 0 if ok == total else 1


if __name__ == "__main__":
    sys.exit(main())
