// The curves window's document without a widget: the run list over a folder of kept runs, its
// loads (held back here and finished in the order a test chooses), which runs are shown and
// when that is told, the archive's changes, a run.json edited from outside, a missing flywheel
// entered, and the live run from its first record to its kept run.

#include "curves/runs_document.h"
#include "kept_runs.h"

#include "run/recording_note.h"
#include "run/run_archive.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using curves::RunsDocument;
using curves::RunSlot;
using curvestest::at;
using curvestest::keepSimulatedRun;
using tx9test::TempFolder;

// Every change the document tells, as words, in order.
class Recorder : public curves::RunsObserver {
public:
    void listChanged() override { events.push_back("list"); }
    void entryChanged(const RunSlot&) override { events.push_back("entry"); }
    void currentChanged() override { events.push_back("current"); }
    void shownChanged() override { events.push_back("shown"); }
    void liveChanged(const curves::LiveRun::Change& c) override {
        events.push_back(c.restarted ? "live restarted" : "live");
    }
    void said(const std::string& text) override { sayings.push_back(text); }
    void motorsChanged() override { events.push_back("motors"); }
    long count(const std::string& what) const {
        return std::count(events.begin(), events.end(), what);
    }
    std::vector<std::string> events;
    std::vector<std::string> sayings;
};

// A document whose loads wait until the test finishes them.
class Document {
public:
    explicit Document(const fs::path& appDir)
        : doc(appDir, [this](const RunsDocument::LoadRequest& r) { queue.push_back(r); }) {
        doc.setObserver(&seen);
    }
    // Finishes the oldest load waiting (or the one at `index`).
    void finishOne(std::size_t index = 0) {
        const RunsDocument::LoadRequest r = queue.at(index);
        queue.erase(queue.begin() + static_cast<long>(index));
        doc.loaded(r.key, r.id, curves::loadRun(r.source, r.options, r.keep));
    }
    void finishAll() {
        while (!queue.empty())
            finishOne();
    }
    const RunSlot& slot(const fs::path& run) const { return *doc.find(run); }
    std::vector<fs::path> shownSources() const {
        std::vector<fs::path> out;
        for (const curves::ShownRun& r : doc.shown())
            out.push_back(r.slot->entry.source);
        return out;
    }

    Recorder seen;
    std::deque<RunsDocument::LoadRequest> queue;
    RunsDocument doc;
};

void append(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class ThreeKeptRuns : public ::testing::Test {
protected:
    void SetUp() override {
        oldest = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(0));
        middle = keepSimulatedRun(app.path(), curvestest::hotterMotor(), at(5));
        newest = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(9));
    }
    TempFolder app;
    fs::path oldest, middle, newest;
};

TEST_F(ThreeKeptRuns, ListsNewestFirstLoadsEachOnceAndShowsTheCheckedRunsOncePerBatch) {
    Document d(app.path());
    d.doc.listArchive();
    ASSERT_EQ(d.doc.list().size(), 3u);
    EXPECT_EQ(d.doc.list()[0]->entry.source, newest);
    EXPECT_EQ(d.doc.list()[2]->entry.source, oldest);
    EXPECT_EQ(d.queue.size(), 3u) << "each run read once";
    EXPECT_TRUE(d.doc.loading());
    EXPECT_EQ(d.doc.current(), d.doc.list()[0].get()) << "the newest run is current";

    // None checked: the current run alone is shown, once its own load is in.
    d.finishOne(1);
    EXPECT_TRUE(d.doc.shown().empty()) << "the current run is still being read";
    d.finishOne(0);
    EXPECT_EQ(d.shownSources(), std::vector<fs::path>{newest});
    d.finishAll();
    EXPECT_FALSE(d.doc.loading());

    // Checked runs are shown in the list's order with their colours, the current one no more.
    d.doc.setChecked(d.slot(oldest), true);
    d.doc.setChecked(d.slot(middle), true);
    EXPECT_EQ(d.shownSources(), (std::vector<fs::path>{middle, oldest}));
    EXPECT_EQ(d.doc.shown()[0].colour, 0);
    EXPECT_EQ(d.doc.shown()[1].colour, 1);

    // A new smoothing window reads every run again; the shown runs change once, when the last
    // of the shown ones is in, and then carry the new window.
    analysis::Options options;
    options.windowMs = 300;
    d.seen.events.clear();
    d.doc.setAnalysisOptions(options);
    ASSERT_EQ(d.queue.size(), 3u);
    d.finishAll();
    EXPECT_EQ(d.seen.count("shown"), 1);
    for (const curves::ShownRun& r : d.doc.shown())
        EXPECT_EQ(r.analysis->options.windowMs, 300);
}

