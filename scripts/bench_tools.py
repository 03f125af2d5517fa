#!/usr/bin/env python3
"""The measurements of scripts/bench.sh that are whole processes, and the table of all of them.

  bench_tools.py startup PROBE APP_DIR RUNS OUT.json [--xvfb]
      launch the start-up probe RUNS times (after one launch not counted) and keep the launch
      to window shown figures
  bench_tools.py replay TX9 WORK_DIR OUT.json SECONDS...
      simulate a run of each length, replay its capture with `tx9 replay` and keep the replay's
      peak resident size
  bench_tools.py live HARNESS WORK_DIR FRAMES OUT.json
      the run stack over the real serial backend (live_harness) fed FRAMES measurement frames
      through a pseudo-terminal: resident size early in the run and at its end, and the peak
  bench_tools.py picture TX9 LONGEST_RUN_FILES SCRIPT WORK_DIR RUNS OUT.json
      write the longest run's files, then make its picture RUNS times (after one round not
      counted) with `tx9 plot` and with the matplotlib script SCRIPT, in turn, and keep each
      one's wall time and peak resident size
  bench_tools.py analyse TX9 LONGEST_RUN_FILES WORK_DIR RUNS OUT.json
      write the longest run's files, then run `tx9 analyse` on its run log (the table) and with
      --json RUNS times each (after one round not counted) and keep each one's wall time and
      peak resident size
  bench_tools.py report TX9 LONGEST_RUN_FILES WORK_DIR RUNS OUT.json
      write the longest run's files as a kept run's folder (Temp.dat, save.csv, run.json), then
      make its printed test report RUNS times (after one round not counted) with `tx9 report`
      from the run folder (its Temp.dat) and from its save.csv, and keep each one's wall time,
      CPU time and peak resident size
  bench_tools.py recording PROGRAM WORK_DIR SECONDS OUT.json
      the recording program kavra-tx9-data under Xvfb, Start clicked with xdotool, fed through a
      pseudo-terminal at the controller's line rate in one-frame writes and in 64-byte writes,
      and at 100 frames a second in one-frame writes: the CPU time of the whole process over
      SECONDS seconds of each, as a share of one core
  bench_tools.py table RESULTS_DIR
      print the table of everything in RESULTS_DIR (the Google Benchmark JSON files and the
      files above)

Only the standard library is used.
"""

import json
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import termios
import threading
import time
import tty
from pathlib import Path

LINE_FRAMES_PER_SECOND = 115200 / 10 / 13  # 10 bits a byte, 13 bytes a frame


def save(path, data):
    Path(path).write_text(json.dumps(data, indent=2) + "\n")


def spread(values):
    return {"min": min(values), "median": statistics.median(values), "max": max(values),
            "runs": len(values)}


# ---- launch to window shown -------------------------------------------------------------------

def startup(probe, app_dir, runs, out, xvfb=False):
    env = dict(os.environ)
    if xvfb:
        # One X server for every launch, as on a desktop where the server is already running.
        # The server picks a free display and writes its number once it accepts clients.
        ready, ready_w = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(ready_w), "-screen", "0",
                                   "1280x1024x24", "-nolisten", "tcp"], pass_fds=(ready_w,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(ready_w)
        with os.fdopen(ready) as numbers:
            display = numbers.readline().strip()
        if not display:
            server.kill()
            raise SystemExit("Xvfb did not start")
        env["DISPLAY"] = ":" + display
        env["QT_QPA_PLATFORM"] = "xcb"
    else:
        server = None
        env["QT_QPA_PLATFORM"] = "offscreen"
    painted, exposed, since_start, peak = [], [], [], []
    try:
        for i in range(runs + 1):
            launched = time.time_ns()
            done = subprocess.run([probe, "--launched-at", str(launched), "--app-dir", app_dir],
                                  env=env, capture_output=True, text=True, timeout=60)
            if done.returncode != 0:
                sys.stderr.write(done.stderr)
                raise SystemExit(f"startup probe failed with status {done.returncode}")
            fields = done.stdout.split()
            figures = dict(zip(fields[0::2], map(float, fields[1::2])))
            if i == 0:
                continue  # the first launch warms the file cache
            painted.append(figures["painted_ms"])
            exposed.append(figures["exposed_ms"])
            since_start.append(figures["since_process_start_ms"])
            peak.append(figures["peak_rss_kib"])
    finally:
        if server is not None:
            server.terminate()
            server.wait()
    save(out, {"platform": "xcb (Xvfb)" if xvfb else "offscreen", "painted_ms": spread(painted),
               "exposed_ms": spread(exposed), "since_process_start_ms": spread(since_start),
               "peak_rss_kib": spread(peak)})


# ---- replay of long runs ----------------------------------------------------------------------

def peak_rss_kib(argv, out_dir, **kwargs):
    """Runs argv to its end; returns (exit status, peak resident KiB of that process).

    The peak comes from the kernel's accounting of the finished process (getrusage of the
    child), read by GNU time. Not from a child of this script: a process keeps the peak of the
    address space it was started from, and a child of Python starts from Python's."""
    figure = Path(out_dir) / "peak-rss.txt"
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(figure)] + argv,
                            **kwargs).returncode
    kib = int(figure.read_text().split()[-1])
    figure.unlink()
    return status, kib


