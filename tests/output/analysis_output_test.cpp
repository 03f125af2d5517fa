// The texts of an analysis on hand-made analyses: the CSV's columns and rows, the JSON's keys and
// values, the peak table's alignment.

#include "output/analysis_output.h"
#include "output/peak_columns.h"
#include "output/units.h"
#include "plot/synthetic_analysis.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

namespace {

using plottest::Shape;
using plottest::syntheticAnalysis;
using plottest::withCoreFields;
using plottest::withoutMainPull;

// Cuts a text at each separator and keeps empty parts, so a text that ends with the separator
// gives an empty last part, and an empty text gives one empty part. The separator must not be
// empty, or the search would not advance.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        // When no separator is left, npos - start still reaches past the end, and substr cuts it
        // to what remains.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + separator.size();
    }
}

// Two runs, the first with a correction and the second without. The list points at the members a
// and b of the same object: a test may replace an analysis in place and the list sees it, but a
// copy of the struct would still point into its source.
struct TwoRuns {
    analysis::Analysis a = syntheticAnalysis();
    analysis::Analysis b = syntheticAnalysis(Shape{250, 15, 18000}, false);
    std::vector<output::AnalysedRun> runs{{"runs/a", "pull, \"hot\"", &a}, {"b/save.csv", "b", &b}};
};

TEST(CurvesCsv, OneHeaderThenARowASampleWithTheCurvesCorrectedAndNot) {
    TwoRuns two;
    std::ostringstream out;
    output::writeCurvesCsv(out, two.runs);
    std::vector<std::string> lines = split(out.str(), "\r\n");
    // The last row ends with a line break too, which leaves an empty part after it. It is taken
    // off so that the count is the header plus the samples.
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    const std::size_t samples = two.a.curves.timeS.size() + two.b.curves.timeS.size();
    ASSERT_EQ(lines.size(), 1 + samples);
    EXPECT_EQ(lines[0], "run,window_ms,segment,uncertain,time_s,rpm,smooth_rpm,volts,amps,"
                        "torque_mNm,output_power_W,input_power_W,efficiency_pct,"
                        "uncorrected_torque_mNm,uncorrected_output_power_W,"
                        "uncorrected_efficiency_pct");
    // A label with a separator and a quote is one quoted item.
    const std::size_t i = two.a.pull.begin + 7;
    const std::string row = lines[1 + i];
    ASSERT_EQ(row.rfind("\"pull, \"\"hot\"\"\",200,pull,0,", 0), 0u) << row;
    // The label holds a comma itself, so splitting starts behind it at the window. Item 0 is then
    // 200, item 1 the segment, item 2 the uncertain mark, and the twelve curve values follow from
    // item 3.
    const std::vector<std::string> items = split(row.substr(row.find(",200,") + 1), ",");
    ASSERT_EQ(items.size(), 15u);
    const analysis::Curves& c = two.a.curves;
    const std::vector<double> expected = {c.timeS[i],        c.rpm[i],          c.smoothRpm[i],
                                          c.volts[i],        c.amps[i],         c.torqueMNm[i],
                                          c.outputPowerW[i], c.inputPowerW[i],  c.efficiencyPct[i],
                                          c.accelTorqueMNm[i], c.uncorrectedPowerW[i],
                                          c.uncorrectedEfficiencyPct[i]};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(std::stod(items[3 + k]), expected[k]) << "column " << k; // exact round trip
    // Segments and less certain samples are marked.
    EXPECT_NE(lines[1 + two.a.coast.begin].find(",coast,"), std::string::npos);
    // The first sample belongs to no segment, which leaves that item empty, and is marked
    // uncertain.
    EXPECT_NE(lines[1].find(",,1,"), std::string::npos) << lines[1];
    // The second run's rows follow directly without a header of their own, so its first row comes
    // after the header and all samples of the first run.
    EXPECT_EQ(lines[1 + two.a.curves.timeS.size()].rfind("b,200,", 0), 0u);
}

