#!/usr/bin/env python3
"""The analysis judged on benches it was never tuned to.

Exit status 0 when every bench ran (whether or not the targets are met), 1 when tx9 failed on
one (its row says how), 2 for a usage error.

Draws random dynamometer benches, runs each through `tx9 sim --capture ... --truth ...`,
`tx9 replay` and `tx9 analyse --json` in a temporary folder, and compares what the analysis
says with what the simulated bench really did. Prints one row a bench and a summary against
the accuracy targets. Python 3 and its standard library only.

The truth of a bench (from the simulator's truth file):
  corrected (air-gap) torque = accel torque + rundown loss torque (= Kt * motor current)
  corrected power            = corrected torque * w
  flywheel power             = accel torque * w
  flywheel efficiency        = flywheel power / input power
  air-gap efficiency         = corrected power / input power
over the full-throttle stretch of the run with the highest corrected power (the main pull).

A plain bench is one the analysis must measure without a warning: one full-throttle pull whose
full-throttle stretch holds the power peak and reaches 95 % of the top speed, then a coast-down
over at least a third of it, the flywheel set as it is.

Keys of `tx9 analyse --json` are read tolerantly: a key missing or null shows as "-", and a
criterion that needs it as "not measured".
"""

import argparse
import bisect
import concurrent.futures
import csv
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

RAD_PER_RPM = 2.0 * math.pi / 60.0
# Codes that inform rather than warn: a plain bench may carry them.
INFO_CODES = {"not_identifiable", "several_pulls"}
SCENARIOS = ["partial", "two_pulls", "cut", "no_coast", "wrong_weight", "stutter", "spinning"]
# The scenarios a criterion judges, and the codes each must bring.
SCENARIO_CODES = {"cut": "pull_cut_short", "no_coast": "no_coast",
                  "wrong_weight": "electrical_mechanical_mismatch"}


def log_uniform(rng, low, high):
    return math.exp(rng.uniform(math.log(low), math.log(high)))


def tenths(value):
    return round(value * 10.0) / 10.0


def arg(*values):
    """Numbers as tx9 sim reads them: a point, never an exponent; several joined by commas."""
    return ",".join(f"{v:.9f}".rstrip("0").rstrip(".") if isinstance(v, float) else str(v)
                    for v in values)


