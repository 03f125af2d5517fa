/*
 * Holds the table that ties each curve's CSV name to its member of Curves and its quantity.
 * Writers walk it through curveColumns, for the header and for the rows, so the order here is the
 * column order of the file.
 */
#include "output/curve_columns.h"

#include <array>

namespace output {
namespace {

using analysis::Curves;

// A name ending in an underscore is a stem that csvName completes with the unit: "torque_" becomes
// "torque_mNm".
const std::array kColumns = {
    CurveColumn{"time_s", &Curves::timeS, Quantity::Time},
    CurveColumn{"rpm", &Curves::rpm, Quantity::Speed},
    CurveColumn{"smooth_rpm", &Curves::smoothRpm, Quantity::Speed},
    CurveColumn{"volts", &Curves::volts, Quantity::Voltage},
    CurveColumn{"amps", &Curves::amps, Quantity::Current},
    CurveColumn{"torque_", &Curves::torqueMNm, Quantity::Torque},
    CurveColumn{"output_power_", &Curves::outputPowerW, Quantity::Power},
    CurveColumn{"input_power_", &Curves::inputPowerW, Quantity::Power},
    CurveColumn{"efficiency_pct", &Curves::efficiencyPct, Quantity::Efficiency},
    CurveColumn{"uncorrected_torque_", &Curves::accelTorqueMNm, Quantity::Torque},
    CurveColumn{"uncorrected_output_power_", &Curves::uncorrectedPowerW, Quantity::Power},
    CurveColumn{"uncorrected_efficiency_pct", &Curves::uncorrectedEfficiencyPct,
                Quantity::Efficiency},
};

} // namespace

std::span<const CurveColumn> curveColumns() {
    return kColumns;
}

std::string csvName(const CurveColumn& column, const Units& units) {
    // A quantity without a selectable unit gives a null pointer, and the name stays as it is.
    const Unit* unit = unitOf(units, column.quantity);
    return std::string(column.name) + (unit ? unit->name : "");
}

} // namespace output