// The units chosen reach every figure a person reads of a torque or a power and nothing else:
// the peak table's headings, cells (value and interval alike) and spread, and the curves CSV's
// column names and values; the JSON keeps the units its keys name.
TEST(TextsInUnits, TorqueAndPowerAreConvertedEverywhereAndTheJsonKeepsItsOwn) {
    TwoRuns two;
    // The interval in the torque cell below needs the figures that withCoreFields fills in. The
    // assignment keeps the address of two.a, so two.runs stays valid.
    two.a = withCoreFields(two.a);
    struct Case {
        output::Units units;
        std::string torqueName, powerName; // in the CSV's column names
        double torquePerMNm, powerPerW;
    };
    // The factors are worked out here from the definitions of the units, independently of the code
    // under test: one ozin is about 7.06 mNm and one hp about 745.7 W. The cases use the inverse,
    // so 100 mNm become about 14.16 ozin.
    const double ozin = 0.028349523125 * 9.80665 * 0.0254 * 1000.0; // mNm
    const double hp = 550 * 0.3048 * 0.45359237 * 9.80665;          // W
    const std::vector<Case> cases = {
        {{}, "mNm", "W", 1.0, 1.0},
        {{output::TorqueUnit::NewtonMetre, output::PowerUnit::Watt}, "Nm", "W", 1e-3, 1.0},
        {{output::TorqueUnit::OunceInch, output::PowerUnit::Horsepower}, "ozin", "hp", 1 / ozin,
         1 / hp},
        {{output::TorqueUnit::KilogramForceCentimetre, output::PowerUnit::Watt}, "kgfcm", "W",
         1 / 98.0665, 1.0},
    };
    // Taken before the loop and compared again after it, to show that output in other units leaves
    // the JSON as it was.
    const std::string json = output::peaksJson(two.runs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.torqueName + ", " + c.powerName);
        const output::Unit& torque = output::unitOf(c.units.torque);
        const output::Unit& power = output::unitOf(c.units.power);
        const std::string table = output::peakTable(two.runs, c.units);
        EXPECT_NE(table.find(std::string("peak torque ") + torque.text), std::string::npos) << table;
        EXPECT_NE(table.find(std::string("peak power ") + power.text), std::string::npos) << table;
        // Value and interval get the same decimals: one, plus those the unit asks for so that a
        // larger unit does not lose digits. Both are converted before rounding; rounding first
        // would show a different last digit in some units.
        const std::string torqueCell =
            output::fixed(two.a.peaks.torqueMNm * c.torquePerMNm, 1 + torque.moreDecimals) +
            " \u00b1 " +
            output::fixed(two.a.mainPeaks.torqueU95MNm * c.torquePerMNm, 1 + torque.moreDecimals);
        EXPECT_NE(table.find(torqueCell), std::string::npos) << torqueCell << "\n" << table;
        EXPECT_NE(
            table.find(output::fixed(two.a.peaks.powerW * c.powerPerW, 1 + power.moreDecimals)),
            std::string::npos)
            << table;
        // The spread line below the rows is a separate place where the power unit has to appear.
        EXPECT_NE(table.find(std::string(" ") + power.text + ", coefficient of variation"),
                  std::string::npos)
            << table;
        // Speeds, efficiencies and the motor's constants are as the analysis gives them.
        EXPECT_EQ(output::cellText(output::peakColumn("kv_rpm_per_V"), two.a, c.units),
                  output::cellText(output::peakColumn("kv_rpm_per_V"), two.a));
        EXPECT_EQ(output::cellText(output::peakColumn("peak_power_rpm"), two.a, c.units),
                  output::cellText(output::peakColumn("peak_power_rpm"), two.a));

        std::ostringstream csv;
        output::writeCurvesCsv(csv, two.runs, c.units);
        const std::vector<std::string> lines = split(csv.str(), "\r\n");
        EXPECT_EQ(lines[0], "run,window_ms,segment,uncertain,time_s,rpm,smooth_rpm,volts,amps,"
                            "torque_" + c.torqueName + ",output_power_" + c.powerName +
                                ",input_power_" + c.powerName + ",efficiency_pct,"
                                "uncorrected_torque_" + c.torqueName +
                                ",uncorrected_output_power_" + c.powerName +
                                ",uncorrected_efficiency_pct");
        const std::size_t i = two.a.pull.begin + 7;
        const std::string& row = lines[1 + i];
        const std::vector<std::string> items = split(row.substr(row.find(",200,") + 1), ",");
        ASSERT_EQ(items.size(), 15u) << row;
        const analysis::Curves& curves = two.a.curves;
        // Converted values are compared with a relative tolerance of 1e-12, because the factor may
        // be rounded differently on the two sides. The tolerance scales with the expected value,
        // which must therefore be positive. Speed and efficiency are not converted and have to
        // match exactly.
        EXPECT_NEAR(std::stod(items[8]), curves.torqueMNm[i] * c.torquePerMNm,
                    1e-12 * curves.torqueMNm[i] * c.torquePerMNm);
        EXPECT_NEAR(std::stod(items[9]), curves.outputPowerW[i] * c.powerPerW,
                    1e-12 * curves.outputPowerW[i] * c.powerPerW);
        EXPECT_NEAR(std::stod(items[12]), curves.accelTorqueMNm[i] * c.torquePerMNm,
                    1e-12 * curves.accelTorqueMNm[i] * c.torquePerMNm);
        EXPECT_EQ(std::stod(items[4]), curves.rpm[i]);
        EXPECT_EQ(std::stod(items[11]), curves.efficiencyPct[i]);
    }
    // The keys name mNm and W, so a converted value under them would be wrong for a reader of the
    // JSON.
    EXPECT_EQ(output::peaksJson(two.runs), json);
}