class Bench:
    """One drawn set-up: the motor, battery, controller, flywheel, losses and throttle."""

    def __init__(self, index, rng, kind="plain"):
        self.index = index
        self.kind = kind
        for _ in range(1000):
            self._draw(rng)
            if self._feasible():
                break
        self._draw_profile(rng)

    def _draw(self, rng):
        self.kv = round(log_uniform(rng, 300, 3000), 1)
        self.cells = rng.randint(1, 12)
        self.volts = round(self.cells * rng.uniform(3.7, 4.2), 2)
        self.winding = round(log_uniform(rng, 0.003, 0.220), 4)
        self.controller = round(rng.uniform(0.001, 0.008), 4)
        self.battery = round(self.cells * rng.uniform(0.002, 0.006), 4)
        self.no_load = round(rng.uniform(0.3, 4.5), 2)
        self.radius = tenths(rng.uniform(20, 150))
        self.weight = tenths(log_uniform(rng, 50, 6500))
        kt = 60.0 / (2.0 * math.pi * self.kv)
        self.top_rpm = self.kv * self.volts
        top_w = self.top_rpm * RAD_PER_RPM
        # The no-load current's rise with speed: up to half again at the top speed.
        self.no_load_slope = round(rng.uniform(0.0, 0.5) * self.no_load / (self.top_rpm / 1000.0), 5)
        # Flywheel bearing drag and windage: together 10 % to 100 % of the motor's own loss
        # torque at the top speed, given as their torques at 10,000 RPM.
        drag_top = rng.uniform(0.1, 1.0) * kt * self.no_load
        share = rng.uniform(0.2, 0.8)
        ratio = 10000.0 / self.top_rpm
        self.bearing_mnm = round(drag_top * share * ratio * 1000.0, 3)
        self.windage_mnm = round(drag_top * (1 - share) * ratio * ratio * 1000.0, 3)
        self.thermal_unit = rng.random()
        self.thermal_resistance = round(rng.uniform(1, 6), 2)
        self.ramp_draw = rng.random()
        self.ramp_unit = rng.random()
        self.faults = []
        if rng.random() < 1.0 / 3.0:
            self.faults = [f for f in ("garbage", "bad-end", "stray", "pause") if rng.random() < 0.5]
            if not self.faults:
                self.faults = [rng.choice(["garbage", "bad-end", "stray", "pause"])]
        self.sim_seed = rng.randrange(1, 2**31)
        self.inertia = 0.5 * self.weight / 1000.0 * (self.radius / 1000.0) ** 2
        self.tau = self.inertia * self._circuit() / (kt * kt)
        self.coast_s = self.inertia * top_w / max(kt * self.no_load, 1e-9)
        self.stall_a = self.volts / self._circuit()
        # The winding's heat capacity as a motor of this size has it: a pull from rest leaves
        # about the flywheel's energy in the circuit's resistance, the winding's share of it
        # warms the winding by 3 to 30 degrees.
        copper = 0.5 * self.inertia * top_w * top_w * self.winding / self._circuit()
        self.heat_capacity = round(max(1.0, copper / (3.0 + 27.0 * self.thermal_unit)), 1)

    def _circuit(self):
        return self.winding + self.controller + self.battery

    def _feasible(self):
        return self.stall_a <= 6000 and self.tau <= 8.0 and self.coast_s <= 3000

    def _draw_profile(self, rng):
        # Two benches in three get a quick hand on the throttle (a ramp no longer than the
        # mechanical time constant, so that the full-throttle stretch holds the power peak), the
        # third any ramp; every scenario a quick one, so that it departs from plain in one way.
        quick = self.kind != "plain" or self.ramp_draw < 2.0 / 3.0
        high = min(4.0, max(0.1, self.tau)) if quick else 4.0
        self.ramp = round(math.exp(math.log(0.1) + self.ramp_unit * (math.log(high) - math.log(0.1))), 2)
        self.hold = round(self.ramp + 5.0 * self.tau + 1.0, 2)
        self.level = 1.0
        self.pulls = 1
        self.gap = None
        self.cut_at = None
        self.stutter_at = None
        self.start_rpm = None
        self.no_coast = False
        self.set_weight = self.weight
        # Long coasts are cut where a user stops recording: after half the top speed is gone.
        self.coast_to = 0.5 if self.coast_s > 60 else None
        if self.kind == "partial":
            self.level = round(rng.uniform(0.35, 0.8), 2)
        elif self.kind == "two_pulls":
            self.pulls = 2
            self.gap = round(max(1.0, min(0.7 * self.coast_s, 20.0)), 2)
        elif self.kind == "cut":
            self.cut_at = round(self.top_rpm * rng.uniform(0.5, 0.8))
        elif self.kind == "no_coast":
            self.no_coast = True
            self.coast_to = None
        elif self.kind == "wrong_weight":
            factor = rng.choice([0.8, 1.2])
            if self.weight * 1.2 > 6553.5:  # the most a settings frame carries
                factor = 0.8
            self.set_weight = tenths(self.weight * factor)
        elif self.kind == "stutter":
            self.stutter_at = round(self.top_rpm * rng.uniform(0.3, 0.6))
        elif self.kind == "spinning":
            self.start_rpm = round(self.top_rpm * rng.uniform(0.1, 0.3))

    def sim_args(self, supported):
        """The `tx9 sim` options of this bench; those the build lacks are left out (and named)."""
        args = ["--seed", str(self.sim_seed),
                "--motor", arg(self.kv, self.winding, self.no_load),
                "--battery", arg(self.volts, self.battery),
                "--flywheel", arg(self.radius, self.weight)]
        args += ["--" + f for f in self.faults]
        wanted = [
            ("controller", [arg(self.controller)]),
            ("no-load-slope", [arg(self.no_load_slope)]),
            ("drag", [arg(self.bearing_mnm, self.windage_mnm)]),
            ("thermal", [arg(self.heat_capacity, self.thermal_resistance)]),
            ("ramp", [arg(self.ramp)]),
            ("hold", [arg(self.hold)]),
        ]
        if self.level != 1.0:
            wanted.append(("level", [arg(self.level)]))
        if self.pulls != 1:
            wanted.append(("pulls", [arg(self.pulls)]))
            wanted.append(("gap", [arg(self.gap)]))
        if self.cut_at is not None:
            wanted.append(("cut-at", [arg(self.cut_at)]))
        if self.stutter_at is not None:
            wanted.append(("stutter-at", [arg(self.stutter_at)]))
        if self.start_rpm is not None:
            wanted.append(("start-rpm", [arg(self.start_rpm)]))
        if self.no_coast:
            wanted.append(("no-coast", []))
        if self.coast_to is not None:
            wanted.append(("coast-to", [arg(self.coast_to)]))
        if self.set_weight != self.weight:
            wanted.append(("flywheel-set", [arg(self.radius, self.set_weight)]))
        missing = []
        # What the run really had: the simulator's default throttle where it takes no other.
        self.ramp_run = self.ramp if "ramp" in supported else 1.0
        self.hold_run = self.hold if "hold" in supported else 5.0
        for name, values in wanted:
            if name in supported:
                args += ["--" + name] + values
            else:
                missing.append(name)
        return args, missing

    def setup_text(self):
        faults = "+".join(f[0] for f in self.faults) if self.faults else "-"
        return (f"{self.kv:6.0f} {self.cells:2d}S{self.volts:5.1f} {self.winding * 1000:5.1f}"
                f" {self.no_load:4.2f} {self.radius:5.1f}/{self.weight:6.0f} {self.ramp:4.2f}"
                f" {self.tau:6.3f} {faults:7s}")


