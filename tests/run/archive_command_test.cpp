// tx9 runs, tx9 label and tx9 export --run on the runs that tx9 replay keeps, run as a person
// runs them.
#include "app_folder/app_folder.h"
#include "run/run_archive.h"
#include "support/frames.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using tx9test::Outcome;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

// Runs TX9_PROGRAM with `folder` as its working folder, so relative arguments such as "bench.bin"
// and "--app-dir ." land in the test's own temp folder. `environment` is a piece of shell text,
// e.g. "LC_ALL=C"; a path put into it has to be quoted for the shell first.
Outcome tx9(const TempFolder& folder, const std::vector<std::string>& args,
            const std::string& environment = "") {
    return tx9test::runProgram(TX9_PROGRAM, folder, args, environment);
}

// The path is handed to a program that runs in a temp folder, so TX9_TEST_DATA has to be a path
// that holds from there as well.
std::string reference(const std::string& run) {
    return std::string(TX9_TEST_DATA) + "/" + run + "/capture.bin";
}

// Splits at '\n' alone. A line break at the end of the text adds no empty line ("a\nb\n" gives two
// lines), while an empty line in the middle counts. A '\r' stays at the end of its line, which the
// CSV test relies on.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The kept runs of a folder, newest first.
std::vector<run::KeptRun> keptRuns(const TempFolder& folder) {
    return run::RunArchive(folder.path(), "").list();
}

// Three kept runs, oldest first: a simulated bench run with a pull and a coast-down, a run during
// which no settings frame arrived (no report, no flywheel), and a run whose run.json is broken.
class KeptRuns : public ::testing::Test {
protected:
    // The replays run from oldest to newest and the archive lists newest first, hence bench at
    // index 2 and broken at 0. A failed ASSERT here keeps the test's body from running, so no test
    // sees empty paths. "Error!" is the expected answer for the capture without a settings frame:
    // the run is kept all the same.
    void SetUp() override {
        ASSERT_EQ(tx9(folder, {"sim", "--capture", "bench.bin", "--seconds", "30"}).status, 0);
        ASSERT_EQ(tx9(folder, {"replay", "--app-dir", ".", "bench.bin"}).out, "Now Ready\n");
        ASSERT_EQ(tx9(folder, {"replay", "--app-dir", ".", reference("no_settings_frame")}).out, "Error!\n");
        ASSERT_EQ(tx9(folder, {"replay", "--app-dir", ".", reference("back_to_back_small")}).out, "Now Ready\n");
        const std::vector<run::KeptRun> runs = keptRuns(folder);
        ASSERT_EQ(runs.size(), 3u);
        bench = runs[2].dir;
        noSettings = runs[1].dir;
        broken = runs[0].dir;
        // The JSON stops after a comma, so it cannot be parsed. The folder and the rest of its
        // files stay, which makes this a run that has to be listed with a problem, not one that is
        // gone.
        writeFile(broken / "run.json", "{\"format\": 1,");
    }

    // GoogleTest makes a new fixture for each test, so the tests may label, delete or damage runs
    // without touching one another. The three paths below lie inside this folder and are of use
    // only as long as it lives.
    TempFolder folder;
    fs::path bench, noSettings, broken;
};