// Long runs are read one at a time (their reading takes some six times their run log in memory),
// short ones beside them.
TEST_F(ThreeKeptRuns, LongRunsAreReadOneAtATimeAndShortOnesBesideThem) {
    const fs::path longer = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(20));
    const fs::path longest = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(30));
    for (const fs::path& run : {longer, longest})
        fs::resize_file(run / "Temp.dat", RunsDocument::kLoadBudgetBytes * 3 / 4); // sparse
    Document d(app.path());
    d.doc.listArchive();
    EXPECT_EQ(d.doc.loadsInFlight(), 1u);
    EXPECT_EQ(d.doc.loadsWaiting(), 4u);
    ASSERT_EQ(d.queue.size(), 1u);
    EXPECT_EQ(d.queue.front().source, longest);
    d.finishOne();
    EXPECT_EQ(d.doc.loadsInFlight(), 4u) << "the next long one and the short ones";
    EXPECT_EQ(d.doc.loadsWaiting(), 0u);
    d.finishAll();
    EXPECT_FALSE(d.doc.loading());
    EXPECT_TRUE(d.slot(oldest).entry.usable());
}

TEST_F(ThreeKeptRuns, AResultOvertakenByALaterLoadIsDropped) {
    Document d(app.path());
    d.doc.listArchive();
    d.finishAll();
    analysis::Options slow;
    slow.windowMs = 400;
    d.doc.setAnalysisOptions(slow);
    analysis::Options fast;
    fast.windowMs = 100;
    d.doc.setAnalysisOptions(fast);
    ASSERT_EQ(d.queue.size(), 6u);
    // The newer loads first, then the overtaken ones: those change nothing.
    for (int i = 0; i < 3; ++i)
        d.finishOne(3);
    EXPECT_FALSE(d.doc.loading());
    d.finishAll();
    for (const auto& s : d.doc.list())
        EXPECT_EQ(s->entry.analysis->options.windowMs, 100) << s->entry.name;
}

TEST_F(ThreeKeptRuns, AgainstTimeTheShownRunsAreReadWholeAndLetGoOnTheWayBack) {
    Document d(app.path());
    d.doc.listArchive();
    d.finishAll();
    d.doc.setChecked(d.slot(oldest), true);
    d.doc.setChecked(d.slot(newest), true);

    d.doc.setTimeAxis(true);
    EXPECT_TRUE(d.doc.shown().empty());
    EXPECT_EQ(d.doc.readingAgain(), 2);
    ASSERT_EQ(d.queue.size(), 2u);
    for (const auto& r : d.queue)
        EXPECT_EQ(r.keep, curves::Keep::Whole);
    d.finishAll();
    ASSERT_EQ(d.doc.shown().size(), 2u);
    const analysis::RunData run = analysis::readRun(oldest);
    for (const curves::ShownRun& r : d.doc.shown())
        EXPECT_TRUE(r.whole);
    EXPECT_EQ(d.doc.shown()[1].analysis->curves.timeS.size(), run.samples.size());

    d.doc.setTimeAxis(false);
    ASSERT_EQ(d.doc.shown().size(), 2u);
    EXPECT_FALSE(d.doc.shown()[0].whole);
    for (const auto& s : d.doc.list())
        EXPECT_FALSE(s->entry.whole) << "whole curves are held only while shown";
}

