#!/usr/bin/env python3
"""tx9 compare judged on simulated groups of runs.

Exit status 0 when every comparison ran (whether or not the targets are met), 1 when tx9 failed
on one (its row says how), 2 for a usage error.

Each comparison draws a random bench as scripts/analysis-sweep.sh draws one (motor, battery,
controller, flywheel, losses, a quick hand on the throttle, line faults on a third of them) and
records two groups of runs on it, A and B, each run with fresh seeds and the run-to-run scatter
of a real bench:
  battery state     the resting voltage 0 to 30 mV a cell below the charged one (topped up
                    between runs), its internal resistance x 0.97 to 1.06
  temperature       the ambient 2 K either side and the motor 0 to 4 K warm from the run before:
                    the winding's resistance x (1 + 0.0039 dT)
  a little noise    the motor's no-load current x (1 +- 2 %), the flywheel's drag and windage
                    x (1 +- 5 %) (normal, 1 sigma), the throttle ramp x 0.9 to 1.1, the simulator's
                    own seed (frame kinds, where the line faults fall)
(--scatter F scales every spread). The benches are those on which one run measures its figures:
J R / Kt^2 at least 0.15 s (--min-tau; the analysis sweep judges Kv on these), where a pull is
long enough against the 20 ms samples. The kinds of comparison:
  kv          B's motor has a Kv 3 % higher or lower (at random): Kv must be told apart
  resistance  B's winding has 10 % more or less resistance: peak power must be told apart;
              drawn where the winding is at least half the circuit's resistance (--min-share),
              since 10 % of a winding that is a tenth of the circuit moves peak power by
              under 1 %, within a real bench's scatter from run to run
  same        A and B are the same set-up: "no difference" in every figure
Every run goes through `tx9 sim --capture`, `tx9 replay`, and the groups through
`tx9 compare A... --vs B... --json`.

The true difference B - A of a figure is that of the two set-ups' means over their run-to-run
scatter: for Kv the motors' own (it does not scatter), for peak power and torque the mean of the
simulator's true peaks (--truth-summary) over --truth-runs further runs of each set-up drawn
with the same scatter (simulated only). A comparison whose peak power and torque are at the
flywheel (some run not corrected) is judged against the flywheel's truth the same way.
"""

import argparse
import concurrent.futures
import copy
import glob
import json
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import analysis_sweep as sweep  # noqa: E402  (the benches, tx9's whereabouts, the truth)

KINDS = ["kv", "resistance", "same"]
FIGURES = ["peak_power_W", "peak_torque_mNm", "kv_rpm_per_V"]
SHORT = {"peak_power_W": "P", "peak_torque_mNm": "T", "kv_rpm_per_V": "Kv"}
COPPER_TEMPCO = 0.0039


class Setup:
    """One comparison: the bench, and what B changes."""

    def __init__(self, index, kind, rng, min_tau, min_share):
        self.index = index
        self.kind = kind
        for _ in range(1000):
            # "ab" is no scenario of the analysis sweep: a plain bench with a quick throttle.
            self.bench = sweep.Bench(index, rng, "ab")
            if self.bench.tau >= min_tau and (kind != "resistance" or self.share() >= min_share):
                break
        self.sign = rng.choice([-1, 1])
        self.seed = rng.randrange(1, 2**31)

    def share(self):
        b = self.bench
        return b.winding / (b.winding + b.controller + b.battery)

    def group_bench(self, group):
        b = copy.copy(self.bench)
        if group == "b" and self.kind == "kv":
            b.kv = round(b.kv * (1 + 0.03 * self.sign), 3)
        if group == "b" and self.kind == "resistance":
            b.winding = round(b.winding * (1 + 0.10 * self.sign), 6)
        return b

    def text(self):
        b = self.bench
        change = {"kv": f"Kv {self.sign * 3:+d} %", "resistance": f"R {self.sign * 10:+d} %",
                  "same": "same"}[self.kind]
        share = self.share() * 100
        return (f"{b.kv:6.0f} {b.cells:2d}S {b.winding * 1000:6.1f} {share:3.0f} "
                f"{b.tau:6.3f} {change:9s}")


