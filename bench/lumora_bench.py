#!/usr/bin/env python3
"""Measures what Lumora costs against a bare Qt Quick Controls window (the baseline), and against
Debian's caffeine-indicator, in one run.

The app and the baseline are the benchmark build's programs: lumora_bench_app (Lumora's
application library, started as the shipped program starts its window, with a wake lock that
holds nothing) and baseline. Both carry a probe that writes "frame" and "tick" lines on standard
output and takes "count" and "quit" on standard input (the app also "hide" and "show"). CPU time is read from /proc, thread by thread, without waking the process.
Run under an X server (scripts/bench starts Xvfb); nothing here reaches beyond this computer.

  start-up     process start to first frame, then quit; peak resident set of that run
               (rounds alternate app and baseline: as shipped, each in its own default renderer,
               the app's being the software one; then both with OpenGL; then both with the
               software renderer)
  open         resident set after 60 s open, as shipped; CPU time and frames in a minute idle
  counting     CPU time and frames per countdown tick over a minute; wall-clock length of 600
               ticks (the baseline's floor: a label whose text changes once a second)
  hidden       the app's resident set and its countdown's cost with the window hidden (as in
               the notification area), against the same copy shown a moment before and against
               a process as large that only wakes once a second (the machine's floor); the time
               to show the window again (copies one at a time)
  download     the download benchmark's figures against curl
  command-line `lumora run -- true` against `systemd-inhibit --what=sleep:idle true`, alternating,
               both on a private bus whose logind is python-dbusmock's: wall-clock and CPU time
               of each run (the command's included, for both) and, under GNU time, the peak
               resident set; then
               the wall-clock time of `lumora status` to the app running with its window (the
               shipped lumora program, as built here; a third table)
  peer         the app started with --hidden (only its notification-area icon, no window) against
               caffeine-indicator (Debian's caffeine: Python, GTK 3 and an Ayatana indicator),
               one at a time, on a private session bus whose StatusNotifierWatcher is the
               tests' python-dbusmock template: process start until the program's item is
               registered there (seen by dbus-monitor, the item's connection checked to be the
               program's); the resident set 10 s and 60 s after the start; CPU time and wake-ups
               (voluntary and involuntary context switches, thread by thread) over an idle minute
               from 60 s on, neither program counting or activated (rounds alternate the two;
               a second table)
  rules        the app started with --hidden under each of its rules, side by side on a private
               session bus that is also the system bus, against copies with no rules over the
               same idle minute (from 60 s after the start), while the benchmark runs some
               hundreds of sleeping processes of this user: three program rules that match
               nothing, the full-screen rule (nothing changes on the screen), and a battery limit
               (python-dbusmock's UPower with a discharging battery well above it); two copies
               without rules show the noise between alike processes. Then a copy with a rule for
               a program of the benchmark's own, started (at moments spread over the 5 s
               between looks through the processes) and ended a few times: from the program's
               start to the wake lock and from its end to the release, as the probe reports them
               (a fourth table)

The open and counting rounds run side by side, each process in its own window, so that the
machine's noise falls on app and baseline alike.
"""

import argparse
import atexit
import json
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

NS = 1_000_000_000
WINDOW_WIDTH = 600
WINDOW_HEIGHT = 780
# A panel's StatusNotifierWatcher, as the tests have it.
WATCHER_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests",
                                "lumora", "status_notifier_watcher_template.py")
