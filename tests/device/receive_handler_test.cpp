/*
 * Feeds byte streams to the receive handler through a Rig and checks the window fields, run log
 * records, port state and error text that result. Delivered bytes wait in the port's buffer until
 * 13, the length of a frame, are there. The handler then looks for the header D9 AB, checks kind
 * and end byte, and takes a measurement whose T is a multiple of the interval step and differs
 * from the last one taken. Field 8 holds the interval, so a test sets it before delivering.
 * Records appended during an event are flushed together, also when the event ends in an error.
 */
#include "device_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace devicetest;
using window::ListId;

namespace {

// The record for the default frame values 1234, 1234, 123 and 123: the first two are divided by
// 100, the third by 10, and the fourth is multiplied by 100.
const char* const kRecord1234 = "12.34,12.34,12.3,12300\r\n";

// The count must not exceed the size of bytes, as the end iterator is not checked against it.
Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// Only the run time varies; the other columns are those of the default frame. It must be spelled
// as the handler writes it, without trailing zeros: T 1240 gives "12.4", not "12.40".
std::string record(const std::string& runTime) {
    return runTime + ",12.34,12.3,12300\r\n";
}

struct StreamCase {
    const char* what;
    Bytes stream;
    // Kept as text because some cases need an interval that is no number, such as "abc" or an
    // empty field.
    const char* field8;
    // In order of arrival, including records taken before an error stopped the run.
    std::vector<std::string> records;
    // True where the handler must take its error path. A rejected or incomplete frame is not an
    // error: the run goes on, so those cases have false here.
    bool error;
};

} // namespace

