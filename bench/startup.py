#!/usr/bin/env python3
"""Start-up speed and memory of the built client, as a returning user meets them.

Starts the stand-in service, signs in once through its API and stores the token as
"jwt_token" in a private keyring, then starts the client N times under its own Xvfb
display and reads the moments it logs on "varno.startup". Prints the median and spread
of each moment, then the PSS of the client and all its web-engine processes on the home
screen and their CPU use while idle.

Builds nothing: it takes the binaries from build/default (or --client). Every run is
bounded in time, and all traffic stays on 127.0.0.1.

    bench/startup.py [--runs 5] [--idle 30] [--no-session]
    bench/startup.py --client before=/path/to/old/varno --client after=build/default/varno

With several --client options the runs alternate between them, so that a busy machine
weighs on each alike. With a saved session, the least Qt web-engine program
(bench/bare/bare_web_view, when built) takes its turn among them: one window that loads the
same application page, signed in through its local storage, so that the engine's own cost
shows beside the client's (--no-bare leaves it out).
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
INNER = "VARNO_BENCH_INNER"
ACCOUNT = {"email": "demo@varno.test", "password": "demo1234"}

# The moments the client logs, in the order they happen.
SESSION_MOMENTS = [
    "profile requested",
    "window shown",
    "first splash frame painted",
    "restore answered",
    "splash pause over",
    "home screen painted",
    "boot page requested",
    "application page ready",
]
LOGIN_MOMENTS = [
    "window shown",
    "first splash frame painted",
    "restore answered",
    "splash pause over",
    "login screen painted",
]
# The least web-engine program logs only these.
BARE = "bare web engine"
BARE_MOMENTS = ["window shown", "application page ready"]
MOMENT_LINE = re.compile(r"(?:varno\.startup: )?(?P<moment>[a-z ]+) at (?P<ms>[0-9.]+) ms\s*$")


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="timed runs per client (default 5)")
    parser.add_argument("--idle", type=float, default=30.0,
                        help="seconds of idle CPU measured on the home screen after the last run (0: none)")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds on the home screen before memory is read (default 3)")
    parser.add_argument("--timeout", type=float, default=40.0, help="longest one run may take (default 40 s)")
    parser.add_argument("--build", default=str(ROOT / "build" / "default"), help="build folder")
    parser.add_argument("--client", action="append", default=[], metavar="[LABEL=]PATH",
                        help="client binary to measure; repeat to compare (default: BUILD/varno)")
    parser.add_argument("--bare", metavar="PATH",
                        help="the least web-engine program to run beside the clients "
                             "(default: BUILD/bench/bare_web_view when built)")
    parser.add_argument("--no-bare", action="store_true", help="run no bare web-engine program")
    parser.add_argument("--no-session", action="store_true",
                        help="start without a saved session: measures the way to the login screen")
    parser.add_argument("--no-prime", action="store_true",
                        help="count the first run too (it creates the web profile on disk)")
    parser.add_argument("--mappings", type=int, default=8,
                        help="how many of the largest mappings of the client and the renderer to list (default 8)")
    parser.add_argument("--json", metavar="FILE", help="also write every run's figures to FILE")
    parser.add_argument("--verbose", action="store_true", help="print everything the client logs")
    return parser.parse_args()


def reexec_privately():
    """Runs this script again on a private D-Bus session with an unlocked keyring."""
    for tool in ("dbus-run-session", "Xvfb", "secret-tool", "gnome-keyring-daemon"):
        if not shutil.which(tool):
            sys.exit(f"startup.py: {tool} is missing (scripts/bootstrap installs it)")
    env = dict(os.environ, **{INNER: "1"})
    command = ["dbus-run-session", "--", "bash", str(ROOT / "scripts" / "with-keyring"),
               sys.executable, str(Path(__file__).resolve())] + sys.argv[1:]
    os.execvpe(command[0], command, env)


class Xvfb:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1440x900x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.stop()
            sys.exit("startup.py: Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        stop_process(self.process)


class DevService:
    def __init__(self, build):
        binary = Path(build) / "tools" / "dev-service" / "varno-dev-service"
        if not binary.exists():
            sys.exit(f"startup.py: {binary} is not built (cmake --build --preset default --target varno-dev-service)")
        self.process = subprocess.Popen([str(binary), "--port", "0"], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        match = re.match(r"listening on (http://127\.0\.0\.1:\d+)", line)
        if not match:
            self.stop()
            sys.exit("startup.py: the stand-in service did not start")
        self.origin = match.group(1)

    def sign_in(self):
        """The token and the profile of a fresh sign-in."""
        request = urllib.request.Request(self.origin + "/api/auth/login", data=json.dumps(ACCOUNT).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=10) as answer:
            signed_in = json.load(answer)
        return signed_in["token"], signed_in.get("user") or {}

    def stop(self):
        stop_process(self.process)


def stop_process(process, grace=5.0):
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def store_token(token):
    # The token goes through standard input, never on a command line.
    subprocess.run(["secret-tool", "store", "--label=Varno jwt_token", "user", "jwt_token", "server", "Varno",
                    "type", "plaintext"], input=token, text=True, check=True)


def page_session(token, user):
    """The session record the application page reads from its local storage, as the
    client's hand-off writes it."""
    value = lambda key, fallback=None: fallback if user.get(key) is None else user[key]
    return {"userId": value("id", ""),
            "user": {"id": value("id", ""), "email": value("email", ""), "username": value("username", ""),
                     "role": value("role", "user"), "trial_start": value("trial_start"),
                     "avatar_url": value("avatar_url"), "email_verified": user.get("email_verified") is True,
                     "oauth_provider": value("oauth_provider")},
            "token": token,
            "loginAt": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime())}


