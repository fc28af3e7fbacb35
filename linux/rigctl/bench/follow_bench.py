#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The bridge following the rig (./dev bench-rig, after the clicks' benchmark): two rigctld -m 1,
the rig and a follower, on free ports, and vorlane-rigctl --follow between them, on the run's
session bus.

    dbus-run-session -- python3 linux/rigctl/bench/follow_bench.py BIN_DIR [--rounds N]

- Knob to follower: the rig's frequency set by a client of the benchmark's own (the knob), until
  the follower holds it, at the default poll of 500 ms; against the same F sent straight to the
  follower, until it holds it. The two in turn in each round (A, B, then B, A).
- Poll cost: the CPU of a following bridge and of one that does not follow (the same two
  servers, nothing clicked), sampled in turn over equal slices; the questions the rig got a
  second, from its own log; and those while no follower answers.
- Contention: a panel click (its commands posted on the bus) and a knob turn close together,
  in either order, round after round (--poll 100): every server ends on the same change, the
  one the rig took last, and no server gets more sets than there were changes.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
from processes import end, free_port, wait_for_listener  # noqa: E402
from rig_client import Rig  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("bin")
parser.add_argument("--rounds", type=int, default=30)
parser.add_argument("--contention", type=int, default=200)
parser.add_argument("--cpu-seconds", type=float, default=10.0)
options = parser.parse_args()
BIN = pathlib.Path(options.bin)
POLL = 0.5
started = []


def start(args, **kwargs):
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               errors="replace", **kwargs)
    started.append(process)
    return process


def rigctld(port, *extra, log=None):
    process = start(["rigctld", "-m", "1", *extra, "-T", "127.0.0.1", "-t", str(port)]) if log is None \
        else subprocess.Popen(["rigctld", "-m", "1", *extra, "-T", "127.0.0.1", "-t", str(port)],
                              stdout=subprocess.DEVNULL, stderr=log)
    if log is not None:
        started.append(process)
    wait_for_listener(port, lambda: process.poll() is None, lambda: "rigctld ended")
    return process


def bridge(*args):
    process = start([str(BIN / "vorlane-rigctl"), *args])
    assert process.stdout.readline().startswith("listening")
    return process


def cpu_seconds(pid):
    """The time the process has run on a CPU, to the nanosecond (the clock tick of its stat is
    coarser than what a poll costs)."""
    with open(f"/proc/{pid}/schedstat") as schedstat:
        return int(schedstat.read().split()[0]) / 1e9


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def knob_to_follower():
    rig_port, follower_port = free_port(), free_port()
    rigctld(rig_port)
    rigctld(follower_port)
    following = bridge("--follow", "--server", f"127.0.0.1:{rig_port}",
                       "--server", f"127.0.0.1:{follower_port}")
    knob, reader, straight = Rig(rig_port), Rig(follower_port), Rig(follower_port)
    time.sleep(1.5)  # the first readings made
    followed, bare = [], []
    hz = 7000000
    for round_ in range(options.rounds):
        for peer in ("follow", "bare") if round_ % 2 == 0 else ("bare", "follow"):
            hz += 10
            time.sleep(POLL * (0.3 + 0.7 * ((round_ * 7919) % 97) / 97))  # any phase of the poll
            sent = time.monotonic()
            (knob if peer == "follow" else straight).ask(f"F {hz}")
            held = reader.wait_for(lambda: reader.ask("f")[0], str(hz))
            (followed if peer == "follow" else bare).append(held - sent)
    end(following)
    medians = statistics.median(followed), statistics.median(bare)
    p90s = percentile(followed, 0.9), percentile(bare, 0.9)
    print(f"knob to follower, {options.rounds} of each in turn (poll {POLL * 1000:.0f} ms):")
    print(f"  followed: median {medians[0] * 1000:.1f} ms, p90 {p90s[0] * 1000:.1f} ms")
    print(f"  bare F:   median {medians[1] * 1000:.2f} ms, p90 {p90s[1] * 1000:.2f} ms")
    print(f"  goal median <= poll + 1.2 x bare: {medians[0] <= POLL + 1.2 * medians[1]}; "
          f"p90 <= poll + 1.5 x bare: {p90s[0] <= POLL + 1.5 * p90s[1]}")