TEST_F(KeptRuns, RunsListsThemNewestFirstWithTheirPeaksAndLabels) {
    // The label holds a real line break. A listing that printed it as it is would split the row in
    // two and shift the rows checked by index below, so it has to come out as a backslash and an
    // n.
    ASSERT_EQ(tx9(folder, {"label", bench.filename().string(), "first pull\n3S", "--app-dir", "."})
                  .status,
              0);
    const Outcome o = tx9(folder, {"runs", "--app-dir", "."});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = linesOf(o.out);
    // The heading, the three runs and at least one line of explanation below them.
    ASSERT_GE(lines.size(), 5u) << o.out;
    EXPECT_EQ(lines[0].substr(0, 3), "run");
    EXPECT_NE(lines[0].find("peak power"), std::string::npos);
    // The broken run with its reason, the run without a flywheel with "-" for its peak.
    EXPECT_EQ(lines[1].rfind(broken.filename().string(), 0), 0u) << o.out;
    EXPECT_NE(lines[1].find("cannot read: ./runs/" + broken.filename().string() + "/run.json"),
              std::string::npos)
        << lines[1];
    // rfind with position 0 can match only at the very start, so this asks whether the row begins
    // with the run's name.
    EXPECT_EQ(lines[2].rfind(noSettings.filename().string(), 0), 0u) << o.out;
    // Cuts the name off the row and reads the columns by white space. A missing peak still fills
    // its columns with "-", so the columns after it keep their places.
    std::istringstream noPeak(lines[2].substr(noSettings.filename().string().size()));
    std::string records, power, rpm;
    noPeak >> records >> power >> rpm;
    EXPECT_EQ(records, "100");
    EXPECT_EQ(power, "-");
    EXPECT_EQ(rpm, "-");
    // Why it has no peak, after its label.
    EXPECT_NE(lines[2].find("(no peak: "), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("flywheel"), std::string::npos) << lines[2];
    // The bench run: its records, a peak in watts (with its interval where the analysis gives
    // one) at an RPM, the label on one line.
    EXPECT_EQ(lines[3].rfind(bench.filename().string(), 0), 0u) << o.out;
    std::istringstream peak(lines[3].substr(bench.filename().string().size()));
    std::string watts, unit;
    // Without an interval the row reads like "123.4 W 15000", and `unit` gets the W at once. With
    // one, as in "123.4 ± 4.3 W 15000", `unit` first gets the ±; the two reads that follow take
    // 4.3 and then W, so that `rpm` is next in both cases.
    peak >> records >> watts >> unit;
    if (unit == "\u00b1")
        peak >> unit >> unit;
    peak >> rpm;
    EXPECT_EQ(records, std::to_string(keptRuns(folder)[2].records));
    EXPECT_GT(std::stod(watts), 0.0) << lines[3];
    // Only the first letter is compared because marks may be attached to the unit, as in "W!" or
    // "W*!".
    EXPECT_EQ(unit.substr(0, 1), "W") << lines[3];
    EXPECT_GT(std::stod(rpm), 1000.0) << lines[3];
    EXPECT_NE(lines[3].find("first pull\\n3S"), std::string::npos) << lines[3];
    // How the peak was found is said with it.
    EXPECT_NE(o.out.find("step-crossing"), std::string::npos) << o.out;

    // A folder without runs is no error: the status is 0 and the message names the place that was
    // looked in.
    TempFolder empty;
    const Outcome none = tx9(empty, {"runs", "--app-dir", empty.str()});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "no runs kept in " + (empty.path() / "runs").string() + "\n");
}