# The interpreter that apt's python3-dbusmock is installed for (the first python3 on PATH may be
# another one).
DEBIAN_PYTHON = "/usr/bin/python3"
WATCHER = "org.kde.StatusNotifierWatcher"
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def thread_counters(pid):
    """Answers (now, {thread: (CPU nanoseconds, context switches)}) of every thread, read from
    /proc without waking the process. A context switch, voluntary or not, is the thread going to
    sleep or being put aside: their increase counts the thread's wake-ups."""
    threads = {}
    tasks = f"/proc/{pid}/task"
    for task in os.listdir(tasks):
        try:
            with open(f"{tasks}/{task}/schedstat") as schedstat:
                cpu = int(schedstat.read().split()[0])
            switches = 0
            with open(f"{tasks}/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            continue  # the thread ended meanwhile
        threads[task] = (cpu, switches)
    return time.monotonic_ns(), threads


def cpu_ns(pid):
    """Answers (now, CPU nanoseconds of every thread), read from outside: asking the process
    itself would wake it, and on this kind of machine a wake-up alone costs milliseconds."""
    now, threads = thread_counters(pid)
    return now, sum(cpu for cpu, _ in threads.values())


def thread_increase(before, after):
    """Answers (CPU nanoseconds, context switches, threads that ended) between two readings of
    thread_counters, summed thread by thread: a thread that started meanwhile counts whole; what
    a thread that ended meanwhile did before its end is lost (the sum of the process's threads
    would go down by all it had done)."""
    cpu = switches = 0
    for task, (cpu_after, switches_after) in after.items():
        cpu_before, switches_before = before.get(task, (0, 0))
        if cpu_after < cpu_before:  # another thread with the same number
            cpu_before = switches_before = 0
        cpu += cpu_after - cpu_before
        switches += switches_after - switches_before
    return cpu, switches, len(before.keys() - after.keys())


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def own_kib(pid):
    """The process's own share of memory from /proc/<pid>/smaps_rollup: its proportional set
    (Pss: each page divided among the processes that map it) and its private pages. Unlike the
    resident set, neither grows with the other Qt programs that map the same libraries."""
    figures = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            name, _, rest = line.partition(":")
            if name in ("Pss", "Private_Clean", "Private_Dirty"):
                figures[name] = int(rest.split()[0])
    return figures["Pss"], figures["Private_Clean"] + figures["Private_Dirty"]


class Probed:
    """One measured process and the lines its probe has written so far."""

    def __init__(self, program, env, x=0, arguments=None):
        self.name = os.path.basename(program)
        # A runtime folder of its own: Lumora runs once per user, and each copy is to count.
        self.runtime_dir = tempfile.mkdtemp(prefix="runtime-", dir=env["LUMORA_BENCH_SCRATCH"])
        env = dict(env, XDG_RUNTIME_DIR=self.runtime_dir)
        if arguments is None:
            arguments = ["-qwindowgeometry", f"{WINDOW_WIDTH}x{WINDOW_HEIGHT}+{x}+0"]
        self.started = time.monotonic_ns()
        self.process = subprocess.Popen(
            [program, *arguments],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            env=env, bufsize=0)
        self.lines = queue.Queue()
        self.events = []
        self.rusage = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            parts = raw.decode("ascii", "replace").split()
            if len(parts) >= 2:
                self.lines.put((parts[0], int(parts[1]), int(parts[2]) if len(parts) > 2 else None))
        self.lines.put(None)

    def _take(self, deadline):
        """Moves every line read so far into `events`; waits for one until `deadline`."""
        try:
            timeout = max(0.0, deadline - time.monotonic())
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return False
        if line is None:
            raise RuntimeError(f"{self.name} ended early (exit {self.process.poll()})")
        self.events.append(line)
        return True

    def wait_for(self, event, timeout=30.0, value=None):
        """Answers the first line of `event` (with `value`, if given) not yet waited for."""
        deadline = time.monotonic() + timeout
        start = getattr(self, "_seen_" + event, 0)
        while True:
            for index in range(start, len(self.events)):
                kind, at, val = self.events[index]
                if kind == event and (value is None or val == value):
                    setattr(self, "_seen_" + event, index + 1)
                    return at, val
            start = len(self.events)
            if not self._take(deadline):
                raise RuntimeError(f"{self.name} wrote no '{event}' line within {timeout} s")

    def first_after(self, event, moment, timeout=30.0):
        """Answers the time of the first `event` line written after `moment`."""
        deadline = time.monotonic() + timeout
        seen = 0
        while True:
            for kind, at, _ in self.events[seen:]:
                if kind == event and at > moment:
                    return at
            seen = len(self.events)
            if not self._take(deadline):
                raise RuntimeError(f"{self.name} wrote no '{event}' line within {timeout} s")

    def drain(self):
        while not self.lines.empty():
            self._take(time.monotonic())

    def send(self, command):
        self.process.stdin.write(command.encode() + b"\n")

    def cpu(self):
        return cpu_ns(self.process.pid)

    def frames_between(self, first, last):
        self.drain()
        return sum(1 for kind, at, _ in self.events if kind == "frame" and first <= at <= last)

    def resident_kib(self):
        return resident_kib(self.process.pid)

    def own_kib(self):
        return own_kib(self.process.pid)

    def quit(self):
        try:
            self.send("quit")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            pid, status, rusage = os.wait4(self.process.pid, os.WNOHANG)
            if pid:
                self.process.returncode = os.waitstatus_to_exitcode(status)
                self.rusage = rusage
                return
            time.sleep(0.01)
        self.process.kill()
        raise RuntimeError(f"{self.name} did not quit")


def start_up_round(program, env):
    """Answers (seconds to the first frame, peak resident KiB) of one start."""
    probed = Probed(program, env)
    try:
        first, _ = probed.wait_for("frame")
    finally:
        probed.quit()
    if probed.process.returncode != 0:
        raise RuntimeError(f"{probed.name} exited with {probed.process.returncode}")
    return (first - probed.started) / NS, probed.rusage.ru_maxrss


def start_up(programs, env, rounds):
    """Alternates the programs round by round; answers each one's lists of figures."""
    for program in programs.values():
        start_up_round(program, env)  # fills the disk cache and the shader cache
    figures = {name: ([], []) for name in programs}
    order = list(programs)
    for round_ in range(rounds):
        for name in order if round_ % 2 == 0 else reversed(order):
            seconds, peak = start_up_round(programs[name], env)
            figures[name][0].append(seconds)
            figures[name][1].append(peak)
    return figures


def side_by_side(programs, rounds):
    """Starts `rounds` copies of every program (name: (path, environment)) at once, each in a
    window of its own."""
    started = []
    x = 0
    for _ in range(rounds):
        for name, (program, env) in programs.items():
            started.append((name, Probed(program, env, x)))
            x += WINDOW_WIDTH
    for _, probed in started:
        probed.wait_for("frame")
    return started


def open_phase(programs, rounds, seconds, settle):
    """Idle for `seconds` after `settle`: frames, CPU and the resident set at `seconds` open."""
    started = side_by_side(programs, rounds)
    try:
        time.sleep(settle)
        begin = [(probed, probed.cpu()[1], time.monotonic_ns()) for _, probed in started]
        time.sleep(seconds)
        figures = {name: ([], [], []) for name in programs}
        for (name, probed), (_, cpu_before, t_before) in zip(started, begin):
            t_after, cpu_after = probed.cpu()
            figures[name][0].append(probed.frames_between(t_before, t_after))
            figures[name][1].append((cpu_after - cpu_before) / 1e6 * 60 / ((t_after - t_before) / NS))
            figures[name][2].append(probed.resident_kib())
    finally:
        for _, probed in started:
            probed.quit()
    return figures


def hidden_round(program, floor, env, seconds, settle, figures):
    """One copy of the app alone: counting, shown, then hidden; a floor process of the same
    resident set beside it while hidden; then shown again."""
    app = Probed(program, env)
    companion = None
    try:
        app.wait_for("frame")
        app.send("count")
        time.sleep(settle)
        figures["shown"].append(app.resident_kib())
        shown_pss, shown_private = app.own_kib()
        figures["shown pss"].append(shown_pss)
        figures["shown private"].append(shown_private)
        app.send("hide")
        time.sleep(settle)
        companion = Probed(floor, env, arguments=[str(round(app.resident_kib() / 1024))])
        companion.wait_for("tick")
        begin = [thread_counters(probed.process.pid) for probed in (app, companion)]
        time.sleep(seconds)
        for prefix, probed, (t_before, threads_before) in zip(("", "floor "), (app, companion),
                                                               begin):
            t_after, threads_after = thread_counters(probed.process.pid)
            cpu, switches, _ = thread_increase(threads_before, threads_after)
            ticks = (t_after - t_before) / NS
            figures[prefix + "cpu"].append(cpu / 1e6 / ticks)
            figures[prefix + "wake-ups"].append(switches / ticks)
        figures["resident"].append(app.resident_kib())
        pss, private = app.own_kib()
        figures["pss"].append(pss)
        figures["private"].append(private)
        figures["frames"].append(app.frames_between(begin[0][0], time.monotonic_ns()) / seconds)
        asked = time.monotonic_ns()
        app.send("show")
        figures["again"].append((app.first_after("frame", asked) - asked) / NS)
    finally:
        for probed in (app, companion):
            if probed:
                probed.quit()


def hidden_phase(program, floor, env, rounds, seconds, settle):
    """Copies one after the other: only one Lumora runs for a user, and a page that another
    process maps too is not handed back (nor its own to count). Per copy: the resident set shown
    and hidden; the frames, CPU time and wake-ups per tick while hidden, beside the floor (a
    process of the same resident set that only wakes once a second) over the same span; the
    time from asking to show again until the next frame."""
    figures = {name: [] for name in ("shown", "resident", "shown pss", "pss", "shown private",
                                     "private", "frames", "cpu", "wake-ups", "floor cpu",
                                     "floor wake-ups", "again")}
    for _ in range(rounds):
        hidden_round(program, floor, env, seconds, settle, figures)
    return figures


def counting_phase(programs, rounds, cost_ticks, length_ticks, settle_ticks=5):
    """Counts down in every copy; the cost over `cost_ticks` after `settle_ticks`, and the
    wall-clock length of `length_ticks` ticks from the countdown's start."""
    started = side_by_side(programs, rounds)
    try:
        for _, probed in started:
            probed.send("count")
        # Each countdown reports its starting value first; the ticks count down from there.
        firsts = [probed.wait_for("tick") for _, probed in started]
        ups = [probed.name == "baseline" for _, probed in started]

        def target(index, n):
            return firsts[index][1] + n if ups[index] else firsts[index][1] - n

        marks = []
        for index, (_, probed) in enumerate(started):
            tick, _ = probed.wait_for("tick", timeout=settle_ticks + 30,
                                      value=target(index, settle_ticks))
            marks.append((tick, probed.cpu()[1]))
        figures = {name: ([], [], []) for name in programs}
        for index, (name, probed) in enumerate(started):
            last, _ = probed.wait_for("tick", timeout=cost_ticks + 30,
                                      value=target(index, settle_ticks + cost_ticks))
            cpu_after = probed.cpu()[1]
            first, cpu_before = marks[index]
            # The frames that show ticks settle_ticks .. settle_ticks + cost_ticks - 1.
            figures[name][0].append(probed.frames_between(first, last) / cost_ticks)
            figures[name][1].append((cpu_after - cpu_before) / 1e6 / cost_ticks)
        for index, (name, probed) in enumerate(started):
            end, _ = probed.wait_for("tick", timeout=length_ticks + 30,
                                     value=target(index, length_ticks))
            figures[name][2].append((end - firsts[index][0]) / NS)
    finally:
        for _, probed in started:
            probed.quit()
    return figures


def download(build, args):
    """Answers (rounds, app MiB/s, curl MiB/s, growth MiB) of the download benchmark."""
    output = subprocess.run([os.path.join(build, "bench", "download_bench"), "--figures", *args],
                            check=True, capture_output=True, text=True).stdout
    for line in output.splitlines():
        if line.startswith("figures "):
            rounds, app, curl, growth = line.split()[1:]
            return int(rounds), float(app), float(curl), float(growth)
    raise RuntimeError("the download benchmark printed no figures")


class PrivateBus:
    """A dbus-daemon of its own, and the python-dbusmock services put on it. The machine's own
    buses are never used."""

    def __init__(self, scratch):
        folder = tempfile.mkdtemp(prefix="bus-", dir=scratch)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as file:
            file.write(BUS_CONFIG.format(socket=os.path.join(folder, "socket")))
        self.processes = []
        try:
            daemon = self._start(["dbus-daemon", f"--config-file={config}", "--nofork",
                                  "--print-address=1"], stdout=subprocess.PIPE)
            self.address = daemon.stdout.readline().decode().strip()
            if not self.address:
                raise RuntimeError("the private dbus-daemon did not start")
        except BaseException:
            self.close()
            raise

    def mock(self, template, name, system=False):
        """Starts python-dbusmock's `template` on this bus (as the system bus where `system`);
        answers once it owns `name`."""
        self._start([DEBIAN_PYTHON, "-m", "dbusmock", "--system" if system else "--session",
                     "--template", template], stdout=subprocess.DEVNULL,
                    env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address,
                             DBUS_SYSTEM_BUS_ADDRESS=self.address))
        deadline = time.monotonic() + 30
        while self._ask("NameHasOwner", name) != "true":
            if time.monotonic() > deadline or self.processes[-1].poll() is not None:
                raise RuntimeError(f"the {name} mock did not come onto the bus")
            time.sleep(0.1)

    def _start(self, command, **options):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   **options)
        self.processes.append(process)
        return process

    def _ask(self, method, name):
        """Answers the bus daemon's one value for `method`(`name`), as dbus-send prints it."""
        reply = subprocess.run(
            ["dbus-send", f"--bus={self.address}", "--print-reply=literal",
             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             f"org.freedesktop.DBus.{method}", f"string:{name}"],
            capture_output=True, text=True)
        words = reply.stdout.split()
        return words[-1] if reply.returncode == 0 and words else None

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


