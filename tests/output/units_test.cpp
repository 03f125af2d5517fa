#include "output/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using output::PowerUnit;
using output::Quantity;
using output::TorqueUnit;

// Each unit against a figure known from its definition, so a wrong factor or one turned upside
// down is caught; the base units give the analysis's numbers back untouched.
TEST(Units, ConvertEachUnitByItsDefinition) {
    struct Case {
        TorqueUnit unit;
        double mNm, shown;
    };
    const Case torques[] = {
        {TorqueUnit::MilliNewtonMetre, 123.4, 123.4},
        {TorqueUnit::NewtonMetre, 1234.0, 1.234},
        // 1 ozf = 0.028349523125 kg x 9.80665 m/s^2; 1 in = 0.0254 m.
        {TorqueUnit::OunceInch, 0.028349523125 * 9.80665 * 0.0254 * 1000.0 * 10.0, 10.0},
        // 1 kgf·cm = 9.80665 N x 0.01 m.
        {TorqueUnit::KilogramForceCentimetre, 980.665, 10.0},
    };
    for (const Case& c : torques) {
        SCOPED_TRACE(output::unitOf(c.unit).name);
        EXPECT_NEAR(output::torqueIn(c.unit, c.mNm), c.shown, 1e-12 * c.shown);
        EXPECT_NEAR(output::in({c.unit, PowerUnit::Watt}, Quantity::Torque, c.mNm), c.shown,
                    1e-12 * c.shown);
    }
    EXPECT_EQ(output::powerIn(PowerUnit::Watt, 456.7), 456.7);
    // 1 hp = 550 ft·lbf/s = 550 x 0.3048 m x 0.45359237 kg x 9.80665 m/s^2 a second.
    EXPECT_NEAR(output::powerIn(PowerUnit::Horsepower, 550 * 0.3048 * 0.45359237 * 9.80665), 1.0,
                1e-12);
    // Only torque and power have a choice; every other figure is shown as the analysis gives it.
    const output::Units chosen{TorqueUnit::OunceInch, PowerUnit::Horsepower};
    for (const Quantity q : {Quantity::Speed, Quantity::Efficiency, Quantity::Voltage, Quantity::Kv,
                             Quantity::Resistance, Quantity::Current, Quantity::Time}) {
        EXPECT_EQ(output::in(chosen, q, 42.5), 42.5);
        EXPECT_EQ(output::decimalsIn(chosen, q, 2), 2);
        EXPECT_EQ(output::unitOf(chosen, q), nullptr);
    }
}

// A unit that is larger than the base unit is shown with more decimals, so a figure keeps at
// least the resolution it has in the base unit (one step of the base unit's last decimal is at
// least one step of the shown last decimal).
TEST(Units, ALargerUnitShowsEnoughMoreDecimalsToKeepTheResolution) {
    for (const TorqueUnit u : output::torqueUnits()) {
        const output::Unit& unit = output::unitOf(u);
        const double step = std::pow(10.0, -unit.moreDecimals) * unit.inBase;
        EXPECT_LE(step, 1.0) << unit.name;
    }
    for (const PowerUnit u : output::powerUnits()) {
        const output::Unit& unit = output::unitOf(u);
        EXPECT_LE(std::pow(10.0, -unit.moreDecimals) * unit.inBase, 10.0) << unit.name;
    }
}

// Names read back to their unit, by the word and by the text a person reads; the lists the
// usage texts show name every unit once.
TEST(Units, EveryUnitReadsBackFromItsNameAndItsText) {
    std::set<std::string> names;
    for (const TorqueUnit u : output::torqueUnits()) {
        EXPECT_EQ(output::torqueUnitNamed(output::unitOf(u).name), u);
        EXPECT_EQ(output::torqueUnitNamed(output::unitOf(u).text), u);
        EXPECT_TRUE(names.insert(output::unitOf(u).name).second);
        EXPECT_NE(output::torqueUnitNames().find(output::unitOf(u).name), std::string::npos);
    }
    for (const PowerUnit u : output::powerUnits()) {
        EXPECT_EQ(output::powerUnitNamed(output::unitOf(u).name), u);
        EXPECT_NE(output::powerUnitNames().find(output::unitOf(u).name), std::string::npos);
    }
    EXPECT_EQ(output::torqueUnitNames(), "mNm, Nm, ozin or kgfcm");
    EXPECT_EQ(output::powerUnitNames(), "W or hp");
    for (const char* other : {"", "nm", "NM", "kW", "W ", "lbft"}) {
        EXPECT_EQ(output::torqueUnitNamed(other), std::nullopt) << other;
        EXPECT_EQ(output::powerUnitNamed(other), std::nullopt) << other;
    }
}

} // namespace
