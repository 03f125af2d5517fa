// The run catalogue against the run folders it is made from: it follows folders added, removed,
// copied and edited by hand; a damaged catalogue is made again with a note; the listing's
// filters and orders; a run's figures analysed once and again only when the run changed.
#include "catalogue/catalogue.h"
#include "catalogue/run_figures.h"

#include "analysis/analysis.h"
#include "run/run_archive.h"
#include "run/run_files.h"
#include "support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using catalogue::Catalogue;
using catalogue::RunQuery;
using catalogue::RunRow;
using catalogue::Sort;
using tx9test::TempFolder;
using tx9test::writeFile;

// A run log of `records` records, one every 20 ms, the speed climbing.
std::string runLog(int records) {
    // Three records, for example, give the times 0, 0.02 and 0.04 and the speeds 1000, 1100 and
    // 1200. A different count gives a log of different length, which later tests use to make a run
    // count as changed.
    std::string log;
    for (int i = 0; i < records; ++i)
        log += std::to_string(i * 0.02) + ",12.5,3.2," + std::to_string(1000 + 100 * i) + "\r\n";
    return log;
}

// Keeps a run into the folder's archive as the recording program does, started at `start`
// (seconds since the epoch), and returns its folder.
fs::path keepRun(const TempFolder& folder, std::int64_t start, int records = 5) {
    // The log has to lie in the folder before keep is called, since the record passed to it
    // carries the run's details but no samples. Each call overwrites the log of the run before.
    writeFile(folder.path() / run::kRunLogName, runLog(records));
    run::RunRecord record;
    record.start = std::chrono::system_clock::time_point(std::chrono::seconds(start));
    record.stop = record.start + std::chrono::seconds(30);
    record.port = 3;
    record.device = "/dev/ttyUSB0";
    record.lineSettings = "115200,N,8,1";
    record.settings = {"50", "500", "1500", "2000", "20"};
    record.status = "Now Ready";
    return run::RunArchive(folder.path(), "test").keep(record);
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as the
// filtering.
std::vector<std::string> foldersOf(const std::vector<RunRow>& rows) {
    std::vector<std::string> names;
    for (const RunRow& r : rows)
        names.push_back(r.folder);
    return names;
}

// Joins the notes so that one search covers them all; the text is empty exactly when there are no
// notes.
std::string noteText(const Catalogue& c) {
    std::string text;
    for (const std::string& n : c.notes())
        text += n + "\n";
    return text;
}

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kMonday = 1'798'000'000; // 2026-12-23 in the early hours, UTC

// The numbers returned by update count the run folders that were added, changed or removed since
// the last call. They run 2, 0, 3, 2 here, and then 0 for a second catalogue on the same folder.
TEST(Catalogue, FollowsTheRunFoldersAddedRemovedCopiedAndEditedByHand) {
    TempFolder folder;
    const fs::path a = keepRun(folder, kMonday);
    const fs::path b = keepRun(folder, kMonday + 60);
    Catalogue c(folder.path());
    EXPECT_EQ(c.update(), 2u);
    std::vector<RunRow> rows = c.rows();
    // The listing is newest first by default: b started 60 seconds after a, so a is rows[1].
    ASSERT_EQ(foldersOf(rows), (std::vector<std::string>{b.filename(), a.filename()}));
    // A reference into rows, good only until rows is assigned again further down.
    const RunRow& row = rows[1];
    EXPECT_EQ(row.uuid, run::readRunJson(a).at("id").get<std::string>());
    EXPECT_EQ(row.uuid.size(), 36u) << row.uuid;
    EXPECT_EQ(row.startUnix, kMonday);
    EXPECT_EQ(row.port, 3);
    EXPECT_EQ(row.device, "/dev/ttyUSB0");
    EXPECT_EQ(row.settings.radius, "50");
    EXPECT_EQ(row.records, 5u);
    EXPECT_EQ(row.status, "Now Ready");
    EXPECT_EQ(row.log, catalogue::stampOf(a / run::kRunLogName));
    // update only reads the folders; figures come from addFigures, which hasn't been called.
    EXPECT_FALSE(row.figures);
    EXPECT_EQ(c.update(), 0u) << "nothing changed, nothing read again";

    // The same run in another place of the archive is the same run: its identity goes with it.
    fs::copy(a, folder.path() / "runs" / "copied", fs::copy_options::recursive);
    // A hand's edit in place (the same file, new bytes), and an edit through the archive.
    std::string json = tx9test::readFile(b / run::kRunJsonName);
    // 11 is the length of the empty label entry being replaced, quotes, colon and space included.
    // If the entry weren't there, find would give npos and replace would throw, so the test can't
    // go on with an unedited text.
    json.replace(json.find("\"label\": \"\""), 11, "\"label\": \"hand\"");
    {
        // Opening for input as well as output keeps the existing file and its bytes instead of
        // truncating it. The new text is four bytes longer than the old, so it covers all of it
        // and leaves no tail.
        std::ofstream out(b / run::kRunJsonName, std::ios::binary | std::ios::in);
        out << json;
    }
    run::setRunText(a, "motor", "2207 1750Kv");
    // The tag "race" is given twice and must be kept once, at its first place.
    run::setRunTags(a, {"race", "new prop", "race"}, true);
    // Three folders: the new copy, b edited by hand and a edited through the archive. The copy was
    // taken before a was edited, so it has neither the motor nor the tags.
    EXPECT_EQ(c.update(), 3u);
    rows = c.rows();
    ASSERT_EQ(rows.size(), 3u);
    // Returns a copy of the row and looks in rows as it stands at the time of the call. The name
    // must be present, as the result of the search is used without a check.
    const auto rowNamed = [&](const std::string& name) {
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const RunRow& r) { return r.folder == name; });
    };
    EXPECT_EQ(rowNamed("copied").uuid, rowNamed(a.filename()).uuid);
    EXPECT_EQ(rowNamed(b.filename()).label, "hand");
    EXPECT_EQ(rowNamed(a.filename()).motor, "2207 1750Kv");
    EXPECT_EQ(rowNamed(a.filename()).tags, (std::vector<std::string>{"race", "new prop"}));

    // A folder deleted by hand leaves the listing; a run.json broken by hand is listed with why.
    fs::remove_all(a);
    writeFile(b / run::kRunJsonName, "{\"format\": 1,");
    // One folder removed and one changed.
    EXPECT_EQ(c.update(), 2u);
    rows = c.rows();
    ASSERT_EQ(foldersOf(rows), (std::vector<std::string>{b.filename(), "copied"}));
    EXPECT_NE(rows[0].problem.find("run.json"), std::string::npos) << rows[0].problem;
    // The start survives the broken run.json, so b still sorts ahead of the copy, which has a's
    // earlier start.
    EXPECT_EQ(rows[0].startUnix, run::startSeconds(run::readKeptRun(b)));

    // Another program (a second listing) sees what this one wrote.
    Catalogue other(folder.path());
    // The second catalogue opens while the first is still alive and finds nothing to read again,
    // so the first one's changes are already stored.
    EXPECT_EQ(other.update(), 0u);
    EXPECT_EQ(other.rows(), rows);
    // A broken run.json is told in its row's problem text; the notes are about the catalogue
    // itself.
    EXPECT_TRUE(c.notes().empty()) << noteText(c);
}

