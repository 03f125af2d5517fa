/*
 * Drives a recording station through whole runs with an in-memory serial device, a headless window
 * and a temporary folder, and checks what its observers hear about each run. One click starts a
 * run and the next stops it; frames sent in between become lines of the run log. A noting observer
 * turns each callback into a line of text, so a test can compare the order of events with a plain
 * list. The same fixture serves single scenarios and a parameterised suite over the ways a run
 * ends, while the last test builds its own station on a silent backend.
 */
#include "run/run_station.h"

#include "support/frames.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using run::RunEnd;
using run::RunEndKind;
using tx9test::Bytes;
using tx9test::concat;
using tx9test::measurementFrame;
using tx9test::readFile;
using tx9test::settingsFrame;
using tx9test::TempFolder;
using tx9test::writeFile;

// Turns the kind into text so that a failed comparison prints a word. The switch has no default,
// which lets a compiler warn about an enumerator without a case; the final "?" catches values
// outside the enum.
const char* kindName(RunEndKind kind) {
    switch (kind) {
    case RunEndKind::Stopped:
        return "Stopped";
    case RunEndKind::Failed:
        return "Failed";
    case RunEndKind::DeviceLost:
        return "DeviceLost";
    case RunEndKind::Closed:
        return "Closed";
    }
    return "?";
}

// Notes every call in order, and can refuse the next Start.
class NotingObserver : public run::RunObserver {
public:
    explicit NotingObserver(std::string name) : m_name(std::move(name)) {}

    // An early open shows up as a suffix on the noted line, so comparing with the plain "a
    // beforeStart" also proves that log and port were still closed. The call is noted before the
    // throw, which keeps a refused start visible in the list.
    void beforeStart(const run::RunStation& station) override {
        // Nothing of the run may be touched yet.
        calls.push_back(m_name + " beforeStart" +
                        (station.files().runLogWriter().isOpen() ? " (run log open!)" : "") +
                        (station.port().portOpen() ? " (port open!)" : ""));
        if (!refusal.empty())
            throw std::runtime_error(refusal);
    }
    // The caption is read inside the callback, so the noted line shows that the window had already
    // changed when observers were told.
    void runStarted(const run::RunStation& station) override {
        calls.push_back(m_name + " runStarted " + station.window().label2Caption());
    }
    void recordsWritten(const run::RunStation&, long total) override {
        calls.push_back(m_name + " recordsWritten " + std::to_string(total));
    }
    // Everything is recorded before the optional throw, so a test can make this observer fail and
    // still inspect what it was told.
    void runEnded(const run::RunStation& station, const RunEnd& end) override {
        calls.push_back(m_name + " runEnded " + kindName(end.kind) + " " + end.status);
        ends.push_back(end);
        // Sampled here, since a check after the click could not tell whether the port was closed
        // before or after observers heard of the end.
        portOpenAtEnd = station.port().portOpen();
        runLogOpenAtEnd = station.files().runLogWriter().isOpen();
        if (!endFailure.empty())
            throw std::runtime_error(endFailure);
    }

    std::vector<std::string> calls;
    std::vector<RunEnd> ends;
    std::string refusal;
    std::string endFailure;
    // Both flags start as true, so an expectation of false fails if runEnded was not called at
    // all.
    bool portOpenAtEnd = true;
    bool runLogOpenAtEnd = true;

private:
    std::string m_name;
};

// A struct, so the case lambdas below can reach its members from outside. The station is given the
// window and the error stream, which therefore have to be declared before it.
struct StationFixture : ::testing::Test {
    StationFixture() {
        station.fillAndApply();
        // Member initialisation is complete when this body runs, so the observer already exists
        // although it is declared after the station.
        station.addObserver(observer);
    }
    void send(const Bytes& bytes) { station.memoryDevice()->deliver(bytes); }
    void click() { station.Command1_Click(); }

    TempFolder folder;
    window::HeadlessWindow window;
    std::ostringstream errors;
    run::RunStation station{window, folder.str(), errors};
    NotingObserver observer{"a"};
};

TEST_F(StationFixture, AStoppedRunIsToldFromStartToEndWithWhatTheArchiveKeeps) {
    click();
    // Two measurements in one delivery give a single notification with total 2; the separate third
    // one gives total 3. The total counts the run so far, not the latest batch.
    send(concat({settingsFrame(500, 1000), measurementFrame(2), measurementFrame(4)}));
    send(measurementFrame(6));
    // Edited after the last frame and before the Stop, so the end must carry the user's text as
    // typed, comma included.
    window.setFieldText(6, "1,5 edited");
    click();

    ASSERT_EQ(window.label2Caption(), "Now Ready") << errors.str();
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"a beforeStart", "a runStarted Now Running",
                                                        "a recordsWritten 2", "a recordsWritten 3",
                                                        "a runEnded Stopped Now Ready"}));
    // An ASSERT, because the next line indexes the vector and must not run when it is empty.
    ASSERT_EQ(observer.ends.size(), 1u);
    const RunEnd& end = observer.ends[0];
    EXPECT_TRUE(end.started);
    EXPECT_TRUE(end.reportWritten);
    EXPECT_TRUE(end.reasons.empty());
    EXPECT_EQ(end.records, 3);
    EXPECT_EQ(end.port, 3);
    EXPECT_EQ(end.lineSettings, "115200,N,8,1");
    EXPECT_EQ(end.devicePath, "");
    // The fields as the Stop found them, not as it left them.
    EXPECT_EQ(end.fields[0], "0.06");
    EXPECT_EQ(end.fields[4], "50");
    EXPECT_EQ(end.fields[5], "100");
    EXPECT_EQ(end.fields[6], "1,5 edited");
    EXPECT_EQ(end.fields[8], "20");
    EXPECT_EQ(window.fieldText(4), " ");
    EXPECT_FALSE(observer.portOpenAtEnd);
    EXPECT_FALSE(observer.runLogOpenAtEnd);
    EXPECT_FALSE(station.running());
}