# ---- truth -------------------------------------------------------------------------------

def read_truth(path):
    rows = []
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            rows.append({k: float(v) for k, v in r.items()})
    for r in rows:
        w = r["rpm"] * RAD_PER_RPM
        r["torque"] = r["accel_torque_mNm"] + r["rundown_loss_torque_mNm"]
        r["power"] = r["torque"] / 1000.0 * w
        r["fly_power"] = r["accel_torque_mNm"] / 1000.0 * w
        inp = r["input_power_W"]
        r["fly_eff"] = r["fly_power"] / inp * 100.0 if inp > 0 else float("nan")
        r["air_eff"] = r["power"] / inp * 100.0 if inp > 0 else float("nan")
    return rows


def full_throttle_pulls(rows, bench):
    """The rising stretches at full throttle, each a list of rows, in time order."""
    if "throttle" in rows[0]:
        full = [r["throttle"] >= 0.999 for r in rows]
    else:
        start, end = 1.0 + bench.ramp_run, 1.0 + bench.ramp_run + bench.hold_run
        full = [start <= r["time_s"] <= end for r in rows]
    pulls, current = [], []
    for r, f in zip(rows, full):
        if f and r["accel_torque_mNm"] > 0:
            current.append(r)
        elif current:
            pulls.append(current)
            current = []
    if current:
        pulls.append(current)
    return [p for p in pulls if len(p) >= 3]


class Truth:
    def __init__(self, rows, summary, bench):
        self.rows = rows
        self.pulls = full_throttle_pulls(rows, bench)
        self.main = max(self.pulls, key=lambda p: max(r["power"] for r in p)) if self.pulls else []
        self.top_rpm = max(r["rpm"] for r in rows)
        if self.main:
            best = max(self.main, key=lambda r: r["power"])
            self.peak_power, self.peak_power_rpm = best["power"], best["rpm"]
            best_t = max(self.main, key=lambda r: r["torque"])
            self.peak_torque, self.peak_torque_rpm = best_t["torque"], best_t["rpm"]
        else:
            self.peak_power = self.peak_power_rpm = self.peak_torque = self.peak_torque_rpm = None
        # The power the bench gave at each speed of the main pull, from its start: the
        # full-throttle stretch and the rising rows of the ramp before it.
        lead = []
        if self.main:
            i = next(k for k, r in enumerate(rows) if r is self.main[0]) - 1
            while i >= 0 and rows[i]["accel_torque_mNm"] > 0 and rows[i]["rpm"] < self.main[0]["rpm"]:
                lead.append(rows[i])
                i -= 1
        self.curve = sorted(lead + self.main, key=lambda r: r["rpm"])
        self.curve_rpm = [r["rpm"] for r in self.curve]
        s = summary or {}
        self.kv = s.get("kv_rpm_per_V", bench.kv)
        self.resistance = s.get("resistance_ohm", bench.winding + bench.controller)
        self.no_load = s.get("no_load_current_A")
        if self.no_load is None and "motor_current_A" in rows[0] and self.main:
            self.no_load = self.main[-1]["motor_current_A"]
        self.tau = s.get("mechanical_time_constant_s", bench.tau)
        self.summary_pulls = [q for q in s.get("pulls", []) if isinstance(q, dict)]

    def at_rpm(self, key, rpm):
        """The main pull's truth `key` at `rpm`, linearly between rows; None outside it."""
        if rpm is None or not self.curve or rpm < self.curve_rpm[0] or rpm > self.curve_rpm[-1]:
            return None
        i = bisect.bisect_left(self.curve_rpm, rpm)
        if i == 0:
            return self.curve[0][key]
        a, b = self.curve[i - 1], self.curve[i]
        if b["rpm"] == a["rpm"]:
            return b[key]
        f = (rpm - a["rpm"]) / (b["rpm"] - a["rpm"])
        return a[key] + f * (b[key] - a[key])

    def plain(self, bench):
        """Whether the bench is plain (see the module's text), and why not."""
        if bench.kind != "plain":
            return False, bench.kind
        if len(self.pulls) != 1:
            return False, f"{len(self.pulls)} pulls"
        first = self.main[0]
        # The peak must lie inside the full-throttle stretch, not on the corner where the ramp
        # ends (a pull that reaches full throttle past the peak's speed is throttle-limited).
        if self.peak_power_rpm is None or self.peak_power_rpm <= first["rpm"] + 0.05 * self.top_rpm:
            return False, "throttle-limited"
        if self.main[-1]["rpm"] < 0.95 * self.top_rpm:
            return False, "top not reached"
        if self.rows[-1]["rpm"] > self.top_rpm * 2.0 / 3.0:
            return False, "coast short"
        return True, ""