TEST_F(ThreeKeptRuns, FollowsTheArchiveAndRunJsonEditedFromOutside) {
    Document d(app.path());
    d.doc.listArchive();
    d.finishAll();
    TempFolder elsewhere;
    const fs::path added = keepSimulatedRun(elsewhere.path(), sim::SimulatorParams{}, at(20));
    d.doc.addRun(added);
    d.finishAll();
    d.doc.setChecked(d.slot(middle), true);
    ASSERT_EQ(d.doc.shown().size(), 2u);

    // The middle run moved away (the trash), one more kept: the list follows, the hand-added
    // run stays last, the checked run that left is no longer shown.
    fs::rename(middle, elsewhere.path() / "gone");
    const fs::path later = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(30));
    d.doc.listArchive();
    d.finishAll();
    std::vector<fs::path> sources;
    for (const auto& s : d.doc.list())
        sources.push_back(s->entry.source);
    EXPECT_EQ(sources, (std::vector<fs::path>{later, newest, oldest, added}));
    EXPECT_EQ(d.shownSources(), std::vector<fs::path>{added});

    // `tx9 label` on a run: its new label without reading the run again.
    d.doc.setCurrent(&d.slot(oldest));
    run::setRunText(oldest, "label", "the first pull");
    run::setRunText(oldest, "motor", "A2212");
    d.seen.events.clear();
    d.doc.runFolderChanged(d.slot(oldest));
    EXPECT_TRUE(d.queue.empty());
    EXPECT_EQ(d.slot(oldest).entry.label, "the first pull");
    EXPECT_EQ(d.slot(oldest).entry.text("motor"), "A2212");
    EXPECT_EQ(d.seen.count("entry"), 1);
}

// The filter passes a run when each of its words is in the run's time, name, texts or tags,
// whatever the case of A-Z; tags set from outside are taken without reading the run again.
TEST_F(ThreeKeptRuns, TheFilterPassesTheRunsWhoseTextsAndTagsHoldEveryWord) {
    run::setRunText(oldest, "label", "Morning pull");
    run::setRunText(oldest, "motor", "A2212 1000Kv");
    run::setRunText(middle, "battery", "4S 1300 mAh");
    run::setRunTags(middle, {"race", "new prop"}, true);
    Document d(app.path());
    d.doc.listArchive();
    d.finishAll();
    const auto passing = [&](const std::string& filter) {
        d.doc.setFilter(filter);
        std::vector<fs::path> out;
        for (const auto& s : d.doc.list())
            if (d.doc.passes(*s))
                out.push_back(s->entry.source);
        return out;
    };
    const std::string day = curves::shownTime(run::readKeptRun(newest).start).substr(0, 16);
    const struct {
        std::string filter;
        std::vector<fs::path> expected;
    } cases[] = {
        {"", {newest, middle, oldest}},
        {"   ", {newest, middle, oldest}},
        {"morning", {oldest}},
        {"a2212 MORNING", {oldest}},
        {"a2212 race", {}},
        {"RACE", {middle}},
        {"new prop", {middle}},
        {"1300", {middle}},
        {day, {newest}},
        {newest.filename().string(), {newest}},
        {"no such run", {}},
    };
    d.seen.events.clear();
    for (const auto& k : cases)
        EXPECT_EQ(passing(k.filter), k.expected) << '"' << k.filter << '"';
    EXPECT_GE(d.seen.count("list"), 1) << "a new filter is told as the list changing";

    run::setRunTags(newest, {"race"}, true);
    d.doc.runFolderChanged(d.slot(newest));
    EXPECT_TRUE(d.queue.empty());
    EXPECT_EQ(passing("race"), (std::vector<fs::path>{newest, middle}));
}