// One event carrying the whole stream, from the state Start leaves (field 8 as given).
TEST(ReceiveHandler, TakesTheFramesOfAStream) {
    // The interval cases pin the step as interval / 10 rounded to the nearest whole number, halves
    // going to the even one: 25 gives 2, 35 gives 4, 45 gives 4, and 5 gives 0, which is an error.
    // With step 4, T 1234 leaves a remainder of 2 and is dropped, while 1236 is taken. Where D9 AB
    // stands inside garbage, the false header claims 13 bytes: itself, 1, 2 and the first nine of
    // the real frame, so the real frame is lost too.
    const std::vector<StreamCase> cases = {
        {"one frame", measurementFrame(1234), "20", {kRecord1234}, false},
        {"garbage between frames",
         concat({Bytes{0x00, 0xFF, 0xAB, 0xFA}, measurementFrame(1234), Bytes{0x12, 0xAB},
                 measurementFrame(1236), Bytes{0x40}}),
         "20",
         {kRecord1234, record("12.36")},
         false},
        {"stray D9 before a header",
         concat({Bytes{0xD9}, measurementFrame(1234)}),
         "20",
         {kRecord1234},
         false},
        {"three stray D9",
         concat({Bytes{0xD9, 0xD9, 0xD9}, measurementFrame(1234)}),
         "20",
         {kRecord1234},
         false},
        {"D9 and a foreign byte",
         concat({Bytes{0xD9, 0x11}, measurementFrame(1234)}),
         "20",
         {kRecord1234},
         false},
        {"D9 AB inside garbage is a frame start",
         concat({Bytes{0xD9, 0xAB, 1, 2}, measurementFrame(1234)}),
         "20",
         {},
         false},
        {"wrong end byte", measurementFrame(1234, 1234, 123, 123, 64, 251), "20", {}, false},
        {"wrong end byte on kind 96",
         measurementFrame(1234, 1234, 123, 123, 96, 0),
         "20",
         {},
         false},
        {"unknown kind", measurementFrame(1234, 1234, 123, 123, 81), "20", {}, false},
        {"kind 96", measurementFrame(1234, 1234, 123, 123, 96), "20", {kRecord1234}, false},
        {"kinds 64 and 96 alike",
         concat({measurementFrame(1234, 1234, 123, 123, 64),
                 measurementFrame(1236, 1234, 123, 123, 96)}),
         "20",
         {kRecord1234, record("12.36")},
         false},
        {"T of zero", measurementFrame(0), "10", {}, false},
        {"repeated T",
         concat({measurementFrame(1234), measurementFrame(1234)}),
         "20",
         {kRecord1234},
         false},
        {"repeated T across kinds",
         concat({measurementFrame(1234, 1234, 123, 123, 64),
                 measurementFrame(1234, 1234, 123, 123, 96)}),
         "20",
         {kRecord1234},
         false},
        {"T seen before but not last",
         concat({measurementFrame(1234), measurementFrame(1236), measurementFrame(1234)}),
         "20",
         {kRecord1234, record("12.36"), kRecord1234},
         false},
        {"odd T at interval 20",
         concat({measurementFrame(1233), measurementFrame(1234)}),
         "20",
         {kRecord1234},
         false},
        {"interval 10 takes odd T",
         concat({measurementFrame(1233), measurementFrame(1234)}),
         "10",
         {record("12.33"), kRecord1234},
         false},
        {"interval 25 is a step of 2",
         concat({measurementFrame(1233), measurementFrame(1234)}),
         "25",
         {kRecord1234},
         false},
        {"interval 35 is a step of 4",
         concat({measurementFrame(1234), measurementFrame(1236), measurementFrame(1240)}),
         "35",
         {record("12.36"), record("12.4")},
         false},
        {"interval 15 is a step of 2",
         concat({measurementFrame(1233), measurementFrame(1234)}),
         "15",
         {kRecord1234},
         false},
        {"interval 45 is a step of 4",
         concat({measurementFrame(1234), measurementFrame(1236)}),
         "45",
         {record("12.36")},
         false},
        {"interval 6 is a step of 1", measurementFrame(1233), "6", {record("12.33")}, false},
        {"interval -20 is a step of -2",
         concat({measurementFrame(1233), measurementFrame(1234)}),
         "-20",
         {kRecord1234},
         false},
        {"interval 5 is a step of 0", measurementFrame(1234), "5", {}, true},
        {"interval 0", measurementFrame(1234), "0", {}, true},
        {"interval -5", measurementFrame(1234), "-5", {}, true},
        {"interval letters", measurementFrame(1234), "abc", {}, true},
        {"interval blank", measurementFrame(1234), " ", {}, true},
        {"interval empty", measurementFrame(1234), "", {}, true},
        {"interval beyond 32 bits", measurementFrame(1234), "30000000000", {}, true},
        {"a settings frame needs an interval step too", settingsFrame(), "abc", {}, true},
        {"settings change the interval to 10",
         concat({settingsFrame(300, 1000, 30, 1), measurementFrame(1233)}),
         "20",
         {record("12.33")},
         false},
        {"settings change the interval to 40",
         concat({settingsFrame(300, 1000, 30, 4), measurementFrame(1234), measurementFrame(1236)}),
         "20",
         {record("12.36")},
         false},
        {"settings interval 0 fails the next frame",
         concat({measurementFrame(1234), settingsFrame(300, 1000, 30, 0), measurementFrame(1236),
                 measurementFrame(1238)}),
         "20",
         {kRecord1234},
         true},
        {"settings interval 0 fails a settings frame too",
         concat({settingsFrame(300, 1000, 30, 0), settingsFrame()}),
         "20",
         {},
         true},
        {"back to back frames are all taken",
         concat({measurementFrame(1234), measurementFrame(1236), measurementFrame(1238)}),
         "20",
         {kRecord1234, record("12.36"), record("12.38")},
         false},
        {"twelve bytes wait", firstBytes(measurementFrame(1234), 12), "20", {}, false},
    };
    // A new Rig for each case keeps the last T, the waiting bytes and the error state of one case
    // out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.window.setFieldText(8, c.field8);
        rig.deliver(c.stream);
        EXPECT_EQ(rig.runLog.flushed, c.records);
        // Nothing may stay appended but unflushed after an event, whether it ended well or in an
        // error.
        EXPECT_TRUE(rig.runLog.pending.empty());
        EXPECT_EQ(rig.window.label2Caption(), c.error ? "Error!" : "Now Running");
        EXPECT_EQ(rig.port.portOpen(), !c.error);
        // One error at most, even where more frames follow the failing one in the same stream.
        EXPECT_EQ(rig.errorCount(), c.error ? 1 : 0) << rig.errors.str();
    }
}