def scattered(bench, rng, scale):
    """The bench of one run: the group's set-up with this run's battery, temperature and noise."""
    r = copy.copy(bench)
    cell = bench.volts / bench.cells - rng.uniform(0, 0.030) * scale
    r.volts = round(cell * bench.cells, 4)
    r.battery = round(bench.battery * (1 + rng.uniform(-0.03, 0.06) * scale), 6)
    warm = rng.uniform(-2, 2) * scale + rng.uniform(0, 4) * scale
    r.winding = round(bench.winding * (1 + COPPER_TEMPCO * warm), 7)
    r.no_load = round(bench.no_load * (1 + rng.gauss(0, 0.02) * scale), 4)
    drag = 1 + rng.gauss(0, 0.05) * scale
    r.bearing_mnm = round(bench.bearing_mnm * drag, 4)
    r.windage_mnm = round(bench.windage_mnm * drag, 4)
    r.ramp = round(bench.ramp * (1 + rng.uniform(-0.1, 0.1) * scale), 3)
    r.sim_seed = rng.randrange(1, 2**31)
    return r


def run(cmd, cwd=None):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)


def truth_of(summary_path, truth_path, bench):
    """The run's true corrected and flywheel peaks and Kv."""
    with open(summary_path) as f:
        summary = json.load(f)
    out = {"kv_rpm_per_V": summary.get("kv_rpm_per_V"),
           "corrected": {"peak_power_W": summary.get("peak_power_W"),
                         "peak_torque_mNm": summary.get("peak_torque_mNm")}}
    t = sweep.Truth(sweep.read_truth(truth_path), summary, bench)
    fly = {"peak_power_W": None, "peak_torque_mNm": None}
    if t.main:
        fly["peak_power_W"] = max(r["fly_power"] for r in t.main)
        fly["peak_torque_mNm"] = max(r["accel_torque_mNm"] for r in t.main)
    out["flywheel"] = fly
    return out


def simulate(bench, tx9, supported, folder, record):
    """One run of `bench` in `folder`: its truth, and (record) its kept run folder."""
    os.makedirs(folder, exist_ok=True)
    args, _ = bench.sim_args(supported)
    capture = os.path.join(folder, "run.bin")
    truth_path = os.path.join(folder, "truth.csv")
    summary_path = os.path.join(folder, "truth.json")
    cmd = [tx9, "sim", "--capture", capture, "--truth", truth_path,
           "--truth-summary", summary_path] + args
    r = run(cmd, folder)
    if r.returncode != 0:
        raise RuntimeError("sim: " + r.stderr.strip())
    out = {"truth": truth_of(summary_path, truth_path, bench), "cmd": cmd}
    if record:
        app = os.path.join(folder, "app")
        os.makedirs(app, exist_ok=True)
        r = run([tx9, "replay", capture, "--app-dir", app], folder)
        if r.returncode != 0:
            raise RuntimeError("replay: " + (r.stdout + r.stderr).strip())
        kept = sorted(glob.glob(os.path.join(app, "runs", "*", "")))
        if not kept:
            raise RuntimeError("replay kept no run")
        out["run"] = kept[-1]
    else:
        os.remove(capture)
    os.remove(truth_path)
    return out


def mean_of(values):
    values = [v for v in values if v is not None]
    return statistics.fmean(values) if values else None


def true_differences(truths_a, truths_b, basis):
    """B - A in % of each figure between the set-ups' means."""
    out = {}
    for figure in FIGURES:
        if figure == "kv_rpm_per_V":
            a = mean_of([t["kv_rpm_per_V"] for t in truths_a])
            b = mean_of([t["kv_rpm_per_V"] for t in truths_b])
        else:
            a = mean_of([t[basis][figure] for t in truths_a])
            b = mean_of([t[basis][figure] for t in truths_b])
        out[figure] = (b / a - 1) * 100 if a and b is not None else None
    return out


def compare_one(setup, tx9, supported, root, a):
    folder = os.path.join(root, f"cmp{setup.index:03d}")
    rng = random.Random(setup.seed)
    out = {"setup": setup, "error": None}
    try:
        jobs = []
        for group in ("a", "b"):
            bench = setup.group_bench(group)
            for i in range(a.runs):
                jobs.append((group, True, scattered(bench, rng, a.scatter), f"{group}{i + 1}"))
            for i in range(a.truth_runs):
                jobs.append((group, False, scattered(bench, rng, a.scatter), f"{group}t{i + 1}"))
        results = [simulate(b, tx9, supported, os.path.join(folder, name), record)
                   for group, record, b, name in jobs]
        runs = {"a": [], "b": []}
        truths = {"a": [], "b": []}
        for (group, record, _, _), res in zip(jobs, results):
            if record:
                runs[group].append(res["run"])
            else:
                truths[group].append(res["truth"])
        r = run([tx9, "compare"] + runs["a"] + ["--vs"] + runs["b"] + ["--json"])
        if r.returncode != 0:
            raise RuntimeError("compare: " + r.stderr.strip())
        result = json.loads(r.stdout)
        out["result"] = result
        out["truth"] = true_differences(truths["a"], truths["b"], result.get("basis", "corrected"))
        out["commands"] = [res["cmd"] for res in results[:1]]
    except Exception as e:  # one comparison's failure is a row, not the end of the sweep
        out["error"] = f"{type(e).__name__}: {e}"
    finally:
        if not a.keep:
            shutil.rmtree(folder, ignore_errors=True)
    return out