TEST_F(ThreeKeptRuns, TextsSavedInRunJsonAndARunWithoutAFlywheelMadeUsable) {
    Document d(app.path());
    d.doc.listArchive();
    d.finishAll();
    d.doc.setCurrent(&d.slot(middle));
    d.doc.saveText("label", "hot motor");
    EXPECT_EQ(run::readRunJson(middle).at("label"), "hot motor");
    EXPECT_EQ(d.slot(middle).entry.label, "hot motor");
    EXPECT_THROW(d.doc.saveText("status", "Now Ready"), run::ArchiveError)
        << "only the user's texts";

    // A run recovered after a kill (no report, an empty radius) and one with a stray key in the
    // weight field before Stop.
    for (const auto& settings : {std::pair<std::string, std::string>{"", "500"}, {"50", "abc"}}) {
        const std::string& radius = settings.first;
        const std::string& weight = settings.second;
        fs::remove(oldest / "save.csv");
        run::editRunJson(oldest, [&](nlohmann::ordered_json& json) {
            json["settings"]["radius"] = radius;
            json["settings"]["weight"] = weight;
        });
        d.doc.reload(d.slot(oldest));
        d.finishAll();
        const RunSlot& s = d.slot(oldest);
        EXPECT_FALSE(s.entry.usable()) << radius << "/" << weight;
        EXPECT_TRUE(s.entry.needsFlywheel) << s.entry.problem;
        EXPECT_NE(s.entry.problem.find("flywheel"), std::string::npos) << s.entry.problem;

        EXPECT_THROW(d.doc.saveFlywheel(s, "fifty", "500"), run::ArchiveError);
        d.doc.saveFlywheel(s, "50", "500");
        d.finishAll();
        EXPECT_TRUE(d.slot(oldest).entry.usable()) << d.slot(oldest).entry.problem;
        EXPECT_FALSE(d.slot(oldest).entry.needsFlywheel);
        EXPECT_EQ(run::readRunJson(oldest).at("settings").at("radius"), "50");
    }
}

// The maker's sheet entered for a run, chosen from the motor list by name, or edited from outside:
// saved in run.json and set against the run's constants at once, with no second read of the run.
TEST_F(ThreeKeptRuns, ASheetEnteredOrChosenFromTheMotorListIsComparedAtOnce) {
    Document d(app.path());
    d.doc.listArchive();
    d.finishAll();
    d.doc.setCurrent(&d.slot(oldest));
    run::MotorSheet sheet;
    sheet.kvRpmPerV = 1000;
    sheet.resistanceOhm = 0.05;
    d.seen.events.clear();
    d.doc.saveSheet(sheet);
    EXPECT_TRUE(d.queue.empty()) << "no second read of the run";
    EXPECT_EQ(run::readRunJson(oldest).at("sheet").at("kv_rpm_per_V"), 1000);
    const RunSlot& s = d.slot(oldest);
    EXPECT_EQ(s.entry.sheet, sheet);
    EXPECT_EQ(s.entry.analysis->sheet, sheet);
    EXPECT_EQ(s.entry.analysis->sheetComparison.kv.verdict, analysis::SheetVerdict::Within);
    ASSERT_EQ(d.doc.shown().size(), 1u);
    EXPECT_EQ(d.doc.shown()[0].analysis, s.entry.analysis) << "the picture shows the new sheet";
    EXPECT_EQ(d.seen.count("shown"), 1);

    // Kept in the list under a name, then chosen for the run of the 1150 Kv motor: its sheet and
    // motor text, and the motor found 15 % faster than that sheet says.
    EXPECT_TRUE(d.doc.motors().motors().empty());
    run::MotorSheet other;
    other.kvRpmPerV = 1150;
    d.doc.saveMotor("A2212 1150", other);
    d.doc.saveMotor("A2212 1000", sheet);
    ASSERT_EQ(run::MotorList::read(app.path() / run::kMotorListName).motors().size(), 2u);
    d.doc.setCurrent(&d.slot(middle));
    d.doc.chooseMotor("A2212 1000");
    EXPECT_EQ(d.slot(middle).entry.sheet, sheet);
    EXPECT_EQ(d.slot(middle).entry.text("motor"), "A2212 1000");
    EXPECT_EQ(run::readRunJson(middle).at("motor"), "A2212 1000");
    EXPECT_EQ(d.slot(middle).entry.analysis->sheetComparison.kv.verdict,
              analysis::SheetVerdict::Outside);
    EXPECT_THROW(d.doc.chooseMotor("no such motor"), run::ArchiveError);
    d.doc.removeMotor("A2212 1150");
    EXPECT_EQ(d.doc.motors().find("A2212 1150"), nullptr);

    // Edited from outside (another window, a text editor): taken as it is.
    run::setRunSheet(middle, other);
    d.doc.runFolderChanged(d.slot(middle));
    EXPECT_TRUE(d.queue.empty());
    EXPECT_EQ(d.slot(middle).entry.analysis->sheet, other);
    EXPECT_EQ(d.slot(middle).entry.analysis->sheetComparison.kv.verdict,
              analysis::SheetVerdict::Within);

    // A list damaged by hand: said, shown empty, and never written over.
    const fs::path list = app.path() / run::kMotorListName;
    tx9test::writeFile(list, R"({"motors": [{"name": "A2212 1000"}, {"name": "A2212 1000"}]})");
    d.seen.events.clear();
    d.doc.readMotors();
    EXPECT_EQ(d.seen.count("motors"), 1);
    EXPECT_TRUE(d.doc.motors().motors().empty());
    EXPECT_NE(d.doc.motorsProblem().find("given twice"), std::string::npos)
        << d.doc.motorsProblem();
    EXPECT_THROW(d.doc.saveMotor("new", sheet), run::MotorListError);
    EXPECT_EQ(tx9test::readFile(list),
              R"({"motors": [{"name": "A2212 1000"}, {"name": "A2212 1000"}]})");
}

