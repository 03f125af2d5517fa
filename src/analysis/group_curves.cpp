/*
 * Averages several runs' torque and power curves at shared speeds. Each run is first filtered and
 * sorted by speed, which both the range search and the interpolation rely on. The overlap of the
 * sorted runs then fixes the grid, and each grid speed is interpolated in every run before mean
 * and deviation are taken. An early return leaves the vectors empty and the cause in the reason.
 */
#include "analysis/group_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace analysis {

namespace {

struct Point {
    double rpm, torque, power;
};

// Spans of unequal length are cut to the shortest. Dropping non-finite speeds also keeps the
// sort's comparison valid, since NaN has no order.
std::vector<Point> usablePoints(const RunCurve& run) {
    const std::size_t n = std::min({run.rpm.size(), run.torqueMNm.size(), run.powerW.size()});
    std::vector<Point> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(run.rpm[i]) && std::isfinite(run.torqueMNm[i]) &&
            std::isfinite(run.powerW[i]))
            points.push_back({run.rpm[i], run.torqueMNm[i], run.powerW[i]});
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& l, const Point& r) { return l.rpm < r.rpm; });
    return points;
}

// Linear between the two samples around `rpm`; `rpm` lies within the samples' range.
Point at(const std::vector<Point>& points, double rpm) {
    const auto hi = std::lower_bound(points.begin(), points.end(), rpm,
                                     [](const Point& p, double v) { return p.rpm < v; });
    if (hi == points.end())
        return points.back();
    // Past this test the speed lies strictly between two samples, so a predecessor exists and the
    // divisor below is not zero, even with repeated speeds. An exact match takes the first of its
    // duplicates.
    if (hi->rpm == rpm || hi == points.begin())
        return *hi;
    const Point& lo = *(hi - 1);
    // With samples at 1000 and 1200 RPM, 1050 gives t = 0.25; torques 20 and 16 then read 19.
    const double t = (rpm - lo.rpm) / (hi->rpm - lo.rpm);
    return {rpm, lo.torque + t * (hi->torque - lo.torque), lo.power + t * (hi->power - lo.power)};
}

std::string rpmText(double rpm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", rpm);
    return text;
}

} // namespace

GroupCurve groupCurve(std::span<const RunCurve> runs, std::size_t points) {
    GroupCurve g;
    g.runs = runs.size();
    if (runs.size() < 2) {
        g.reason = "a group mean needs two runs or more against RPM";
        return g;
    }
    std::vector<std::vector<Point>> curves;
    curves.reserve(runs.size());
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    for (const RunCurve& run : runs) {
        curves.push_back(usablePoints(run));
        const std::vector<Point>& c = curves.back();
        // One unusable run ends the whole group rather than being skipped, so a mean covers every
        // run given.
        if (c.size() < 2) {
            g.reason = run.name + " has no pull to average";
            return g;
        }
        low = std::max(low, c.front().rpm);
        high = std::min(high, c.back().rpm);
    }
    if (!(high > low)) {
        g.reason = "the runs' pulls share no range of speed (the highest start is " +
                   rpmText(low) + " RPM, the lowest end " + rpmText(high) + " RPM)";
        return g;
    }
    // At least two points keep the divisor points - 1 above zero.
    points = std::max<std::size_t>(points, 2);
    const double n = static_cast<double>(curves.size());
    for (std::size_t k = 0; k < points; ++k) {
        // The last speed is high itself, free of rounding. From 1000 to 3000 RPM, five points lie
        // 500 apart.
        const double rpm =
            k + 1 == points ? high
                            : low + (high - low) * static_cast<double>(k) /
                                        static_cast<double>(points - 1);
        double sumT = 0, sumP = 0;
        std::vector<Point> values;
        values.reserve(curves.size());
        for (const std::vector<Point>& c : curves) {
            values.push_back(at(c, rpm));
            sumT += values.back().torque;
            sumP += values.back().power;
        }
        const double meanT = sumT / n;
        const double meanP = sumP / n;
        double ssT = 0, ssP = 0;
        for (const Point& v : values) {
            ssT += (v.torque - meanT) * (v.torque - meanT);
            ssP += (v.power - meanP) * (v.power - meanP);
        }
        g.rpm.push_back(rpm);
        g.meanTorqueMNm.push_back(meanT);
        // Torques 10 and 14 have mean 12 and squares summing to 8, so the deviation is sqrt(8 /
        // 1), about 2.83.
        g.sdTorqueMNm.push_back(std::sqrt(ssT / (n - 1)));
        g.meanPowerW.push_back(meanP);
        g.sdPowerW.push_back(std::sqrt(ssP / (n - 1)));
    }
    return g;
}

} // namespace analysis