TEST(PeaksJson, AListWithOneObjectARunHoldingEveryPeakKey) {
    TwoRuns two;
    const nlohmann::json list = nlohmann::json::parse(output::peaksJson(two.runs));
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u);
    for (const char* key :
         {"run", "window_ms", "corrected", "peak_torque_mNm", "peak_torque_rpm", "peak_power_W",
          "peak_power_rpm", "peak_efficiency_pct", "peak_efficiency_rpm", "no_load_rpm",
          "uncorrected_peak_torque_mNm", "uncorrected_peak_power_W", "label", "method"})
        for (const auto& run : list)
            EXPECT_TRUE(run.contains(key)) << key;
    EXPECT_EQ(list[0]["run"], "runs/a");
    EXPECT_EQ(list[0]["corrected"], true);
    EXPECT_EQ(list[1]["corrected"], false);
    // The second run was built without a correction and has to give the reason.
    EXPECT_EQ(list[1]["correction_note"], "no usable coast-down");
    EXPECT_EQ(list[0]["window_ms"], 200.0);
    // Exact equality: the JSON carries enough digits to give the same double back, unlike the
    // rounded table.
    EXPECT_EQ(list[0]["peak_torque_mNm"].get<double>(), two.a.peaks.torqueMNm);
    EXPECT_EQ(list[0]["uncorrected_peak_power_W"].get<double>(), two.a.uncorrectedPeaks.powerW);
    EXPECT_EQ(list[0]["method"], analysis::methodText(two.a.options));
}

TEST(PeakTable, TheMethodThenAlignedColumnsAndTheSpreadOfSeveralRuns) {
    TwoRuns two;
    const std::string table = output::peakTable(two.runs);
    std::vector<std::string> lines = split(table, "\n");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], analysis::methodText(two.a.options));
    // Every number column ends at the same place in the heading and the rows.
    const std::string& head = lines[1];
    // Numbers are aligned at their right edge, so the place to compare is where the heading ends,
    // not where it starts.
    const std::size_t powerEnd = head.find("power W") + std::string("power W").size();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", two.a.peaks.powerW);
    EXPECT_EQ(lines[2].find(text) + std::strlen(text), powerEnd) << table;
    std::snprintf(text, sizeof text, "%.1f", two.b.peaks.powerW);
    EXPECT_EQ(lines[3].find(text) + std::strlen(text), powerEnd) << table;
    EXPECT_NE(lines[3].find("none: no usable coast-down"), std::string::npos);
    EXPECT_EQ(lines[4].rfind("peak output power over 2 runs", 0), 0u) << table;
}