def poll_cost():
    rig_port, follower_port = free_port(), free_port()
    log_path = pathlib.Path(f"/tmp/vorlane-follow-bench-{os.getpid()}.log")
    with open(log_path, "w") as log:
        rigctld(rig_port, "-vvvv", log=log)
        follower = rigctld(follower_port)
        servers = ["--server", f"127.0.0.1:{rig_port}", "--server", f"127.0.0.1:{follower_port}"]
        following, plain = bridge("--follow", *servers), bridge(*servers)
        time.sleep(1.5)
        # rigctld logs each question it is asked once as it returns.
        log_text = lambda: log_path.read_text(errors="replace")
        # A poll is one question (get_vfo_info), or f and m where the server does not know it.
        asked = lambda: (log_text().count("rigctl_get_freq returning") +
                         log_text().count("rigctl_get_vfo_info returning"))
        questions = lambda: asked() + log_text().count("rigctl_get_mode returning")
        used = {following.pid: 0.0, plain.pid: 0.0}
        slice_ = options.cpu_seconds / 10
        asked_before, questions_before, begun = asked(), questions(), time.monotonic()
        for turn in range(10):  # A, B, B, A, ...: each bridge sampled over equal slices
            for process in (following, plain) if turn % 2 == 0 else (plain, following):
                before = cpu_seconds(process.pid)
                time.sleep(slice_ / 2)
                used[process.pid] += cpu_seconds(process.pid) - before
        took = time.monotonic() - begun
        polls, lines = (asked() - asked_before) / took, (questions() - questions_before) / took
        end(follower)  # nothing follows now
        time.sleep(1.0)
        idle_before = asked()
        time.sleep(3.0)
        idle = (asked() - idle_before) / 3.0
        end(following)
        end(plain)
    log_path.unlink()
    share = lambda pid: 100 * used[pid] / (options.cpu_seconds / 2)
    print(f"poll cost, two servers, default poll, {options.cpu_seconds:.0f} s in turn:")
    print(f"  CPU of one core: following {share(following.pid):.4f} %, "
          f"not following {share(plain.pid):.4f} %")
    print(f"  polls of the rig a second: {polls:.2f} ({lines:.2f} questions); "
          f"with no follower answering: {idle:.2f}")
    print(f"  goal CPU < 0.2 %: {share(following.pid) < 0.2}; questions <= 2/s: {lines <= 2.05}; "
          f"none idle: {idle == 0}")


def contention():
    rig_port, follower_port = free_port(), free_port()
    rigctld(rig_port)
    rigctld(follower_port)
    following = bridge("--follow", "--poll", "100", "--verbose", "--server",
                       f"127.0.0.1:{rig_port}", "--server", f"127.0.0.1:{follower_port}")
    sets = {rig_port: 0, follower_port: 0}

    def count_sets():
        # The bridge's stdout is read up to now without blocking: its verbose lines.
        os.set_blocking(following.stdout.fileno(), False)
        while True:
            line = following.stdout.readline()
            if not line:
                break
            for port in sets:
                if line.startswith("sent F ") and line.strip().endswith(f":{port}"):
                    sets[port] += 1

    sender = start([str(BIN / "rigctl_test_sender")], stdin=subprocess.PIPE)
    assert sender.stdout.readline().strip() == "ready"
    knob, rig, follower = Rig(rig_port), Rig(rig_port), Rig(follower_port)
    time.sleep(1.0)
    count_sets()
    sets = dict.fromkeys(sets, 0)
    wrong, earlier_last, ping_pong, posted = 0, 0, 0, 0
    for round_ in range(options.contention):
        click_hz, knob_hz = 7000000 + round_ * 100, 14000000 + round_ * 100
        before = dict(sets)
        order = ("click", "knob") if round_ % 2 == 0 else ("knob", "click")
        for what in order:
            if what == "click":
                commands = [(0x50, click_hz), (0x60, 150000), (0x80, 3), (0x70, click_hz)]
                sender.stdin.write("".join(f"{c} {v}\n" for c, v in commands))
                sender.stdin.flush()
                posted += len(commands)
                while sender.stdout.readline().strip() != f"posted {posted}":
                    pass
            else:
                knob.ask(f"F {knob_hz}")
            time.sleep(0.005)
        # The later change by the benchmark's clock; the rig may yet take the earlier one last,
        # when the click's F waited behind a reading of the rig (some 40 ms on the dummy rig).
        later = knob_hz if order[-1] == "knob" else click_hz
        try:
            rig.wait_for(lambda: rig.ask("f")[0], str(later), timeout=1)
        except RuntimeError:
            pass
        time.sleep(0.25)  # two more polls: a ping-pong would show
        count_sets()
        held = rig.ask("f")[0], follower.ask("f")[0]
        if held[0] != held[1] or held[0] not in (str(click_hz), str(knob_hz)):
            wrong += 1
        elif held[0] != str(later):
            earlier_last += 1
        ping_pong += any(sets[port] - before[port] > 2 for port in sets)
    end(following)
    print(f"contention, {options.contention} rounds of a panel click and a knob turn 5 ms apart, "
          "in either order (poll 100 ms):")
    print(f"  rounds where the servers did not end on the same change: {wrong}; where the rig "
          f"took the earlier change last (and the follower with it): {earlier_last}")
    print(f"  rounds with more sets than changes at a server: {ping_pong}; "
          f"sets: rig {sets[rig_port]}, follower {sets[follower_port]}")


try:
    knob_to_follower()
    poll_cost()
    contention()
finally:
    for process in reversed(started):
        end(process)