TEST(ReceiveHandler, ShowsAMeasurementInFieldsZeroToThreeAndSetsBothRunTimes) {
    Rig rig;
    // T 1230 is even, so it passes the step of 2 from the interval 20 that the Rig starts with.
    // 0x04B0 is 1200, shown as 12; 50 becomes 5, and 1 becomes 100.
    rig.deliver(measurementFrame(1230, 0x04B0, 50, 1));
    EXPECT_EQ(rig.window.fieldText(0), "12.3");
    EXPECT_EQ(rig.window.fieldText(1), "12");
    EXPECT_EQ(rig.window.fieldText(2), "5");
    EXPECT_EQ(rig.window.fieldText(3), "100");
    // EXPECT_EQ compares doubles without tolerance, so the handler's scaling of 1230 must give the
    // very double that the literal 12.3 stands for.
    EXPECT_EQ(rig.window.Runtime, 12.3);
    EXPECT_EQ(rig.window.Last_runtime, 12.3);
    EXPECT_EQ(rig.runLog.flushed, std::vector<std::string>{"12.3,12,5,100\r\n"});
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(rig.window.fieldText(i), "") << i;
}

TEST(ReceiveHandler, ShowsSettingsInFieldsFourToEightOnly) {
    Rig rig;
    rig.deliver(measurementFrame(1200));
    // 0x012C is 300 and 0x03E8 is 1000, both shown divided by 10. 30 and 40 are multiplied by 50,
    // and the interval 3 by 10, which puts 30 into field 8.
    rig.deliver(settingsFrame(0x012C, 0x03E8, 30, 3, 40));
    EXPECT_EQ(rig.window.fieldText(0), "12");
    EXPECT_EQ(rig.window.fieldText(4), "30");
    EXPECT_EQ(rig.window.fieldText(5), "100");
    EXPECT_EQ(rig.window.fieldText(6), "1500");
    EXPECT_EQ(rig.window.fieldText(7), "2000");
    EXPECT_EQ(rig.window.fieldText(8), "30");
    // Still the run time of the measurement before: a settings frame neither moves it nor adds a
    // record.
    EXPECT_EQ(rig.window.Runtime, 12.0);
    EXPECT_EQ(rig.runLog.flushed.size(), 1u);
}

TEST(ReceiveHandler, DropsSettingsFrameWithWrongEndByte) {
    Rig rig;
    // The interval in this frame is 0, so field 8 would turn from "20" to "0" if the frame were
    // applied in spite of its end byte.
    rig.deliver(settingsFrame(300, 1000, 30, 0, 40, 251));
    EXPECT_EQ(rig.window.fieldText(8), "20");
    EXPECT_EQ(rig.window.fieldText(4), "");
}

TEST(ReceiveHandler, WritesFieldsWithTheUsersSeparatorAndRecordsWithAPoint) {
    Rig rig(",");
    // The interval is read with the user's separator too: "25,0" is 25, a step of 2, so T 1233 is
    // dropped and 1234 taken.
    rig.window.setFieldText(8, "25,0");
    rig.deliver(concat({measurementFrame(1233), measurementFrame(1234)}));
    EXPECT_EQ(rig.window.fieldText(0), "12,34");
    EXPECT_EQ(rig.window.fieldText(1), "12,34");
    // Records keep the point whatever the user's separator is, since the comma already separates
    // their columns.
    EXPECT_EQ(rig.runLog.flushed, std::vector<std::string>{kRecord1234});
    rig.deliver(settingsFrame(755, 12345, 30, 2, 40));
    EXPECT_EQ(rig.window.fieldText(4), "75,5");
    // 12345 / 10, with no grouping mark between the thousands.
    EXPECT_EQ(rig.window.fieldText(5), "1234,5");
}

TEST(ReceiveHandler, ReadsTheIntervalFieldAfreshForEveryFrame) {
    Rig rig;
    // Dropped at step 2 because 1233 is odd. A dropped T must not count as the last one taken, or
    // the same T would be refused as a repeat below, once the interval allows it.
    rig.deliver(measurementFrame(1233));
    rig.window.setFieldText(8, "10");
    rig.deliver(measurementFrame(1233));
    EXPECT_EQ(rig.runLog.flushed, std::vector<std::string>{record("12.33")});
}