TEST(PeaksJson, TheCoresFiguresUnderTheirKeysAndNullWhereNotIdentifiable) {
    // withCoreFields sets the known intervals, constants, pulls and warning that are expected
    // below as plain numbers.
    const analysis::Analysis a = withCoreFields(syntheticAnalysis());
    const std::vector<output::AnalysedRun> runs{{"runs/a", "a", &a}};
    const nlohmann::json o = nlohmann::json::parse(output::peaksJson(runs)).at(0);
    EXPECT_EQ(o["peak_power_W"].get<double>(), a.peaks.powerW);
    EXPECT_EQ(o["peak_power_W_u95"].get<double>(), 4.3);
    EXPECT_EQ(o["peak_torque_mNm_u95"].get<double>(), 3.5);
    EXPECT_EQ(o["peak_flywheel_efficiency_pct"].get<double>(), 71.5);
    EXPECT_EQ(o["peak_flywheel_efficiency_rpm"].get<double>(), 15000);
    EXPECT_EQ(o["peak_airgap_efficiency_pct"].get<double>(), 82.25);
    EXPECT_EQ(o["peak_airgap_efficiency_rpm"].get<double>(), 16000);
    EXPECT_EQ(o["peak_efficiency_pct"].get<double>(), a.peaks.efficiencyPct);
    EXPECT_EQ(o["peak_power_source"], "mechanical");
    EXPECT_EQ(o["peak_torque_source"], "combined");
    const nlohmann::json& motor = o["motor"];
    // The whole object is compared, so an extra or missing key fails as well. The resistance is
    // not identifiable, and both its value and its interval are null instead of a number that
    // looks measured. The library compares numbers by value, so 80 in the expected text also
    // matches 80.0.
    EXPECT_EQ(motor, nlohmann::json::parse(R"({"kv_rpm_per_V": 1450.5, "kv_u95": 6.5,
        "resistance_ohm": null, "resistance_u95": null, "no_load_current_A": 1.25,
        "no_load_current_u95": 0.05})"));
    ASSERT_EQ(o["pulls"].size(), 2u);
    EXPECT_EQ(o["pulls"][0], nlohmann::json::parse(R"({"start_s": 0.4, "end_s": 1.2,
        "full_throttle": false, "peak_power_W": 80, "peak_power_rpm": 6000,
        "peak_torque_mNm": 150, "peak_torque_rpm": 4000})"));
    EXPECT_EQ(o["pulls"][1]["full_throttle"], true);
    EXPECT_EQ(o["flywheel_check"], nlohmann::json::parse(
                                       R"({"inertia_ratio": 0.83, "inertia_ratio_u95": 0.02,
                                           "mismatch": true})"));
    // A warning has a code for programs beside its text for people; notes are plain strings.
    ASSERT_EQ(o["warnings"].size(), 1u);
    EXPECT_EQ(o["warnings"][0]["code"], "electrical_mechanical_mismatch");
    EXPECT_EQ(o["warnings"][0]["text"], a.warnings[0].text);
    EXPECT_EQ(o["notes"], nlohmann::json::array({"2 repeated times left out"}));
}