// tx9 runs and tx9 analyse say the same of each run: the peak power, the mark of a run whose
// figures carry warnings, and the reason a run has no peak.
TEST_F(KeptRuns, RunsMarksARunWithWarningsAndSaysWhyARunHasNoPeak) {
    // Inside this loop `bench` is a list of options for tx9 sim and hides the fixture's folder of
    // that name. The type is spelled out on the first element because the compiler deduces the
    // list's type from it; the bare braces after it would give it nothing to go by.
    for (const std::vector<std::string>& bench :
         {std::vector<std::string>{"--pulls", "2", "--seconds", "30"}, {"--no-coast"},
          {"--level", "0.3", "--seconds", "20"}}) {
        std::vector<std::string> sim = {"sim", "--capture", "more.bin"};
        sim.insert(sim.end(), bench.begin(), bench.end());
        ASSERT_EQ(tx9(folder, sim).status, 0) << bench.front();
        ASSERT_EQ(tx9(folder, {"replay", "--app-dir", ".", "more.bin"}).out, "Now Ready\n") << bench.front();
    }
    const Outcome o = tx9(folder, {"runs", "--app-dir", "."});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = linesOf(o.out);
    std::size_t warned = 0;
    for (const run::KeptRun& k : keptRuns(folder)) {
        if (!k.problem.empty())
            continue;
        // The space after the name keeps a run from being found in the row of another whose longer
        // name begins the same way.
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(k.name + " ", 0) == 0;
        });
        ASSERT_NE(line, lines.end()) << k.name << "\n" << o.out;
        // tx9 analyse serves as the yardstick. Where it fails on a run, the listing must still
        // have the row, with a reason in place of the peak.
        const Outcome analysed = tx9(folder, {"analyse", "--json", k.dir.string()});
        if (analysed.status != 0) {
            EXPECT_NE(line->find("(no peak: "), std::string::npos) << *line;
            continue;
        }
        const nlohmann::json run = nlohmann::json::parse(analysed.out).at(0);
        const bool marked = line->find(" W!") != std::string::npos ||
                            line->find(" W*!") != std::string::npos;
        // The analysis succeeded but found no peak. Its first warning is then the reason the
        // listing has to give; the ASSERT makes sure there is one before element 0 is read.
        if (run["peak_power_W"].is_null()) {
            ASSERT_FALSE(run["warnings"].empty()) << analysed.out;
            EXPECT_NE(line->find("(no peak: " + run["warnings"][0]["text"].get<std::string>()),
                      std::string::npos)
                << *line;
            continue;
        }
        // The listing shows one decimal, so the full figure is rounded the same way before it is
        // looked for: 214.26 is sought as "214.3".
        char power[32];
        std::snprintf(power, sizeof power, "%.1f", run["peak_power_W"].get<double>());
        EXPECT_NE(line->find(power), std::string::npos) << power << " in " << *line;
        EXPECT_EQ(marked, !run["warnings"].empty()) << *line << "\n" << run["warnings"];
        warned += marked;
    }
    // Checked both ways: the line explaining the mark is there when at least one row carries it,
    // and absent when none does.
    EXPECT_EQ(warned > 0, o.out.find("! a run whose figures carry warnings") != std::string::npos)
        << o.out;
}

