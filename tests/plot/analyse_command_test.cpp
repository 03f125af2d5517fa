// tx9 analyse run as a person runs it, on a demo run: the table, the JSON's keys, the CSV's
// columns, and the errors of a run that cannot be read.

#include "analysis/analysis.h"
#include "plot/demo_run.h"
#include "support/program_run.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using tx9test::Outcome;
using tx9test::readFile;
using tx9test::TempFolder;

// Each test starts the built program with a list of arguments and judges it by its exit status,
// its output and its error text. A status of 0 means the analysis was printed, 1 that a run could
// not be read or used, and 2 that the command line was wrong. The runs come in three kinds: a run
// folder, a saved report, and a bare run log, which holds no flywheel and needs --radius and
// --weight. Tests that need a damaged or incomplete run build it in the test's folder from the
// demo's files.
Outcome tx9(const TempFolder& folder, const std::vector<std::string>& args) {
    return tx9test::runProgram(TX9_PROGRAM, folder, args);
}

constexpr char kTx9[] = TX9_PROGRAM;
using AnalyseCommand = plottest::DemoRunSuite<kTx9>;

TEST_F(AnalyseCommand, JsonIsAListWithEveryKeyForEachKindOfRun) {
    // One flywheel is enough for three runs, as only the run log lacks its own. The values must
    // equal those of the demo run, or the peaks compared at the end would differ.
    const Outcome o = tx9(m_folder, {"analyse", "--json", s_demo->runFolder(), s_demo->report(),
                                     s_demo->runLog(), "--radius", "50", "--weight", "500"});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json list = nlohmann::json::parse(o.out);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 3u);
    for (const auto& run : list) {
        for (const char* key :
             {"run", "window_ms", "corrected", "peak_torque_mNm", "peak_torque_rpm", "peak_power_W",
              "peak_power_rpm", "peak_efficiency_pct", "peak_efficiency_rpm", "no_load_rpm",
              "uncorrected_peak_torque_mNm", "uncorrected_peak_power_W"})
            EXPECT_TRUE(run.contains(key)) << key << " in " << run.dump();
        EXPECT_GT(run["peak_power_W"].get<double>(), 0);
        // The window each run chose for itself.
        EXPECT_GT(run["window_ms"].get<double>(), 0);
    }
    // The list keeps the order of the arguments, which the indexes here rely on.
    EXPECT_EQ(list[0]["run"], s_demo->runFolder());
    EXPECT_EQ(list[0]["label"], "demo pull");
    // The same samples and flywheel, read three ways: the same peaks.
    EXPECT_DOUBLE_EQ(list[0]["peak_power_W"].get<double>(), list[2]["peak_power_W"].get<double>());
}

TEST_F(AnalyseCommand, WindowAndCorrectionOptionsReachTheAnalysis) {
    const Outcome o = tx9(m_folder, {"analyse", "--json", "--window", "120", "--no-correction",
                                     s_demo->report()});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json run = nlohmann::json::parse(o.out).at(0);
    EXPECT_EQ(run["window_ms"], 120.0);
    EXPECT_EQ(run["corrected"], false);
    // Without the correction both keys hold the same figure, so the two are compared exactly.
    EXPECT_EQ(run["peak_power_W"], run["uncorrected_peak_power_W"]);
}

