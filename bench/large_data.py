#!/usr/bin/env python3
"""The client with a heavy user's data beside a light user's, as the user meets it.

Starts the stand-in service with bulk data (default: 10,000 tasks, 2,000 of them today
with start times, and 5,000 calendar events) and again with a small set (200 tasks, 100
events), signs in once, and for each client and each size measures:

  - start-up with a saved session: the client's start-up moments (window shown, first
    splash frame, application page ready), after one untimed run that fills the cache;
  - the longest step of the client's event loop, seen from outside with bench/loop_probe
    (it pings the window and times the answers), from the window's first ping to the end
    of the run: start-up, the sync that follows and its reminder pass;
  - the client's own memory (PSS, and its anonymous part) on the home screen;
  - the tasks box on disk after every run's sync;
  - an offline start (the service unreachable, the session saved): when the offline list is
    painted (a moment only builds that log it have), the longest loop step meanwhile, and
    the client's memory after paging through the whole list;
  - optionally (--idle S) the longest loop step while idle on the home screen for S seconds,
    which takes in the 45-second reminder pass.

Builds nothing: it takes the binaries from build/default (or --client) and loop_probe and
the stand-in service from --build.

    bench/large_data.py [--runs 3] [--idle 50]
    bench/large_data.py --client before=/work/main/build/default/varno --client after=build/default/varno

With several --client options the runs alternate between them.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup  # noqa: E402  (the shared machinery: display, keyring, one client run)

ROOT = Path(__file__).resolve().parent.parent
INNER = "VARNO_LARGE_DATA_INNER"
SIZES = {"200": (200, 100), "10000": (10000, 5000)}
ONLINE_MOMENTS = ["window shown", "first splash frame painted", "splash pause over", "application page ready"]
OFFLINE_MOMENT = "offline list painted"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3, help="timed runs per client and size (default 3)")
    parser.add_argument("--settle", type=float, default=8.0,
                        help="seconds on the home screen after the page is ready: the sync and its reminder "
                             "pass (default 8)")
    parser.add_argument("--offline-wait", type=float, default=15.0,
                        help="seconds an offline start is given to show its list (default 15)")
    parser.add_argument("--idle", type=float, default=0.0,
                        help="seconds of idle probing on the home screen after the last run (50 takes in a "
                             "reminder pass; default 0: none)")
    parser.add_argument("--timeout", type=float, default=60.0, help="longest one run may take (default 60 s)")
    parser.add_argument("--build", default=str(ROOT / "build" / "default"), help="build folder")
    parser.add_argument("--client", action="append", default=[], metavar="[LABEL=]PATH",
                        help="client binary to measure; repeat to compare (default: BUILD/varno)")
    parser.add_argument("--sizes", default=",".join(SIZES), help="task counts to run, of 200 and 10000 (default both)")
    return parser.parse_args()


def reexec_privately():
    env = dict(os.environ, **{INNER: "1", startup.INNER: "1"})
    command = ["dbus-run-session", "--", "bash", str(ROOT / "scripts" / "with-keyring"),
               sys.executable, str(Path(__file__).resolve())] + sys.argv[1:]
    os.execvpe(command[0], command, env)


class BulkService(startup.DevService):
    def __init__(self, build, tasks, events):
        binary = Path(build) / "tools" / "dev-service" / "varno-dev-service"
        self.process = subprocess.Popen([str(binary), "--port", "0", "--bulk-tasks", str(tasks),
                                         "--bulk-events", str(events)], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        match = re.match(r"listening on (http://127\.0\.0\.1:\d+)", line)
        if not match:
            self.stop()
            sys.exit("large_data.py: the stand-in service did not start")
        self.origin = match.group(1)


class LoopProbe:
    """Pings the client's window from the moment it has one; collects (sent ms, latency ms)."""

    def __init__(self, build, pid, display, seconds):
        self.samples, self.lost = [], 0
        self.started_at = None
        self._binary = Path(build) / "bench" / "loop_probe"
        self._thread = threading.Thread(target=self._run, args=(pid, display, seconds), daemon=True)
        self._process = None
        self._stop = threading.Event()
        self._thread.start()

    def _window(self, pid, display):
        env = dict(os.environ, DISPLAY=display)
        while not self._stop.is_set():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.01)
        return None

    def _run(self, pid, display, seconds):
        window = self._window(pid, display)
        if not window:
            return
        self.started_at = time.monotonic()
        self._process = subprocess.Popen([str(self._binary), window, str(seconds)], stdout=subprocess.PIPE,
                                         text=True, env=dict(os.environ, DISPLAY=display))
        for line in self._process.stdout:
            fields = line.split()
            if fields and fields[0] == "lost":
                self.lost += 1
            elif len(fields) == 2:
                self.samples.append((float(fields[0]), float(fields[1])))

    def stop(self):
        self._stop.set()
        if self._process:
            startup.stop_process(self._process, grace=1.0)
        self._thread.join(5)

    def longest(self):
        return max((latency for _, latency in self.samples), default=None)