TEST(ReceiveHandler, LeavesFewerThanThirteenBytesForALaterEvent) {
    Rig rig;
    Bytes frame = measurementFrame(1234);
    // One byte short of a frame: the handler must leave all 12 in the buffer, as bytes it took out
    // now would be missing when the last one arrives.
    rig.deliver(Bytes(frame.begin(), frame.begin() + 12));
    EXPECT_EQ(rig.port.inBufferCount(), 12);
    rig.deliver(Bytes(frame.begin() + 12, frame.end()));
    EXPECT_EQ(rig.port.inBufferCount(), 0);
    EXPECT_EQ(rig.runLog.flushed, std::vector<std::string>{kRecord1234});
}

TEST(ReceiveHandler, KeepsAHeaderByteWhoseFrameIsNotCompleteYet) {
    Rig rig;
    Bytes stream = concat({Bytes{0xD9}, measurementFrame(1234)});
    // 13 bytes wait: the first D9 is taken, the second fails as second header byte and must wait
    // as a possible first header byte for the rest of its frame.
    rig.deliver(Bytes(stream.begin(), stream.begin() + 13));
    EXPECT_EQ(rig.port.inBufferCount(), 12);
    // The one byte still missing brings the count back to 13, enough to take the frame.
    rig.deliver(Bytes(stream.begin() + 13, stream.end()));
    EXPECT_EQ(rig.runLog.flushed, std::vector<std::string>{kRecord1234});
}

TEST(ReceiveHandler, IgnoresEventsOtherThanReceive) {
    Rig rig;
    rig.deliver(Bytes(12, 0x00));
    // The 13th byte arrives without a receive event, so there is now enough for the handler to
    // work on. Had event 3 been treated as a receive, the zeros would have been consumed as
    // garbage.
    rig.port.putBack(0x00);
    rig.port.raiseCommEvent(3);
    EXPECT_EQ(rig.port.inBufferCount(), 13);
    EXPECT_EQ(rig.window.label2Caption(), "Now Running");
    EXPECT_EQ(rig.runLog.flushes, 0);
}

TEST(ReceiveHandler, HandsAnEventsRecordsToTheRunLogWithOneFlush) {
    Rig rig;
    rig.deliver(concat(
        {measurementFrame(1234), measurementFrame(1236), settingsFrame(), measurementFrame(1238)}));
    // Three records and a settings frame between them, but a single flush for the whole event.
    EXPECT_EQ(rig.runLog.flushes, 1);
    EXPECT_EQ(rig.runLog.flushed.size(), 3u);
    rig.deliver(Bytes{1, 2, 3});
    // With the 3 bytes before, 23 are waiting, so the handler does run through them. It finds no
    // record and must not flush.
    rig.deliver(Bytes(20, 0));
    EXPECT_EQ(rig.runLog.flushes, 1);
}

TEST(ReceiveHandler, ErrorPathRestoresTheWindowInOrderAndClosesPortAndRunFiles) {
    Rig rig;
    rig.window.setFieldText(0, "1.5");
    rig.window.setFieldText(8, "abc");
    rig.window.Runtime = 1.5;
    rig.window.Last_runtime = 1.5;
    rig.deliver(measurementFrame(1234));
    // The log is compared as a whole, so both the order of these steps and the absence of any
    // others are checked. closeAll comes last, after the port is closed.
    EXPECT_EQ(rig.window.log,
              (std::vector<std::string>{"Combo2 enabled", "Combo1 enabled", "Command1=Start",
                                        "Label2=Error!", "PortOpen=false", "closeAll"}));
    EXPECT_TRUE(rig.window.listEnabled(ListId::Combo1));
    EXPECT_TRUE(rig.window.listEnabled(ListId::Combo2));
    EXPECT_FALSE(rig.port.portOpen());
    // The error path leaves the fields and both run times alone, so the last values stay on
    // display, as does the interval text that caused the error.
    EXPECT_EQ(rig.window.fieldText(0), "1.5");
    EXPECT_EQ(rig.window.fieldText(8), "abc");
    EXPECT_EQ(rig.window.Runtime, 1.5);
    EXPECT_EQ(rig.window.Last_runtime, 1.5);
    EXPECT_NE(rig.errors.str().find("sample interval (field 8): \"abc\""), std::string::npos)
        << rig.errors.str();
    // With the port closed no further events come.
    rig.deliver(measurementFrame(1236));
    EXPECT_EQ(rig.errorCount(), 1);
}