# ---- running one bench -------------------------------------------------------------------

def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)


def num(obj, *keys):
    """obj[keys...] as a float, or None when missing, null or not a number."""
    for k in keys:
        if not isinstance(obj, dict) or obj.get(k) is None:
            return None
        obj = obj[k]
    try:
        value = float(obj)
    except (TypeError, ValueError):
        return None
    return value if math.isfinite(value) else None


def measure(bench, tx9, supported, folder):
    os.makedirs(folder, exist_ok=True)
    args, missing = bench.sim_args(supported)
    out = {"bench": bench, "missing": missing, "error": None}
    capture, truth_path = os.path.join(folder, "run.bin"), os.path.join(folder, "truth.csv")
    summary_path = os.path.join(folder, "truth.summary.json")
    cmd = [tx9, "sim", "--capture", capture, "--truth", truth_path] + args
    if "truth-summary" in supported:
        cmd += ["--truth-summary", summary_path]
    out["sim_cmd"] = cmd
    r = run(cmd, folder)
    if r.returncode != 0:
        out["error"] = "sim: " + r.stderr.strip()
        return out
    app = os.path.join(folder, "app")
    os.makedirs(app, exist_ok=True)
    r = run([tx9, "replay", capture, "--app-dir", app], folder)
    if r.returncode != 0:
        out["error"] = "replay: " + (r.stdout + r.stderr).strip()
        return out
    runs = sorted(glob.glob(os.path.join(app, "runs", "*", "")))
    if not runs:
        out["error"] = "replay kept no run"
        return out
    curves = os.path.join(folder, "curves.csv")
    r = run([tx9, "analyse", runs[-1], "--json", "--csv", curves], folder)
    if r.returncode != 0:
        out["error"] = "analyse: " + r.stderr.strip()
        return out
    try:
        result = json.loads(r.stdout)[0]
    except (ValueError, IndexError) as e:
        out["error"] = f"analyse: unreadable JSON ({e})"
        return out
    summary = None
    if os.path.exists(summary_path):
        with open(summary_path) as f:
            summary = json.load(f)
    out["result"] = result
    out["curve_eff_max"] = highest_curve_efficiency(curves)
    out["truth"] = Truth(read_truth(truth_path), summary, bench)
    judge(out)
    return out


def highest_curve_efficiency(path):
    """The highest value of any efficiency column of the curves CSV, or None."""
    if not os.path.exists(path):
        return None
    best = None
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader, [])
        cols = [i for i, name in enumerate(header) if "efficiency" in name]
        for row in reader:
            for i in cols:
                if i < len(row) and row[i]:
                    try:
                        v = float(row[i])
                    except ValueError:
                        continue
                    best = v if best is None else max(best, v)
    return best


def codes_of(result):
    codes = []
    for w in result.get("warnings") or []:
        if isinstance(w, dict) and w.get("code"):
            codes.append(w["code"])
    return codes