def quantity(out, figure):
    for q in out["result"].get("quantities", []):
        if q.get("name") == figure:
            return q
    return {}


def judge(out):
    """What the comparison was to show, whether it did, and each interval against the truth."""
    s = out["setup"]
    qs = {f: quantity(out, f) for f in FIGURES}
    if s.kind == "kv":
        wanted = "b_higher" if s.sign > 0 else "a_higher"
        out["ok"] = qs["kv_rpm_per_V"].get("verdict") == wanted
    elif s.kind == "resistance":
        # More resistance, less power.
        wanted = "a_higher" if s.sign > 0 else "b_higher"
        out["ok"] = qs["peak_power_W"].get("verdict") == wanted
    else:
        out["ok"] = all(q.get("verdict") == "no_difference" for q in qs.values())
    out["held"] = {}
    for f in FIGURES:
        d, u, t = qs[f].get("difference_pct"), qs[f].get("difference_u95_pct"), out["truth"][f]
        out["held"][f] = None if d is None or u is None or t is None else abs(d - t) <= u


def cell(q, truth):
    d, u = q.get("difference_pct"), q.get("difference_u95_pct")
    mark = {"a_higher": "A", "b_higher": "B", "no_difference": "="}.get(q.get("verdict"), "?")
    got = "      -        " if d is None or u is None else f"{d:+6.2f} ±{u:5.2f}"
    true = "   -  " if truth is None else f"{truth:+6.2f}"
    return f"{true} {got} {mark}"


HEADER = ("  # kind          Kv cells  R mΩ R% J·R/Kt² B's change |"
          " peak power true / got ± u95 | peak torque true / got ± u95 |"
          "     Kv true / got ± u95 | basis    | shown")


def row_text(out):
    s = out["setup"]
    head = f"{s.index:3d} {s.kind:10s} {s.text()}|"
    if out.get("error"):
        return head + " ERROR " + out["error"].splitlines()[0][:160]
    cells = " | ".join(cell(quantity(out, f), out["truth"][f]) for f in FIGURES)
    missed = [SHORT[f] for f, h in out["held"].items() if h is False]
    shown = ("yes" if out["ok"] else "NO") + (f", outside: {'/'.join(missed)}" if missed else "")
    return head + f" {cells} | {out['result'].get('basis', '-'):8s} | {shown}"


def share(k, n):
    return f"{k}/{n} ({100.0 * k / n:.0f} %)" if n else "0/0"