TEST(ReceiveHandler, RecordsTakenBeforeAnErrorReachTheRunLogBeforeItIsClosed) {
    Rig rig;
    rig.deliver(concat({measurementFrame(1234), measurementFrame(1236),
                        settingsFrame(300, 1000, 30, 0), measurementFrame(1238)}));
    // The settings frame sets the interval to 0 and is itself accepted; the frame after it fails.
    // By then two records have been taken, and they must be flushed although the event ends in an
    // error.
    EXPECT_EQ(rig.runLog.flushed, (std::vector<std::string>{kRecord1234, record("12.36")}));
    EXPECT_EQ(rig.runLog.closeAlls, 1);
    EXPECT_EQ(rig.window.label2Caption(), "Error!");
    EXPECT_EQ(rig.window.fieldText(8), "0");
}

TEST(ReceiveHandler, AFailedAppendTakesTheErrorPathWithTheRunLogsReason) {
    Rig rig;
    // Counted from 0: the append for T 1234 succeeds and the one for 1236 fails. The record before
    // the failure is still flushed, and 1238 is not taken.
    rig.runLog.failAppendAt = 1;
    rig.deliver(concat({measurementFrame(1234), measurementFrame(1236), measurementFrame(1238)}));
    EXPECT_EQ(rig.runLog.flushed, std::vector<std::string>{kRecord1234});
    EXPECT_EQ(rig.window.label2Caption(), "Error!");
    EXPECT_NE(rig.errors.str().find("No space left on device"), std::string::npos);
    EXPECT_EQ(rig.errorCount(), 1);
}

// A failure in an event whose taken records then cannot be flushed either: the operator hears
// of both, the interval that stopped the run and the records the run log lost.
TEST(ReceiveHandler, AFailureWhoseRecordsCannotBeFlushedKeepsBothReasons) {
    Rig rig;
    std::vector<std::string> toldReasons;
    // The listener gets all reasons of one error path in a single call, so the order in which they
    // are told can be checked below.
    rig.handler.setErrorPathListener(
        [&](const std::vector<std::string>& reasons, bool) { toldReasons = reasons; });
    rig.runLog.failFlushWith = "cannot write to Temp.dat: No space left on device";
    rig.deliver(
        concat({measurementFrame(1234), settingsFrame(300, 1000, 30, 0), measurementFrame(1236)}));

    EXPECT_EQ(rig.window.label2Caption(), "Error!");
    // The record of T 1234 was taken, but its flush failed, which is the second reason.
    EXPECT_TRUE(rig.runLog.flushed.empty());
    EXPECT_EQ(rig.errorCount(), 2) << rig.errors.str();
    EXPECT_NE(rig.errors.str().find("interval step of 0"), std::string::npos) << rig.errors.str();
    EXPECT_NE(rig.errors.str().find("not written: cannot write to Temp.dat: No space left on "
                                    "device"),
              std::string::npos)
        << rig.errors.str();
    // An ASSERT, since the lines below index into the vector. The cause that stopped the run comes
    // first, the failed flush second.
    ASSERT_EQ(toldReasons.size(), 2u);
    EXPECT_NE(toldReasons[0].find("interval step of 0"), std::string::npos);
    EXPECT_NE(toldReasons[1].find("No space left on device"), std::string::npos);
}

TEST(ReceiveHandler, ALostDeviceTakesTheErrorPathOnce) {
    Rig rig;
    rig.deliver(measurementFrame(1234));
    rig.device->loseDevice("serial device /dev/ttyUSB0 lost: Resource error");
    // The second report finds the run already ended: no second message and no second closeAll may
    // follow.
    rig.device->loseDevice("serial device /dev/ttyUSB0 lost: Resource error");
    EXPECT_EQ(rig.errorCount(), 1);
    EXPECT_EQ(rig.window.label2Caption(), "Error!");
    EXPECT_EQ(rig.window.command1Caption(), "Start");
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(rig.runLog.closeAlls, 1);
    EXPECT_EQ(rig.runLog.flushed, std::vector<std::string>{kRecord1234});
}

