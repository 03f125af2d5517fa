/*
 * Holds the conversion table for torque and power and the lookups on it. Each enumerator's value
 * is its row in the table, so unitOf() is a plain index and the conversions, names and decimals
 * are read from the row it returns. A new unit needs its enumerator, its table row at the same
 * position and an entry in the list of units offered.
 */
#include "output/units.h"

#include <array>

namespace output {
namespace {

// An ounce-force inch: 0.028349523125 kg x 9.80665 m/s^2 x 0.0254 m; a kilogram-force centimetre:
// 9.80665 N x 0.01 m; the mechanical horsepower, 550 foot pound-force a second.
constexpr double kMilliNewtonMetresPerOunceInch = 7.06155181422604375;
constexpr double kMilliNewtonMetresPerKilogramForceCentimetre = 98.0665;
constexpr double kWattsPerHorsepower = 745.69987158227022;

constexpr std::array kTorqueUnits = {TorqueUnit::MilliNewtonMetre, TorqueUnit::NewtonMetre,
                                     TorqueUnit::OunceInch, TorqueUnit::KilogramForceCentimetre};
constexpr std::array kPowerUnits = {PowerUnit::Watt, PowerUnit::Horsepower};

// In the order of the enumerations.
const std::array<Unit, 4> kTorque = {{
    {"mNm", "mNm", 1.0, 0},
    {"Nm", "N\u00b7m", 1000.0, 3},
    {"ozin", "oz\u00b7in", kMilliNewtonMetresPerOunceInch, 1},
    {"kgfcm", "kgf\u00b7cm", kMilliNewtonMetresPerKilogramForceCentimetre, 2},
}};
const std::array<Unit, 2> kPower = {{
    {"W", "W", 1.0, 0},
    {"hp", "hp", kWattsPerHorsepower, 2},
}};

// The match is exact, letter case included: "Nm" is found and "nm" is not. The type of `E` picks
// the unitOf() overload and so the table.
template <typename E, std::size_t N>
std::optional<E> named(std::string_view name, const std::array<E, N>& units) {
    for (const E unit : units)
        if (name == unitOf(unit).name || name == unitOf(unit).text)
            return unit;
    return std::nullopt;
}

// The first name has nothing before it, the last has " or " and those between have ", ", so two
// units give "W or hp".
template <typename E, std::size_t N> std::string names(const std::array<E, N>& units) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i)
        out += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + unitOf(units[i]).name;
    return out;
}

} // namespace

std::span<const TorqueUnit> torqueUnits() {
    return kTorqueUnits;
}

std::span<const PowerUnit> powerUnits() {
    return kPowerUnits;
}

const Unit& unitOf(TorqueUnit unit) {
    // at() throws std::out_of_range for a value cast from outside the enumeration.
    return kTorque.at(static_cast<std::size_t>(unit));
}

const Unit& unitOf(PowerUnit unit) {
    return kPower.at(static_cast<std::size_t>(unit));
}

// The pointer leads into the static tables, so it stays valid and the caller does not own it.
const Unit* unitOf(const Units& units, Quantity quantity) {
    switch (quantity) {
    case Quantity::Torque:
        return &unitOf(units.torque);
    case Quantity::Power:
        return &unitOf(units.power);
    default:
        return nullptr;
    }
}

std::optional<TorqueUnit> torqueUnitNamed(std::string_view name) {
    return named(name, kTorqueUnits);
}

std::optional<PowerUnit> powerUnitNamed(std::string_view name) {
    return named(name, kPowerUnits);
}

std::string torqueUnitNames() {
    return names(kTorqueUnits);
}

std::string powerUnitNames() {
    return names(kPowerUnits);
}

double torqueIn(TorqueUnit unit, double mNm) {
    // inBase is how many mNm make one of the unit, hence the division: 500 mNm / 1000 = 0.5 N·m.
    return mNm / unitOf(unit).inBase;
}

double powerIn(PowerUnit unit, double watts) {
    return watts / unitOf(unit).inBase;
}

double in(const Units& units, Quantity quantity, double value) {
    const Unit* unit = unitOf(units, quantity);
    return unit ? value / unit->inBase : value;
}

int decimalsIn(const Units& units, Quantity quantity, int decimals) {
    const Unit* unit = unitOf(units, quantity);
    // 456.7 mNm has one decimal; in N·m it takes 1 + 3 = 4 and reads 0.4567, which keeps the same
    // resolution.
    return unit ? decimals + unit->moreDecimals : decimals;
}

} // namespace output