class NotificationArea(PrivateBus):
    """A private session bus with a panel's StatusNotifierWatcher on it, and dbus-monitor
    reporting each item that registers there as it happens."""

    def __init__(self, scratch):
        super().__init__(scratch)
        self.registered = queue.Queue()
        try:
            self.mock(WATCHER_TEMPLATE, WATCHER)
            monitor = self._start(
                ["dbus-monitor", "--address", self.address,
                 f"type='signal',interface='{WATCHER}',member='StatusNotifierItemRegistered'"],
                stdout=subprocess.PIPE)
            ready = threading.Event()
            threading.Thread(target=self._read, args=(monitor, ready), daemon=True).start()
            # dbus-monitor loses its own name once it has become a monitor.
            if not ready.wait(30):
                raise RuntimeError("dbus-monitor did not start monitoring")
        except BaseException:
            self.close()
            raise

    def _read(self, monitor, ready):
        signalled = None
        for raw in monitor.stdout:
            line = raw.decode("utf-8", "replace").strip()
            if "member=NameLost" in line:
                ready.set()
            elif "member=StatusNotifierItemRegistered" in line:
                signalled = time.monotonic_ns()
            elif signalled is not None and line.startswith("string "):
                self.registered.put((signalled, line[len("string "):].strip('"')))
                signalled = None

    def wait_for_item(self, process, timeout=60.0):
        """Answers when an item of `process` registered: the first registration since the last
        call whose bus connection belongs to that process."""
        deadline = time.monotonic() + timeout
        while True:
            # Not reaped here: Probed.quit reads the resource use of its process as it reaps it.
            ended = os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            if ended is not None:
                how = "exit" if ended.si_code == os.CLD_EXITED else "signal"
                raise RuntimeError(f"{process.args[0]} ended before its item registered "
                                   f"({how} {ended.si_status})")
            if time.monotonic() > deadline:
                raise RuntimeError(f"{process.args[0]} registered no item within {timeout} s")
            try:
                at, entry = self.registered.get(timeout=0.1)
            except queue.Empty:
                continue
            pid = self._ask("GetConnectionUnixProcessID", entry.split("/", 1)[0])
            if pid == str(process.pid):
                return at