// The listing comes from the run catalogue, made from the folders: it follows a folder deleted
// by hand, a label and tags set, and a catalogue damaged on disk is made again with a line.
TEST_F(KeptRuns, RunsFollowsTheFoldersThroughTheCatalogue) {
    // Gives the names in the order the program printed them, so each comparison below checks the
    // order as well as the choice. EXPECT is used because ASSERT returns without a value, which a
    // lambda that returns one does not allow.
    const auto listed = [&](const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"runs", "--app-dir", ".", "--json"};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = tx9(folder, args);
        EXPECT_EQ(o.status, 0) << o.err;
        std::vector<std::string> names;
        for (const auto& run : nlohmann::json::parse(o.out))
            names.push_back(run.at("run").get<std::string>());
        return names;
    };
    const std::string b = bench.filename().string(), n = noSettings.filename().string(),
                      x = broken.filename().string();
    EXPECT_EQ(listed(), (std::vector<std::string>{x, n, b}));
    const fs::path file = folder.path() / "runs" / "catalogue.sqlite";
    EXPECT_TRUE(fs::is_regular_file(file));
    // The figures are kept in run.json: a run log never analysed since is not read again.
    EXPECT_TRUE(run::readRunJson(bench).contains("figures"));

    ASSERT_EQ(tx9(folder, {"tag", b, "race", "4S", "--app-dir", "."}).status, 0);
    ASSERT_EQ(tx9(folder, {"tag", n, "4S", "--app-dir", "."}).status, 0);
    ASSERT_EQ(tx9(folder, {"label", n, "Evening pull", "--app-dir", "."}).status, 0);
    // Several --tag options narrow the choice: 4S alone finds both runs, 4S with race only the one
    // that has both. --label finds part of a label whatever its case, "evening" in "Evening pull".
    // Sorted by peak power, the run that has a peak comes before those without.
    EXPECT_EQ(listed({"--tag", "4S"}), (std::vector<std::string>{n, b}));
    EXPECT_EQ(listed({"--tag", "4S", "--tag", "race"}), (std::vector<std::string>{b}));
    EXPECT_EQ(listed({"--label", "evening"}), (std::vector<std::string>{n}));
    EXPECT_EQ(listed({"--sort", "peak_power", "--limit", "1"}), (std::vector<std::string>{b}));
    // Takes away "race" alone. The run keeps 4S, which the check after the catalogue is made again
    // depends on.
    ASSERT_EQ(tx9(folder, {"tag", b, "race", "--untag", "--app-dir", "."}).status, 0);
    EXPECT_TRUE(listed({"--tag", "race"}).empty());
    const Outcome text = tx9(folder, {"runs", "--app-dir", ".", "--tag", "4S"});
    EXPECT_NE(text.out.find("Evening pull (tags: 4S)"), std::string::npos) << text.out;
    EXPECT_EQ(tx9(folder, {"runs", "--app-dir", ".", "--tag", "none"}).out,
              "no kept run in ./runs matches\n");

    fs::remove_all(noSettings);
    EXPECT_EQ(listed(), (std::vector<std::string>{x, b}));

    // Overwrites the database with bytes that are no SQLite file. The write-ahead log and
    // shared-memory files beside it go too, so that SQLite cannot bring back old pages from them;
    // fs::remove does not mind a file that is not there.
    writeFile(file, std::string(4096, '#'));
    for (const char* suffix : {"-wal", "-shm"})
        fs::remove(file.string() + suffix);
    const Outcome damaged = tx9(folder, {"runs", "--app-dir", "."});
    EXPECT_EQ(damaged.status, 0) << damaged.err;
    EXPECT_NE(damaged.err.find("catalogue.sqlite"), std::string::npos) << damaged.err;
    EXPECT_NE(damaged.err.find("made again from the run folders"), std::string::npos)
        << damaged.err;
    // Two runs are left by now, so with the heading they take three of the six lines. The message
    // about the damage went to the error stream and must not add a line here.
    EXPECT_EQ(linesOf(damaged.out).size(), 6u) << damaged.out;
    EXPECT_EQ(listed({"--tag", "4S"}), (std::vector<std::string>{b})) << "tags live in run.json";
    // A second listing without the message shows that the new catalogue was stored, not just used
    // once in memory.
    EXPECT_TRUE(tx9(folder, {"runs", "--app-dir", "."}).err.empty()) << "said once";
}