def client_memory(pid):
    fields = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            name, _, rest = line.partition(":")
            if rest.strip().endswith("kB"):
                fields[name] = int(rest.split()[0])
    except OSError:
        return None
    return {"pss": fields.get("Pss", 0) / 1024, "anon": fields.get("Pss_Anon", 0) / 1024}


def tasks_box_mib(home):
    box = home / ".local" / "share" / "Varno" / "tasks_cache_v2.vbox"
    return box.stat().st_size / (1024 * 1024) if box.exists() else None


def page_through(display, pid):
    """Clicks into the offline list and pages down to its end, as a reader would."""
    env = dict(os.environ, DISPLAY=display)
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True).stdout.split()
    if not found:
        return
    window = found[-1]
    subprocess.run(["xdotool", "mousemove", "--window", window, "300", "400", "click", "1"], env=env)
    subprocess.run(["xdotool", "key", "--window", window, "--delay", "15"] + ["Next"] * 150 + ["End"], env=env)


def one_run(args, binary, env, wanted, probe_seconds, online=True, home=None):
    run = startup.Run(binary, env, "window shown", args.timeout)
    probe = LoopProbe(args.build, run.process.pid, env["DISPLAY"], probe_seconds)
    deadline = time.monotonic() + (args.timeout if online else args.offline_wait)
    while wanted not in run.moments and time.monotonic() < deadline and run.process.poll() is None:
        time.sleep(0.05)
    record = {"moments": run.moments, "finished": wanted in run.moments}
    if online:
        if record["finished"]:
            time.sleep(args.settle)
        record["memory"] = client_memory(run.process.pid)
    else:
        time.sleep(2.0)
        page_through(env["DISPLAY"], run.process.pid)
        time.sleep(2.0)
        record["memory"] = client_memory(run.process.pid)
    probe.stop()
    record["longest_gap"] = probe.longest()
    record["lost_pings"] = probe.lost
    run.stop()
    if home is not None:
        record["tasks_box_mib"] = tasks_box_mib(home)
    return record


def spread(values, unit=""):
    values = [v for v in values if v is not None]
    if not values:
        return "     n/a"
    middle = statistics.median(values)
    return f"{middle:8.0f}{unit}  ({min(values):.0f}–{max(values):.0f}, n={len(values)})"


def spread1(values, unit=""):
    values = [v for v in values if v is not None]
    if not values:
        return "     n/a"
    return f"{statistics.median(values):8.1f}{unit}  ({min(values):.1f}–{max(values):.1f})"