TEST_F(AnalyseCommand, CsvHoldsTheSmoothedCurvesCorrectedAndNotOneRowASample) {
    const Outcome o = tx9(m_folder, {"analyse", s_demo->runFolder(), "--csv", "curves.csv"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string csv = readFile(m_folder.file("curves.csv"));
    // The CSV's lines end in a carriage return and a line feed, so the heading is cut at the pair.
    const std::string header = csv.substr(0, csv.find("\r\n"));
    EXPECT_EQ(header, "run,window_ms,segment,uncertain,time_s,rpm,smooth_rpm,volts,amps,"
                      "torque_mNm,output_power_W,input_power_W,efficiency_pct,"
                      "uncorrected_torque_mNm,uncorrected_output_power_W,"
                      "uncorrected_efficiency_pct");
    std::size_t rows = 0;
    std::size_t pull = 0;
    std::istringstream in(csv);
    std::string line;
    // Reads past the heading, so that rows counts samples only.
    std::getline(in, line);
    while (std::getline(in, line)) {
        ++rows;
        // Adds 1 for a row marked as part of the pull and 0 for another.
        pull += line.find(",pull,") != std::string::npos;
        // Sixteen columns make fifteen commas. The plain count works because the demo's label has
        // no comma in it; the carriage return that getline leaves at the end does no harm.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 15) << line;
    }
    // The run log has one record on each line that is not empty, which gives the number of rows
    // without asking the analysis.
    std::size_t records = 0;
    std::istringstream log(readFile(s_demo->runLog()));
    while (std::getline(log, line))
        records += !line.empty();
    EXPECT_EQ(rows, records);
    // Without this, a file whose rows all lack the segment would pass the counts above.
    EXPECT_GT(pull, 0u);
    // The table is still printed, the method first.
    EXPECT_EQ(o.out.rfind("step-crossing", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("demo pull"), std::string::npos) << o.out;
}

TEST_F(AnalyseCommand, ARunThatCannotBeReadNamesTheFileAndLine) {
    const std::string bad = m_folder.file("bad/save.csv");
    plottest::writeReportWithBadTime(*s_demo, bad, 5);
    const Outcome o = tx9(m_folder, {"analyse", bad});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find(bad), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("line 5"), std::string::npos) << o.err;
    // Nothing of a table may reach the output when the run fails, so a script never takes in half
    // a result.
    EXPECT_EQ(o.out, "");
}

TEST_F(AnalyseCommand, UsageErrorsExitTwoWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // A log without a flywheel, half a flywheel, and a number that is zero, negative or not a
    // number are all refused before any analysis. "50,5" is refused as a whole and not read as 50,
    // which would give wrong torques without a word.
    const std::vector<Case> cases = {
        {{"analyse"}, "a RUN is needed"},
        {{"analyse", s_demo->runLog()}, "--radius MM --weight G"},
        {{"analyse", s_demo->report(), "--window", "0"}, "--window needs a number of milliseconds above 0"},
        {{"analyse", s_demo->report(), "--window", "fast"}, "--window needs a number of milliseconds above 0"},
        {{"analyse", s_demo->runLog(), "--radius", "50"}, "--radius and --weight go together"},
        // A number of an option reads the same in every locale: "." is the point.
        {{"analyse", s_demo->runLog(), "--radius", "50,5", "--weight", "500"},
         "--radius needs a number of millimetres above 0, not \"50,5\" (\".\" is the point)"},
        {{"analyse", s_demo->report(), "--bogus"}, "--bogus"},
        {{"analyse", s_demo->report(), "--kv-tolerance", "-1"},
         "--kv-tolerance needs a number above 0"},
    };
    for (const Case& c : cases) {
        const Outcome o = tx9(m_folder, c.args);
        EXPECT_EQ(o.status, 2) << c.reason;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    }
}

// A run kept after its program was killed: its run log, no report, and a run.json whose settings
// never arrived (or a stray key in a field: "abc").
std::string recoveredRun(const tx9test::TempFolder& folder, const std::string& name,
                         const std::string& radius, const std::string& runLog) {
    std::string dir = folder.file(name);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(runLog, dir + "/Temp.dat");
    // radius is pasted into the JSON as it stands, so it must hold no quote or backslash. The
    // weight is always 500, and there is no end time, as in a run that was cut off.
    tx9test::writeFile(dir + "/run.json", R"({"format": 1, "start": "2026-12-23T18:00:00+00:00",
        "settings": {"radius": ")" + radius + R"(", "weight": "500"}, "label": "recovered"})");
    return dir;
}

TEST_F(AnalyseCommand, ARunFolderWithoutUsableFlywheelTakesTheOneGiven) {
    // An empty radius and one that is not a number must be treated alike: both folders count as
    // having no flywheel.
    const std::string blank = recoveredRun(m_folder, "blank", "", s_demo->runLog());
    const std::string stray = recoveredRun(m_folder, "stray", "abc", s_demo->runLog());
    // The command line is well formed and the fault lies in the run's file, hence status 1 and not
    // 2.
    const Outcome refused = tx9(m_folder, {"analyse", blank});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("run.json: settings.radius"), std::string::npos) << refused.err;

    // Given once: every run that needs one takes it; a folder with its own keeps its own.
    const Outcome o = tx9(m_folder, {"analyse", "--json", blank, s_demo->runFolder(), stray,
                                     s_demo->runLog(), "--radius", "50", "--weight", "500"});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json list = nlohmann::json::parse(o.out);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["label"], "recovered");
    // Run 1 is the demo folder with its own flywheel, so equal peaks show that the 50 mm and 500 g
    // given reached the other three.
    for (const auto& run : list)
        EXPECT_DOUBLE_EQ(run["peak_power_W"].get<double>(), list[1]["peak_power_W"].get<double>())
            << run["run"];

    // Given once for each run that needs one, in their order: the second flywheel is the stray
    // folder's, and a heavier flywheel gives more torque.
    const Outcome each = tx9(m_folder, {"analyse", "--json", blank, s_demo->runFolder(), stray,
                                        "--radius", "50", "--weight", "500", "--radius", "50",
                                        "--weight", "1000"});
    ASSERT_EQ(each.status, 0) << each.err;
    const nlohmann::json two = nlohmann::json::parse(each.out);
    // Torque is inertia times acceleration, and inertia grows in step with weight, so 1000 g gives
    // twice the torque of 500 g on the same samples. The uncorrected peak is the figure that
    // follows this rule directly. The margin is one part in a thousand million.
    EXPECT_NEAR(two[2]["uncorrected_peak_torque_mNm"].get<double>(),
                2 * two[0]["uncorrected_peak_torque_mNm"].get<double>(),
                1e-9 * two[0]["uncorrected_peak_torque_mNm"].get<double>());
}