def replay(tx9, work_dir, out, seconds_list):
    work = Path(work_dir)
    rows = []
    for seconds in seconds_list:
        capture = work / f"capture-{seconds}s.bin"
        app_dir = work / f"replay-{seconds}s"
        shutil.rmtree(app_dir, ignore_errors=True)
        app_dir.mkdir(parents=True)
        subprocess.run([tx9, "sim", "--capture", str(capture), "--seconds", str(seconds)],
                       check=True, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        status, kib = peak_rss_kib([tx9, "replay", str(capture), "--app-dir", str(app_dir)],
                                   work, stdout=subprocess.DEVNULL)
        wall = time.monotonic() - start
        if status != 0:
            raise SystemExit(f"tx9 replay of {capture} failed with status {status}")
        records = count_lines(app_dir / "Temp.dat")
        rows.append({"seconds": seconds, "capture_bytes": capture.stat().st_size,
                     "records": records, "peak_rss_kib": kib, "wall_s": wall})
        capture.unlink()
        shutil.rmtree(app_dir)
    save(out, {"replays": rows})


# ---- the live run stack -----------------------------------------------------------------------

# Runs each command `runs` times after one warming round (the file cache), in turn, as whole
# processes; per command the wall times, the CPU times of the process and its peak resident
# sizes (KiB). A command that fails ends the measuring.
def timed_rounds(commands, work_dir, runs, **popen):
    wall = {name: [] for name in commands}
    cpu = {name: [] for name in commands}
    peak = {name: [] for name in commands}
    for i in range(runs + 1):
        for name, argv in commands.items():
            before = os.times()
            start = time.perf_counter()
            status, kib = peak_rss_kib(argv, work_dir, **popen)
            seconds = time.perf_counter() - start
            after = os.times()
            if status != 0:
                raise SystemExit(f"{' '.join(argv)} failed with status {status}")
            if i == 0:
                continue  # one round warms the file cache
            wall[name].append(seconds)
            cpu[name].append((after.children_user - before.children_user) +
                             (after.children_system - before.children_system))
            peak[name].append(kib)
    return wall, cpu, peak


# ---- the longest run's picture: tx9 plot beside a matplotlib script ---------------------------

# Debian's own Python, the one python3-matplotlib is installed for (a python3 earlier on the
# PATH, from a version manager say, would not have it).
SYSTEM_PYTHON = "/usr/bin/python3"


def picture(tx9, files_program, script, work_dir, runs, out):
    work = Path(work_dir) / "longest"
    work.mkdir(parents=True, exist_ok=True)
    subprocess.run([files_program, str(work)], check=True)
    report = str(work / "save.csv")
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("QT_QPA_PLATFORM", None)  # tx9 plot draws offscreen by itself
    env["MPLBACKEND"] = "Agg"
    commands = {"tx9": [tx9, "plot", report, "--out", str(work / "tx9.png")],
                "matplotlib": [SYSTEM_PYTHON, script, report, str(work / "matplotlib.png")]}
    wall, _, peak = timed_rounds(commands, work_dir, runs, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
    save(out, {"records": count_lines(work / "Temp.dat"),
               "wall_s": {name: spread(v) for name, v in wall.items()},
               "peak_rss_kib": {name: spread(v) for name, v in peak.items()}})


# ---- tx9 analyse of the longest run, as a whole process ---------------------------------------

def analyse(tx9, files_program, work_dir, runs, out):
    work = Path(work_dir) / "longest-analyse"
    work.mkdir(parents=True, exist_ok=True)
    subprocess.run([files_program, str(work)], check=True)
    log = [tx9, "analyse", str(work / "Temp.dat"), "--radius", "75.5", "--weight", "1234.5"]
    commands = {"table": log, "json": log + ["--json"]}
    wall, _, peak = timed_rounds(commands, work_dir, runs, stdout=subprocess.DEVNULL)
    save(out, {"records": count_lines(work / "Temp.dat"),
               "wall_s": {name: spread(v) for name, v in wall.items()},
               "peak_rss_kib": {name: spread(v) for name, v in peak.items()}})


# ---- the longest run's printed test report -----------------------------------------------------

def report(tx9, files_program, work_dir, runs, out):
    work = Path(work_dir) / "longest-report" / "runs" / "2026-12-22_12-00-00"
    work.mkdir(parents=True, exist_ok=True)
    subprocess.run([files_program, str(work)], check=True)
    (work / "run.json").write_text(json.dumps({
        "format": 1, "program": "kavra-tx9-data", "version": "2.0.0",
        "start": "2026-12-22T12:00:00+00:00", "stop": "2026-12-22T15:05:00+00:00", "port": 3,
        "device": "/dev/ttyUSB0", "line_settings": "115200,N,8,1",
        "settings": {"radius": "75.5", "weight": "1234.5", "neutral": "1100", "full": "1900",
                     "interval": "20"},
        "records": count_lines(work / "Temp.dat"), "status": "Now Ready",
        "label": "the longest run", "notes": "", "motor": "bench motor"}, indent=2))
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("QT_QPA_PLATFORM", None)  # tx9 report draws offscreen by itself
    pdf = str(work.parent.parent / "report.pdf")
    commands = {"folder": [tx9, "report", str(work), "--out", pdf],
                "save.csv": [tx9, "report", str(work / "save.csv"), "--out", pdf]}
    wall, cpu, peak = timed_rounds(commands, work_dir, runs, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    save(out, {"records": count_lines(work / "Temp.dat"),
               "wall_s": {name: spread(v) for name, v in wall.items()},
               "cpu_s": {name: spread(v) for name, v in cpu.items()},
               "peak_rss_kib": {name: spread(v) for name, v in peak.items()}})


def settings_frame(radius10, weight10, neutral, interval, full):
    return bytes([0xD9, 0xAB, 0, radius10 >> 8, radius10 & 0xFF, weight10 >> 8, weight10 & 0xFF,
                  0, neutral, interval, full, 80, 250])


def measurement_frame(ticks, volts100, amps10, rpm100, kind):
    return bytes([0xD9, 0xAB, ticks >> 12, (ticks >> 8) & 0x0F, ticks & 0xFF, volts100 >> 8,
                  volts100 & 0xFF, amps10 >> 8, amps10 & 0xFF, rpm100 >> 8, rpm100 & 0xFF, kind,
                  250])


def resident_kib(pid, field="VmRSS"):
    """The process's resident size now (VmRSS) or its peak so far (VmHWM), in KiB."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise RuntimeError(f"no {field} in /proc/{pid}/status")


def live(harness, work_dir, frames, out):
    app_dir = Path(work_dir) / "live"
    shutil.rmtree(app_dir, ignore_errors=True)
    app_dir.mkdir(parents=True)
    # Interval 10 ms, so every run time counts; kinds 64 and 96 alternate. Made before the
    # clock starts, so the figure is the run stack's and not this script's.
    stream = bytearray(settings_frame(500, 1000, 30, 1, 40))
    for n in range(1, frames + 1):
        stream += measurement_frame(n, 1200 + n % 100, 100 + n % 50, 100 + (n // 50) % 300,
                                    64 if n % 2 else 96)

    master, slave = pty.openpty()
    tty.setraw(slave, termios.TCSANOW)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    child = subprocess.Popen([harness, "--port", os.ttyname(slave), "--app-dir", str(app_dir)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    lines = LineReader(child.stdout.fileno())

    def wait_for(done, limit):
        until = time.monotonic() + limit
        while True:
            line = lines.next(until - time.monotonic())
            if line is None:
                child.kill()
                raise SystemExit(f"live_harness: no expected line within {limit} s")
            if done(line):
                return line

    wait_for(lambda l: l == "running", 30)

    def controller():
        view = memoryview(stream)
        for at in range(0, len(view), 13 * 4096):
            write_all(master, view[at:at + 13 * 4096])

    writer = threading.Thread(target=controller, daemon=True)
    started = time.monotonic()
    writer.start()
    early_at = min(20000, frames // 10)
    early = {}

    def taken(line):
        if not line.startswith("taken "):
            return False
        n = int(line.split()[1])
        if not early and n >= early_at:
            early.update(records=n, rss_kib=resident_kib(child.pid))
        return n >= frames

    wait_for(taken, 900)
    seconds = time.monotonic() - started
    end_kib = resident_kib(child.pid)
    peak_kib = resident_kib(child.pid, "VmHWM")
    writer.join()
    child.stdin.write(b"stop\n")
    child.stdin.flush()
    final = wait_for(lambda l: l.startswith("status ") and l != "status Now Running", 300)
    child.stdin.close()
    status = child.wait()
    os.close(master)
    os.close(slave)
    logged = count_lines(app_dir / "Temp.dat")
    shutil.rmtree(app_dir)
    if final != "status Now Ready" or logged != frames:
        raise SystemExit(f"live_harness: the run ended with '{final}' and {logged:,} of "
                         f"{frames:,} records in the run log")
    save(out, {"frames": frames, "seconds": seconds, "early": early, "end_rss_kib": end_kib,
               "peak_rss_kib": peak_kib, "exit_status": status})


# ---- the recording window at the line rate ---------------------------------------------------

def start_xvfb(size="1280x1024x24"):
    """An X server on a free display; returns (process, DISPLAY)."""
    ready, ready_w = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(ready_w), "-screen", "0", size,
                               "-nolisten", "tcp"], pass_fds=(ready_w,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(ready_w)
    with os.fdopen(ready) as numbers:
        display = numbers.readline().strip()
    if not display:
        server.kill()
        raise SystemExit("Xvfb did not start")
    return server, ":" + display


def cpu_seconds(pid):
    """User and system CPU time of the process so far, all its threads."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def recording(program, work_dir, seconds, out):
    # (what, frames a second, bytes a write)
    cases = [("line rate, one-frame writes", LINE_FRAMES_PER_SECOND, 13),
             ("line rate, 64-byte writes", LINE_FRAMES_PER_SECOND, 64),
             ("100 frames/s, one-frame writes", 100, 13)]
    server, display = start_xvfb()
    rows = []
    try:
        for what, rate, write_bytes in cases:
            rows.append(recording_case(program, Path(work_dir) / "recording", display, seconds,
                                       rate, write_bytes, what))
    finally:
        server.terminate()
        server.wait()
    save(out, {"seconds": seconds, "cases": rows})


def recording_case(program, work, display, seconds, rate, write_bytes, what):
    shutil.rmtree(work, ignore_errors=True)
    (work / "config").mkdir(parents=True)
    master, slave = pty.openpty()
    tty.setraw(slave, termios.TCSANOW)
    # The user's folders in the work folder: the port mapping is kept there, not in the caller's.
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=str(work),
               XDG_CONFIG_HOME=str(work / "config"), XDG_DATA_HOME=str(work / "data"))
    child = subprocess.Popen([program, "--app-dir", str(work), "--com",
                              f"3={os.ttyname(slave)}"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                 str(child.pid), "--name", "Kavra TX9 Data"], env=env,
                                capture_output=True, text=True, timeout=30).stdout.split()[0]
        # Start: Command1's middle, 840 + 492 / 2 by 2400 + 492 / 2 twips.
        subprocess.run(["xdotool", "mousemove", "--window", window, "72", "176", "click", "1"],
                       env=env, check=True)
        log = work / "Temp.dat"
        until = time.monotonic() + 10
        while not log.exists():
            if time.monotonic() > until:
                raise SystemExit("kavra-tx9-data: no run log after Start")
            time.sleep(0.05)
        total = int(rate * (seconds + 3)) + 1
        stream = bytearray(settings_frame(500, 1000, 30, 1, 40))
        for n in range(1, total + 1):
            stream += measurement_frame(n, 1200 + n % 100, 100 + n % 50, 100 + (n // 50) % 300,
                                        64 if n % 2 else 96)
        done = threading.Event()

        def controller():
            # Each write goes out when the line would have carried its bytes; a program that
            # stopped reading leaves the rest unwritten instead of blocking this script.
            os.set_blocking(master, False)
            view = memoryview(stream)
            bytes_per_second = rate * 13
            began = time.monotonic()
            at = 0
            while at < len(view) and not done.is_set():
                due = began + at / bytes_per_second
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                try:
                    at += os.write(master, view[at:at + write_bytes])
                except BlockingIOError:
                    time.sleep(0.01)

        writer = threading.Thread(target=controller, daemon=True)
        writer.start()
        time.sleep(2)  # past the first frames and the run log's opening
        cpu0, wall0 = cpu_seconds(child.pid), time.monotonic()
        records0 = count_lines(log)
        time.sleep(seconds)
        cpu1, wall1 = cpu_seconds(child.pid), time.monotonic()
        records1 = count_lines(log)
        done.set()
        writer.join()
        # Stop: the port is closed (and its lock file taken away) before the program ends.
        subprocess.run(["xdotool", "mousemove", "--window", window, "72", "176", "click", "1"],
                       env=env, check=True)
        until = time.monotonic() + 10
        while not (work / "save.csv").exists() and time.monotonic() < until:
            time.sleep(0.05)
        wall = wall1 - wall0
        if (records1 - records0) / wall < 0.9 * rate:
            raise SystemExit(f"kavra-tx9-data took {(records1 - records0) / wall:.0f} of "
                             f"{rate:.0f} frames a second into its run log")
        return {"what": what, "frames_per_s": rate, "write_bytes": write_bytes,
                "cpu_pct_of_core": 100 * (cpu1 - cpu0) / wall,
                "records_per_s": (records1 - records0) / wall}
    finally:
        child.terminate()
        child.wait()
        os.close(master)
        os.close(slave)


def count_lines(path):
    with open(path, "rb") as file:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: file.read(1 << 20), b""))


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


class LineReader:
    def __init__(self, fd):
        self.fd = fd
        self.buffer = b""

    def next(self, timeout):
        while b"\n" not in self.buffer:
            if timeout <= 0 or not select.select([self.fd], [], [], timeout)[0]:
                return None
            chunk = os.read(self.fd, 65536)
            if not chunk:
                return None
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode()


# ---- the table --------------------------------------------------------------------------------

def benchmarks(path):
    """name -> the median entry (or the only one) of a Google Benchmark JSON file."""
    data = json.loads(Path(path).read_text())
    found = {}
    for entry in data["benchmarks"]:
        name = entry.get("run_name", entry["name"])
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                found[name] = entry
        else:
            found.setdefault(name, entry)
    return found


def seconds_of(entry, key):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
    return entry[key] * scale


def table(results_dir):
    res = Path(results_dir)
    rows = []

    def row(what, ours, reference="", ratio=""):
        rows.append((what, ours, reference, ratio))

    numbers = benchmarks(res / "bench_numbers.json")
    for label, ours, theirs, per in [("add", "decimalAdd", "decimal128Add", "op"),
                                     ("multiply", "decimalMultiply", "decimal128Multiply", "op"),
                                     ("divide", "decimalDivide", "decimal128Divide", "op"),
                                     ("torque chain (6 operations)", "decimalTorqueChain",
                                      "decimal128TorqueChain", "chain")]:
        if ours not in numbers:
            row(f"Decimal {label}", f"not measured (no benchmark {ours})")
            continue
        a = seconds_of(numbers[ours], "real_time") * 1e9
        if theirs in numbers:
            b = seconds_of(numbers[theirs], "real_time") * 1e9
            row(f"Decimal {label}", f"{a:.1f} ns/{per}", f"decimal128 {b:.1f} ns/{per}",
                f"{b / a:.2f}x faster" if b >= a else f"{a / b:.2f}x slower")
        else:
            row(f"Decimal {label}", f"{a:.1f} ns/{per}", "decimal128 not available", "")

    receive = benchmarks(res / "bench_receive.json")
    for chunk, note in [("64", "64-byte events (USB adaptor)"), ("13", "13-byte events"),
                        ("4096", "4096-byte events")]:
        entry = receive.get(f"BM_ReceiveHandler/{chunk}")
        if entry is None:
            continue
        per_iteration = entry["frames_per_s"] * seconds_of(entry, "cpu_time")
        fps = per_iteration / seconds_of(entry, "real_time")
        row(f"Receive handler, {note}", f"{fps / 1e3:,.0f} k frames/s",
            f"line rate {LINE_FRAMES_PER_SECOND:.0f} frames/s",
            f"{fps / LINE_FRAMES_PER_SECOND:,.0f}x line rate")

    export = benchmarks(res / "bench_export.json")
    entry = next(v for k, v in export.items() if k.startswith("BM_ExportMaximalRun"))
    records, export_s, floor_s = entry["records"], entry["export_s"], entry["io_floor_s"]
    row(f"Export of {records:,.0f} records ({entry['report_MB']:.1f} MB report)",
        f"{records / export_s / 1e3:,.0f} k records/s ({export_s * 1e3:.0f} ms)",
        f"plain I/O of the same bytes {floor_s * 1e3:.0f} ms",
        f"{export_s / floor_s:.1f}x the plain I/O time")

    for name in ["startup_offscreen.json", "startup_xcb.json"]:
        if not (res / name).exists():
            continue
        data = json.loads((res / name).read_text())
        p = data["painted_ms"]
        row(f"Launch to window shown, {data['platform']} platform",
            f"median {p['median']:.1f} ms", f"min {p['min']:.1f} / max {p['max']:.1f} ms",
            f"{p['runs']} launches")
    for name in ["startup_offscreen.json", "startup_xcb.json"]:
        if not (res / name).exists():
            continue
        data = json.loads((res / name).read_text())
        k = data["peak_rss_kib"]
        row(f"Peak memory, kavra-tx9-data with its window shown, {data['platform']}",
            f"{k['median'] / 1024:.1f} MiB peak RSS", "", "")

    if (res / "replay.json").exists():
        for r in json.loads((res / "replay.json").read_text())["replays"]:
            row(f"Peak memory, `tx9 replay` of a run of {r['seconds']:,} s ({r['records']:,} "
                f"records)", f"{r['peak_rss_kib'] / 1024:.1f} MiB peak RSS",
                f"capture held in memory: {r['capture_bytes'] / 2**20:.1f} MiB",
                f"{(r['peak_rss_kib'] * 1024 - r['capture_bytes']) / 2**20:.1f} MiB besides it")
    if (res / "recording.json").exists():
        for case in json.loads((res / "recording.json").read_text())["cases"]:
            row(f"Recording window under Xvfb, {case['what']}",
                f"{case['cpu_pct_of_core']:.1f} % of one core", "aim at most 3 % at the line rate",
                "")
    if (res / "live.json").exists():
        d = json.loads((res / "live.json").read_text())
        early = d["early"]
        grow = d["end_rss_kib"] - early["rss_kib"]
        row(f"Memory during a live run of {d['frames']:,} frames (serial backend, pty)",
            f"{early['rss_kib'] / 1024:.1f} MiB at {early['records']:,} records, "
            f"{d['end_rss_kib'] / 1024:.1f} MiB at the end",
            f"peak during the run {d['peak_rss_kib'] / 1024:.1f} MiB",
            f"{grow:+,} KiB over the run")
        fps = d["frames"] / d["seconds"]
        row("Live run stack over a pty, frames taken to the run log", f"{fps / 1e3:,.0f} k frames/s",
            f"line rate {LINE_FRAMES_PER_SECOND:.0f} frames/s",
            f"{fps / LINE_FRAMES_PER_SECOND:,.0f}x line rate")
    if "max_rss_MB" in entry:
        row(f"Peak memory, export of {records:,.0f} records (benchmark process)",
            f"{entry['max_rss_MB']:.1f} MiB peak RSS", "", "")

    if (res / "bench_analysis.json").exists():
        analysed = benchmarks(res / "bench_analysis.json")
        for key, source in [("BM_ReadAndAnalyseLongestRunReport", "save.csv"),
                            ("BM_ReadAndAnalyseLongestRunLog", "Temp.dat")]:
            e = next((v for k, v in analysed.items() if k.startswith(key)), None)
            if e is None:
                continue
            row(f"Analysis of {e['records']:,.0f} records from {source}: read, analyse",
                f"{e['total_s'] * 1e3:.0f} ms (read {e['read_s'] * 1e3:.0f}, analyse "
                f"{e['analyse_s'] * 1e3:.0f})", "picture's budget 400 ms (with drawing)",
                f"{e['total_s'] / 0.4 * 100:.0f} % of the budget")
        e = next((v for k, v in analysed.items()
                  if k.startswith("BM_ReadAndAnalyseLongestRunLogFiguresOnly")), None)
        if e is not None:
            row(f"Analysis of {e['records']:,.0f} records from Temp.dat, the figures alone "
                f"(no curves)", f"analyse {e['analyse_s'] * 1e3:.0f} ms",
                "budget 150 ms", f"{e['analyse_s'] / 0.15 * 100:.0f} % of the budget")
        # The default smoothing (160 ms, order 2) on each simulated set-up, against the truth,
        # beside the report's own rule on the same run.
        for setup in range(3):
            e = analysed.get(f"BM_AccuracyOnSimulatorRuns/setup:{setup}/window_ms:160/order:2")
            if e is None:
                continue
            row(f"Accuracy on simulated set-up {setup} (160 ms, order 2), error of the truth",
                f"torque RMS {e['torque_rms_pct']:.2f} %, peak power "
                f"{e['peak_power_pct']:+.2f} %, top speed {e['peak_rpm_error']:+.0f} RPM",
                f"the report's rule: torque RMS {e['report_rms_pct']:.1f} %, peak power "
                f"{e['report_peak_power_pct']:+.1f} %",
                "limits 2.5 % / 3 % / 200 RPM")

    if (res / "bench_archive.json").exists():
        kept = benchmarks(res / "bench_archive.json")
        keep = next((v for k, v in kept.items() if k.startswith("BM_KeepLongestRun")), None)
        copy = next((v for k, v in kept.items() if k.startswith("BM_PlainCopyOfTheSameFiles")),
                    None)
        check = next((v for k, v in kept.items() if k.startswith("BM_StartChecksAKeptTwin")),
                     None)
        if keep is not None:
            keep_s = seconds_of(keep, "real_time")
            size = keep.get("bytes_per_second", 0) * keep_s
            against, ratio = "", ""
            if copy is not None:
                copy_s = seconds_of(copy, "real_time")
                against, ratio = (f"plain copy of the same files {copy_s * 1e3:.0f} ms",
                                  f"{keep_s / copy_s:.1f}x the plain copy")
            row(f"Keeping the longest run in the archive ({size / 2**20:.1f} MiB, made durable)",
                f"{keep_s * 1e3:.0f} ms", against, ratio)
        if check is not None:
            row("Next Start's check that the run log is already kept (every byte compared)",
                f"{seconds_of(check, 'real_time') * 1e3:.0f} ms", "", "")

    if (res / "bench_plot.json").exists():
        plots = benchmarks(res / "bench_plot.json")
        for key, source in [("BM_PlotLongestRunFromReport", "save.csv"),
                            ("BM_PlotLongestRunFromRunLog", "Temp.dat")]:
            e = next((v for k, v in plots.items() if k.startswith(key)), None)
            if e is None:
                continue
            row(f"Picture of {e['records']:,.0f} records from {source}: read, analyse, draw "
                f"PNG (in process)",
                f"{e['total_s'] * 1e3:.0f} ms (read {e['read_s'] * 1e3:.0f}, analyse "
                f"{e['analyse_s'] * 1e3:.0f}, draw {e['draw_s'] * 1e3:.0f})",
                "budget 400 ms", f"{e['total_s'] / 0.4 * 100:.0f} % of the budget")
    if (res / "report.json").exists():
        d = json.loads((res / "report.json").read_text())
        for source, what in [("folder", "its run folder (Temp.dat)"), ("save.csv", "its save.csv")]:
            wall = d["wall_s"][source]
            row(f"`tx9 report` of the longest run ({d['records']:,} records) from {what}, "
                f"whole process",
                f"median {wall['median'] * 1e3:.0f} ms (CPU {d['cpu_s'][source]['median'] * 1e3:.0f}"
                f" ms, {d['peak_rss_kib'][source]['median'] / 1024:.1f} MiB peak RSS)",
                "budget 1 s", f"{wall['median'] / 1.0 * 100:.0f} % of the budget")
    if (res / "picture.json").exists():
        d = json.loads((res / "picture.json").read_text())
        ours, theirs = d["wall_s"]["tx9"], d["wall_s"]["matplotlib"]
        row(f"`tx9 plot` of the longest run's save.csv ({d['records']:,} records), whole "
            f"process", f"median {ours['median'] * 1e3:.0f} ms",
            f"matplotlib script (csv, numpy) median {theirs['median']:.2f} s",
            f"{theirs['median'] / ours['median']:.1f}x faster")
        mem = d["peak_rss_kib"]
        row("Peak memory, the same picture", f"{mem['tx9']['median'] / 1024:.1f} MiB peak RSS",
            f"matplotlib script {mem['matplotlib']['median'] / 1024:.1f} MiB",
            f"{mem['matplotlib']['median'] / mem['tx9']['median']:.1f}x less")

    if (res / "analyse.json").exists():
        d = json.loads((res / "analyse.json").read_text())
        for name, what in [("table", "table"), ("json", "--json")]:
            mem, wall = d["peak_rss_kib"][name], d["wall_s"][name]
            row(f"`tx9 analyse` of the longest run's Temp.dat ({d['records']:,} records), "
                f"{what}, whole process", f"{mem['median'] * 1024 / 1e6:.1f} MB peak RSS "
                f"({mem['median'] / 1024:.1f} MiB)", "aim 60 MB",
                f"wall median {wall['median'] * 1e3:.0f} ms")

    if (res / "bench_curves.json").exists():
        shown = benchmarks(res / "bench_curves.json")

        def curves(key):
            return next((v for k, v in shown.items() if k.startswith(key)), None)

        e = curves("BM_OpenLongestRunToFourCurves")
        if e is not None:
            opened = seconds_of(e, "real_time")
            row("Curves window: the longest run opened to its four curves",
                f"{opened * 1e3:.0f} ms", "aim 400 ms", f"{opened / 0.4 * 100:.0f} % of the aim")
        e = curves("BM_PanZoomEightLongestRuns")
        if e is not None:
            row(f"Curves window: pan and zoom over {e['runs']:.0f} longest runs, one redraw",
                f"median {e['median_ms']:.1f} ms, worst {e['worst_ms']:.1f} ms",
                f"aim 50 ms; at rest, drawn in full {e['at_rest_median_ms']:.0f} ms",
                f"{e['median_ms'] / 50 * 100:.0f} % of the aim")
            row(f"Memory, curves window with {e['runs']:.0f} longest runs open",
                f"{e['rss_MiB']:.1f} MiB resident", "aim under 200 MiB",
                f"{e['rss_MiB'] / 200 * 100:.0f} % of the aim")
        e = curves("BM_FollowLiveRunAtLineLimit")
        if e is not None:
            row(f"Curves window following a live run at {e['records_per_s']:,.0f} records/s",
                f"{e['cpu_pct_of_core']:.1f} % of one core", "aim at most 5 %",
                f"{e['cpu_pct_of_core'] / 5 * 100:.0f} % of the aim")

    headers = ("Measure", "Kavra TX9 Data", "Against", "Ratio")
    widths = [max(len(str(r[i])) for r in rows + [headers]) for i in range(4)]

    def line(cells):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"

    print(line(headers))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    command, args = argv[1], argv[2:]
    if command == "startup" and len(args) in (4, 5):
        startup(args[0], args[1], int(args[2]), args[3], xvfb="--xvfb" in args[4:])
    elif command == "replay" and len(args) >= 4:
        replay(args[0], args[1], args[2], [int(s) for s in args[3:]])
    elif command == "live" and len(args) == 4:
        live(args[0], args[1], int(args[2]), args[3])
    elif command == "report" and len(args) == 5:
        report(args[0], args[1], args[2], int(args[3]), args[4])
    elif command == "recording" and len(args) == 4:
        recording(args[0], args[1], int(args[2]), args[3])
    elif command == "analyse" and len(args) == 5:
        analyse(args[0], args[1], args[2], int(args[3]), args[4])
    elif command == "picture" and len(args) == 6:
        picture(args[0], args[1], args[2], args[3], int(args[4]), args[5])
    elif command == "table" and len(args) == 1:
        table(args[0])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
