#!/usr/bin/env python3
"""The picture of `tx9 plot RUN --out FILE.png`, made the way a user would script it from a run
report: save.csv read with the csv module, the speed's Savitzky-Golay derivative with numpy,
the rundown losses fitted on the coast-down, and torque, output power and efficiency against
RPM drawn with matplotlib (the samples faint behind the curves, corrected and uncorrected, the
method on the picture). scripts/bench.sh times it beside `tx9 plot` on the same report.

    plot_matplotlib.py SAVE_CSV OUT.png [WINDOW_MS]
"""

import csv
import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def read_report(path):
    rows = []
    with open(path, newline="") as f:
        reader = csv.reader(f)
        next(reader)  # column names
        for row in reader:
            if not row:
                break
            rows.append([float(item) for item in row[:4]])
        next(reader)  # the footer's names
        footer = next(reader)
    return np.array(rows), float(footer[0]), float(footer[1])


def savgol_derivative(y, dt, points, order=2):
    half = points // 2
    k = np.arange(-half, half + 1, dtype=float)
    fit = np.linalg.pinv(np.vander(k, order + 1, increasing=True))
    kernel = fit[1] / dt
    d = np.convolve(y, kernel[::-1], mode="same")
    d[:half] = np.nan
    d[-half:] = np.nan
    return d


def longest_stretch(mask):
    best, start = (0, 0), None
    for i, m in enumerate(np.append(mask, False)):
        if m and start is None:
            start = i
        elif not m and start is not None:
            if i - start > best[1] - best[0]:
                best = (start, i)
            start = None
    return best


def main():
    report, out = sys.argv[1], sys.argv[2]
    window_ms = float(sys.argv[3]) if len(sys.argv) > 3 else 160.0
    data, radius_mm, weight_g = read_report(report)
    t, volts, amps, rpm = data[:, 0], data[:, 1], data[:, 2], data[:, 3]
    inertia = 0.5 * (weight_g / 1000) * (radius_mm / 1000) ** 2
    dt = float(np.median(np.diff(t)))
    points = max(5, int(round(window_ms / 1000 / dt)) | 1)
    omega = rpm * 2 * math.pi / 60
    accel = inertia * savgol_derivative(omega, dt, points) * 1000  # mNm
    smooth_rpm = np.convolve(rpm, np.ones(points) / points, mode="same")

    rising = np.nan_to_num(accel) > 0
    pull = slice(*longest_stretch(rising))
    after = np.zeros_like(rising)
    after[pull.stop:] = True
    coast = slice(*longest_stretch(after & (np.nan_to_num(accel) < 0)))
    loss = np.zeros_like(accel)
    corrected = coast.stop - coast.start > 3 * points
    if corrected:
        c = np.polyfit(omega[coast], -accel[coast], 2)
        loss = np.polyval(c, omega)
    torque = accel + loss
    power = torque / 1000 * omega
    power_u = accel / 1000 * omega
    inp = volts * amps
    eff = np.where(inp > 0, power / np.where(inp > 0, inp, 1) * 100, 0)
    eff_u = np.where(inp > 0, power_u / np.where(inp > 0, inp, 1) * 100, 0)

    x = smooth_rpm[pull]
    order = np.argsort(x, kind="stable")
    fig, ax = plt.subplots(figsize=(12, 7.5), dpi=100)
    ax_p = ax.twinx()
    ax_e = ax.twinx()
    ax_e.spines.right.set_position(("axes", 1.08))
    colour = "#1f77b4"
    for axis, y, yu, style, name in ((ax, torque, accel, "-", "torque"),
                                     (ax_p, power, power_u, "--", "output power"),
                                     (ax_e, eff, eff_u, ":", "efficiency")):
        axis.scatter(rpm[pull], y[pull], s=4, color=colour, alpha=0.18, linewidths=0)
        if corrected:
            axis.plot(x[order], yu[pull][order], style, color=colour, alpha=0.6, linewidth=1)
        axis.plot(x[order], y[pull][order], style, color=colour, linewidth=2,
                  label=report if name == "torque" else None)
    ax.set_xlabel("Speed (RPM)")
    ax.set_ylabel("Torque (mNm)")
    ax_p.set_ylabel("Output power (W)")
    ax_e.set_ylabel("Efficiency (%)")
    ax.grid(True, linestyle=":", color="#c8c8c8")
    fig.suptitle(f"Savitzky\u2013Golay derivative, order 2, {window_ms:g} ms window"
                 + (" \u00b7 rundown losses added (thin: uncorrected)" if corrected else "")
                 + "\nsolid torque \u00b7 dashed output power \u00b7 dotted efficiency", fontsize=9)
    fig.subplots_adjust(right=0.86)
    fig.legend(loc="lower left")
    fig.savefig(out)


if __name__ == "__main__":
    main()