// --json and --csv give every field of the catalogue; options that cannot be used are refused.
TEST_F(KeptRuns, RunsGivesJsonAndCsvAndRefusesWhatItCannotUse) {
    ASSERT_EQ(tx9(folder, {"label", bench.string(), "a, \"quoted\" label"}).status, 0);
    const Outcome json = tx9(folder, {"runs", "--app-dir", ".", "--json", "--sort", "kv"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json runs = nlohmann::json::parse(json.out);
    ASSERT_EQ(runs.size(), 3u);
    const nlohmann::json& first = runs.at(0);
    EXPECT_EQ(first.at("run"), bench.filename().string()) << "the only run with a Kv first";
    EXPECT_EQ(first.at("id").get<std::string>(),
              run::readRunJson(bench).at("id").get<std::string>());
    EXPECT_EQ(first.at("label"), "a, \"quoted\" label");
    EXPECT_GT(first.at("peak_power_W").get<double>(), 0.0);
    EXPECT_GT(first.at("motor_constants").at("kv_rpm_per_V").get<double>(), 0.0);
    // The numbers are compared exactly, not within a tolerance: the catalogue has to give the peak
    // and the Kv just as the analysis does, without rounding them.
    const nlohmann::json analysed =
        nlohmann::json::parse(tx9(folder, {"analyse", "--json", bench.string()}).out).at(0);
    EXPECT_EQ(first.at("peak_power_W"), analysed.at("peak_power_W"));
    EXPECT_EQ(first.at("motor_constants").at("kv_rpm_per_V"),
              analysed.at("motor").at("kv_rpm_per_V"));
    EXPECT_FALSE(runs.at(1).at("problem").is_null()) << "then the runs without a Kv, newest first";

    const Outcome csv = tx9(folder, {"runs", "--app-dir", ".", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = linesOf(csv.out);
    // A heading and one line per run. The lines end in "\r\n", of which linesOf leaves the '\r'.
    // The bench run is the oldest and so comes last; its label holds a comma and quotes, so the
    // field is put in quotes and each quote inside is doubled.
    ASSERT_EQ(lines.size(), 4u) << csv.out;
    EXPECT_EQ(lines[0].rfind("run,id,problem,start,", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].back(), '\r');
    EXPECT_NE(lines[3].find(",\"a, \"\"quoted\"\" label\","), std::string::npos) << lines[3];

    // Misuse of the command line ends with status 2 and a message that says what is wrong. The two
    // dates fail for different reasons: one is not written year first, the other has a month 13.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"runs", "--sort", "power"}, "--sort is one of date|peak_power|peak_torque|kv|label"},
        {{"runs", "--limit", "-1"}, "--limit needs a whole number"},
        {{"runs", "--since", "23.12.2026"}, "--since needs a date"},
        {{"runs", "--until", "2026-13-01"}, "--until needs a date"},
        {{"runs", "--json", "--csv"}, "--json and --csv cannot be given together"},
        {{"tag", bench.string()}, "a run and at least one tag are needed"},
        {{"tag", bench.string(), " padded"}, "begins or ends with a space"},
    };
    for (const auto& r : refused) {
        const Outcome o = tx9(folder, r.args);
        EXPECT_EQ(o.status, 2) << r.args[1];
        EXPECT_NE(o.err.find(r.says), std::string::npos) << r.args[1] << ": " << o.err;
    }
}

// --since and --until take a day or a moment, in local time or with its offset.
TEST_F(KeptRuns, RunsFiltersByTheDayOrMomentTheRunsStarted) {
    const std::string start = run::readKeptRun(bench).start; // 2026-12-25T15:02:51+00:00
    const std::string day = start.substr(0, 10);
    const auto names = [&](const std::vector<std::string>& more) {
        std::vector<std::string> args = {"runs", "--app-dir", ".", "--json"};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = tx9(folder, args);
        EXPECT_EQ(o.status, 0) << o.err;
        return nlohmann::json::parse(o.out).size();
    };
    // The broken run's start is its folder's name: the same day.
    EXPECT_EQ(names({"--since", day}), 3u);
    // A bare day given to --until reaches to the end of that day. Taken as its first moment,
    // 2026-12-25T00:00, it would leave out a run started at 15:02:51.
    EXPECT_EQ(names({"--until", day}), 3u);
    EXPECT_EQ(names({"--since", day, "--until", day}), 3u);
    EXPECT_EQ(names({"--until", "2000-01-01"}), 0u);
    EXPECT_EQ(names({"--since", "2999-01-01T00:00Z"}), 0u);
    // The first 19 characters are the date and time, the rest the offset. The bench run is the
    // oldest and started at just this second, so a count of 3 shows that --since includes its own
    // bound.
    EXPECT_EQ(names({"--since", start.substr(0, 19) + start.substr(19)}), 3u)
        << "to the second, with its offset";
}

// Labels the run by path and then by name, and the second label replaces the first. The comparison
// is between ordered_json values, for which the order of keys counts too, so no other field may be
// lost, changed or moved.
TEST_F(KeptRuns, LabelChangesTheLabelAloneAndRefusesWhatIsNoKeptRun) {
    const nlohmann::ordered_json before = run::readRunJson(bench);
    const Outcome byPath = tx9(folder, {"label", bench.string(), "by path", "--app-dir", "."});
    EXPECT_EQ(byPath.status, 0) << byPath.err;
    const Outcome byName =
        tx9(folder, {"label", bench.filename().string(), "by name, \"quoted\"", "--app-dir", "."});
    EXPECT_EQ(byName.status, 0) << byName.err;
    nlohmann::ordered_json expected = before;
    expected["label"] = "by name, \"quoted\"";
    EXPECT_EQ(run::readRunJson(bench), expected);

    // Status 1 means that the run named is not one, status 2 that an argument is missing.
    // "../runs" leads to a folder that exists, the archive itself, and must still not pass as a
    // run's name.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } refused[] = {
        {{"label", "2020-01-01_00-00-00", "x", "--app-dir", "."},
         1,
         "no kept run 2020-01-01_00-00-00"},
        {{"label", "../runs", "x", "--app-dir", "."}, 1, "no kept run ../runs"},
        {{"label", folder.str(), "x", "--app-dir", "."}, 1, "run.json"},
        {{"label", bench.string()}, 2, "a run and the label's text are needed"},
    };
    for (const auto& r : refused) {
        const Outcome o = tx9(folder, r.args);
        EXPECT_EQ(o.status, r.status) << r.args[1];
        EXPECT_NE(o.err.find(r.says), std::string::npos) << r.args[1] << ": " << o.err;
    }
    // The temp folder was given as a run above. The refusal must not have left a run.json in it.
    EXPECT_FALSE(fs::exists(folder.path() / "run.json"));
}

// The settings of run.json make the report that Stop made, byte for byte; a run without them
// needs them given; a report a run has is never replaced.
TEST_F(KeptRuns, ExportOfAKeptRunTakesItsSettingsFromRunJson) {
    const Outcome again = tx9(folder, {"export", "--run", bench.string(), "--out", "again.csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readFile(folder.path() / "again.csv"), readFile(bench / "save.csv"));

    const std::string keptReport = readFile(bench / "save.csv");
    // Without --out the report goes into the run's own folder, as save.csv. This run has one
    // already, so the export fails and the file must keep its content.
    const Outcome replace = tx9(folder, {"export", "--run", bench.filename().string()});
    EXPECT_EQ(replace.status, 1);
    EXPECT_NE(replace.err.find("never replaced"), std::string::npos) << replace.err;
    EXPECT_EQ(readFile(bench / "save.csv"), keptReport);

    const Outcome missing = tx9(folder, {"export", "--run", noSettings.string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("give --radius"), std::string::npos) << missing.err;
    // The same command without --out is accepted here, since this run has no report yet. The
    // result is compared with an export straight from the run's log with the same four settings.
    const Outcome given = tx9(folder, {"export", "--run", noSettings.string(), "--radius", "30",
                                       "--weight", "100", "--neutral", "1500", "--full", "2000"});
    ASSERT_EQ(given.status, 0) << given.err;
    const Outcome byHand =
        tx9(folder, {"export", "--log", (noSettings / "Temp.dat").string(), "--out", "hand.csv",
                     "--radius", "30", "--weight", "100", "--neutral", "1500", "--full", "2000"});
    ASSERT_EQ(byHand.status, 0) << byHand.err;
    EXPECT_EQ(readFile(noSettings / "save.csv"), readFile(folder.path() / "hand.csv"));

    // --run and --log each name the log to export, so giving both is refused as misuse.
    const Outcome both = tx9(folder, {"export", "--run", bench.string(), "--log", "Temp.dat"});
    EXPECT_EQ(both.status, 2);
}

// Installed, tx9 replay, tx9 runs and tx9 label agree on where the runs are without being told:
// where the recording program keeps them, the per-user data folder, from whatever folder they
// are typed in.
TEST(ArchiveCommands, InstalledReplayRunsAndLabelAgreeOnThePerUserFolder) {
    TempFolder root;
    // Builds a small installation: a copy of the program in prefix/bin and the data folder that
    // belongs to it. Both have to be there before the copy is first run.
    const fs::path bin = root.path() / "prefix" / "bin";
    fs::create_directories(bin);
    fs::create_directories(app::installedDataFolder(bin));
    fs::copy_file(TX9_PROGRAM, bin / "tx9");
    const fs::path userFolder = root.path() / "xdg" / "kavra-tx9-data";
    // HOME and XDG_DATA_HOME both point into the temp root, so the test neither reads nor writes
    // the data of whoever runs it.
    const std::string environment = "HOME=" + tx9test::shellQuoted(root.file("home")) +
                                    " XDG_DATA_HOME=" + tx9test::shellQuoted(root.file("xdg"));
    const std::string installed = (bin / "tx9").string();
    // A folder with no tie to the installation. None of the commands below gets --app-dir, so
    // files turning up here would mean that the program went by its working folder.
    TempFolder elsewhere;
    const Outcome replay = tx9test::runProgram(
        installed, elsewhere, {"replay", reference("back_to_back_small")}, environment);
    ASSERT_EQ(replay.out, "Now Ready\n") << replay.err;
    for (const char* name : {"Temp.dat", "save.csv", "runs"})
        EXPECT_FALSE(fs::exists(elsewhere.path() / name)) << name << " where it was typed";
    const std::vector<run::KeptRun> kept = run::RunArchive(userFolder, "").list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(fs::exists(userFolder / "Temp.dat"));
    const std::string name = kept[0].name;

    const Outcome label =
        tx9test::runProgram(installed, elsewhere, {"label", name, "kept by the menu"}, environment);
    ASSERT_EQ(label.status, 0) << label.err;
    const Outcome runs = tx9test::runProgram(installed, elsewhere, {"runs"}, environment);
    ASSERT_EQ(runs.status, 0) << runs.err;
    const std::vector<std::string> lines = linesOf(runs.out);
    ASSERT_GE(lines.size(), 2u) << runs.out;
    EXPECT_EQ(lines[1].rfind(name, 0), 0u) << runs.out;
    EXPECT_NE(lines[1].find("kept by the menu"), std::string::npos) << runs.out;
    EXPECT_FALSE(fs::exists(elsewhere.path() / "runs"));
}

// A run kept where the window showed "75,5" is exported the same under a locale with a point.
TEST(ArchiveCommands, ExportReadsSettingsKeptWithEitherSeparator) {
    TempFolder folder;
    const std::string locales = folder.file("locales");
    fs::create_directory(locales);
    // Compiles the German locale into the temp folder, so the test does not depend on the locales
    // installed on the machine. LOCPATH then tells glibc where to look for it. Where localedef is
    // missing or fails, the test is skipped.
    if (std::system(("localedef -i de_DE -f UTF-8 " +
                     tx9test::shellQuoted(locales + "/de_DE.UTF-8") + " >/dev/null 2>&1")
                        .c_str()) != 0)
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    // The frame carries the radius in tenths: 755 becomes "75,5" under the German locale.
    const tx9test::Bytes capture = tx9test::concat({tx9test::settingsFrame(755, 12345, 22, 2, 38),
                                                    tx9test::measurementFrame(150, 1234, 50, 1)});
    writeFile(folder.path() / "run.bin", std::string(capture.begin(), capture.end()));
    const std::string german = "LOCPATH=" + tx9test::shellQuoted(locales) + " LC_ALL=de_DE.UTF-8";
    ASSERT_EQ(tx9(folder, {"replay", "--app-dir", ".", "run.bin"}, german).status, 0);
    const fs::path kept = keptRuns(folder).at(0).dir;
    // Makes sure of the premise: with a point in the kept text, the loop below would pass without
    // testing the comma.
    ASSERT_EQ(run::readRunJson(kept).at("settings").at("radius"), "75,5");

    // Under LC_ALL=C a plain number parser would stop at the comma and read 75 for 75.5. Both
    // exports must equal the report made during the replay.
    for (const std::string& environment : {std::string("LC_ALL=C"), german}) {
        // Without this, a second export that wrote nothing could pass on the file of the first
        // round.
        fs::remove(folder.path() / "out.csv");
        const Outcome o =
            tx9(folder, {"export", "--run", kept.string(), "--out", "out.csv"}, environment);
        ASSERT_EQ(o.status, 0) << environment << ": " << o.err;
        EXPECT_EQ(readFile(folder.path() / "out.csv"), readFile(kept / "save.csv")) << environment;
    }
}

} // namespace