// Every way a run can end, and what the observer is told.
struct EndCase {
    // Also becomes the test name suffix, so it must be unique and made only of letters, digits or
    // underscores, as GoogleTest demands.
    const char* what;
    std::function<void(StationFixture&)> after; // what happens once the run is going
    RunEndKind kind;
    const char* status;
    const char* reason; // a part of the one reason; "" for none
    bool reportWritten;
};

class RunEnds : public StationFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RunEnds, AreToldOnceWithTheirReasons) {
    const EndCase& c = GetParam();
    click();
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    send(concat({settingsFrame(500, 1000), measurementFrame(2)}));
    c.after(*this);
    // Whatever comes after the end is no second end.
    send(measurementFrame(8));
    station.memoryDevice()->loseDevice("unplugged again");
    station.unload();

    ASSERT_EQ(observer.ends.size(), 1u) << ::testing::PrintToString(observer.calls);
    const RunEnd& end = observer.ends[0];
    // One side is a std::string so that the characters are compared and not two pointers.
    EXPECT_EQ(kindName(end.kind), std::string(kindName(c.kind)));
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(end.reportWritten, c.reportWritten);
    EXPECT_TRUE(end.started);
    if (*c.reason == '\0') {
        EXPECT_TRUE(end.reasons.empty()) << ::testing::PrintToString(end.reasons);
    } else {
        ASSERT_EQ(end.reasons.size(), 1u) << ::testing::PrintToString(end.reasons);
        EXPECT_NE(end.reasons[0].find(c.reason), std::string::npos) << end.reasons[0];
        // The reason must reach the error stream as well as the observer.
        EXPECT_NE(errors.str().find(c.reason), std::string::npos) << errors.str();
    }
    EXPECT_EQ(end.records, 1);
    EXPECT_EQ(end.fields[4], "50");
    EXPECT_FALSE(observer.portOpenAtEnd);
    EXPECT_FALSE(observer.runLogOpenAtEnd);
    // Only the measurement sent before the end may be in the log: measurementFrame(2) gives the
    // line starting 0.02, and the late measurementFrame(8) must add nothing.
    EXPECT_EQ(readFile(folder.path() / run::kRunLogName), "0.02,12.34,12.3,12300\r\n");
}

// Only the plain Stop writes a report. Closing the window ends the run without a reason and leaves
// the caption at "Now Running", whereas the three failing cases set "Error!" and give one reason
// each.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunEnds,
    ::testing::Values(EndCase{"Stop", [](StationFixture& f) { f.click(); }, RunEndKind::Stopped,
                              "Now Ready", "", true},
                      EndCase{"StopWithoutAWeight",
                              [](StationFixture& f) {
                                  // The settings frame had filled this field with 100; blanking it
                                  // makes the following Stop end as a failure.
                                  f.window.setFieldText(5, " ");
                                  f.click();
                              },
                              RunEndKind::Failed, "Error!", "weight", false},
                      EndCase{"IntervalOfZero",
                              [](StationFixture& f) { f.send(settingsFrame(500, 1000, 30, 0)); },
                              RunEndKind::Failed, "Error!", "interval step of 0", false},
                      EndCase{"DeviceLost",
                              [](StationFixture& f) {
                                  f.station.memoryDevice()->loseDevice(
                                      "serial device /dev/ttyUSB0 lost");
                              },
                              RunEndKind::DeviceLost, "Error!", "/dev/ttyUSB0 lost", false},
                      EndCase{"WindowClosed", [](StationFixture& f) { f.station.unload(); },
                              RunEndKind::Closed, "Now Running", "", false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.what); });

