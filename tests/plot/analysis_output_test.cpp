// The texts of an analysis on hand-made analyses: the CSV's columns and rows, the JSON's keys and
// values, the peak table's alignment.

#include "plot/analysis_output.h"
#include "plot/synthetic_analysis.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

using plottest::Shape;
using plottest::syntheticAnalysis;

// The tests give two synthetic analyses, one corrected and one not, to the writers of the CSV, the
// JSON and the peak table, and take the text apart again to compare it with the numbers that went
// in. This splitter serves the CSV and the table: it keeps empty parts, so a text that ends in the
// separator yields an empty last part. The separator must not be empty, or the search would never
// move on.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        // On the last part at is npos and the length becomes huge; substr then stops at the end of
        // the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + separator.size();
    }
}

// runs holds pointers to a and b, which therefore stand before it. A copy would still point into
// the first object, so each test makes its own.
struct TwoRuns {
    analysis::Analysis a = syntheticAnalysis();
    analysis::Analysis b = syntheticAnalysis(Shape{250, 15, 18000}, false);
    std::vector<plot::AnalysedRun> runs{{"runs/a", "pull, \"hot\"", &a}, {"b/save.csv", "b", &b}};
};

TEST(CurvesCsv, OneHeaderThenARowASampleWithTheCurvesCorrectedAndNot) {
    TwoRuns two;
    std::ostringstream out;
    plot::writeCurvesCsv(out, two.runs);
    std::vector<std::string> lines = split(out.str(), "\r\n");
    ASSERT_EQ(lines.back(), "");
    // The empty part after the final line break is no row, and must go before the count.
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
    // The quoted label holds a comma of its own, so the split starts after it, at the window. That
    // leaves 15 of the 16 columns: window, segment and uncertain first, then the 12 numbers of
    // expected from item 3 on.
    const std::vector<std::string> items = split(row.substr(row.find(",200,") + 1), ",");
    ASSERT_EQ(items.size(), 15u);
    const analysis::Curves& c = two.a.curves;
    // Must keep the order of the CSV's columns, as values are matched by position alone.
    const std::vector<double> expected = {c.timeS[i],        c.rpm[i],          c.smoothRpm[i],
                                          c.volts[i],        c.amps[i],         c.torqueMNm[i],
                                          c.outputPowerW[i], c.inputPowerW[i],  c.efficiencyPct[i],
                                          c.accelTorqueMNm[i], c.uncorrectedPowerW[i],
                                          c.uncorrectedEfficiencyPct[i]};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(std::stod(items[3 + k]), expected[k]) << "column " << k; // exact round trip
    // Segments and less certain samples are marked.
    EXPECT_NE(lines[1 + two.a.coast.begin].find(",coast,"), std::string::npos);
    // The first sample belongs to no segment, which leaves that column empty, and is marked 1 as
    // less certain.
    EXPECT_NE(lines[1].find(",,1,"), std::string::npos) << lines[1];
    // The second run's rows follow the first's with no second heading, so its first row is at 1
    // plus the first run's samples.
    EXPECT_EQ(lines[1 + two.a.curves.timeS.size()].rfind("b,200,", 0), 0u);
}

TEST(PeaksJson, AListWithOneObjectARunHoldingEveryPeakKey) {
    TwoRuns two;
    const nlohmann::json list = nlohmann::json::parse(plot::peaksJson(two.runs));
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
    EXPECT_EQ(list[1]["correction_note"], "no usable coast-down");
    EXPECT_EQ(list[0]["window_ms"], 200.0);
    EXPECT_EQ(list[0]["peak_torque_mNm"].get<double>(), two.a.peaks.torqueMNm);
    EXPECT_EQ(list[0]["uncorrected_peak_power_W"].get<double>(), two.a.uncorrectedPeaks.powerW);
    EXPECT_EQ(list[0]["method"], analysis::methodText(two.a.options));
}

TEST(PeakTable, TheMethodThenAlignedColumnsAndTheSpreadOfSeveralRuns) {
    TwoRuns two;
    const std::string table = plot::peakTable(two.runs);
    std::vector<std::string> lines = split(table, "\n");
    // The method, the heading, two rows and the line on the spread; the indexes below need all
    // five.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], analysis::methodText(two.a.options));
    // Every number column ends at the same place in the heading and the rows.
    const std::string& head = lines[1];
    // The place just after the heading's last letter. Numbers are aligned on the right, so each
    // must end there however many digits it has.
    const std::size_t powerEnd = head.find("power W") + std::string("power W").size();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", two.a.peaks.powerW);
    EXPECT_EQ(lines[2].find(text) + std::strlen(text), powerEnd) << table;
    std::snprintf(text, sizeof text, "%.1f", two.b.peaks.powerW);
    EXPECT_EQ(lines[3].find(text) + std::strlen(text), powerEnd) << table;
    EXPECT_NE(lines[3].find("none: no usable coast-down"), std::string::npos);
    EXPECT_EQ(lines[4].rfind("peak output power over 2 runs", 0), 0u) << table;
}

} // namespace