namespace {

// A stream with everything a serial line brings: measurement frames of both kinds with even and
// odd T and repeats, settings frames (interval 10 to 40 ms), stray 0xD9, false headers, frames
// with a wrong end byte and random garbage. Fixed seed.
Bytes mixedStream(unsigned seed, int frames) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1. The calls share one generator, so adding, removing or moving one changes
    // the bytes that follow.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Bytes out;
    std::int32_t ticks = 1000;
    for (int i = 0; i < frames; ++i) {
        switch (pick(10)) {
        case 0:
            out.push_back(0xD9);
            break;
        case 1: {
            // 0 to 19 random bytes, so sometimes none.
            int n = pick(20);
            for (int k = 0; k < n; ++k)
                out.push_back(static_cast<std::uint8_t>(pick(256)));
            break;
        }
        case 2:
            // A false header, which makes the handler claim the start of the next frame as its own
            // and lose that frame.
            out.insert(out.end(), {0xD9, 0xAB});
            break;
        default:
            break;
        }
        if (pick(12) == 0) {
            Bytes s =
                settingsFrame(300 + pick(100), 1000, 30, static_cast<std::uint8_t>(1 + pick(4)));
            out.insert(out.end(), s.begin(), s.end());
            continue;
        }
        // In about one of eight rounds T stays as it was, which gives a repeat; otherwise it grows
        // by 1 to 3, so odd and even values both occur.
        if (pick(8) != 0)
            ticks += 1 + pick(3);
        // About three of four frames are of kind 64, the others of kind 96; about one in 30 gets
        // the wrong end byte 249.
        Bytes m = measurementFrame(ticks, pick(3000), pick(800), pick(400), pick(4) ? 64 : 96,
                                   pick(30) ? 250 : 249);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

} // namespace

TEST(ReceiveHandler, FramesFoundDoNotDependOnHowBytesAreSplitIntoEvents) {
    for (unsigned seed : {1u, 2u, 3u, 42u}) {
        const Bytes stream = mixedStream(seed, 400);
        Rig whole;
        whole.deliver(stream);
        ASSERT_EQ(whole.window.label2Caption(), "Now Running") << whole.errors.str();
        // Guards the comparison below: two runs that both stopped early or recorded next to
        // nothing would agree without proving anything.
        ASSERT_GT(whole.runLog.flushed.size(), 100u);
        // From single bytes through less than a frame and exactly one frame to many frames per
        // event, so that frames are cut at many different places.
        for (std::size_t chunk : {1u, 7u, 13u, 64u, 4096u}) {
            Rig split;
            split.deliverInChunks(stream, chunk);
            // Compares the text and not the number of flushes, which depends on how many events
            // bring records.
            EXPECT_EQ(split.runLog.text(), whole.runLog.text())
                << "seed " << seed << ", chunks of " << chunk;
            // The incomplete rest at the end of the stream must be the same too, or the next bytes
            // would be read differently.
            EXPECT_EQ(split.port.inBufferCount(), whole.port.inBufferCount());
        }
    }
}

// The reference runs: the run log a correct run leaves, for every way of splitting the capture.
TEST(ReceiveHandler, ReferenceCapturesGiveTheExpectedRunLog) {
    for (const char* run :
         {"realistic_ramp_b", "garbage_between_frames_any", "stray_d9_before_header",
          "back_to_back_small", "interval_sequence", "no_settings_frame"}) {
        const std::string dir = std::string(TX9_TEST_DATA) + "/" + run;
        const std::string capture = readFile(dir + "/capture.bin");
        const std::string expected = readFile(dir + "/expected/Temp.dat");
        // An empty capture would deliver nothing, and the runs below would then not exercise the
        // handler at all.
        ASSERT_FALSE(capture.empty()) << dir;
        // Each char becomes an unsigned byte: where char is signed, 0xD9 is read as -39 and turns
        // back into 0xD9 here.
        const Bytes bytes(capture.begin(), capture.end());
        for (std::size_t chunk : {1u, 7u, 13u, 64u, 4096u}) {
            Rig rig;
            rig.deliverInChunks(bytes, chunk);
            EXPECT_EQ(rig.runLog.text(), expected) << run << ", chunks of " << chunk;
            // The text alone would not show an error after the last record, so the label is
            // checked as well.
            EXPECT_EQ(rig.window.label2Caption(), "Now Running") << run << rig.errors.str();
        }
    }
}