def summary_lines(outs, runs):
    done = [o for o in outs if not o.get("error")]
    lines = [f"Comparisons: {len(outs)} ({len(outs) - len(done)} failed to run), {runs} runs a side"]
    targets = {"kv": "motors whose Kv differ by 3 % told apart in Kv",
               "resistance": "motors whose resistance differs by 10 % told apart in peak power",
               "same": "identical set-ups called \"no difference\" in every figure"}
    for i, kind in enumerate(KINDS, 1):
        group = [o for o in done if o["setup"].kind == kind]
        if not group:
            continue
        k = sum(1 for o in group if o["ok"])
        lines.append(f"{i}. {targets[kind]}: {share(k, len(group))}, target ≥ 9 in 10:"
                     f" {'met' if k >= 0.9 * len(group) else 'NOT met'}")
    held = [(f, h) for o in done for f, h in o["held"].items() if h is not None]
    k = sum(1 for _, h in held if h)
    lines.append(f"4. the interval of the difference holds the true difference: {share(k, len(held))},"
                 f" target ≥ 90 %: {'met' if held and k >= 0.9 * len(held) else 'NOT met'}")
    parts = []
    for f in FIGURES:
        fh = [h for g, h in held if g == f]
        if fh:
            parts.append(f"{SHORT[f]} {sum(fh)}/{len(fh)}")
    lines.append("   by figure: " + ", ".join(parts))
    for f in FIGURES:
        u = [quantity(o, f).get("difference_u95_pct") for o in done]
        u = [x for x in u if x is not None]
        n = [quantity(o, f).get("runs_to_tell_1pct") for o in done]
        n = [x for x in n if x]
        if u:
            lines.append(f"   {SHORT[f]}: median ± u95 of the difference {statistics.median(u):.2f} %,"
                         f" median runs a side to tell 1 %: {statistics.median(n) if n else '-'}")
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--comparisons", type=int, default=10, help="comparisons of each kind (default 10)")
    ap.add_argument("--runs", type=int, default=5, help="runs a side (default 5)")
    ap.add_argument("--truth-runs", type=int, default=30,
                    help="simulated runs a side for the set-ups' true means (default 30)")
    ap.add_argument("--kinds", default=",".join(KINDS), help="kinds to draw (default all: "
                    + ",".join(KINDS) + ")")
    ap.add_argument("--scatter", type=float, default=1.0, help="scale of the run-to-run scatter")
    ap.add_argument("--min-tau", type=float, default=0.15,
                    help="least J·R/Kt² of a bench, s (default 0.15)")
    ap.add_argument("--min-share", type=float, default=0.5,
                    help="least share of the winding in the circuit's resistance of a"
                         " resistance comparison (default 0.5)")
    ap.add_argument("--seed", type=int, default=None,
                    help="seed of the draw (default: fresh from the clock, printed)")
    ap.add_argument("--jobs", type=int, default=4, help="comparisons run at once (default 4)")
    ap.add_argument("--keep", metavar="DIR", help="keep each comparison's files in DIR")
    ap.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    a = ap.parse_args()
    kinds = [k for k in a.kinds.split(",") if k]
    if any(k not in KINDS for k in kinds) or a.runs < 2 or a.comparisons < 1:
        ap.error("--kinds takes kv, resistance, same; --runs at least 2; --comparisons at least 1")
    seed = a.seed if a.seed is not None else int(time.time() * 1000) % 1_000_000_007
    tx9 = sweep.find_tx9()
    if not os.access(tx9, os.X_OK):
        sys.exit(f"compare-sweep: no tx9 at {tx9} (build it, or set TX9 or TX9_BUILD)")
    help_text = run([tx9, "sim", "--help"]).stdout
    supported = {w[2:].split()[0].rstrip(",") for w in help_text.split() if w.startswith("--")}
    supported.discard("")

    rng = random.Random(seed)
    setups = []
    for kind in kinds:
        for _ in range(a.comparisons):
            setups.append(Setup(len(setups) + 1, kind, rng, a.min_tau, a.min_share))
    print(f"compare sweep: seed {seed}, {a.comparisons} comparisons of each of {', '.join(kinds)},"
          f" {a.runs} runs a side, {a.truth_runs} truth runs a side, scatter x{a.scatter:g}")
    print(f"repeat: scripts/compare-sweep.sh --seed {seed} --comparisons {a.comparisons}"
          f" --runs {a.runs} --truth-runs {a.truth_runs} --kinds {','.join(kinds)}"
          f"{f' --scatter {a.scatter:g}' if a.scatter != 1 else ''}"
          f"{f' --min-tau {a.min_tau:g}' if a.min_tau != 0.15 else ''}"
          f"{f' --min-share {a.min_share:g}' if a.min_share != 0.5 else ''}")
    root = a.keep or tempfile.mkdtemp(prefix="tx9-compare-sweep-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
            outs = list(pool.map(lambda s: compare_one(s, tx9, supported, root, a), setups))
    finally:
        if not a.keep:
            shutil.rmtree(root, ignore_errors=True)
    for o in outs:
        if not o.get("error"):
            judge(o)
    print("Columns: the bench (Kv, cells, winding mΩ and its share of the circuit's resistance,"
          " J·R/Kt² s) and B's change | per figure the true B − A %, tx9 compare's difference"
          " ± u95 % and verdict (A, B higher, = no difference) | the basis of peak power and"
          " torque | whether the comparison showed what it must, and the figures whose interval"
          " missed the truth")
    if a.markdown:
        print("```")
    print(HEADER)
    for o in outs:
        print(row_text(o))
    if a.markdown:
        print("```")
    print()
    if a.markdown:
        print("```")
    for line in summary_lines(outs, a.runs):
        print(line)
    if a.markdown:
        print("```")
    return 1 if any(o.get("error") for o in outs) else 0


if __name__ == "__main__":
    sys.exit(main())