def pct(value, truth):
    if value is None or truth is None or truth == 0:
        return None
    return (value / truth - 1.0) * 100.0


def judge(out):
    """The figures of one bench against its truth, put into `out`."""
    b, t, res = out["bench"], out["truth"], out["result"]
    out["plain"], out["why"] = t.plain(b)
    out["codes"] = codes_of(res)
    # Coded warnings are objects; before them "warnings" held the reading's remarks as strings
    # (now "notes"), so an empty list tells nothing unless the newer keys are there.
    warnings = res.get("warnings")
    out["coded"] = isinstance(warnings, list) and all(isinstance(w, dict) for w in warnings) and (
        bool(warnings) or "notes" in res or "pulls" in res)
    out["warned"] = [c for c in out["codes"] if c not in INFO_CODES]
    p = num(res, "peak_power_W")
    out["power"], out["power_rpm"] = p, num(res, "peak_power_rpm")
    out["u95"] = num(res, "peak_power_W_u95")
    out["power_err"] = pct(p, t.peak_power)
    at = t.at_rpm("power", out["power_rpm"])
    out["rpm_ratio"] = at / t.peak_power * 100.0 if at is not None and t.peak_power else None
    out["inside_u95"] = (None if out["u95"] is None or p is None or t.peak_power is None
                         else abs(p - t.peak_power) <= out["u95"])
    effs = {}
    for key, truth_key, fallback in (("flywheel", "fly_eff", None),
                                     ("airgap", "air_eff", "peak_efficiency_pct")):
        value = num(res, f"peak_{key}_efficiency_pct")
        rpm = num(res, f"peak_{key}_efficiency_rpm")
        # Before the two named bounds, the one efficiency was the air-gap one.
        if f"peak_{key}_efficiency_pct" not in res and fallback:
            value, rpm = num(res, fallback), num(res, "peak_efficiency_rpm")
        true_at = t.at_rpm(truth_key, rpm)
        effs[key] = (value, true_at)
    out["effs"] = effs
    out["over_100"] = [k for k in ("peak_efficiency_pct", "peak_flywheel_efficiency_pct",
                                   "peak_airgap_efficiency_pct")
                       if (num(res, k) or 0) > 100.0 + 1e-9]
    motor = res.get("motor") if isinstance(res.get("motor"), dict) else None
    # The fit ran when it gives Kv; only then is a resistance of null "not identifiable".
    out["motor_measured"] = motor is not None and num(motor, "kv_rpm_per_V") is not None
    out["kv_err"] = pct(num(motor or {}, "kv_rpm_per_V"), t.kv)
    out["r_err"] = pct(num(motor or {}, "resistance_ohm"), t.resistance)
    out["r_null"] = motor is not None and "resistance_ohm" in motor and motor["resistance_ohm"] is None
    out["i0_err"] = pct(num(motor or {}, "no_load_current_A"), t.no_load)
    pulls = res.get("pulls")
    out["pulls"] = pulls if isinstance(pulls, list) else None
    out["full_pulls"] = (None if out["pulls"] is None
                         else sum(1 for q in out["pulls"] if isinstance(q, dict) and q.get("full_throttle")))
    out["corrected"] = res.get("corrected")
    # Each full-throttle pull found against the truth's pulls in time order.
    out["pull_errs"] = []
    if out["pulls"] and t.summary_pulls:
        found = [q for q in out["pulls"] if isinstance(q, dict) and q.get("full_throttle")]
        for q, tq in zip(found, t.summary_pulls):
            out["pull_errs"].append(pct(num(q, "peak_power_W"), tq.get("peak_power_W")))


# ---- printing ----------------------------------------------------------------------------

def fmt(value, spec, width):
    return f"{value:{spec}}".rjust(width) if value is not None else "-".rjust(width)


HEADER = ("  # kind      Kv   cells  R mΩ   I0 r/w mm/g       ramp  tau s  faults |"
          "  true W    @rpm |    got W  ±u95    @rpm |  err%  P@rpm% | effF got/true"
          " effA got/true |  Kv%   R%  I0% | warnings")