TEST(PeaksJson, TheSheetAndEachConstantAgainstItsClaim) {
    // Kv 1450.5 ± 6.5 against 1500 claimed; the resistance not identifiable against its claim;
    // the no-load current claimed by no sheet; a run without a sheet compares nothing.
    analysis::Analysis a = withCoreFields(syntheticAnalysis());
    run::MotorSheet sheet;
    sheet.kvRpmPerV = 1500;
    sheet.resistanceOhm = 0.04;
    sheet.maxCurrentA = 60;
    // Stores the sheet in the analysis and compares the constants with it, so it has to come after
    // withCoreFields has set them.
    analysis::applySheet(a, sheet);
    const analysis::Analysis bare = withCoreFields(syntheticAnalysis());
    const std::vector<output::AnalysedRun> runs{{"runs/a", "a", &a}, {"runs/b", "b", &bare}};
    const nlohmann::json list = nlohmann::json::parse(output::peaksJson(runs));
    const nlohmann::json& o = list.at(0);
    // The sheet's object holds the claims that were made and no others: there is no key for the
    // no-load current, while the comparison further down gives it as null.
    EXPECT_EQ(o["sheet"],
              nlohmann::json::parse(
                  R"({"kv_rpm_per_V": 1500, "resistance_ohm": 0.04, "max_current_A": 60})"));
    const nlohmann::json& kv = o["sheet_comparison"]["kv_rpm_per_V"];
    EXPECT_EQ(kv["measured"], 1450.5);
    EXPECT_EQ(kv["measured_u95"], 6.5);
    EXPECT_EQ(kv["claimed"], 1500);
    EXPECT_NEAR(kv["difference_pct"].get<double>(), -3.3, 1e-9);
    EXPECT_NEAR(kv["difference_u95_pct"].get<double>(), 6.5 / 15, 1e-9);
    EXPECT_EQ(kv["tolerance_pct"], 5);
    EXPECT_EQ(kv["verdict"], "within");
    // The claim is kept although there is nothing to set against it, and the verdict tells this
    // case from a claim that was not made.
    const nlohmann::json& r = o["sheet_comparison"]["resistance_ohm"];
    EXPECT_EQ(r["measured"], nullptr);
    EXPECT_EQ(r["claimed"], 0.04);
    EXPECT_EQ(r["verdict"], "not_identifiable");
    EXPECT_EQ(o["sheet_comparison"]["no_load_current_A"], nullptr);
    // A run without a sheet has null for the sheet but still an object for the comparison, with a
    // null for each constant.
    EXPECT_EQ(list.at(1)["sheet"], nullptr);
    EXPECT_EQ(list.at(1)["sheet_comparison"],
              nlohmann::json::parse(
                  R"({"kv_rpm_per_V": null, "resistance_ohm": null, "no_load_current_A": null})"));
    // The table says the same in words, one column a constant.
    const std::string table = output::peakTable(runs);
    EXPECT_NE(table.find("-3.3 \u00b1 0.4 % of 1500: within \u00b15 %"), std::string::npos)
        << table;
    // The table shows the resistance a thousand times larger than the JSON, so the claim of 0.04
    // appears as 40.0.
    EXPECT_NE(table.find("not identifiable of 40.0"), std::string::npos) << table;
}

TEST(PeaksJson, WithoutAMainPullThePeaksAreNullAndNoEfficiencyExceedsAHundred) {
    const analysis::Analysis none = withoutMainPull(syntheticAnalysis());
    // Before the core fills its fields: no intervals, no constants, no bounds, no check.
    const analysis::Analysis bare = syntheticAnalysis();
    const std::vector<output::AnalysedRun> runs{{"none", "none", &none}, {"bare", "bare", &bare}};
    const nlohmann::json list = nlohmann::json::parse(output::peaksJson(runs));
    const nlohmann::json& o = list[0];
    for (const char* key :
         {"peak_torque_mNm", "peak_torque_mNm_u95", "peak_torque_rpm", "peak_power_W",
          "peak_power_W_u95", "peak_power_rpm", "peak_efficiency_pct", "peak_efficiency_rpm",
          "peak_flywheel_efficiency_pct", "peak_airgap_efficiency_pct", "volts_at_peak_power",
          "uncorrected_peak_power_W", "peak_power_source"})
        EXPECT_TRUE(o.at(key).is_null()) << key << " " << o[key];
    EXPECT_EQ(o["warnings"][0]["code"], "no_full_throttle_pull");
    EXPECT_EQ(o["pulls"].size(), 2u); // the pulls themselves are still given
    const nlohmann::json& b = list[1];
    EXPECT_EQ(b["peak_power_W"].get<double>(), bare.peaks.powerW);
    // The peaks are there but their intervals are not, so the peak is a number while its u95 key
    // is null.
    for (const char* key : {"peak_power_W_u95", "peak_torque_mNm_u95",
                            "peak_flywheel_efficiency_pct", "peak_airgap_efficiency_rpm"})
        EXPECT_TRUE(b.at(key).is_null()) << key;
    // The motor object stays in place with null values, whereas the flywheel check as a whole is
    // null.
    for (const auto& [key, value] : b["motor"].items())
        EXPECT_TRUE(value.is_null()) << key;
    EXPECT_TRUE(b["flywheel_check"].is_null());
    // Lists without entries are empty arrays and not null, so a reader can loop over them without
    // a test.
    EXPECT_EQ(b["pulls"], nlohmann::json::array());
    EXPECT_EQ(b["warnings"], nlohmann::json::array());
}