TEST_F(AnalyseCommand, AMissingRunIsNamedAsMissingAndAFlywheelNobodyNeedsIsRefused) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string reason;
    };
    const std::string missing = m_folder.file("nonexistent/Temp.dat");
    // A missing file is reported before the flywheels are counted: the second case gives none, yet
    // ends with status 1. After that the number of pairs must be one for all or one for each run
    // that needs it, so two pairs for one log and two for three logs are both refused.
    const std::vector<Case> cases = {
        {{"analyse", missing, "--radius", "50", "--weight", "100"}, 1, missing + ": no such file\n"},
        {{"analyse", missing}, 1, missing + ": no such file\n"},
        {{"analyse", s_demo->report(), m_folder.file("gone")}, 1, "gone: no such file"},
        {{"analyse", s_demo->runLog()}, 2,
         "a run log holds no flywheel radius and weight; give them with --radius MM --weight G"},
        {{"analyse", s_demo->report(), "--radius", "50", "--weight", "100"}, 2,
         "--radius and --weight are for a Temp.dat, and none was given"},
        {{"analyse", s_demo->runFolder(), "--radius", "50", "--weight", "100"}, 2,
         "--radius and --weight are for a Temp.dat or a run folder whose run.json holds no usable "
         "flywheel, and none was given"},
        {{"analyse", s_demo->runLog(), "--radius", "50", "--weight", "1", "--radius", "5",
          "--weight", "1"},
         2, "(2 given, 1 needed)"},
        {{"analyse", s_demo->runLog(), s_demo->runLog(), s_demo->runLog(), "--radius", "50",
          "--weight", "1", "--radius", "5", "--weight", "1"},
         2, "once for each"},
    };
    for (const Case& c : cases) {
        const Outcome o = tx9(m_folder, c.args);
        EXPECT_EQ(o.status, c.status) << c.reason << ": " << o.err;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "") << c.reason;
    }
}

// The demo run (the simulator's 1000 Kv motor, 0.05 ohm winding behind 0.005 ohm of controller)
// with a maker's sheet in its run.json.
TEST_F(AnalyseCommand, TheMotorAgainstTheSheetOfItsRunJsonWithTolerancesToChange) {
    // With a usable radius the folder has its whole flywheel, so neither command below needs
    // --radius or --weight.
    const std::string dir = recoveredRun(m_folder, "with sheet", "50", s_demo->runLog());
    nlohmann::json json = nlohmann::json::parse(readFile(dir + "/run.json"));
    json["sheet"] = {{"kv_rpm_per_V", 1040}, {"resistance_ohm", 0.05}, {"max_current_A", 80}};
    tx9test::writeFile(dir + "/run.json", json.dump());
    const Outcome o = tx9(m_folder, {"analyse", "--json", dir});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json run = nlohmann::json::parse(o.out).at(0);
    EXPECT_EQ(run["sheet"], json["sheet"]);
    const nlohmann::json& kv = run["sheet_comparison"]["kv_rpm_per_V"];
    EXPECT_EQ(kv["claimed"], 1040);
    EXPECT_EQ(kv["measured"], run["motor"]["kv_rpm_per_V"]);
    // The motor is close to 1000 Kv, and (1000 - 1040) / 1040 is about -3.8 %. The margin of 0.5
    // leaves room for the error of the measurement.
    EXPECT_NEAR(kv["difference_pct"].get<double>(), -3.8, 0.5);
    EXPECT_EQ(kv["verdict"], "within");
    EXPECT_EQ(run["sheet_comparison"]["resistance_ohm"]["verdict"], "within");
    // run is const, so its keys must exist to be read: a constant the sheet does not claim has to
    // be present with the value null, not left out.
    EXPECT_EQ(run["sheet_comparison"]["no_load_current_A"], nullptr);

    // A tighter tolerance finds the motor slower than its sheet; the table says so in words.
    const Outcome tight = tx9(m_folder, {"analyse", dir, "--kv-tolerance", "2"});
    ASSERT_EQ(tight.status, 0) << tight.err;
    EXPECT_NE(tight.out.find("Kv vs sheet"), std::string::npos) << tight.out;
    EXPECT_NE(tight.out.find("% of 1040: outside \u00b12 %"), std::string::npos) << tight.out;
}

TEST_F(AnalyseCommand, HelpGivesTheWindowTheAnalysisDefaultsTo) {
    std::ostringstream window;
    // The expected text follows the constant, so a change of the default needs no change here but
    // must show in the help of both commands.
    if (analysis::kDefaultWindowMs == analysis::kAutomaticWindow)
        window << "(default: each run chooses its own from its climb";
    else
        window << "(default: " << analysis::kDefaultWindowMs << ")";
    for (const char* command : {"analyse", "plot"}) {
        const Outcome o = tx9(m_folder, {command, "--help"});
        ASSERT_EQ(o.status, 0) << command << o.err;
        EXPECT_NE(o.out.find("--window MS"), std::string::npos) << command;
        EXPECT_NE(o.out.find(window.str()), std::string::npos) << command << "\n" << o.out;
    }
}

} // namespace