def row_text(o):
    b = o["bench"]
    head = f"{b.index:3d} {b.kind[:8]:8s} {b.setup_text()}|"
    if o.get("error"):
        return head + " ERROR " + o["error"].splitlines()[0][:120]
    t = o["truth"]
    ef, ea = o["effs"]["flywheel"], o["effs"]["airgap"]
    codes = ",".join(o["codes"]) or "-"
    if len(o.get("pull_errs") or []) > 1:
        codes += " pulls " + "/".join(fmt(e, "+.1f", 1) for e in o["pull_errs"]) + " %"
    plain = "" if o["plain"] else f" [not plain: {o['why']}]"
    return (head + f" {fmt(t.peak_power, '.1f', 7)} {fmt(t.peak_power_rpm, '.0f', 7)} |"
            f" {fmt(o['power'], '.1f', 8)} {fmt(o['u95'], '.1f', 5)} {fmt(o['power_rpm'], '.0f', 7)} |"
            f" {fmt(o['power_err'], '+.1f', 5)} {fmt(o['rpm_ratio'], '.1f', 6)} |"
            f" {fmt(ef[0], '.1f', 5)}/{fmt(ef[1], '.1f', 5)} {fmt(ea[0], '.1f', 5)}/{fmt(ea[1], '.1f', 5)} |"
            f" {fmt(o['kv_err'], '+.1f', 5)} {'  ni' if o['r_null'] and o['motor_measured'] else fmt(o['r_err'], '+.0f', 4)}"
            f" {fmt(o['i0_err'], '+.0f', 4)} | {codes}{plain}")


def share(count, total):
    return f"{count}/{total} ({100.0 * count / total:.1f} %)" if total else "0/0"


def verdict(ok):
    return "not measured" if ok is None else ("met" if ok else "NOT met")