TEST(PeakColumns, EveryViewShowsItsColumnsAndEachKeyIsOnce) {
    const analysis::Analysis a = withCoreFields(syntheticAnalysis());
    const std::vector<output::AnalysedRun> runs{{"a", "a", &a}};
    const nlohmann::json o = nlohmann::json::parse(output::peaksJson(runs)).at(0);
    const std::string table = output::peakTable(runs);
    const std::string head = split(table, "\n")[1];
    std::vector<std::string> keys;
    // Goes through the column definitions once and looks for each column in the views its places
    // name, so a column added to the list is checked without a change here.
    for (const output::PeakColumn& column : output::peakColumns()) {
        // A key must be unique within its group; the same name may occur in another group or at
        // the top level, so the group is part of what is compared.
        const std::string key = std::string(column.group ? column.group : "") + "/" + column.key;
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0) << key;
        keys.push_back(key);
        // places is a set of bits, and a column may be in the JSON, in the table, or in both.
        if (column.places & output::kInJson) {
            const nlohmann::json& into = column.group ? o.at(column.group) : o;
            EXPECT_TRUE(into.contains(column.key)) << key;
            // The key of the interval is optional: a column without one has a null pointer and
            // nothing more to look for.
            EXPECT_TRUE(!column.u95Key || into.contains(column.u95Key)) << key;
        }
        if (column.places & output::kInTable) {
            EXPECT_NE(head.find(output::heading(column)), std::string::npos) << key;
        }
        // A column with atRpm set must be a speed itself.
        EXPECT_TRUE(!column.atRpm || column.quantity == output::Quantity::Speed) << key;
    }
}

// A constant as the sheet comparison sets it against its claim (motor_sheet.h), tolerance in %.
analysis::ConstantCheck check(double measured, double u95, double claimed, double tolerancePct) {
    analysis::MotorConstants motor;
    motor.fitted = true;
    // A NaN as the measured value makes the constant not identifiable.
    motor.kvRpmPerV = {measured, u95, std::isfinite(measured)};
    run::MotorSheet sheet;
    sheet.kvRpmPerV = claimed;
    analysis::SheetTolerances tolerances;
    tolerances.kvPct = tolerancePct;
    // The Kv slot serves for the other constants too, such as 0.0575 against 0.05: the difference
    // is relative to the claim, so the unit does not matter.
    return analysis::compareSheet(motor, sheet, tolerances).kv;
}

TEST(PeakColumns, CellsShowTheIntervalTheMissingAndTheNotIdentifiable) {
    using Kind = output::PeakCell::Kind;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        output::PeakCell cell;
        double scale;
        int decimals;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{Kind::Number, 456.66, 4.04, {}, {}}, 1, 1, "456.7 \u00b1 4.0"},
        {{Kind::Number, 456.66, nan, {}, {}}, 1, 1, "456.7"},
        {{Kind::Number, 0.0123, 0.0011, {}, {}}, 1000, 1, "12.3 \u00b1 1.1"},
        {{Kind::Number, -0.01, nan, {}, {}}, 1, 1, "0.0"},
        {{Kind::Missing, nan, nan, {}, {}}, 1, 1, "-"},
        {{Kind::NotIdentifiable, nan, nan, {}, {}}, 1, 1, "not identifiable"},
        {{Kind::Text, nan, nan, "combined", {}}, 1, 1, "combined"},
        // A constant against its claim on the run's sheet: the difference in % of the claim with
        // its interval, the claim in the column's units, and where the interval lies against the
        // tolerance (wholly inside, wholly outside, across its edge).
        {{Kind::Comparison, nan, nan, {}, check(1023, 5, 1000, 5)}, 1, 0,
         "+2.3 \u00b1 0.5 % of 1000: within \u00b15 %"},
        {{Kind::Comparison, nan, nan, {}, check(880, 4, 1000, 5)}, 1, 0,
         "-12.0 \u00b1 0.4 % of 1000: outside \u00b15 %"},
        {{Kind::Comparison, nan, nan, {}, check(0.0575, 0.006, 0.05, 15)}, 1000, 1,
         "+15.0 \u00b1 12.0 % of 50.0: undecided \u00b115 %"},
        {{Kind::Comparison, nan, nan, {}, check(nan, nan, 1.5, 20)}, 1, 2,
         "not identifiable of 1.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::cellText(c.cell, c.scale, c.decimals), c.text) << c.text;
    // An efficiency above 100 % is not shown: it becomes NaN, while exactly 100 still passes.
    EXPECT_TRUE(std::isnan(output::shownEfficiency(100.5)));
    EXPECT_EQ(output::shownEfficiency(100.0), 100.0);
}