// Whatever happened to the file, the catalogue is made again from the folders and lists every
// run; a damaged file is said, a missing one is not.
TEST(Catalogue, ADamagedCatalogueIsMadeAgainFromTheFoldersWithANote) {
    const struct {
        const char* what;
        std::function<void(const fs::path& file)> damage;
        const char* note; // empty: no note
    } cases[] = {
        {"missing", [](const fs::path& f) { fs::remove(f); }, ""},
        {"not a database",
         [](const fs::path& f) { writeFile(f, std::string(8192, 'x')); }, "is not a database"},
        {"cut short",
         [](const fs::path& f) {
             // The first 100 bytes stay as they were, so the file still begins like a real one and
             // the damage shows only beyond that.
             const std::string bytes = tx9test::readFile(f);
             writeFile(f, bytes.substr(0, 100));
         },
         "made again"},
        {"pages overwritten",
         [](const fs::path& f) {
             // The first 4096 bytes stay intact and the rest is filled with a repeating pattern:
             // byte 4096 becomes 0, byte 4097 becomes 7, and so on modulo 256. The file keeps its
             // size and its beginning.
             std::string bytes = tx9test::readFile(f);
             for (std::size_t i = 4096; i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>(i * 7);
             writeFile(f, bytes);
         },
         "made again"},
        {"a folder in its place",
         [](const fs::path& f) {
             // The file has to go first, as a folder can't be made where a file of that name
             // exists.
             fs::remove(f);
             fs::create_directory(f);
         },
         "not a regular file"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempFolder folder;
        for (int i = 0; i < 3; ++i)
            keepRun(folder, kMonday + i * 60);
        fs::path file;
        {
            // The inner block closes the catalogue before its file is damaged; only the path is
            // carried out of it.
            Catalogue c(folder.path());
            c.update();
            file = c.path();
            // Everything in the file itself, none in its write-ahead log.
            ASSERT_EQ(c.rows().size(), 3u);
        }
        // With the side files gone, the damaged file is all the next catalogue finds. Removing a
        // file that doesn't exist is no error for fs::remove.
        for (const char* suffix : {"-wal", "-shm"})
            fs::remove(file.string() + suffix);
        k.damage(file);
        Catalogue c(folder.path());
        c.update();
        // As the archive lists them: a folder in the catalogue's place is one more, unreadable.
        const std::size_t listed = run::RunArchive(folder.path(), "").list().size();
        // Three runs were kept. In the last case the folder standing in the catalogue's place is
        // listed too, which makes four.
        EXPECT_EQ(listed, fs::is_directory(file) ? 4u : 3u);
        EXPECT_EQ(c.rows().size(), listed);
        EXPECT_EQ(c.size(), listed);
        if (*k.note == '\0')
            EXPECT_TRUE(c.notes().empty()) << noteText(c);
        else
            EXPECT_NE(noteText(c).find(k.note), std::string::npos) << noteText(c);
    }
}

// Figures as an analysis would keep them, so the filters and orders have something to go by.
void giveFigures(const fs::path& dir, double powerW, double torqueMNm, double kv, bool warned) {
    // The stamp of the log, the radius and the weight are taken from the run itself, so the
    // figures count as current. Call this after the log and settings are final, or the figures
    // would be out of date at once. A power of NaN stands for a run without a main pull.
    const run::KeptRun kept = run::readKeptRun(dir);
    catalogue::RunFigures f;
    f.analysisVersion = analysis::kVersion;
    f.log = catalogue::stampOf(dir / run::kRunLogName);
    f.radius = kept.settings.radius;
    f.weight = kept.settings.weight;
    f.mainPull = std::isfinite(powerW);
    f.peakPowerW = powerW;
    f.peakTorqueMNm = torqueMNm;
    f.motorFitted = true;
    f.kvRpmPerV = kv;
    if (warned)
        f.warnings.push_back({"gap_at_peak", "a gap in the run log at the peak"});
    catalogue::keepFigures(dir, f);
}

TEST(Catalogue, ListingsFilterAndSortAsAsked) {
    TempFolder folder;
    struct Kept {
        const char* name;
        std::int64_t start;
        const char* label;
        const char* motor;
        std::vector<std::string> tags;
        double power, torque, kv;
        bool warned;
    };
    // NaN marks a figure the run doesn't have; the orders by figure must put such runs last.
    const double none = std::nan("");
    const Kept runs[] = {
        {"a", kMonday, "Morning 3S", "2207 1750Kv", {"race"}, 400, 600, 1750, false},
        {"b", kMonday + kDay, "morning 4s", "2306 2450kv", {"race", "4S"}, 650, 580, 2450, true},
        {"c", kMonday + 2 * kDay, "50%_off", "2207 1750KV", {}, 420, 640, none, false},
        {"d", kMonday + 3 * kDay, "", "", {"4S"}, none, none, none, false},
    };
    for (const Kept& k : runs) {
        const fs::path dir = keepRun(folder, k.start);
        run::setRunText(dir, "label", k.label);
        run::setRunText(dir, "motor", k.motor);
        if (!k.tags.empty())
            run::setRunTags(dir, k.tags, true);
        giveFigures(dir, k.power, k.torque, k.kv, k.warned);
        // The short name replaces the one the archive gave, so the expected lists below stay
        // readable. It comes last because dir no longer exists afterwards. The kept figures still
        // hold after the move, as addFigures returning 0 shows.
        fs::rename(dir, dir.parent_path() / k.name);
    }
    Catalogue c(folder.path());
    c.update();
    EXPECT_EQ(c.addFigures(), 0u) << "the figures kept in run.json hold";

    // Starts from a default query and changes only what the case is about, so each case shows the
    // effect of its own fields.
    const auto query = [](const std::function<void(RunQuery&)>& set) {
        RunQuery q;
        set(q);
        return q;
    };
    const struct {
        const char* what;
        RunQuery query;
        // The order matters. By torque it is c 640, a 600, b 580, then d without one. By kv it is
        // b 2450 and a 1750, then d before c, as both lack a kv and d is newer. By label,
        // "50%_off" comes before the two mornings and the empty label goes last.
        std::vector<std::string> expected;
    } cases[] = {
        {"everything, newest first", {}, {"d", "c", "b", "a"}},
        {"label, either case", query([](RunQuery& q) { q.label = "MORNING"; }), {"b", "a"}},
        {"label's % and _ are themselves", query([](RunQuery& q) { q.label = "0%_"; }), {"c"}},
        {"a % is a %", query([](RunQuery& q) { q.label = "%"; }),
         {"c"}},
        {"a text that is SQL is a text",
         query([](RunQuery& q) { q.label = "' OR 1=1; DROP TABLE runs; --"; }),
         {}},
        {"motor", query([](RunQuery& q) { q.motor = "1750kv"; }), {"c", "a"}},
        {"one tag", query([](RunQuery& q) { q.tags = {"4S"}; }), {"d", "b"}},
        {"every tag given", query([](RunQuery& q) { q.tags = {"4S", "race"}; }), {"b"}},
        {"a tag is exact", query([](RunQuery& q) { q.tags = {"4s"}; }), {}},
        {"since, inclusive", query([](RunQuery& q) { q.since = kMonday + kDay; }),
         {"d", "c", "b"}},
        {"until, exclusive", query([](RunQuery& q) { q.until = kMonday + kDay; }), {"a"}},
        {"warned", query([](RunQuery& q) { q.warned = true; }), {"b"}},
        {"peak power, highest first, none last",
         query([](RunQuery& q) { q.sort = Sort::PeakPower; }),
         {"b", "c", "a", "d"}},
        {"peak torque", query([](RunQuery& q) { q.sort = Sort::PeakTorque; }),
         {"c", "a", "b", "d"}},
        {"kv, ties newest first", query([](RunQuery& q) { q.sort = Sort::Kv; }),
         {"b", "a", "d", "c"}},
        {"label A to Z, none last", query([](RunQuery& q) { q.sort = Sort::Label; }),
         {"c", "a", "b", "d"}},
        {"limit after the order",
         query([](RunQuery& q) {
             // By power the runs are b 650, c 420 and a 400, so two rows are b and c. Cutting to
             // the two newest before sorting would leave d and c instead.
             q.sort = Sort::PeakPower;
             q.limit = 2;
         }),
         {"b", "c"}},
        {"filters together",
         query([](RunQuery& q) {
             // The motor matches a and c; a started at kMonday, one second too early for since, so
             // c is left.
             q.motor = "2207";
             q.since = kMonday + 1;
             q.sort = Sort::PeakPower;
         }),
         {"c"}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(foldersOf(c.rows(k.query)), k.expected) << k.what;
    // The count is of the whole catalogue, whatever was queried before, and shows that the text
    // written as SQL removed nothing.
    EXPECT_EQ(c.size(), 4u);
}

TEST(Catalogue, ARunIsAnalysedOnceAndAgainOnlyWhenItsRunLogOrFlywheelChanged) {
    TempFolder folder;
    const fs::path dir = keepRun(folder, kMonday, 3); // too short to analyse: figures say why
    keepRun(folder, kMonday + 60, 3);
    fs::path file;
    {
        Catalogue c(folder.path());
        file = c.path();
        c.update();
        EXPECT_EQ(c.addFigures(), 2u);
        // A run that couldn't be analysed is also done once: its figures hold the reason in
        // noPeak, and that result is kept like any other.
        EXPECT_EQ(c.addFigures(), 0u);
        Catalogue again(folder.path());
        again.update();
        EXPECT_EQ(again.addFigures(), 0u) << "kept in run.json and in the catalogue";
        // The last row of the default order is the oldest run, which is the one in dir.
        const RunRow row = c.rows().back();
        ASSERT_TRUE(row.figures);
        EXPECT_FALSE(row.figures->mainPull);
        EXPECT_FALSE(row.figures->noPeak.empty());
        EXPECT_TRUE(run::readRunJson(dir).contains(catalogue::kFiguresKey));
    }

    // Made again from the folders alone, the figures come back from run.json.
    fs::remove(file);
    Catalogue rebuilt(folder.path());
    rebuilt.update();
    EXPECT_EQ(rebuilt.addFigures(), 0u);

    // Four records instead of three change the log. update has to come before addFigures each
    // time, as it is what notices the change and drops the old figures.
    writeFile(dir / run::kRunLogName, runLog(4));
    rebuilt.update();
    EXPECT_EQ(rebuilt.addFigures(), 1u) << "the run log changed";
    run::editRunJson(dir, [](nlohmann::ordered_json& json) { json["settings"]["radius"] = "60"; });
    rebuilt.update();
    // Only the edited run is analysed again; the figures of the other one still hold.
    EXPECT_EQ(rebuilt.addFigures(), 1u) << "the flywheel changed";
    EXPECT_EQ(rebuilt.rows().back().figures->radius, "60");

    // Figures from another analysis version, or damaged, are not taken.
    for (const nlohmann::ordered_json& stale :
         {nlohmann::ordered_json{{"analysis_version", analysis::kVersion + 1}},
          nlohmann::ordered_json("figures")}) {
        run::editRunJson(dir, [&](nlohmann::ordered_json& json) {
            // The kept figures must be valid here, since the optional is used without a check.
            // They are, because each turn of the loop ends with addFigures making them anew.
            nlohmann::ordered_json figures =
                catalogue::figuresJson(*catalogue::figuresFrom(json[catalogue::kFiguresKey]));
            // Merging replaces the version alone and leaves the other figures as they were, so the
            // version is the sole reason to refuse them. The second case puts a plain text in
            // place of the whole object.
            if (stale.is_object())
                figures.update(stale);
            json[catalogue::kFiguresKey] = stale.is_object() ? figures : stale;
        });
        rebuilt.update();
        EXPECT_FALSE(rebuilt.rows().back().figures) << stale;
        EXPECT_EQ(rebuilt.addFigures(), 1u) << stale;
    }
}

TEST(Catalogue, TagsAreCheckedAndTakenOff) {
    TempFolder folder;
    const fs::path dir = keepRun(folder, kMonday);
    // Each refused tag is sent together with a good one, so the check after these calls can show
    // that the good one wasn't written either.
    for (const char* refused : {"", " lead", "trail ", "line\nend", "tab\there"})
        EXPECT_THROW(run::setRunTags(dir, {"ok", refused}, true), run::ArchiveError) << refused;
    EXPECT_THROW(run::setRunTags(dir, {std::string(65, 't')}, true), run::ArchiveError);
    EXPECT_TRUE(run::readKeptRun(dir).tags.empty()) << "a refused tag writes none of them";
    run::setRunTags(dir, {"a", "b", "c"}, true);
    // The last argument chooses between adding and taking off. Taking off a tag the run doesn't
    // have is no error and leaves the others in order.
    run::setRunTags(dir, {"b", "never there"}, false);
    EXPECT_EQ(run::readKeptRun(dir).tags, (std::vector<std::string>{"a", "c"}));
}

} // namespace