def summary_lines(outs):
    done = [o for o in outs if not o.get("error")]
    plain = [o for o in done if o["plain"]]
    lines = [f"Benches: {len(outs)} ({len(outs) - len(done)} failed to run), plain {len(plain)}"]
    why = {}
    for o in done:
        if not o["plain"]:
            why[o["why"]] = why.get(o["why"], 0) + 1
    if why:
        lines.append("   not plain: " + ", ".join(f"{k} {v}" for k, v in sorted(why.items())))
    n = len(plain)

    # 1. Peak power.
    errs = [o for o in plain if o["power_err"] is not None]
    within = sum(1 for o in errs if abs(o["power_err"]) <= 3.0)
    ok1a = None if not errs else within >= 0.95 * n
    silent = [o for o in done if o["power_err"] is not None and abs(o["power_err"]) > 10.0
              and not o["warned"]]
    coded = all(o["coded"] for o in done)
    warned = [o for o in plain if o["warned"]]
    lines.append(f"1. peak power within ±3 % on plain benches: {share(within, n)}, target ≥ 95 %:"
                 f" {verdict(ok1a)}")
    lines.append(f"   more than 10 % off without a warning: {len(silent)}"
                 f" ({', '.join(str(o['bench'].index) for o in silent) or 'none'}), target 0:"
                 f" {verdict(None if not coded else not silent)}"
                 + ("" if coded else " (warnings carry no codes yet)"))
    lines.append(f"   plain benches warned: {share(len(warned), n)}, target ≤ 5 %:"
                 f" {verdict(None if not coded else len(warned) <= 0.05 * n)}")
    if errs:
        a = [abs(o["power_err"]) for o in errs]
        lines.append(f"   |error| on plain benches: median {statistics.median(a):.2f} %,"
                     f" worst {max(a):.1f} %")
        parts = []
        for low, high in ((0, 0.15), (0.15, 0.5), (0.5, 1.5), (1.5, 4), (4, math.inf)):
            group = [o["power_err"] for o in errs if low <= o["truth"].tau < high]
            if group:
                parts.append(f"{low}–{high if high < math.inf else '…'} s: "
                             f"{sum(abs(e) <= 3 for e in group)}/{len(group)} within ±3 %,"
                             f" median {statistics.median(group):+.1f} %")
        lines.append("   by J·R/Kt²: " + "; ".join(parts))
    # 2. Peak RPM judged by power.
    ratios = [o for o in plain if o["rpm_ratio"] is not None]
    good = sum(1 for o in ratios if o["rpm_ratio"] >= 98.0)
    lines.append(f"2. truth's power at the reported RPM ≥ 98 % of the true peak: {share(good, n)}:"
                 f" {verdict(None if not ratios else good == n)}")
    # 3. Efficiency.
    over = [o for o in done if o["over_100"] or (o.get("curve_eff_max") or 0) > 100.0 + 1e-9]
    lines.append(f"3. efficiency above 100 % (a peak or a curve row): {len(over)} benches"
                 f" ({', '.join(str(o['bench'].index) for o in over) or 'none'}):"
                 f" {verdict(not over)}")
    for key, name in (("flywheel", "flywheel"), ("airgap", "air-gap")):
        pairs = [o["effs"][key] for o in plain if o["effs"][key][0] is not None]
        close = sum(1 for v, tv in pairs if tv is not None and abs(v - tv) <= 2.0)
        lines.append(f"   {name} efficiency peak within ±2 points of the truth at its RPM:"
                     f" {share(close, n)}: {verdict(None if not pairs else close == n)}")
    # 4. Interval.
    u = [o for o in plain if o["inside_u95"] is not None]
    inside = sum(1 for o in u if o["inside_u95"])
    rel = [o["u95"] / o["power"] * 100.0 for o in u if o["power"]]
    lines.append(f"4. truth inside ± u95 on plain benches: {share(inside, n)}, target ≥ 90 %:"
                 f" {verdict(None if not u else inside >= 0.9 * n)}")
    lines.append(f"   median u95: {statistics.median(rel):.2f} % of the peak, target ≤ 3 %: "
                 f"{verdict(statistics.median(rel) <= 3.0)}" if rel else
                 "   median u95: -, target ≤ 3 %: not measured")
    # 5. Motor constants.
    slow = [o for o in plain if o["truth"].tau >= 0.15]
    kv = [o for o in slow if o["kv_err"] is not None]
    kv_ok = sum(1 for o in kv if abs(o["kv_err"]) <= 1.0)
    i0 = [o for o in slow if o["i0_err"] is not None]
    i0_ok = sum(1 for o in i0 if abs(o["i0_err"]) <= 5.0)
    rm = [o for o in plain if o["motor_measured"]]
    r_ok = sum(1 for o in rm if o["r_null"] or (o["r_err"] is not None and abs(o["r_err"]) <= 10.0))
    lines.append(f"5. where J·R/Kt² ≥ 0.15 s ({len(slow)} plain benches): Kv within ±1 %"
                 f" {share(kv_ok, len(slow))}: {verdict(None if not kv else kv_ok == len(slow))};"
                 f" no-load current within ±5 % {share(i0_ok, len(slow))}:"
                 f" {verdict(None if not i0 else i0_ok == len(slow))}")
    lines.append(f"   resistance within ±10 % or not identifiable: {share(r_ok, n)}:"
                 f" {verdict(None if not rm else r_ok == n)}")
    # 6. Scenarios.
    parts = []
    for kind in ("partial", "two_pulls", "cut", "no_coast", "wrong_weight"):
        runs = [o for o in done if o["bench"].kind == kind]
        if not runs:
            continue
        results = [scenario_ok(o) for o in runs]
        if any(r is None for r in results):
            parts.append(f"{kind} not measured")
        else:
            parts.append(f"{kind} {sum(results)}/{len(results)}")
    if parts:
        lines.append("6. scenarios: " + "; ".join(parts))
    else:
        lines.append("6. scenarios: not run (give --scenarios K)")
    missing = sorted({m for o in outs for m in o["missing"]})
    if missing:
        lines.append("tx9 sim of this build lacks: " + ", ".join("--" + m for m in missing)
                     + " (those benches ran without them)")
    return lines


def scenario_ok(o):
    """Whether a scenario bench was reported as it must be; None where not measured."""
    kind, codes = o["bench"].kind, o["codes"]
    if o["missing"] and kind != "partial" and any(
            m in o["missing"] for m in ("pulls", "cut-at", "no-coast", "flywheel-set", "level")):
        return None
    if kind == "partial":
        if "level" in o["missing"]:
            return None
        if "no_full_throttle_pull" in codes or "no_pull" in codes:
            return True
        if o["full_pulls"] is not None and o["pulls"]:
            return o["full_pulls"] == 0
        return False if o["coded"] else None
    if kind == "two_pulls":
        return None if o["full_pulls"] is None else o["full_pulls"] >= 2
    if not o["coded"]:
        return None
    if kind == "no_coast":
        return "no_coast" in codes and o["corrected"] is False
    if kind == "cut" and not o["truth"].main:
        # Cut while the throttle still ramped: the run holds no full-throttle pull at all.
        return "no_full_throttle_pull" in codes
    return SCENARIO_CODES[kind] in codes