// Observers are asked in the order they were added: the fixture's one agrees, lock refuses, late
// is not asked. Only the one that agreed hears of an end, with started false.
TEST_F(StationFixture, ARefusedStartTouchesNoRunFileAndEndsForTheObserversThatLetItThrough) {
    NotingObserver lock{"lock"};
    NotingObserver late{"late"};
    station.addObserver(lock);
    station.addObserver(late);
    lock.refusal = "another recorder holds this folder";
    // Stands for the log of an earlier run, which a refused start must leave byte for byte as it
    // was.
    writeFile(folder.path() / run::kRunLogName, "kept run\r\n");

    click();

    EXPECT_EQ(window.label2Caption(), "Error!");
    EXPECT_EQ(window.command1Caption(), "Start");
    EXPECT_FALSE(station.port().portOpen());
    EXPECT_TRUE(station.memoryDevice()->opens().empty());
    EXPECT_EQ(readFile(folder.path() / run::kRunLogName), "kept run\r\n");
    EXPECT_NE(errors.str().find("another recorder holds this folder"), std::string::npos)
        << errors.str();
    EXPECT_EQ(observer.calls,
              (std::vector<std::string>{"a beforeStart", "a runEnded Failed Error!"}));
    ASSERT_EQ(observer.ends.size(), 1u);
    EXPECT_FALSE(observer.ends[0].started);
    EXPECT_EQ(observer.ends[0].reasons,
              std::vector<std::string>{"another recorder holds this folder"});
    EXPECT_EQ(lock.calls, std::vector<std::string>{"lock beforeStart"});
    EXPECT_TRUE(late.calls.empty());

    // Once the lock lets it through, the next Start runs.
    lock.refusal.clear();
    click();
    EXPECT_EQ(window.label2Caption(), "Now Running") << errors.str();
    // Just one beforeStart, from the second click, which confirms that the first click stopped at
    // the refusal.
    EXPECT_EQ(late.calls,
              (std::vector<std::string>{"late beforeStart", "late runStarted Now Running"}));
}

// Here the observer has agreed before the port fails, so it must still get an end to match its
// beforeStart, without a runStarted in between.
TEST_F(StationFixture, AStartWhosePortCannotOpenEndsUnstarted) {
    station.memoryDevice()->refuseNextOpen("port is in use");
    click();
    EXPECT_EQ(observer.calls,
              (std::vector<std::string>{"a beforeStart", "a runEnded Failed Error!"}));
    ASSERT_EQ(observer.ends.size(), 1u);
    EXPECT_FALSE(observer.ends[0].started);
    ASSERT_EQ(observer.ends[0].reasons.size(), 1u);
    EXPECT_NE(observer.ends[0].reasons[0].find("port is in use"), std::string::npos);
}

// The failing observer was added first, so the second one hearing the end shows that the exception
// does not cut the round short. The caption stays "Now Ready" and a further click starts a new
// run.
TEST_F(StationFixture, AnObserverThatFailsAfterTheRunIsReportedAndStopsNothing) {
    NotingObserver second{"b"};
    station.addObserver(second);
    observer.endFailure = "cannot keep the run: No space left on device";
    click();
    send(concat({settingsFrame(500, 1000), measurementFrame(2)}));
    click();
    EXPECT_EQ(window.label2Caption(), "Now Ready");
    EXPECT_NE(errors.str().find("cannot keep the run: No space left on device"), std::string::npos)
        << errors.str();
    EXPECT_EQ(second.ends.size(), 1u);
    click();
    EXPECT_EQ(window.label2Caption(), "Now Running") << errors.str();
}

TEST_F(StationFixture, ReplayDeliversTheCaptureInEventsUntilTheRunEnds) {
    const Bytes capture =
        concat({settingsFrame(500, 1000), measurementFrame(2), measurementFrame(4),
                settingsFrame(500, 1000, 30, 0), measurementFrame(6)});
    // No click is needed, as replay starts the run itself and returns the final caption. The
    // settings frame with 0 fails the run after the records at 0.02 and 0.04, so the measurement
    // behind it is not logged.
    EXPECT_EQ(station.replay(capture, 5), "Error!");
    EXPECT_EQ(readFile(folder.path() / run::kRunLogName),
              "0.02,12.34,12.3,12300\r\n0.04,12.34,12.3,12300\r\n");
    ASSERT_EQ(observer.ends.size(), 1u);
    EXPECT_EQ(observer.ends[0].kind, RunEndKind::Failed);

    // A replay after a failed one starts afresh and, with nothing to fail it, ends as a Stop does,
    // with a report.
    EXPECT_EQ(station.replay(concat({settingsFrame(500, 1000), measurementFrame(2)}), 1),
              "Now Ready");
    EXPECT_EQ(readFile(folder.path() / run::kRunReportName).substr(0, 4), "\"Run");
}

TEST(RunStation, WithoutAnInMemoryDeviceThereIsNothingToReplayInto) {
    // A backend that ignores open and close, enough to build a station whose memoryDevice is null.
    // Deliver must then throw a logic_error, not drop the bytes silently.
    class Silent : public device::SerialBackend {
        void open(int, const std::string&, device::SerialSink&) override {}
        void close() override {}
    };
    TempFolder folder;
    window::HeadlessWindow window;
    std::ostringstream errors;
    run::RunStation station(window, std::make_unique<Silent>(), folder.str(), errors);
    EXPECT_EQ(station.memoryDevice(), nullptr);
    EXPECT_THROW(station.deliver(Bytes{1, 2, 3}, 1), std::logic_error);
}

} // namespace