// The first run in a folder: no kept run knows the flywheel, the controller's settings in the
// recording note do, once they arrive; a comma as the decimal separator as the fields show it.
TEST(RunsDocument, TheFirstLiveRunIsEstimatedWithTheSettingsTheNoteCarries) {
    TempFolder source;
    tx9test::recordSimulatedRun(sim::SimulatorParams{}, source.path());
    const std::string log = tx9test::readFile(source.file("Temp.dat"));
    TempFolder app;
    Document d(app.path());
    run::RunArchive archive(app.path(), "2.0.0");
    run::RunRecord started = curvestest::record(at(10));
    started.settings = {};
    archive.runStarted(started);
    const std::size_t third = log.find("\r\n", log.size() / 3) + 2;
    tx9test::writeFile(app.path() / "Temp.dat", log.substr(0, third));
    d.doc.pollLive();
    ASSERT_NE(d.doc.liveSlot(), nullptr);
    EXPECT_FALSE(d.doc.liveFlywheel());
    EXPECT_FALSE(d.doc.live().estimating());

    const fs::path runs = app.path() / "runs";
    run::RecordingNote note = *run::RecordingNote::read(runs);
    run::RunSettings settings = note.settings();
    settings.radius = "50,0";
    settings.weight = "500";
    note.setSettings(settings);
    note.write(runs);
    append(app.path() / "Temp.dat", log.substr(third));
    d.doc.pollLive();
    ASSERT_TRUE(d.doc.liveFlywheel());
    EXPECT_EQ(d.doc.liveFlywheel()->radiusMm, 50);
    EXPECT_EQ(d.doc.liveFlywheel()->weightG, 500);
    EXPECT_TRUE(d.doc.live().estimating());
    EXPECT_GT(d.doc.live().torqueMNm().points().size(), d.doc.live().records() / 2)
        << "the samples waiting for the flywheel are estimated too";
}

TEST(RunsDocument, SaysWhyTheRunsCannotBeListedWhenRunsIsAFile) {
    TempFolder app;
    tx9test::writeFile(app.path() / "runs", "not a folder");
    Document d(app.path());
    d.doc.listArchive();
    EXPECT_TRUE(d.doc.list().empty());
    ASSERT_FALSE(d.seen.sayings.empty());
    EXPECT_NE(d.seen.sayings.back().find("runs"), std::string::npos) << d.seen.sayings.back();
}