def find_tx9():
    # Absolute: each bench runs tx9 in its own folder.
    if os.environ.get("TX9"):
        return os.path.abspath(os.environ["TX9"])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.environ.get("TX9_BUILD", os.path.join(root, "build"))
    return os.path.abspath(os.path.join(build, "tools", "tx9"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--benches", type=int, default=48, help="random benches (default 48)")
    ap.add_argument("--seed", type=int, default=None,
                    help="seed of the draw (default: fresh from the clock, printed)")
    ap.add_argument("--scenarios", type=int, default=0, metavar="K",
                    help="also K benches of each scenario: " + ", ".join(SCENARIOS))
    ap.add_argument("--jobs", type=int, default=4, help="benches run at once (default 4)")
    ap.add_argument("--keep", metavar="DIR", help="keep each bench's files in DIR")
    ap.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    ap.add_argument("--commands", action="store_true", help="print each bench's tx9 sim command")
    ap.add_argument("--only", metavar="I,J,...",
                    help="run only these benches of the draw (its numbers as the rows give them)")
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else int(time.time() * 1000) % 1_000_000_007
    tx9 = find_tx9()
    if not os.access(tx9, os.X_OK):
        sys.exit(f"analysis-sweep: no tx9 at {tx9} (build it, or set TX9 or TX9_BUILD)")
    help_text = run([tx9, "sim", "--help"], None).stdout
    supported = {w[2:].split()[0].rstrip(",") for w in help_text.split() if w.startswith("--")}
    supported.discard("")

    rng = random.Random(seed)
    benches = [Bench(i + 1, rng) for i in range(a.benches)]
    srng = random.Random(seed ^ 0x5EED)
    for kind in SCENARIOS:
        for _ in range(a.scenarios):
            benches.append(Bench(len(benches) + 1, srng, kind))

    root_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    shown = os.path.relpath(tx9, root_dir) if os.path.abspath(tx9).startswith(root_dir) else tx9
    if a.only:
        try:
            wanted = {int(x) for x in a.only.split(",") if x.strip()}
        except ValueError:
            ap.error(f"--only needs bench numbers, not {a.only!r}")
        benches = [b for b in benches if b.index in wanted]
    print(f"analysis sweep: seed {seed}, {a.benches} benches"
          f"{f', {a.scenarios} of each scenario' if a.scenarios else ''}, tx9 {shown}")
    print(f"repeat: scripts/analysis-sweep.sh --benches {a.benches} --seed {seed}"
          f"{f' --scenarios {a.scenarios}' if a.scenarios else ''}")
    root = a.keep or tempfile.mkdtemp(prefix="tx9-sweep-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
            outs = list(pool.map(lambda b: safe_measure(b, tx9, supported,
                                                        os.path.join(root, f"bench{b.index:03d}")),
                                 benches))
    finally:
        if not a.keep:
            shutil.rmtree(root, ignore_errors=True)
    print_table(outs, a.markdown, a.commands)
    print()
    if a.markdown:
        print("```")
    for line in summary_lines(outs):
        print(line)
    if a.markdown:
        print("```")
    # A bench that could not be run (tx9 failed or crashed) is a fault; targets not met are not.
    return 1 if any(o.get("error") for o in outs) else 0


def safe_measure(bench, tx9, supported, folder):
    try:
        return measure(bench, tx9, supported, folder)
    except Exception as e:  # one bench's failure is a row, not the end of the sweep
        return {"bench": bench, "missing": [], "error": f"{type(e).__name__}: {e}"}


def print_table(outs, markdown, commands):
    print("Columns: Kv, battery, winding mΩ, no-load A, flywheel radius mm/weight g, throttle"
          " ramp s, J·R/Kt² s, faults (g garbage, b bad end, s stray, p pause) | true corrected"
          " peak power and RPM | the analysis's peak ± u95 and RPM | its error, the truth's power"
          " at its RPM in % of the true peak | efficiency peaks (flywheel, air gap) against the"
          " truth at their RPM | motor constants' errors (ni: not identifiable) | warning codes")
    if markdown:
        print("```")
    print(HEADER)
    for o in outs:
        print(row_text(o))
        if commands and o.get("sim_cmd"):
            print("      " + " ".join(o["sim_cmd"][1:]))
    if markdown:
        print("```")


if __name__ == "__main__":
    sys.exit(main())
