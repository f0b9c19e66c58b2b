#!/usr/bin/env python3
"""Measures what Lumora costs against a bare Qt Quick Controls window (the baseline) in one run.

Both programs are the benchmark build's: they carry a probe that writes "frame" and "tick" lines
on standard output and takes "count" and "quit" on standard input (the app also "hide" and
"show"). CPU time is read from /proc, thread by thread, without waking the process. Run under
an X server (scripts/bench starts Xvfb); nothing here reaches beyond this computer.

  start-up     process start to first frame, then quit; peak resident set of that run
               (rounds alternate app and baseline, once with OpenGL and once with the software
               renderer)
  open         resident set after 60 s open; CPU time and frames in a minute while idle
  counting     CPU time and frames per countdown tick over a minute; wall-clock length of 600
               ticks (the baseline's floor: a label whose text changes once a second)
  hidden       the app's resident set and its countdown's cost with the window hidden (as in
               the notification area), against the same copies shown a moment before
  download     the download benchmark's figures against curl

The open and counting rounds run side by side, each process in its own window, so that the
machine's noise falls on app and baseline alike.
"""

import argparse
import atexit
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

NS = 1_000_000_000
WINDOW_WIDTH = 600
WINDOW_HEIGHT = 780


class Probed:
    """One measured process and the lines its probe has written so far."""

    def __init__(self, program, env, x=0):
        self.name = os.path.basename(program)
        # A runtime folder of its own: Lumora runs once per user, and each copy is to count.
        env = dict(env, XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="runtime-", dir=env["LUMORA_BENCH_SCRATCH"]))
        self.started = time.monotonic_ns()
        self.process = subprocess.Popen(
            [program, "-qwindowgeometry", f"{WINDOW_WIDTH}x{WINDOW_HEIGHT}+{x}+0"],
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

    def drain(self):
        while not self.lines.empty():
            self._take(time.monotonic())

    def send(self, command):
        self.process.stdin.write(command.encode() + b"\n")

    def cpu(self):
        """Answers (now, CPU nanoseconds of every thread), read from outside: asking the process
        itself would wake it, and on this kind of machine a wake-up alone costs milliseconds."""
        total = 0
        tasks = f"/proc/{self.process.pid}/task"
        for task in os.listdir(tasks):
            try:
                with open(f"{tasks}/{task}/schedstat") as schedstat:
                    total += int(schedstat.read().split()[0])
            except FileNotFoundError:
                pass  # the thread ended meanwhile
        return time.monotonic_ns(), total

    def frames_between(self, first, last):
        self.drain()
        return sum(1 for kind, at, _ in self.events if kind == "frame" and first <= at <= last)

    def resident_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmRSS")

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


def hidden_phase(program, env, rounds, seconds, settle):
    """Shown, then hidden while counting down: the resident set of each, and the frames and the
    CPU time per tick while hidden."""
    started = [probed for _, probed in side_by_side({"app": (program, env)}, rounds)]
    try:
        for probed in started:
            probed.send("count")
        time.sleep(settle)
        shown = [probed.resident_kib() for probed in started]
        for probed in started:
            probed.send("hide")
        time.sleep(settle)
        begin = [(probed.cpu()[1], time.monotonic_ns()) for probed in started]
        time.sleep(seconds)
        figures = ([], [], [], [])
        for probed, (cpu_before, t_before) in zip(started, begin):
            t_after, cpu_after = probed.cpu()
            figures[0].append(probed.resident_kib())
            figures[1].append(probed.frames_between(t_before, t_after))
            figures[2].append((cpu_after - cpu_before) / 1e6 / ((t_after - t_before) / NS))
        figures[3].extend(shown)
    finally:
        for probed in started:
            probed.quit()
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


def median(values):
    return statistics.median(values)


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
    parser.add_argument("--phases", default="start-up,open,counting,hidden,download",
                        help="comma-separated phases to run (default: all)")
    args = parser.parse_args()
    if args.rounds < 1 or args.side_by_side < 1 or args.ticks <= args.cost_ticks + 5:
        parser.error("--rounds and --side-by-side must be positive; --ticks > --cost-ticks + 5")

    programs = {"app": os.path.join(args.build, "lumora", "lumora"),
                "baseline": os.path.join(args.build, "bench", "baseline")}
    scratch = tempfile.mkdtemp(prefix="lumora-bench-")
    atexit.register(shutil.rmtree, scratch, True)
    # Settings go to a folder of their own; the user's are never read or changed.
    env = dict(os.environ, XDG_CONFIG_HOME=scratch, QT_QPA_PLATFORM="xcb",
               LUMORA_BENCH_SCRATCH=scratch)
    env.pop("QT_QUICK_BACKEND", None)
    software = dict(env, QT_QUICK_BACKEND="software")

    def log(text):
        print(text, file=sys.stderr, flush=True)

    phases = set(args.phases.split(","))
    unknown = phases - {"start-up", "open", "counting", "hidden", "download"}
    if unknown:
        parser.error("unknown phases: " + ", ".join(sorted(unknown)))
    gl = sw = idle = counting = hidden = dl = None
    if "start-up" in phases:
        log(f"start-up: {args.rounds} rounds with OpenGL, {args.rounds} with the software renderer")
        gl = start_up(programs, env, args.rounds)
        sw = start_up(programs, software, args.rounds)
    if "open" in phases:
        log(f"open: {args.side_by_side} of each side by side for {args.open_seconds} s")
        idle = open_phase({name: (path, env) for name, path in programs.items()},
                          args.side_by_side, args.open_seconds, settle=5)
    if "counting" in phases:
        log(f"counting: {args.side_by_side} of each side by side for {args.ticks} ticks")
        # The software renderer repaints only what changed: it shows the app's own share of a
        # tick without the rasterising that Mesa does on the processor.
        counting = counting_phase({**{name: (path, env) for name, path in programs.items()},
                                   **{name + ", software": (path, software)
                                      for name, path in programs.items()}},
                                  args.side_by_side, args.cost_ticks, args.ticks)
    if "hidden" in phases:
        log(f"hidden: {args.side_by_side} copies counting, shown and then hidden for "
            f"{args.open_seconds} s, with each renderer")
        hidden = {renderer: hidden_phase(programs["app"], environment, args.side_by_side,
                                         args.open_seconds, settle=5)
                  for renderer, environment in (("OpenGL (Mesa)", env), ("software", software))}
    if "download" in phases:
        log("download: app and curl in alternating rounds")
        dl = download(args.build, args.download)

    rows = []

    def row(label, app, base, goal, met, digits=1):
        ratio_text = f"{app / base:.2f}" if base else "–"
        rows.append(f"| {label} | {app:.{digits}f} | {base:.{digits}f} | {ratio_text} | {goal} | "
                    f"{'yes' if met else 'NO'} |")

    for renderer, figures in (("OpenGL (Mesa)", gl), ("software", sw)) if gl else ():
        app_s, base_s = median(figures["app"][0]), median(figures["baseline"][0])
        app_m, base_m = median(figures["app"][1]) / 1024, median(figures["baseline"][1]) / 1024
        row(f"start-up to first frame, ms, {renderer}", app_s * 1000, base_s * 1000,
            "≤ 1.15 ×", app_s <= 1.15 * base_s)
        row(f"peak resident set, MiB, {renderer}", app_m, base_m, "≤ 1.15 ×",
            app_m <= 1.15 * base_m)
    if idle:
        a, b = (median(idle[n][2]) / 1024 for n in ("app", "baseline"))
        row(f"resident set after {args.open_seconds} s open, MiB", a, b, "–", True)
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
        a, b = (median(counting[n][2]) for n in ("app", "baseline"))
        row(f"counting: {args.ticks} ticks take, s", a, b, f"{args.ticks} ± 0.5",
            abs(a - args.ticks) <= 0.5, digits=3)
    for renderer, figures in hidden.items() if hidden else ():
        resident, frames, cpu, shown = (median(values) for values in figures)
        rows.append(f"| hidden: resident set, MiB (baseline: the app shown), {renderer} | "
                    f"{resident / 1024:.1f} | {shown / 1024:.1f} | {resident / shown:.2f} | – | – |")
        rows.append(f"| hidden: frames per tick, {renderer} | {frames / args.open_seconds:.2f} | – | "
                    f"– | 0 | {'yes' if frames == 0 else 'NO'} |")
        rows.append(f"| hidden: CPU ms per tick, {renderer} | {cpu:.3f} | – | – | < 0.1 | "
                    f"{'yes' if cpu < 0.1 else 'NO'} |")
    if dl:
        dl_rounds, app_rate, curl_rate, growth = dl
        row(f"download: MiB/s (baseline: curl), {dl_rounds} rounds", app_rate, curl_rate,
            "≥ 0.9 ×", app_rate >= 0.9 * curl_rate)
        rows.append(f"| download: peak memory growth, MiB | {growth:.1f} | – | – | < 16 | "
                    f"{'yes' if growth < 16 else 'NO'} |")

    print(f"Lumora against a bare Qt Quick Controls window (baseline), medians; start-up "
          f"{args.rounds} rounds each, open and counting {args.side_by_side} of each side by side")
    print()
    print("| measure | app | baseline | app / baseline | goal | met |")
    print("|---|---:|---:|---:|---|---|")
    for line in rows:
        print(line)


if __name__ == "__main__":
    main()