def forget_token():
    subprocess.run(["secret-tool", "clear", "user", "jwt_token", "server", "Varno"], check=False)


# ---- processes ------------------------------------------------------------------------

def read_stat(pid):
    """(parent pid, user + system clock ticks) of a process, or None when it is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[11]) + int(fields[12])


def process_tree(root):
    """The pid of `root` and of all its descendants (the web engine's zygotes and their
    renderers included)."""
    parents = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            stat = read_stat(int(entry.name))
            if stat:
                parents[int(entry.name)] = stat[0]
    tree, grew = {root}, True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grew = True
    return sorted(tree)


def process_kind(pid, root):
    if pid == root:
        return "client"
    try:
        # The web engine rewrites its processes' titles: arguments may be joined by spaces.
        arguments = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").split()
    except OSError:
        return "gone"
    if b"--type=zygote" in arguments:
        # Renderers forked by a zygote keep its command line.
        parent = (read_stat(pid) or (0, 0))[0]
        if parent != root:
            return "renderer"
        return "zygote (unsandboxed)" if b"--no-zygote-sandbox" in arguments else "zygote"
    for argument in arguments:
        if argument.startswith(b"--type="):
            kind = argument[len("--type="):].decode()
            if kind == "utility":
                for other in arguments:
                    if other.startswith(b"--utility-sub-type="):
                        return "utility " + other.split(b"=", 1)[1].decode().split(".")[-1]
            return kind
    return Path(arguments[0].decode(errors="replace")).name or "?"


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def mappings_kib(pid):
    """PSS of one process by what is mapped: each library or file by name, the heap, the
    other anonymous memory (thread stacks, the engine's own allocators) as one."""
    by_name, name = {}, "?"
    try:
        lines = Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except OSError:
        return {}
    for line in lines:
        fields = line.split()
        if not fields:
            continue
        if "-" in fields[0] and not fields[0].endswith(":"):
            name = Path(fields[5]).name if len(fields) > 5 and fields[5].startswith("/") else \
                (fields[5] if len(fields) > 5 else "[anonymous]")
            name = re.sub(r"\.so[.0-9]*$", ".so", name)
        elif fields[0] == "Pss:":
            by_name[name] = by_name.get(name, 0) + int(fields[1])
    return by_name


def memory(root):
    processes = [(pid, process_kind(pid, root), pss_kib(pid)) for pid in process_tree(root)]
    return {"total_mib": sum(p[2] for p in processes) / 1024,
            "processes": [{"kind": kind, "mib": kib / 1024} for _, kind, kib in processes],
            "mappings_mib": {kind: {name: kib / 1024 for name, kib in mappings_kib(pid).items()}
                             for pid, kind, _ in processes if kind in ("client", "renderer")}}


def thread_counters(pids, root):
    """CPU time (ns, from the scheduler: exact, where the tick counts of /proc/PID/stat
    are 10 ms coarse) and context switches so far of every thread, by (process kind,
    pid, thread id, thread name)."""
    counters = {}
    for pid in pids:
        kind = process_kind(pid, root)
        try:
            tasks = list(Path(f"/proc/{pid}/task").iterdir())
        except OSError:
            continue
        for task in tasks:
            try:
                name = (task / "comm").read_text().strip()
                status = (task / "status").read_text()
                ran_ns = int((task / "schedstat").read_text().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            switches = sum(int(line.split()[1]) for line in status.splitlines()
                           if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            counters[(kind, pid, task.name, name)] = (ran_ns, switches)
    return counters


def idle_cpu(root, seconds):
    """Share of one core the client and its processes used over `seconds`, by process
    kind, and the threads that woke most often meanwhile (wake-ups a second)."""
    pids = process_tree(root)
    before = thread_counters(pids, root)
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    after = thread_counters(process_tree(root), root)
    by_kind, woken = {}, {}
    for key, (ran_ns, switches) in after.items():
        kind, _, _, name = key
        ran_before, switches_before = before.get(key, (0, switches))
        by_kind[kind] = by_kind.get(kind, 0.0) + (ran_ns - ran_before) / 1e9 / elapsed * 100.0
        label = f"{kind}: {name}"
        woken[label] = woken.get(label, 0) + (switches - switches_before) / elapsed
    busiest = sorted(((rate, label) for label, rate in woken.items() if rate > 0), reverse=True)[:8]
    return (sum(by_kind.values()), by_kind,
            [{"thread": l, "per_second": r} for r, l in busiest])


# ---- one run --------------------------------------------------------------------------

class Run:
    def __init__(self, binary, env, wanted, timeout, given=None):
        self.moments = {}
        self.lines = []
        self.done = threading.Event()
        self.wanted = wanted
        self.process = subprocess.Popen([binary], env=env,
                                        stdin=subprocess.DEVNULL if given is None else subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                        start_new_session=True)
        if given is not None:
            self.process.stdin.write(given + "\n")
            self.process.stdin.close()
        threading.Thread(target=self._read, daemon=True).start()
        self.finished = self.done.wait(timeout)

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line.rstrip())
            match = MOMENT_LINE.search(line)
            if match:
                # The first time each moment comes is the start-up's.
                self.moments.setdefault(match.group("moment"), float(match.group("ms")))
                if self.wanted in self.moments:
                    self.done.set()
        self.done.set()

    def stop(self):
        # The client and the web-engine processes it started share its process group.
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()


def engine_draws_in_software():
    """Whether the client lets the web engine draw in software here (no GPU device)."""
    return not (list(Path("/dev/dri").glob("renderD*")) if Path("/dev/dri").is_dir() else []) \
        and not Path("/dev/nvidiactl").exists()


def bare_env(env):
    """The bare program draws as the client chooses to on this machine, so that the two
    differ only in what the client does."""
    env = dict(env)
    if engine_draws_in_software() and "QTWEBENGINE_CHROMIUM_FLAGS" not in os.environ:
        env.update({"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --no-unsandboxed-zygote",
                    "QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none"})
    return env


def client_env(base, display, origin, home):
    env = dict(base)
    for folder in ("config", "cache", "local"):
        (home / folder).mkdir(parents=True, exist_ok=True)
    env.update({
        "DISPLAY": display,
        "VARNO_SERVICE_ORIGIN": origin,
        "HOME": str(home),
        "LOCALAPPDATA": str(home / "local"),
        "XDG_CONFIG_HOME": str(home / "config"),
        "XDG_CACHE_HOME": str(home / "cache"),
        "QT_LOGGING_RULES": "varno.startup.debug=true",
        "QT_QPA_PLATFORM": "xcb",
    })
    env.pop("WAYLAND_DISPLAY", None)
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


def spread(values):
    if not values:
        return "   n/a"
    middle = statistics.median(values)
    return f"{middle:8.0f}  ({min(values):.0f}–{max(values):.0f}, n={len(values)})"


def main():
    args = parse_args()
    if not os.environ.get(INNER):
        reexec_privately()

    clients = []
    for entry in args.client or [str(Path(args.build) / "varno")]:
        label, _, path = entry.rpartition("=")
        path = str(Path(path).resolve())
        if not os.access(path, os.X_OK):
            sys.exit(f"startup.py: {path} is not built (cmake --build --preset default --target varno)")
        clients.append((label or Path(path).parent.name, path))
    bare = None
    if not args.no_session and not args.no_bare:
        bare = Path(args.bare or Path(args.build) / "bench" / "bare_web_view").resolve()
        if not os.access(bare, os.X_OK):
            if args.bare:
                sys.exit(f"startup.py: {bare} is not built (cmake --build --preset default --target bare_web_view)")
            bare = None
    if bare:
        clients.append((BARE, str(bare)))

    moments = LOGIN_MOMENTS if args.no_session else SESSION_MOMENTS
    wanted = moments[-1]
    work = Path(tempfile.mkdtemp(prefix="varno-bench."))
    display, service = Xvfb(), None
    results = {label: [] for label, _ in clients}
    try:
        service = DevService(args.build)
        session = None
        if args.no_session:
            forget_token()
        else:
            token, user = service.sign_in()
            store_token(token)
            session = json.dumps(page_session(token, user))
        print(f"machine: {os.cpu_count()} cores, load {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
        print(f"service {service.origin}, display {display.display}, "
              f"{'no saved session' if args.no_session else 'saved session'}")
        homes = {label: work / re.sub(r"[^A-Za-z0-9_-]", "_", label) for label, _ in clients}
        plan = ([] if args.no_prime else [(c, "prime") for c in clients])
        plan += [(c, i) for i in range(args.runs) for c in clients]
        for index, ((label, binary), which) in enumerate(plan):
            env = client_env(os.environ, display.display, service.origin, homes[label])
            if label == BARE:
                run = Run(binary, bare_env(env), wanted, args.timeout, given=session)
            else:
                run = Run(binary, env, wanted, args.timeout)
            record = {"moments": run.moments.copy(), "finished": run.finished and wanted in run.moments}
            last_of_label = which == args.runs - 1
            if record["finished"]:
                time.sleep(args.settle)
                record["memory"] = memory(run.process.pid)
                if last_of_label and args.idle > 0:
                    record["idle_cpu"], record["idle_cpu_by_kind"], record["idle_wakeups"] = \
                        idle_cpu(run.process.pid, args.idle)
            run.stop()
            state = "ok" if record["finished"] else "TIMED OUT"
            print(f"  run {index + 1}/{len(plan)} {label} {which}: {state}", flush=True)
            if args.verbose:
                for line in run.lines:
                    print("    | " + line)
            if not record["finished"]:
                for line in run.lines[-15:]:
                    print("    | " + line)
            if which != "prime":
                results[label].append(record)
    finally:
        display.stop()
        if service:
            service.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"load after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    for label, records in results.items():
        done = [r for r in records if r["finished"]]
        print(f"\n== {label}: {len(done)} of {len(records)} runs reached \"{wanted}\"")
        print("process start →                 median ms  (min–max)")
        for moment in moments:
            if label != BARE or moment in BARE_MOMENTS:
                print(f"  {moment:<28}{spread([r['moments'][moment] for r in done if moment in r['moments']])}")
        paused = [r["moments"] for r in done if "splash pause over" in r["moments"]]
        if paused:
            after_pause = lambda moment: spread([m[moment] - m["splash pause over"] for m in paused if moment in m])
            print(f"  {wanted + ' after the pause':<28}{after_pause(wanted)}")
            if not args.no_session:
                print(f"  {'boot page after the pause':<28}{after_pause('boot page requested')}")
                # What the user sees: the page once it is both loaded and on the home screen.
                shown = [max(m[wanted], m["home screen painted"]) - m["splash pause over"]
                         for m in paused if wanted in m and "home screen painted" in m]
                print(f"  {'page on screen after pause':<28}{spread(shown)}")
        measured = [r["memory"] for r in done if "memory" in r]
        if measured:
            print(f"PSS, all processes              {spread([m['total_mib'] for m in measured])} MiB")
            kinds = {}
            for m in measured:
                per_run = {}
                for p in m["processes"]:
                    per_run.setdefault(p["kind"], []).append(p["mib"])
                for kind, values in per_run.items():
                    kinds.setdefault(kind, []).append((len(values), sum(values)))
            for kind, entries in sorted(kinds.items(), key=lambda item: -statistics.median(e[1] for e in item[1])):
                count = statistics.median(e[0] for e in entries)
                print(f"  {kind + f' ×{count:g}':<30}{spread([e[1] for e in entries])} MiB")
            for kind, mapped in measured[-1].get("mappings_mib", {}).items():
                print(f"  the {kind}'s largest mappings (last run):")
                for name, mib in sorted(mapped.items(), key=lambda item: -item[1])[:args.mappings]:
                    print(f"    {name:<34}{mib:6.1f} MiB")
        cpu = [r["idle_cpu"] for r in done if "idle_cpu" in r]
        if cpu:
            print(f"idle CPU over {args.idle:g} s: {cpu[-1]:.2f} % of one core")
            shares = next(r["idle_cpu_by_kind"] for r in reversed(done) if "idle_cpu_by_kind" in r)
            for kind, share in sorted(shares.items(), key=lambda item: -item[1]):
                print(f"  {kind:<40}{share:6.3f} %")
            print("wake-ups a second:")
            for thread in next(r["idle_wakeups"] for r in reversed(done) if "idle_wakeups" in r):
                print(f"  {thread['thread']:<40}{thread['per_second']:6.1f}")
    if args.json:
        Path(args.json).write_text(json.dumps(results, indent=2))
    if any(not r["finished"] for records in results.values() for r in records):
        sys.exit(1)


if __name__ == "__main__":
    main()
