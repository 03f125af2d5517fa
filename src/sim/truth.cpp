/*
 * Writes truth rows as comma-separated text and condenses them into pulls and one JSON summary.
 * TruthSummary::add() expects rows in time order: an open pull gathers peaks until a row that is
 * not at full throttle, not speeding up or not turning closes it. A pull still open when the rows
 * stop counts in mainPull() and write(), while pulls() lists closed ones only.
 */
#include "sim/truth.h"

#include "numbers/number_text.h"
#include "sim/dyno_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace sim {

namespace {

constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;
// The throttle counted as full.
constexpr double kFullThrottle = 0.999;

// JSON has no NaN or infinity, so such values become null; write() relies on this for the peaks
// when there is no main pull.
void appendNumber(std::string& out, double v) {
    if (std::isfinite(v))
        numbers::appendFileText(out, numbers::Real(v));
    else
        out += "null";
}

// The name goes in without escaping, so it must be plain text. Pass last for an object's final
// member, as JSON allows no trailing comma.
void field(std::string& out, const char* name, double v, bool last = false) {
    out += '"';
    out += name;
    out += "\": ";
    appendNumber(out, v);
    if (!last)
        out += ", ";
}

} // namespace

void writeTruthHeader(std::ostream& out) {
    out << kTruthHeader << '\n';
}

void writeTruthRow(std::ostream& out, const TruthRow& row) {
    std::string line;
    for (double v : {row.timeS, row.rpm, row.accelTorqueMNm, row.rundownLossTorqueMNm,
                     row.inputPowerW, row.motorCurrentA, row.airgapTorqueMNm, row.throttle}) {
        if (!line.empty())
            line += ',';
        numbers::appendFileText(line, numbers::Real(v));
    }
    line += '\n';
    out << line;
}

void TruthSummary::add(const TruthRow& row) {
    const bool pulling = row.throttle >= kFullThrottle && row.accelTorqueMNm > 0.0 && row.rpm > 0.0;
    // Each such row gets here, but endPull() does nothing when no pull is open, so a long
    // coast-down adds no empty pulls.
    if (!pulling) {
        endPull();
        return;
    }
    if (!m_open) {
        m_open = TruthPull{};
        m_open->startS = row.timeS;
    }
    TruthPull& p = *m_open;
    p.endS = row.timeS;
    p.endWindingC = row.windingC;
    const double omega = row.rpm * kRadPerRpm;
    // 100 mNm at 10000 RPM is 0.1 Nm * 1047.2 rad/s, about 104.7 W.
    const double power = row.airgapTorqueMNm / 1000.0 * omega;
    // Strictly greater, so the first of equal peaks is kept. Speed and resistance are stored with
    // the power, so that they belong to the same row.
    if (power > p.powerW) {
        p.powerW = power;
        p.powerRpm = row.rpm;
        p.resistanceAtPowerOhm = row.loggedResistanceOhm;
    }
    if (row.airgapTorqueMNm > p.torqueMNm) {
        p.torqueMNm = row.airgapTorqueMNm;
        p.torqueRpm = row.rpm;
    }
    // Without input power an efficiency would divide by zero; the row still counts for power and
    // torque.
    if (row.inputPowerW > 0.0) {
        // 90 mNm of acceleration torque at 10000 RPM is 94.2 W, which for 120 W of input is 78.5
        // %.
        const double flywheel = row.accelTorqueMNm / 1000.0 * omega / row.inputPowerW * 100.0;
        const double airgap = power / row.inputPowerW * 100.0;
        if (flywheel > p.flywheelEfficiencyPct) {
            p.flywheelEfficiencyPct = flywheel;
            p.flywheelEfficiencyRpm = row.rpm;
        }
        if (airgap > p.airgapEfficiencyPct) {
            p.airgapEfficiencyPct = airgap;
            p.airgapEfficiencyRpm = row.rpm;
        }
    }
}

void TruthSummary::endPull() {
    if (m_open)
        m_pulls.push_back(*m_open);
    m_open.reset();
}

std::optional<TruthPull> TruthSummary::mainPull() const {
    std::optional<TruthPull> best;
    // Closed pulls are offered first and the open one last, so between equal powers the earliest
    // pull wins.
    auto consider = [&best](const TruthPull& p) {
        if (!best || p.powerW > best->powerW)
            best = p;
    };
    for (const TruthPull& p : m_pulls)
        consider(p);
    if (m_open)
        consider(*m_open);
    return best;
}

void TruthSummary::write(std::ostream& out, const DynoModel& model) const {
    const DynoParams& p = model.params();
    const double nan = std::nan("");
    const std::optional<TruthPull> main = mainPull();
    // Without a main pull there is no winding temperature to go by, and the ambient one stands in.
    const DynoModel::NoLoadPoint noLoad = model.noLoadPoint(main ? main->endWindingC : p.ambientC);
    const double kt = model.torqueConstant();
    const double circuit = p.windingResistance + p.controllerResistance + p.internalResistance;
    std::string text = "{";
    field(text, "kv_rpm_per_V", p.kv);
    field(text, "resistance_ohm",
          main ? main->resistanceAtPowerOhm : p.windingResistance + p.controllerResistance);
    field(text, "resistance_cold_ohm", p.windingResistance + p.controllerResistance);
    field(text, "no_load_current_A", noLoad.motorCurrent);
    field(text, "no_load_rpm", noLoad.rpm);
    // For example, 0.0001 kg m2 with 0.05 ohm and a torque constant of 0.01 Nm/A gives 0.05 s.
    field(text, "mechanical_time_constant_s", model.inertia() * circuit / (kt * kt));
    field(text, "inertia_kg_m2", model.inertia());
    field(text, "peak_power_W", main ? main->powerW : nan);
    field(text, "peak_power_rpm", main ? main->powerRpm : nan);
    field(text, "peak_torque_mNm", main ? main->torqueMNm : nan);
    field(text, "peak_torque_rpm", main ? main->torqueRpm : nan);
    field(text, "peak_flywheel_efficiency_pct", main ? main->flywheelEfficiencyPct : nan);
    field(text, "peak_flywheel_efficiency_rpm", main ? main->flywheelEfficiencyRpm : nan);
    field(text, "peak_airgap_efficiency_pct", main ? main->airgapEfficiencyPct : nan);
    field(text, "peak_airgap_efficiency_rpm", main ? main->airgapEfficiencyRpm : nan);
    text += "\"pulls\": [";
    // The open pull is added to a copy, so writing a summary does not close it and more rows may
    // follow.
    std::vector<TruthPull> all = m_pulls;
    if (m_open)
        all.push_back(*m_open);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const TruthPull& q = all[i];
        text += i ? ", {" : "{";
        field(text, "start_s", q.startS);
        field(text, "end_s", q.endS);
        field(text, "peak_power_W", q.powerW);
        field(text, "peak_power_rpm", q.powerRpm);
        field(text, "peak_torque_mNm", q.torqueMNm);
        field(text, "peak_torque_rpm", q.torqueRpm, true);
        text += '}';
    }
    text += "]}\n";
    out << text;
}

} // namespace sim