def main():
    args = parse_args()
    if not os.environ.get(INNER):
        reexec_privately()
    if not (Path(args.build) / "bench" / "loop_probe").exists():
        sys.exit("large_data.py: bench/loop_probe is not built (cmake --build build/default --target loop_probe)")

    clients = []
    for entry in args.client or [str(Path(args.build) / "varno")]:
        label, _, path = entry.rpartition("=")
        path = str(Path(path).resolve())
        if not os.access(path, os.X_OK):
            sys.exit(f"large_data.py: {path} is not built")
        clients.append((label or Path(path).parent.name, path))
    sizes = [name.strip() for name in args.sizes.split(",") if name.strip() in SIZES]

    work = Path(tempfile.mkdtemp(prefix="varno-large."))
    display = startup.Xvfb()
    results = {}
    print(f"machine: {os.cpu_count()} cores, load {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    try:
        for size in sizes:
            tasks, events = SIZES[size]
            service = BulkService(args.build, tasks, events)
            try:
                token = service.sign_in()
                for label, binary in clients:
                    home = work / re.sub(r"[^A-Za-z0-9_-]", "_", f"{label}-{tasks}")
                    results[(size, label)] = {"online": [], "offline": [], "idle": None, "home": home}
                plan = [(c, "prime") for c in clients] + [(c, i) for i in range(args.runs) for c in clients]
                for index, ((label, binary), which) in enumerate(plan):
                    entry = results[(size, label)]
                    startup.store_token(token)
                    env = startup.client_env(os.environ, display.display, service.origin, entry["home"])
                    record = one_run(args, binary, env, "application page ready", args.timeout, True,
                                     entry["home"])
                    print(f"  {size} tasks: online run {index + 1}/{len(plan)} {label} {which}: "
                          f"{'ok' if record['finished'] else 'TIMED OUT'}", flush=True)
                    if which != "prime":
                        entry["online"].append(record)
                for index, (label, binary) in enumerate(c for _ in range(args.runs) for c in clients):
                    entry = results[(size, label)]
                    startup.store_token(token)
                    # A port nothing listens on: the service is unreachable, the session stays saved.
                    env = startup.client_env(os.environ, display.display, "http://127.0.0.1:9", entry["home"])
                    record = one_run(args, binary, env, OFFLINE_MOMENT, args.offline_wait + 10, False)
                    print(f"  {size} tasks: offline run {index + 1} {label}", flush=True)
                    entry["offline"].append(record)
                if args.idle > 0:
                    for label, binary in clients:
                        entry = results[(size, label)]
                        startup.store_token(token)
                        env = startup.client_env(os.environ, display.display, service.origin, entry["home"])
                        run = startup.Run(binary, env, "application page ready", args.timeout)
                        probe = LoopProbe(args.build, run.process.pid, display.display, args.idle + 5)
                        time.sleep(5)  # start-up and its sync are over
                        first = len(probe.samples)
                        time.sleep(args.idle)
                        probe.stop()
                        entry["idle"] = max((l for _, l in probe.samples[first:]), default=None)
                        run.stop()
            finally:
                service.stop()
    finally:
        display.stop()

    print(f"load after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    for size in sizes:
        print(f"\n======== {SIZES[size][0]} tasks and {SIZES[size][1]} events")
        for label, _ in clients:
            entry = results[(size, label)]
            online = [r for r in entry["online"] if r["finished"]]
            print(f"== {label}: {len(online)} of {len(entry['online'])} saved-session runs reached the page")
            print("  process start →                 median ms  (min–max)")
            for moment in ONLINE_MOMENTS:
                print(f"    {moment:<30}{spread([r['moments'].get(moment) for r in online])}")
            print(f"  longest loop step, start + sync {spread([r['longest_gap'] for r in online], ' ms')}")
            print(f"  client PSS on the home screen   {spread1([r['memory']['pss'] for r in online if r['memory']], ' MiB')}")
            print(f"    of it anonymous               {spread1([r['memory']['anon'] for r in online if r['memory']], ' MiB')}")
            boxes = [r.get("tasks_box_mib") for r in entry["online"]]
            if boxes and boxes[-1] is not None:
                print(f"  tasks box after {len(boxes) + 1} syncs        {boxes[-1]:8.1f} MiB")
            offline = entry["offline"]
            print(f"  offline start → list painted    {spread([r['moments'].get(OFFLINE_MOMENT) for r in offline], ' ms')}")
            print(f"  longest loop step, offline      {spread([r['longest_gap'] for r in offline], ' ms')}")
            print(f"  client PSS after paging through {spread1([r['memory']['pss'] for r in offline if r['memory']], ' MiB')}")
            print(f"    of it anonymous               {spread1([r['memory']['anon'] for r in offline if r['memory']], ' MiB')}")
            if entry["idle"] is not None:
                print(f"  longest loop step, {args.idle:g} s idle   {entry['idle']:8.0f} ms")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