class Caffeine:
    """caffeine-indicator with folders of its own, never activated; ended like a desktop session
    ends it."""

    def __init__(self, env):
        env = dict(env, XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="runtime-",
                                                         dir=env["LUMORA_BENCH_SCRATCH"]))
        self.started = time.monotonic_ns()
        self.process = subprocess.Popen(["caffeine-indicator"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        env=env)

    def quit(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def peer_round(start, area, idle_seconds, early=10, late=60):
    """Starts one program with `start`; answers (seconds to its registered item, resident KiB at
    `early` and at `late` seconds, CPU ms and wake-ups per minute over `idle_seconds` from `late`
    on, and how many threads ended in that span) and its lines of output, if it writes any. The
    idle span starts late, once what the start left behind has settled (GLib and Qt end the
    threads of their pools some seconds after their last use)."""
    running = start()
    pid = running.process.pid

    def at(seconds):
        time.sleep(max(0.0, running.started / NS + seconds - time.monotonic()))

    try:
        registered = area.wait_for_item(running.process)
        at(early)
        resident_early = resident_kib(pid)
        at(late)
        resident_late = resident_kib(pid)
        t_before, before = thread_counters(pid)
        at(late + idle_seconds)
        t_after, after = thread_counters(pid)
        if isinstance(running, Probed):
            running.drain()
    finally:
        running.quit()
    minutes = (t_after - t_before) / NS / 60
    cpu, switches, ended = thread_increase(before, after)
    return ((registered - running.started) / NS, resident_early, resident_late,
            cpu / 1e6 / minutes, switches / minutes, ended, getattr(running, "events", []))


def peer_phase(app, env, rounds, idle_seconds):
    """The app started hidden and caffeine-indicator, one at a time on a private session bus with
    a panel's watcher; answers each one's lists of figures (see peer_round), and the kinds of the
    lines the app wrote."""
    scratch = env["LUMORA_BENCH_SCRATCH"]
    area = NotificationArea(scratch)
    try:
        home = tempfile.mkdtemp(prefix="home-", dir=scratch)
        # The same surroundings for both: the private bus only, a scratch home and settings.
        peer_env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        DBUS_SESSION_BUS_ADDRESS=area.address,
                        DBUS_SYSTEM_BUS_ADDRESS=area.address)
        starts = {"app": lambda: Probed(app, peer_env, arguments=["--hidden"]),
                  "caffeine": lambda: Caffeine(peer_env)}
        for start in starts.values():
            # Fills the disk cache.
            running = start()
            try:
                area.wait_for_item(running.process)
            finally:
                running.quit()
        figures = {name: tuple([] for _ in range(6)) for name in starts}
        app_lines = []
        order = list(starts)
        for round_ in range(rounds):
            for name in order if round_ % 2 == 0 else reversed(order):
                *values, lines = peer_round(starts[name], area, idle_seconds)
                for column, value in zip(figures[name], values):
                    column.append(value)
                if name == "app":
                    app_lines.extend(kind for kind, _, _ in lines)
    finally:
        area.close()
    return figures, app_lines


# Program rules that match nothing here, and the program of the benchmark's own that a rule
# matches: a copy of sleep under this name.
ABSENT_PROGRAMS = ("lumora-bench-absent-1", "lumora-bench-absent-2", "lumora-bench-absent-3")
MATCHED_PROGRAM = "lumora-bench-job"
# How often a program rule's watch looks through the processes.
SCAN_SECONDS = 5
# The name suffix of the figures of the span in which a process starts every second.
STARTING = ", processes starting"
UPOWER = "org.freedesktop.UPower"
UPOWER_PATH = "/org/freedesktop/UPower"
# The copies of the idle minute: two without rules (the second shows the noise between alike
# processes), then one for each rule.
RULE_COPIES = {"no rules": {}, "no rules, second copy": {},
               "programs": {"programs": ABSENT_PROGRAMS}, "full screen": {"full_screen": True},
               "battery": {"battery_floor": 20}}


def write_rules(config_home, programs=(), full_screen=False, battery_floor=0):
    """Writes the rules into the preferences file that the app reads at its start, as its own
    store writes them (QSettings' INI: text in double quotes, with its quotes escaped)."""
    folder = os.path.join(config_home, "Tamsel App Development")
    os.makedirs(folder, exist_ok=True)
    lines = ["[General]"]
    if programs:
        text = json.dumps([{"name": name, "keepDisplayOn": False} for name in programs],
                          separators=(",", ":"))
        lines.append('programRules="' + text.replace("\\", "\\\\").replace('"', '\\"') + '"')
    if full_screen:
        lines.append("fullScreenRule=true")
    if battery_floor:
        lines.append(f"batteryFloor={battery_floor}")
    with open(os.path.join(folder, "Lumora.ini"), "w") as file:
        file.write("\n".join(lines) + "\n")


def check_rules(lumora, env, running, programs=(), full_screen=False, battery_floor=0):
    """Asks the running copy for its rules through the shipped command line; fails unless they
    are the ones written for it (a file it could not read would measure nothing)."""
    ask_env = dict(env, XDG_RUNTIME_DIR=running.runtime_dir)

    def said(*arguments):
        answer = subprocess.run([lumora, *arguments], env=ask_env, capture_output=True, text=True,
                                timeout=30)
        if answer.returncode != 0:
            raise RuntimeError(f"lumora {' '.join(arguments)}: {answer.stderr.strip()}")
        return answer.stdout

    listed = said("rules").split()
    if sorted(listed) != sorted(programs):
        raise RuntimeError(f"the app runs with the program rules {listed}, not {list(programs)}")
    if ("full screen: on" in said("rules", "full-screen")) != full_screen:
        raise RuntimeError("the app's full-screen rule is not the one written")
    battery = said("battery")
    expected = f"stop below: {battery_floor} %" if battery_floor else "stop below: never"
    if expected not in battery or (battery_floor and "no battery" in battery):
        raise RuntimeError(f"the app's battery limit is not the one written: {battery!r}")


def set_up_battery(bus):
    """Gives python-dbusmock's UPower a discharging battery at 80 % and the computer on it."""
    for arguments in (
            [f"{UPOWER}", f"{UPOWER_PATH}", "org.freedesktop.DBus.Mock.SetupDisplayDevice",
             # type battery, state discharging, percentage, energy, energy when full, rate,
             # seconds to empty and to full, present, icon, warning level
             "uint32:2", "uint32:2", "double:80", "double:80", "double:100", "double:10",
             "int64:28800", "int64:0", "boolean:true", "string:", "uint32:1"],
            [f"{UPOWER}", f"{UPOWER_PATH}", "org.freedesktop.DBus.Properties.Set",
             f"string:{UPOWER}", "string:OnBattery", "variant:boolean:true"]):
        destination, path, method, *values = arguments
        subprocess.run(["dbus-send", f"--bus={bus.address}", "--print-reply",
                        f"--dest={destination}", path, method, *values],
                       check=True, capture_output=True, timeout=30)


def start_sleepers(count):
    """Starts `count` sleeping processes of this user, as a busy desktop has them."""
    sleepers = []
    try:
        for _ in range(count):
            sleepers.append(subprocess.Popen(["sleep", "3600"], stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL))
    except BaseException:
        stop_processes(sleepers)
        raise
    return sleepers


def stop_processes(processes):
    for process in processes:
        if process.poll() is None:
            process.terminate()
    for process in processes:
        process.wait()


def rules_phase(build, app, env, sleepers, idle_seconds, rounds, late=60):
    """The idle minute of the app started hidden under each rule, against copies with no rules,
    all side by side on one private bus (session and system bus: a StatusNotifierWatcher and
    python-dbusmock's UPower with a battery) while `sleepers` more processes of this user sleep,
    and the same span again while a process starts every second; then `rounds` starts and ends
    of a program that a rule matches. Answers the CPU ms and wake-ups per minute of each copy
    (RULE_COPIES' names, with STARTING after them for the second span), how many of their
    threads ended in the span, and the seconds from each start of the program to the lock and
    from each end to the release."""
    lumora = os.path.join(build, "lumora", "lumora")
    scratch = env["LUMORA_BENCH_SCRATCH"]
    area = NotificationArea(scratch)
    running = {}
    sleeping = []
    figures = {"cpu": {}, "wake-ups": {}, "ended": {}, "lock": [], "release": []}
    try:
        area.mock("upower", UPOWER, system=True)
        set_up_battery(area)
        bus_env = dict(env, DBUS_SESSION_BUS_ADDRESS=area.address,
                       DBUS_SYSTEM_BUS_ADDRESS=area.address)

        def start(name, rules):
            home = tempfile.mkdtemp(prefix="home-", dir=scratch)
            config = os.path.join(home, ".config")
            write_rules(config, **rules)
            copy_env = dict(bus_env, HOME=home, XDG_CONFIG_HOME=config)
            probed = Probed(app, copy_env, arguments=["--hidden"])
            running[name] = probed
            area.wait_for_item(probed.process)
            check_rules(lumora, copy_env, probed, **rules)
            return probed

        # The processes run first: the copies' first look through them falls in the settling.
        sleeping = start_sleepers(sleepers)
        for name, rules in RULE_COPIES.items():
            start(name, rules)
        # Each copy settles as long after its start: what the start left behind is done.
        latest = max(probed.started for probed in running.values())
        time.sleep(max(0.0, latest / NS + late - time.monotonic()))

        def measure(suffix):
            begin = {name: thread_counters(probed.process.pid)
                     for name, probed in running.items()}
            time.sleep(idle_seconds)
            for name, probed in running.items():
                t_after, after = thread_counters(probed.process.pid)
                t_before, before = begin[name]
                cpu, switches, ended = thread_increase(before, after)
                minutes = (t_after - t_before) / NS / 60
                figures["cpu"][name + suffix] = cpu / 1e6 / minutes
                figures["wake-ups"][name + suffix] = switches / minutes
                figures["ended"][name + suffix] = ended

        measure("")
        # The same span again while a process starts every second, as on a desktop where
        # programs come and go: then every look lists /proc.
        starter = subprocess.Popen(
            [sys.executable, "-c", "import subprocess, time\n"
             "while True:\n    subprocess.run(['true'])\n    time.sleep(1)"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            measure(STARTING)
        finally:
            stop_processes([starter])
        for probed in running.values():
            probed.quit()
        running.clear()

        # A copy whose rule names the benchmark's own program, started and ended in turn.
        job = os.path.join(tempfile.mkdtemp(prefix="job-", dir=scratch), MATCHED_PROGRAM)
        shutil.copy2(shutil.which("sleep"), job)
        watcher = start("matched", {"programs": (MATCHED_PROGRAM,)})
        # Its first look through the processes, which the rule starts, is over.
        time.sleep(6)
        for index in range(rounds):
            # A start waits for the next look through the processes. A round ends just after
            # the grace (six periods of looks) that began just after a look, so each waits for
            # another part of the period: the starts fall on moments spread over it.
            time.sleep(SCAN_SECONDS * (index + 0.5) / rounds)
            started = time.monotonic_ns()
            program = subprocess.Popen([job, "600"], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                locked, _ = watcher.wait_for("lock", timeout=60, value=1)
                figures["lock"].append((locked - started) / NS)
            finally:
                ended = time.monotonic_ns()
                program.terminate()
                program.wait()
            released, _ = watcher.wait_for("lock", timeout=90, value=0)
            figures["release"].append((released - ended) / NS)
    finally:
        for probed in running.values():
            try:
                probed.quit()
            except Exception:  # the first failure is the one to report
                pass
        stop_processes(sleeping)
        area.close()
    return figures


def timed(command, env):
    """Runs `command` to its end, reading nothing from it; answers its wall-clock seconds and CPU
    seconds (the operating system's accounting of the process and the children it waited for).
    Fails unless it exits 0."""
    started = time.monotonic_ns()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.monotonic_ns() - started) / NS
    process.returncode = os.waitstatus_to_exitcode(status)
    said = process.stderr.read().decode("utf-8", "replace").strip()
    process.stderr.close()
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited with {process.returncode}: {said}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_kib(command, env):
    """The peak resident KiB of `command`, as GNU time reports it for its child. A process this
    interpreter starts counts the interpreter's own pages until it calls exec (some 17 MiB, more
    than the command line's programs use); time's are some 2 MiB."""
    done = subprocess.run(["/usr/bin/time", "-f", "peak %M", *command], env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    peaks = [line.split()[1] for line in done.stderr.splitlines() if line.startswith("peak ")]
    if done.returncode != 0 or not peaks:
        raise RuntimeError(f"{' '.join(command)} exited with {done.returncode}: {done.stderr}")
    return int(peaks[-1])


def command_line_phase(build, app, env, rounds):
    """`lumora run -- true` and `systemd-inhibit --what=sleep:idle true` in alternating rounds on
    a private bus whose logind is python-dbusmock's (the system and the session bus of both);
    then `lumora status` to the app running with its window. Answers each command's lists of
    (wall seconds, CPU seconds, peak KiB; the peak from a run of its own under GNU time), and the
    status's wall seconds under "status"."""
    lumora = os.path.join(build, "lumora", "lumora")
    bus = PrivateBus(env["LUMORA_BENCH_SCRATCH"])
    try:
        bus.mock("logind", "org.freedesktop.login1", system=True)
        bus_env = dict(env, DBUS_SYSTEM_BUS_ADDRESS=bus.address,
                       DBUS_SESSION_BUS_ADDRESS=bus.address)
        commands = {"lumora": [lumora, "run", "--", "true"],
                    "systemd-inhibit": ["systemd-inhibit", "--what=sleep:idle", "true"]}
        for command in commands.values():
            timed(command, bus_env)  # fills the disk cache
        figures = {name: ([], [], []) for name in commands}
        order = list(commands)
        for round_ in range(rounds):
            for name in order if round_ % 2 == 0 else reversed(order):
                wall, cpu = timed(commands[name], bus_env)
                for column, value in zip(figures[name], (wall, cpu,
                                                         peak_kib(commands[name], bus_env))):
                    column.append(value)

        running = Probed(app, bus_env)
        try:
            running.wait_for("frame")
            ask_env = dict(bus_env, XDG_RUNTIME_DIR=running.runtime_dir)
            # The answer shows that the running app was asked: its wake lock holds nothing.
            said = subprocess.run([lumora, "on", "--for", "1h", "--no-display"], env=ask_env,
                                  capture_output=True, text=True)
            if said.returncode != 0 or not said.stdout.startswith("Keeping awake, releases"):
                raise RuntimeError(f"lumora on did not reach the running app: {said.stderr}")
            timed([lumora, "status"], ask_env)
            figures["status"] = [timed([lumora, "status"], ask_env)[0] for _ in range(rounds)]
        finally:
            running.quit()
    finally:
        bus.close()
    return figures


def changes_phase(program, env, changes, rounds):
    """Answers, for the window shown and hidden, the growth of the app's own memory (Pss, KiB)
    per 1,000 changes between on and off, as rules make them: one figure per round."""
    growth = {"shown": [], "hidden": []}
    for _ in range(rounds):
        for state in ("shown", "hidden"):
            app = Probed(program, env, arguments=["--hidden"] if state == "hidden" else None)
            try:
                def toggle(count):
                    for index in range(count):
                        app.send("toggle")
                        app.wait_for("lock", value=1 if index % 2 == 0 else 0)
                # Caches and pools fill during the first changes; what follows must stay flat.
                toggle(200)
                time.sleep(1)
                before = app.own_kib()[0]
                toggle(changes)
                time.sleep(1)
                growth[state].append((app.own_kib()[0] - before) * 1000 / changes)
            finally:
                app.quit()
    return growth


def median(values):
    return statistics.median(values)


def print_rules(rules, args):
    """The rules table: each rule's copy against the mean of the two copies without rules; their
    difference is the noise that "0 more" allows."""
    print(f"The app started with --hidden under each rule against the same build with no rules, "
          f"side by side over one idle minute from 60 s after the start, "
          f"{args.rules_processes} sleeping processes of this user beside them, and over another "
          f"such minute while a process starts every second; then "
          f"{args.rules_rounds} starts and ends of a program that a rule matches, the starts "
          f"spread over the {SCAN_SECONDS} s between looks through the processes")
    print()
    print("| measure | with the rule | no rules | more | goal | met |")
    print("|---|---:|---:|---:|---|---|")
    alike = ("no rules", "no rules, second copy")
    base = {kind: statistics.mean(rules[kind][name] for name in alike)
            for kind in ("cpu", "wake-ups")}
    noise = {kind: abs(rules[kind][alike[0]] - rules[kind][alike[1]])
             for kind in ("cpu", "wake-ups")}
    labels = {"programs": f"three program rules that match nothing, {args.rules_processes} "
                          f"sleeping processes",
              "full screen": "the full-screen rule, nothing changing",
              "battery": "a battery limit (20 %), on battery at 80 %"}
    # Where processes start between looks, every look lists /proc: shown, against the copies
    # without rules in the same span, with no goal of its own.
    starting = {kind: statistics.mean(rules[kind][name + STARTING] for name in alike)
                for kind in ("cpu", "wake-ups")}
    for name, label in labels.items():
        for kind, unit, digits in (("cpu", "CPU ms", 2), ("wake-ups", "wake-ups", 1)):
            value = rules[kind][name]
            more = value - base[kind]
            if name == "programs":
                limit = 5 if kind == "cpu" else 12
                goal, met = f"≤ +{limit}", more <= limit
            else:
                goal = f"+0 (noise {noise[kind]:.{digits}f})"
                met = more <= noise[kind]
            print(f"| idle, {label}: {unit} per minute | {value:.{digits}f} | "
                  f"{base[kind]:.{digits}f} | {more:+.{digits}f} | {goal} | "
                  f"{'yes' if met else 'NO'} |")
            if name == "programs":
                value = rules[kind][name + STARTING]
                print(f"| idle, {label}, a process starting every second: {unit} per minute | "
                      f"{value:.{digits}f} | {starting[kind]:.{digits}f} | "
                      f"{value - starting[kind]:+.{digits}f} | – | – |")
    # A look through the processes every few seconds, one that lists /proc: what the program
    # rules add, per look, while processes start.
    scan = (max(0.0, rules["cpu"]["programs" + STARTING] - starting["cpu"]) /
            (60 / SCAN_SECONDS) / 1000)
    lock, release = rules["lock"], rules["release"]
    spread = {name: f"{median(values):.2f} ({min(values):.2f}–{max(values):.2f})"
              for name, values in (("lock", rules["lock"]), ("release", rules["release"]))}
    rounds = len(rules["lock"])
    print(f"| matched program's start to the lock, s, median (shortest–longest) of {rounds} | "
          f"{spread['lock']} | – | – | ≤ {SCAN_SECONDS} + a look ({scan * 1000:.1f} ms) | "
          f"{'yes' if max(rules['lock']) <= SCAN_SECONDS + scan else 'NO'} |")
    print(f"| matched program's end to the release, s, median (shortest–longest) of {rounds} | "
          f"{spread['release']} | – | – | 30 + ≤ 1 | "
          f"{'yes' if all(30 <= value <= 31 for value in rules['release']) else 'NO'} |")
    ended = {name: count for name, count in rules["ended"].items() if count}
    if ended:
        print()
        print("Threads that ended in the idle span, whose share of it is not counted: " +
              ", ".join(f"{name} {count}" for name, count in ended.items()) + ".")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the benchmark build's directory")
    parser.add_argument("--rounds", type=int, default=9, help="start-up rounds (default 9)")
    parser.add_argument("--side-by-side", type=int, default=3,
                        help="copies of each program in the open and counting rounds (default 3)")
    parser.add_argument("--open-seconds", type=int, default=60)
    parser.add_argument("--ticks", type=int, default=600, help="ticks whose length is measured")
    parser.add_argument("--cost-ticks", type=int, default=60)
    parser.add_argument("--download", nargs=argparse.REMAINDER, default=[],
                        help="arguments for the download benchmark (--rounds, --size-mib)")
    parser.add_argument("--peer-rounds", type=int, default=3,
                        help="rounds of the app and caffeine-indicator, one after the other "
                             "(default 3)")
    parser.add_argument("--peer-idle-seconds", type=int, default=60,
                        help="length of the idle span from 60 s after a peer start, counted "
                             "per minute (default 60)")
    parser.add_argument("--command-rounds", type=int, default=15,
                        help="rounds of lumora run and systemd-inhibit, and of lumora status "
                             "(default 15)")
    parser.add_argument("--rules-processes", type=int, default=400,
                        help="sleeping processes of this user that the rules phase runs "
                             "(default 400)")
    parser.add_argument("--rules-idle-seconds", type=int, default=60,
                        help="length of the rules phase's idle span, counted per minute "
                             "(default 60)")
    parser.add_argument("--rules-rounds", type=int, default=3,
                        help="starts and ends of the program that a rule matches (default 3)")
    parser.add_argument("--changes", type=int, default=4000,
                        help="changes between on and off in the changes phase (default 4000)")
    parser.add_argument("--phases",
                        default="start-up,open,counting,hidden,changes,download,peer,"
                                "command-line,rules",
                        help="comma-separated phases to run (default: all)")
    args = parser.parse_args()
    if args.rounds < 1 or args.side_by_side < 1 or args.ticks <= args.cost_ticks + 5:
        parser.error("--rounds and --side-by-side must be positive; --ticks > --cost-ticks + 5")
    if args.peer_rounds < 1 or args.peer_idle_seconds < 1 or args.command_rounds < 1:
        parser.error("--peer-rounds, --peer-idle-seconds and --command-rounds must be positive")
    if args.rules_processes < 0 or args.rules_idle_seconds < 1 or args.rules_rounds < 1:
        parser.error("--rules-idle-seconds and --rules-rounds must be positive, "
                     "--rules-processes not negative")

    programs = {"app": os.path.join(args.build, "bench", "lumora_bench_app"),
                "baseline": os.path.join(args.build, "bench", "baseline")}
    scratch = tempfile.mkdtemp(prefix="lumora-bench-")
    atexit.register(shutil.rmtree, scratch, True)
    # Settings go to a folder of their own; the user's are never read or changed.
    env = dict(os.environ, XDG_CONFIG_HOME=scratch, QT_QPA_PLATFORM="xcb",
               LUMORA_BENCH_SCRATCH=scratch)
    env.pop("QT_QUICK_BACKEND", None)
    env.pop("QSG_RHI_BACKEND", None)
    # Each program's own choice of renderer (the app's is the software renderer, the bare
    # window's Qt's default, OpenGL here), and each renderer for both.
    shipped = env
    opengl = dict(env, QT_QUICK_BACKEND="rhi")
    software = dict(env, QT_QUICK_BACKEND="software")

    def log(text):
        print(text, file=sys.stderr, flush=True)

    phases = set(args.phases.split(","))
    unknown = phases - {"start-up", "open", "counting", "hidden", "changes", "download", "peer",
                        "command-line", "rules"}
    if unknown:
        parser.error("unknown phases: " + ", ".join(sorted(unknown)))
    gl = sw = as_shipped = idle = counting = hidden = changes = dl = peer = command_line = None
    rules = None
    if "start-up" in phases:
        log(f"start-up: {args.rounds} rounds as shipped, with OpenGL, and with the software "
            f"renderer")
        as_shipped = start_up(programs, shipped, args.rounds)
        gl = start_up(programs, opengl, args.rounds)
        sw = start_up(programs, software, args.rounds)
    if "open" in phases:
        log(f"open: {args.side_by_side} of each side by side for {args.open_seconds} s")
        idle = open_phase({name: (path, shipped) for name, path in programs.items()},
                          args.side_by_side, args.open_seconds, settle=5)
    if "counting" in phases:
        log(f"counting: {args.side_by_side} of each side by side for {args.ticks} ticks")
        # The software renderer repaints only what changed: it shows the app's own share of a
        # tick without the rasterising that Mesa does on the processor.
        counting = counting_phase({**{name: (path, opengl) for name, path in programs.items()},
                                   **{name + ", software": (path, software)
                                      for name, path in programs.items()}},
                                  args.side_by_side, args.cost_ticks, args.ticks)
    if "hidden" in phases:
        log(f"hidden: {args.side_by_side} copies one after the other, counting, shown and then "
            f"hidden for {args.open_seconds} s, with each renderer")
        floor = os.path.join(args.build, "bench", "wake_floor")
        hidden = {renderer: hidden_phase(programs["app"], floor, environment, args.side_by_side,
                                         args.open_seconds, settle=5)
                  for renderer, environment in (("OpenGL (Mesa)", opengl),
                                                ("software", software))}
    if "changes" in phases:
        log(f"changes: {args.changes} changes between on and off with the window shown, and "
            f"hidden, {args.side_by_side} rounds")
        changes = changes_phase(programs["app"], shipped, args.changes, args.side_by_side)
    if "download" in phases:
        log("download: app and curl in alternating rounds")
        dl = download(args.build, args.download)
    if "peer" in phases:
        log(f"peer: the app (hidden) and caffeine-indicator, {args.peer_rounds} rounds of "
            f"{60 + args.peer_idle_seconds} s each")
        peer, app_lines = peer_phase(programs["app"], env, args.peer_rounds,
                                     args.peer_idle_seconds)
        # Started hidden, the app has no window: its probe should report no frame.
        log(f"peer: the hidden app wrote {app_lines.count('frame')} frame lines")
    if "command-line" in phases:
        log(f"command-line: lumora run and systemd-inhibit, {args.command_rounds} rounds each; "
            f"lumora status to the running app")
        command_line = command_line_phase(args.build, programs["app"], env, args.command_rounds)
    if "rules" in phases:
        log(f"rules: {len(RULE_COPIES)} hidden copies side by side, idle for "
            f"{args.rules_idle_seconds} s from 60 s after the start beside "
            f"{args.rules_processes} sleeping processes, and again while a process starts every "
            f"second; then {args.rules_rounds} starts and ends of a program that a rule matches")
        rules = rules_phase(args.build, programs["app"], env, args.rules_processes,
                            args.rules_idle_seconds, args.rules_rounds)

    rows = []

    def row(label, app, base, goal, met, digits=1):
        ratio_text = f"{app / base:.2f}" if base else "–"
        rows.append(f"| {label} | {app:.{digits}f} | {base:.{digits}f} | {ratio_text} | {goal} | "
                    f"{'yes' if met else 'NO'} |")

    for renderer, figures in ((("as shipped", as_shipped), ("OpenGL (Mesa)", gl),
                               ("software", sw)) if gl else ()):
        app_s, base_s = median(figures["app"][0]), median(figures["baseline"][0])
        app_m, base_m = median(figures["app"][1]) / 1024, median(figures["baseline"][1]) / 1024
        row(f"start-up to first frame, ms, {renderer}", app_s * 1000, base_s * 1000,
            "≤ 1.15 ×", app_s <= 1.15 * base_s)
        row(f"peak resident set, MiB, {renderer}", app_m, base_m, "≤ 1.15 ×",
            app_m <= 1.15 * base_m)
    if idle:
        a, b = (median(idle[n][2]) / 1024 for n in ("app", "baseline"))
        row(f"resident set after {args.open_seconds} s open, MiB, as shipped", a, b, "–", True)
        a, b = (median(idle[n][0]) for n in ("app", "baseline"))
        row("idle: frames per minute", a, b, "0", a == 0, digits=0)
        a, b = (median(idle[n][1]) for n in ("app", "baseline"))
        row("idle: CPU ms per minute", a, b, "< 10", a < 10, digits=2)
    if counting:
        for suffix, renderer in (("", "OpenGL (Mesa)"), (", software", "software")):
            a, b = (median(counting[n + suffix][0]) for n in ("app", "baseline"))
            row(f"counting: frames per tick, {renderer}", a, b, "≤ 1", a <= 1,
                digits=2)
            a, b = (median(counting[n + suffix][1]) for n in ("app", "baseline"))
            row(f"counting: CPU ms per tick, {renderer}", a, b, "< 1", a < 1, digits=2)
        # As shipped: the app in its software renderer, the bare window in Qt's default.
        a, b = median(counting["app, software"][1]), median(counting["baseline"][1])
        row("counting: CPU ms per tick, as shipped", a, b, "< 1", a < 1, digits=2)
        a, b = (median(counting[n][2]) for n in ("app", "baseline"))
        row(f"counting: {args.ticks} ticks take, s", a, b, f"{args.ticks} ± 0.5",
            abs(a - args.ticks) <= 0.5, digits=3)
    for renderer, figures in hidden.items() if hidden else ():
        figures = {name: median(values) for name, values in figures.items()}
        # What is the app's own (Pss, private pages) carries the goal; the resident set, which
        # other programs' shared libraries inflate, stays beside it.
        pss, shown_pss = figures["pss"] / 1024, figures["shown pss"] / 1024
        rows.append(f"| hidden: proportional set (Pss), MiB (baseline: the app shown), "
                    f"{renderer} | {pss:.1f} | {shown_pss:.1f} | {pss / shown_pss:.2f} | "
                    f"≤ 0.6 × | {'yes' if pss <= 0.6 * shown_pss else 'NO'} |")
        private, shown_private = figures["private"] / 1024, figures["shown private"] / 1024
        rows.append(f"| hidden: private pages, MiB (baseline: the app shown), {renderer} | "
                    f"{private:.1f} | {shown_private:.1f} | {private / shown_private:.2f} | "
                    f"– | – |")
        resident, shown = figures["resident"] / 1024, figures["shown"] / 1024
        rows.append(f"| hidden: resident set, MiB (baseline: the app shown), {renderer} | "
                    f"{resident:.1f} | {shown:.1f} | {resident / shown:.2f} | – | – |")
        frames = figures["frames"]
        rows.append(f"| hidden: frames per tick, {renderer} | {frames:.2f} | – | "
                    f"– | 0 | {'yes' if frames == 0 else 'NO'} |")
        cpu, floor_cpu = figures["cpu"], figures["floor cpu"]
        rows.append(f"| hidden: CPU ms per tick (baseline: a process as large that only wakes), "
                    f"{renderer} | {cpu:.3f} | {floor_cpu:.3f} | {cpu / floor_cpu:.2f} | < 0.1 | "
                    f"{'yes' if cpu < 0.1 else 'NO'} |")
        wakes, floor_wakes = figures["wake-ups"], figures["floor wake-ups"]
        rows.append(f"| hidden: wake-ups per tick (baseline: the same), {renderer} | "
                    f"{wakes:.2f} | {floor_wakes:.2f} | {wakes / floor_wakes:.2f} | ≤ 1 × | "
                    f"{'yes' if wakes <= floor_wakes * 1.05 else 'NO'} |")
        rows.append(f"| hidden, then shown: ms to the first frame, {renderer} | "
                    f"{figures['again'] * 1000:.1f} | – | – | – | – |")
    if changes:
        shown_growth, hidden_growth = median(changes["shown"]), median(changes["hidden"])
        rows.append(f"| changes: Pss growth per 1,000 changes between on and off, KiB "
                    f"(baseline: the window hidden), after {args.changes} | {shown_growth:.0f} | "
                    f"{hidden_growth:.0f} | – | < 256 | {'yes' if shown_growth < 256 else 'NO'} |")
    if dl:
        dl_rounds, app_rate, curl_rate, growth = dl
        row(f"download: MiB/s (baseline: curl), {dl_rounds} rounds", app_rate, curl_rate,
            "≥ 0.9 ×", app_rate >= 0.9 * curl_rate)
        rows.append(f"| download: peak memory growth, MiB | {growth:.1f} | – | – | < 16 | "
                    f"{'yes' if growth < 16 else 'NO'} |")

    if rows:
        print(f"Lumora against a bare Qt Quick Controls window (baseline), medians; start-up "
              f"{args.rounds} rounds each, open and counting {args.side_by_side} of each side by "
              f"side")
        print()
        print("| measure | app | baseline | app / baseline | goal | met |")
        print("|---|---:|---:|---:|---|---|")
        for line in rows:
            print(line)
    if peer:
        if rows:
            print()
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "caffeine"],
                                 capture_output=True, text=True).stdout.strip()
        print(f"Lumora started with --hidden against caffeine-indicator (Debian's caffeine "
              f"{version or '?'}), each alone on a private session bus with a "
              f"StatusNotifierWatcher; medians of {args.peer_rounds} rounds; idle for "
              f"{args.peer_idle_seconds} s from 60 s after the start")
        print()
        print("| measure | Lumora | caffeine | Lumora / caffeine | goal | met |")
        print("|---|---:|---:|---:|---|---|")
        labels = (("start-up to a registered notification-area item, ms", 1000, 0),
                  ("resident set 10 s after the start, MiB", 1 / 1024, 1),
                  ("resident set 60 s after the start, MiB", 1 / 1024, 1),
                  ("idle: CPU ms per minute", 1, 2),
                  ("idle: wake-ups per minute", 1, 0))
        for (label, scale, digits), a, b in zip(labels, peer["app"], peer["caffeine"]):
            a, b = median(a) * scale, median(b) * scale
            ratio_text = f"{a / b:.2f}" if b else "–"
            # Nothing is lighter than nothing: where the peer's figure is 0, matching it is
            # the goal.
            goal, met = ("< 1 ×", a < b) if b else ("0", a == 0)
            print(f"| {label} | {a:.{digits}f} | {b:.{digits}f} | {ratio_text} | {goal} | "
                  f"{'yes' if met else 'NO'} |")
        ended = {name: sum(peer[name][5]) for name in peer}
        if any(ended.values()):
            print()
            print(f"Threads that ended in an idle span, whose share of it is not counted: Lumora "
                  f"{ended['app']}, caffeine {ended['caffeine']} (all rounds).")
    if command_line:
        if rows or peer:
            print()
        print(f"The command line against systemd-inhibit, each on a private bus whose logind is "
              f"python-dbusmock's; medians of {args.command_rounds} alternating rounds")
        print()
        print("| measure | lumora | systemd-inhibit | lumora / systemd-inhibit | goal | met |")
        print("|---|---:|---:|---:|---|---|")
        labels = (("`run -- true`: wall-clock time, ms", 1000, 1, 1.5),
                  ("`run -- true`: CPU time, ms", 1000, 1, 1.5),
                  ("`run -- true`: peak resident set, MiB", 1 / 1024, 1, 2))
        for (label, scale, digits, goal), a, b in zip(labels, command_line["lumora"],
                                                      command_line["systemd-inhibit"]):
            a, b = median(a) * scale, median(b) * scale
            print(f"| {label} | {a:.{digits}f} | {b:.{digits}f} | {a / b:.2f} | ≤ {goal} × | "
                  f"{'yes' if a <= goal * b else 'NO'} |")
        status = median(command_line["status"]) * 1000
        print(f"| `status` to the running Lumora: wall-clock time, ms | {status:.1f} | – | – | "
              f"< 50 | {'yes' if status < 50 else 'NO'} |")
    if rules:
        if rows or peer or command_line:
            print()
        print_rules(rules, args)


if __name__ == "__main__":
    main()