TEST(PeakTable, ShowsTheIntervalsTheConstantsAndTheWarningsAligned) {
    const analysis::Analysis a = withCoreFields(syntheticAnalysis());
    const analysis::Analysis none = withoutMainPull(syntheticAnalysis());
    const std::vector<output::AnalysedRun> runs{{"a", "first", &a}, {"n", "second", &none}};
    const std::string table = output::peakTable(runs);
    const std::vector<std::string> lines = split(table, "\n");
    ASSERT_GE(lines.size(), 6u) << table;
    const std::string power = output::fixed(a.peaks.powerW, 1) + " \u00b1 4.3";
    const std::size_t head =
        output::displayWidth(lines[1].substr(0, lines[1].find("peak power W") + 12));
    const std::size_t at = lines[2].find(power);
    ASSERT_NE(at, std::string::npos) << table;
    EXPECT_EQ(output::displayWidth(lines[2].substr(0, at + power.size())), head) << table;
    for (const char* shown : {"1450 \u00b1 6", "not identifiable", "1.25 \u00b1 0.05", "71.5",
                              "82.2", "power mechanical, torque combined"})
        EXPECT_NE(lines[2].find(shown), std::string::npos) << shown << "\n" << table;
    // The row of the run without a main pull must not show a peak power.
    EXPECT_EQ(lines[3].find(output::fixed(none.peaks.powerW, 1)), std::string::npos) << table;
    // One run with a main pull: no spread; then the warnings and notes, each with its run.
    EXPECT_EQ(table.find("peak output power over"), std::string::npos) << table;
    EXPECT_NE(table.find("first: warning: the flywheel behaves as 0.83 \u00d7 the radius and "
                         "weight set [electrical_mechanical_mismatch]\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("second: warning: no pull at full throttle [no_full_throttle_pull]\n"),
              std::string::npos);
    EXPECT_NE(table.find("first: 2 repeated times left out\n"), std::string::npos);
}

TEST(PeakLine, TheFiguresOnThePictureWithTheirSpeedsAndIntervals) {
    const analysis::Analysis a = withCoreFields(syntheticAnalysis());
    const std::string line = output::peakLine(a);
    // The parts without a sum are made std::string explicitly, because the elements of a braced
    // list in a range-for must share one type. The intervals carry the decimals of their values:
    // 3.5 and 4.3 with one, the Kv's 6 with none.
    for (const std::string& part :
         {"peak torque " + output::fixed(a.peaks.torqueMNm, 1) + " \u00b1 3.5 mNm at " +
              output::fixed(a.peaks.torqueRpm, 0) + " RPM",
          "peak power " + output::fixed(a.peaks.powerW, 1) + " \u00b1 4.3 W at",
          std::string("efficiency at the flywheel 71.5% at 15000 RPM"),
          std::string("Kv 1450 \u00b1 6 RPM/V"), std::string("R not identifiable"),
          std::string("I0 1.25 \u00b1 0.05 A")})
        EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
    // Without a main pull the peaks drop out of the line, but the motor's constants stay.
    const std::string none = output::peakLine(withoutMainPull(syntheticAnalysis()));
    EXPECT_EQ(none.find("peak power"), std::string::npos) << none;
    EXPECT_NE(none.find("Kv 1450"), std::string::npos) << none;
}

} // namespace