TEST(RunsDocument, TheLiveRunFromItsFirstRecordToItsKeptRun) {
    TempFolder source;
    tx9test::recordSimulatedRun(sim::SimulatorParams{}, source.path());
    const std::string log = tx9test::readFile(source.file("Temp.dat"));
    TempFolder app;
    const fs::path earlier = keepSimulatedRun(app.path(), curvestest::hotterMotor(), at(0));
    Document d(app.path());
    d.doc.listArchive();
    d.finishAll();
    d.doc.pollLive();
    EXPECT_EQ(d.doc.liveSlot(), nullptr) << "an old Temp.dat is no live run";

    run::RunArchive archive(app.path(), "2.0.0");
    const run::RunRecord live = curvestest::record(at(10));
    archive.runStarted(live);
    tx9test::writeFile(app.path() / "Temp.dat", "");
    d.doc.pollLive();
    ASSERT_NE(d.doc.liveSlot(), nullptr);
    EXPECT_EQ(d.doc.list().front().get(), d.doc.liveSlot()) << "on top";
    EXPECT_EQ(d.doc.current(), d.doc.liveSlot());
    EXPECT_TRUE(d.doc.liveShown());

    // Half of the log, a line that is no record, the rest: the bad line is said and skipped.
    const std::size_t half = log.find("\r\n", log.size() / 2) + 2;
    append(app.path() / "Temp.dat", log.substr(0, half) + "1.2x,3,4,5\r\n");
    d.doc.pollLive();
    ASSERT_FALSE(d.seen.sayings.empty());
    EXPECT_NE(d.seen.sayings.back().find("Temp.dat, line"), std::string::npos)
        << d.seen.sayings.back();
    append(app.path() / "Temp.dat", log.substr(half));
    d.doc.pollLive();
    const analysis::RunData whole = analysis::readRunLog(source.file("Temp.dat"), {50, 500});
    EXPECT_EQ(d.doc.live().records(), whole.samples.size());
    // Shorter than the series' capacity: every sample is kept as it is.
    const std::vector<plot::Point> rpm = d.doc.live().rpm().points();
    ASSERT_EQ(rpm.size(), whole.samples.size());
    for (std::size_t i = 0; i < rpm.size(); ++i)
        ASSERT_TRUE(rpm[i].x == whole.samples[i].timeS && rpm[i].y == whole.samples[i].rpm) << i;
    EXPECT_TRUE(d.doc.live().estimating()) << "the kept run's flywheel gives the estimate";
    EXPECT_GT(d.doc.live().peakPowerW(), 0);

    // Stop keeps the run: its entry takes the live one's place and is current. The bad line
    // makes the kept run one that cannot be analysed, and it says where.
    const fs::path kept = archive.keep(live);
    d.doc.listArchive();
    d.doc.pollLive();
    EXPECT_EQ(d.doc.liveSlot(), nullptr);
    ASSERT_NE(d.doc.current(), nullptr);
    EXPECT_EQ(d.doc.current()->entry.source, kept);
    d.finishAll();
    EXPECT_EQ(d.doc.list().size(), 2u);
    EXPECT_TRUE(d.doc.shown().empty());
    EXPECT_NE(d.slot(kept).entry.problem.find("line"), std::string::npos)
        << d.slot(kept).entry.problem;

    // The next run starts over in the emptied run log, and is kept whole.
    const run::RunRecord next = curvestest::record(at(20));
    archive.runStarted(next);
    tx9test::writeFile(app.path() / "Temp.dat", "");
    d.doc.pollLive();
    append(app.path() / "Temp.dat", log);
    d.doc.pollLive();
    ASSERT_NE(d.doc.liveSlot(), nullptr);
    EXPECT_EQ(d.doc.live().records(), whole.samples.size());
    tx9test::writeFile(app.path() / "save.csv", tx9test::readFile(source.file("save.csv")));
    run::RunRecord ended = next;
    ended.reportWritten = true;
    const fs::path second = archive.keep(ended);
    d.doc.listArchive();
    d.doc.pollLive();
    d.finishAll();
    EXPECT_EQ(d.shownSources(), std::vector<fs::path>{second});
}

} // namespace
