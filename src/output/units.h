#pragma once
// The units a person reads torque and power in, in one table: every text output, picture and the
// curves window converts through it, so a unit added here is offered everywhere at once. The
// analysis works in mNm and W, and the JSON of `tx9 analyse` keeps those (its keys name them);
// only what a person reads is converted. Plain C++.
//
// A command that prints or draws takes --torque-unit and --power-unit (tools/tx9_analysed_runs.h:
// kUnitOptions, unitsOf(), unitOptionsUsage()); it converts a figure with in(units, quantity,
// value) and shows it with decimalsIn(units, quantity, decimals) more decimals and unitText().

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace output {

// What a figure is, so that the views that show other units can convert it.
enum class Quantity {
    Torque,
    Power,
    Speed,
    Efficiency,
    Voltage,
    Kv,
    Resistance,
    Current,
    Time,
    Text,
    Comparison, // a constant against the run's sheet, in % of the claim
};

enum class TorqueUnit { MilliNewtonMetre, NewtonMetre, OunceInch, KilogramForceCentimetre };
enum class PowerUnit { Watt, Horsepower };

struct Units {
    TorqueUnit torque = TorqueUnit::MilliNewtonMetre;
    PowerUnit power = PowerUnit::Watt;
    bool operator==(const Units&) const = default;
};

// One unit: the word an option, a setting and a CSV column name use ("Nm", "ozin"), the text a
// person reads ("N·m", "oz·in", UTF-8), how many of the base unit (mNm or W) make one of it, and
// how many more decimals than the base unit it is shown with, so a figure keeps its resolution.
struct Unit {
    const char* name;
    const char* text;
    double inBase;
    int moreDecimals;
};

// Every unit of a quantity, in the order a list offers them, the base unit first.
std::span<const TorqueUnit> torqueUnits();
std::span<const PowerUnit> powerUnits();
const Unit& unitOf(TorqueUnit unit);
const Unit& unitOf(PowerUnit unit);
// The unit a figure of `quantity` is shown in: the chosen one for torque and power, nothing for
// every other quantity (shown as the analysis gives it).
const Unit* unitOf(const Units& units, Quantity quantity);

// The unit of a name ("mNm", "Nm", "ozin", "kgfcm"; "W", "hp"), or its text ("N·m"); nothing for
// any other word.
std::optional<TorqueUnit> torqueUnitNamed(std::string_view name);
std::optional<PowerUnit> powerUnitNamed(std::string_view name);
// "mNm, Nm, ozin or kgfcm": the names, for a usage text or an error.
std::string torqueUnitNames();
std::string powerUnitNames();

double torqueIn(TorqueUnit unit, double mNm);
double powerIn(PowerUnit unit, double watts);
// A figure of `quantity` given in the analysis's units, in the chosen ones (unchanged for the
// quantities without a choice).
double in(const Units& units, Quantity quantity, double value);
// The decimals a figure shown with `decimals` in the base unit takes in the chosen one.
int decimalsIn(const Units& units, Quantity quantity, int decimals);

} // namespace output
