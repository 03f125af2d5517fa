/*
 * Drives the run log writer, the run report writer and the run log reader against real files,
 * devices and a pipe, and compares exact bytes, values and error texts. The log's records go in
 * through `append` and reach the file at `flush` or `close`; the report's lines are checked after
 * its `close`. Reading goes item by item, with `atEnd` asked before `readNumber`. A writer or
 * reader has to be opened before use and closed before it is opened again, so tests that loop over
 * cases close it on each pass. Time and the disk sync are replaced by test functions where the
 * once-a-second rule is checked.
 */
#include "run/run_files.h"

#include "numbers/number_text.h"
#include "support/failure_message.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using numbers::Decimal;
using numbers::Number;
using numbers::Real;
using numbers::Whole;
using run::Item;
using run::RunFileError;
using run::RunFiles;
using tx9test::messageOf;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

// The value is coefficient / 10^scale, with the sign passed apart from the magnitude: dec(1234, 2)
// is 12.34 and dec(-75, 1) is -7.5. The magnitude goes through llabs first, because a negative
// number cast straight to the unsigned 128-bit type would become a huge one.
Decimal dec(std::int64_t coefficient, int scale) {
    return Decimal::fromParts(coefficient < 0,
                              static_cast<numbers::Uint128>(std::llabs(coefficient)), scale);
}

// The three overloads keep the kind of number the caller passes, which matters because the kinds
// are turned into text differently: a Real is cut to 15 digits, while a Decimal drops its trailing
// zeros.
Item num(Real r) {
    return Item(Number(r));
}
Item num(Whole w) {
    return Item(Number(w));
}
Item num(const Decimal& d) {
    return Item(Number(d));
}
// A text item is written between quotes even if it holds only digits, so txt("1500") and
// num(Whole(1500)) give different bytes.
Item txt(const char* t) {
    return Item(std::string(t));
}

// The order of the members matters: `files` is built from `folder.path()`, so `folder` has to come
// first. Destruction runs the other way round, so `files` goes while `folder` still exists.
class RunFilesTest : public ::testing::Test {
protected:
    TempFolder folder;
    RunFiles files{folder.path()};

    // Reuses one file name for every call and so relies on `open` emptying what the call before
    // left. The writer is closed before the file is read, since a line may not have reached the
    // file until then.
    std::string writtenLine(const std::vector<Item>& items) {
        files.runReportWriter().open(files.pathOf("line.csv"));
        files.runReportWriter().writeLine(items);
        files.runReportWriter().close();
        return readFile(folder.file("line.csv"));
    }

    // Puts the bytes in place before the reader opens them. The reader stays open afterwards; a
    // test that calls this again closes it first.
    void openLog(const std::string& bytes) {
        writeFile(folder.file(run::kRunLogName), bytes);
        files.runLogReader().open(files.pathOf(run::kRunLogName));
    }

    // Ends only if `atEnd` is true once nothing but blanks and line ends remain; otherwise the
    // last `readNumber` would throw. Values are compared as doubles, whatever kind of number the
    // reader returned.
    std::vector<double> readAll() {
        std::vector<double> values;
        while (!files.runLogReader().atEnd())
            values.push_back(files.runLogReader().readNumber().value());
        return values;
    }
};

TEST_F(RunFilesTest, WritesEachLineInTheExactLayout) {
    struct Case {
        const char* what;
        std::vector<Item> items;
        std::string bytes;
    };
    // Items are joined by commas and the line ends in CR LF, with no comma before it. Quotes
    // inside a text are doubled, so the single character " becomes four: the outer pair and the
    // doubled one. A Decimal loses trailing zeros and then a bare point: 10000 at scale 2 is
    // 100.00 and is written as 100.
    const std::vector<Case> cases = {
        {"no items", {}, "\r\n"},
        {"one text", {txt("Run Time (sec)")}, "\"Run Time (sec)\"\r\n"},
        {"empty text", {txt("")}, "\"\"\r\n"},
        {"whole numbers", {num(Whole(0)), num(Whole(100))}, "0,100\r\n"},
        {"run-log record",
         {num(Real(1.5)), num(dec(1234, 2)), num(dec(50, 1)), num(dec(100, 0))},
         "1.5,12.34,5,100\r\n"},
        {"double to 15 digits",
         {num(Real(12.34)), num(Real(0.02)), num(Real(1.0 / 3))},
         "12.34,0.02,0.333333333333333\r\n"},
        {"negative decimal", {num(dec(-75, 1))}, "-7.5\r\n"},
        {"decimal with trailing zeros", {num(dec(10000, 2))}, "100\r\n"},
        {"footer values",
         {num(dec(50, 0)), num(dec(100, 0)), txt("1500"), txt("2000")},
         "50,100,\"1500\",\"2000\"\r\n"},
        {"comma inside a text", {txt("1,500")}, "\"1,500\"\r\n"},
        {"double quote inside a text doubled",
         {txt("say \"hi\""), txt("\"")},
         "\"say \"\"hi\"\"\",\"\"\"\"\r\n"},
        {"blanks kept", {txt(" "), txt("a b")}, "\" \",\"a b\"\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writtenLine(c.items), c.bytes) << c.what;
}

TEST_F(RunFilesTest, WritesLinesOneAfterAnotherWithNothingAround) {
    files.runReportWriter().open(files.pathOf(run::kRunReportName));
    files.runReportWriter().writeLine({txt("a"), num(Whole(1))});
    // A line without items is still a line: it adds a bare CR LF between the two others instead of
    // being skipped.
    files.runReportWriter().writeLine({});
    files.runReportWriter().writeLine({num(Whole(2))});
    files.runReportWriter().close();
    EXPECT_EQ(readFile(folder.file(run::kRunReportName)), "\"a\",1\r\n\r\n2\r\n");
}

TEST_F(RunFilesTest, OutputEmptiesAnExistingFile) {
    // The old content has to go at `open` itself, since nothing is appended before the close.
    writeFile(folder.file(run::kRunLogName), "old records\r\n");
    files.runLogWriter().open(files.pathOf(run::kRunLogName));
    files.runLogWriter().close();
    EXPECT_EQ(readFile(folder.file(run::kRunLogName)), "");
}

TEST_F(RunFilesTest, RunLogRecordsReachTheFileAtEveryFlush) {
    files.runLogWriter().open(files.pathOf(run::kRunLogName));
    files.append({Real(1.5), dec(1234, 2), dec(50, 1), dec(100, 0)});
    files.flush();
    // Still open: what a killed program would leave behind.
    EXPECT_EQ(readFile(folder.file(run::kRunLogName)), "1.5,12.34,5,100\r\n");
    // Two records share the next flush, and the comparison takes in the whole file, so a flush
    // that wrote the first record again or left one behind would show.
    files.append({Real(1.52), dec(123, 1), dec(6, 0), dec(300, 0)});
    files.append({Real(1.54), dec(12, 0), dec(8, 0), dec(600, 0)});
    files.flush();
    EXPECT_EQ(readFile(folder.file(run::kRunLogName)),
              "1.5,12.34,5,100\r\n1.52,12.3,6,300\r\n1.54,12,8,600\r\n");
    files.runLogWriter().close();
}

// A power cut loses what the operating system had not yet put on the disk: the run log is taken
// to the disk at the first flush a second or more after the last time (or after it was opened),
// with every record flushed so far, and not at every flush. Events 0.3 s apart: on disk at 1.2 s,
// 2.4 s, 3.6 s; events that come in a burst after a pause: at the first of them.
TEST_F(RunFilesTest, RunLogReachesTheDiskAtLeastOnceASecondWithEveryRecordSoFar) {
    using std::chrono::milliseconds;
    // The second is counted from the last sync, not from a fixed grid. In the first case the open
    // counts as 0, so 300 to 900 are too early and 1200 syncs; the next is due from 2200, which
    // 2400 meets, and then from 3400, which 3600 meets. In the last case 5000 syncs, 5001 and 5002
    // are too soon, and 6001 is 1001 ms later.
    const struct {
        const char* name;
        std::vector<int> eventMs;   // when each flush comes, from the open
        std::vector<int> syncedAtMs; // the flushes at which the disk is written
    } cases[] = {
        {"events 0.3 s apart", {300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700, 3000, 3300, 3600},
         {1200, 2400, 3600}},
        {"line rate, an event every 1.13 ms", {1, 2, 999, 1000, 1001, 1999, 2000}, {1000, 2000}},
        {"a pause, then a burst", {100, 5000, 5001, 5002, 6001, 6002}, {5000, 6001}},
    };
    for (const auto& c : cases) {
        // The test clock stands at zero when the log is opened, so the event times in the table
        // are also the times since the open.
        auto now = std::chrono::steady_clock::time_point{};
        std::vector<int> synced;
        std::vector<std::string> onDisk;
        const std::string path = files.pathOf(run::kRunLogName);
        // Set again on each pass and before `open`, because both functions hold references to
        // variables of that pass.
        files.runLogWriter().setDiskSync([&] { return now; },
                                         [&](int) {
                                             synced.push_back(static_cast<int>(
                                                 std::chrono::duration_cast<milliseconds>(
                                                     now.time_since_epoch())
                                                     .count()));
                                             // Reads the file from inside the sync call, so the
                                             // snapshot shows what had already been written when
                                             // the sync was asked for. Records written only after
                                             // the sync would be absent from it.
                                             onDisk.push_back(readFile(path));
                                             return 0;
                                         });
        files.runLogWriter().open(path);
        std::string written;
        for (int ms : c.eventMs) {
            now = std::chrono::steady_clock::time_point{} + milliseconds(ms);
            files.append({Real(ms), dec(1234, 2), dec(50, 1), dec(100, 0)});
            // The expected text grows before the flush, so a sync at this event has to cover this
            // event's record as well as the earlier ones that no sync of their own had followed.
            written += std::to_string(ms) + ",12.34,5,100\r\n";
            files.flush();
            if (!synced.empty() && synced.back() == ms) {
                EXPECT_EQ(onDisk.back(), written) << c.name << ": at " << ms << " ms";
            }
        }
        // Compared before the close, so the list holds only syncs that came from flushes.
        EXPECT_EQ(synced, c.syncedAtMs) << c.name;
        files.runLogWriter().close();
    }
}

// A disk that cannot take the run log fails the flush with its reason, as a write that fails
// does; a file that cannot be synced at all (a device) is only written.
TEST_F(RunFilesTest, ADiskThatCannotTakeTheRunLogFailsTheFlush) {
    auto now = std::chrono::steady_clock::time_point{};
    // The sync function reads this variable through a reference, so changing it later changes the
    // failure without setting the function again.
    int error = EIO;
    files.runLogWriter().setDiskSync([&] { return now; },
                                     [&](int) {
                                         // Follows the convention of fsync: -1 as the result, with
                                         // the reason in errno.
                                         errno = error;
                                         return -1;
                                     });
    files.runLogWriter().open(files.pathOf(run::kRunLogName));
    files.append({Real(1.5), dec(1234, 2), dec(50, 1), dec(100, 0)});
    // Without this step no sync would be due, the failing function would not be called and the
    // flush would succeed.
    now += std::chrono::seconds(1);
    EXPECT_EQ(messageOf([&] { files.flush(); }),
              "cannot write " + files.pathOf(run::kRunLogName) + " to disk: Input/output error");
    // The record is in the file although the sync failed: writing comes first, and the failure
    // concerns only the way from there to the disk.
    EXPECT_EQ(readFile(folder.file(run::kRunLogName)), "1.5,12.34,5,100\r\n");
    // EINVAL is what fsync gives for a descriptor that does not support syncing. The clock moves
    // on another full second, so a sync is due whether or not the failed one counted as the last.
    error = EINVAL;
    now += std::chrono::seconds(1);
    files.append({Real(1.52), dec(123, 1), dec(6, 0), dec(300, 0)});
    EXPECT_NO_THROW(files.flush());
    files.runLogWriter().close();
}

TEST_F(RunFilesTest, AKilledProgramKeepsEveryFlushedRecord) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the log through its own object, so the parent's `files` never holds it
        // open and serves only to name the folder's fixture.
        RunFiles childFiles(folder.path());
        childFiles.runLogWriter().open(childFiles.pathOf(run::kRunLogName));
        childFiles.append({Real(1.5), dec(1234, 2), dec(50, 1), dec(100, 0)});
        childFiles.flush();
        // Appended but not flushed. SIGKILL runs no destructor, so nothing can write this record
        // out later, and the parent must find only the first one.
        childFiles.append({Real(1.52), dec(123, 1), dec(6, 0), dec(300, 0)});
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child died by the signal; an ordinary exit would mean that the kill had not
    // taken effect.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(folder.file(run::kRunLogName)), "1.5,12.34,5,100\r\n");
}

TEST_F(RunFilesTest, ClosingEverythingKeepsTheLinesWrittenSoFar) {
    files.runReportWriter().open(files.pathOf(run::kRunReportName));
    files.runReportWriter().writeLine({txt("header")});
    files.runLogWriter().open(files.pathOf(run::kRunLogName));
    files.append({Real(2), dec(1, 0), dec(1, 0), dec(100, 0)});
    // Neither file was flushed by the test, so `closeAll` itself has to bring the waiting header
    // and record to their files.
    files.closeAll();
    EXPECT_FALSE(files.runReportWriter().isOpen());
    EXPECT_FALSE(files.runLogWriter().isOpen());
    EXPECT_EQ(readFile(folder.file(run::kRunReportName)), "\"header\"\r\n");
    EXPECT_EQ(readFile(folder.file(run::kRunLogName)), "2,1,1,100\r\n");
}

TEST_F(RunFilesTest, ReaderCountsItemsWhereverTheLineEndsFall) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<double> values;
    };
    // A comma and a line end both separate items, and the reader does not care how many items
    // stand on a line. "1.5\r\n12.34,5\r\n\r\n100\r\n" therefore gives the same four values as one
    // full record, and the empty line adds no item. The value read from "-0" compares equal to 0.
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"one record", "1.5,12.34,5,100\r\n", {1.5, 12.34, 5, 100}},
        {"leading 0 or none", "0.5,.5,0.02,.02\r\n", {0.5, 0.5, 0.02, 0.02}},
        {"negative", "-7.5,-.5,0,-0\r\n", {-7.5, -0.5, 0, 0}},
        {"two records", "1,2,3,4\r\n5,6,7,8\r\n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"one item a line", "1\r\n2\r\n3\r\n4\r\n", {1, 2, 3, 4}},
        {"items over lines", "1.5\r\n12.34,5\r\n\r\n100\r\n", {1.5, 12.34, 5, 100}},
        {"blanks around items", "  1.5 , 12.34,\t5 ,100  \r\n", {1.5, 12.34, 5, 100}},
        {"line feeds only", "1,2,3,4\n5,6,7,8\n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"no line end after the last", "1,2,3,4", {1, 2, 3, 4}},
        {"blank lines before a record", "\r\n\r\n  1,2,3,4\r\n", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        openLog(c.bytes);
        EXPECT_EQ(readAll(), c.values) << c.what;
        files.runLogReader().close();
    }
}

TEST_F(RunFilesTest, ReaderIsAtTheEndRightAfterTheLastItem) {
    openLog("1.5,12.34,5,100\r\n");
    // Before the fourth item `atEnd` must still be false; after it only CR LF is left, which must
    // already count as the end.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(files.runLogReader().atEnd());
        files.runLogReader().readNumber();
    }
    EXPECT_TRUE(files.runLogReader().atEnd());
}

TEST_F(RunFilesTest, ReadingPastTheEndFailsNamingTheFile) {
    openLog("1.5,12.34\r\n");
    files.runLogReader().readNumber();
    files.runLogReader().readNumber();
    // Asking at the end is allowed and gives true; only a further read fails.
    EXPECT_TRUE(files.runLogReader().atEnd());
    try {
        files.runLogReader().readNumber();
        // Reached only if the read returned a value, which would make the catch block's checks
        // pass unnoticed by never running.
        FAIL() << "read past the end";
    } catch (const run::InputPastEndError& e) {
        EXPECT_NE(std::string(e.what()).find("input past end of file"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(folder.file(run::kRunLogName)), std::string::npos)
            << e.what();
    }
}

TEST_F(RunFilesTest, ReadingOnlyBlanksLeftIsPastTheEnd) {
    // A remainder of blanks holds no item, so the failure is the end of the file and not "not a
    // number", which is what an empty place between two commas gives.
    openLog("1,2,3,4\r\n  \r\n");
    for (int i = 0; i < 4; ++i)
        files.runLogReader().readNumber();
    EXPECT_THROW(files.runLogReader().readNumber(), run::InputPastEndError);
}

TEST_F(RunFilesTest, AnItemThatIsNoNumberFailsNamingFileAndLine) {
    struct Case {
        std::string bytes;
        // How many items come before the bad one and must still read well: in
        // "1,2,3,4\r\n5,abc,7,8" the sixth item is bad, so five are read first.
        int goodItems;
        const char* reason;
    };
    // Well formed, but 400 digits are beyond the largest double, about 1.8e308, so the reason has
    // to differ from the one for a malformed item.
    const std::string tooLarge(400, '9');
    for (const Case& c :
         {Case{"1,2,3,4\r\n5,abc,7,8\r\n", 5, "not a number"},
          Case{"1,,3,4\r\n", 1, "not a number"}, Case{"\"1\",2,3,4\r\n", 0, "not a number"},
          Case{"1.2.3,2,3,4\r\n", 0, "not a number"},
          Case{"1,2,3," + tooLarge + "\r\n", 3, "beyond the range"}}) {
        openLog(c.bytes);
        for (int i = 0; i < c.goodItems; ++i)
            files.runLogReader().readNumber();
        const std::string message = messageOf([&] { files.runLogReader().readNumber(); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.bytes << ": " << message;
        EXPECT_NE(message.find(run::kRunLogName), std::string::npos) << message;
        files.runLogReader().close();
    }
    // Five good reads take the first line's four items and the 5, so the bad item is on the second
    // line; lines are counted from 1.
    openLog("1,2,3,4\r\n5,abc,7,8\r\n");
    for (int i = 0; i < 5; ++i)
        files.runLogReader().readNumber();
    EXPECT_NE(messageOf([&] { files.runLogReader().readNumber(); }).find("line 2"),
              std::string::npos);
}

TEST_F(RunFilesTest, ReaderKeepsItemsWholeWhereverItsReadsEnd) {
    // Every character of two records, CR LF pairs included, put on either side of the common
    // buffer sizes from 64 KiB to 1 MiB.
    const std::string records = "12.5,0.25\r\n7,8\r\n";
    for (std::size_t size = 1 << 16; size <= (1 << 20); size <<= 1) {
        // `before` is how many bytes of the 16-byte records lie ahead of the boundary. At 2 the
        // split falls inside 12.5, where a careless reader would return 12 and .5; at 10 it falls
        // between CR and LF; at 16 the file ends exactly on the boundary, and at 17 one byte short
        // of it.
        for (std::size_t before = 1; before <= records.size() + 1; ++before) {
            // The padding is blanks, which the reader skips before an item, so it shifts the
            // records without adding values.
            openLog(std::string(size - before, ' ') + records);
            EXPECT_EQ(readAll(), (std::vector<double>{12.5, 0.25, 7, 8}))
                << "record at " << size << " - " << before;
            files.runLogReader().close();
        }
    }
}

TEST_F(RunFilesTest, RecordsReadBackAsTheTextsTheyWereWrittenAs) {
    // Many records, so that items and CR LF pairs fall across the reader's chunks.
    std::mt19937 random(20261222);
    // Divided by 100 below, this gives run times from 0.01 to 11100.15.
    std::uniform_int_distribution<int> ticks(1, 1110015);
    std::uniform_int_distribution<int> word(0, 65535);
    std::vector<device::RunLogRecord> records;
    for (int i = 0; i < 60000; ++i)
        records.push_back({Real(ticks(random) / 100.0), dec(word(random), 2), dec(word(random), 1),
                           dec(std::int64_t(word(random)) * 100, 0)});

    files.runLogWriter().open(files.pathOf(run::kRunLogName));
    for (std::size_t i = 0; i < records.size(); ++i) {
        files.append(records[i]);
        // Flushes come at records 0, 7, 14 and so on up to 59997, so the last two records reach
        // the file only through the close.
        if (i % 7 == 0)
            files.flush();
    }
    files.runLogWriter().close();

    files.runLogReader().open(files.pathOf(run::kRunLogName));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        // The order has to be that of the fields in a written line. Texts are compared, not
        // values, because the number read back need not be of the kind that was written.
        const std::string expected[4] = {numbers::fileText(r.runtime), numbers::fileText(r.voltage),
                                         numbers::fileText(r.current), numbers::fileText(r.rpm)};
        for (const std::string& text : expected) {
            ASSERT_FALSE(files.runLogReader().atEnd()) << "record " << i;
            ASSERT_EQ(numbers::fileText(files.runLogReader().readNumber()), text) << "record " << i;
        }
    }
    EXPECT_TRUE(files.runLogReader().atEnd());
}

TEST_F(RunFilesTest, OpeningANumberThatIsOpenFails) {
    files.runLogWriter().open(files.pathOf(run::kRunLogName));
    // The second open names the same file, so it must be refused before it disturbs the writer
    // that already holds it.
    const std::string message =
        messageOf([&] { files.runLogWriter().open(files.pathOf(run::kRunLogName)); });
    EXPECT_NE(message.find("already open"), std::string::npos) << message;
    // The first stays usable.
    files.append({Real(1), dec(1, 0), dec(1, 0), dec(100, 0)});
    files.runLogWriter().close();
    EXPECT_EQ(readFile(folder.file(run::kRunLogName)), "1,1,1,100\r\n");
    // And once closed the number opens again.
    EXPECT_NO_THROW(files.runLogWriter().open(files.pathOf(run::kRunLogName)));
}

TEST_F(RunFilesTest, EachRunFileGoesByItsNumber) {
    struct Case {
        const char* name;
        std::function<void()> use;
    };
    // Nothing has been opened, so each use fails, and the message has to tell which of the three
    // was used, by its role and number.
    const std::vector<Case> cases = {
        {"run log writer (file 10)", [&] { files.flush(); }},
        {"run report writer (file 11)", [&] { files.runReportWriter().writeLine({}); }},
        {"run log reader (file 12)", [&] { files.runLogReader().readNumber(); }},
    };
    for (const Case& c : cases)
        EXPECT_NE(messageOf(c.use).find(c.name), std::string::npos) << c.name;
}

TEST_F(RunFilesTest, UsingAFileThatIsNotOpenFails) {
    EXPECT_THROW(files.append({Real(1), dec(1, 0), dec(1, 0), dec(1, 0)}), RunFileError);
    EXPECT_THROW(files.flush(), RunFileError);
    EXPECT_THROW(files.runReportWriter().writeLine({}), RunFileError);
    EXPECT_THROW(files.runLogReader().readNumber(), RunFileError);
    // `atEnd` throws here instead of answering true; otherwise a read loop would take a reader
    // that was never opened for an empty log.
    EXPECT_THROW(files.runLogReader().atEnd(), RunFileError);
    // Closing is the exception: it is accepted when nothing is open, so cleanup need not ask
    // first.
    EXPECT_NO_THROW(files.runLogWriter().close());
}

TEST(RunFileErrors, NameTheFileAndTheReason) {
    TempFolder folder;
    const std::string missingFolder = folder.file("no-such-folder");

    // Root writes into folders whatever their mode bits say; sysfs refuses new files to anyone.
    std::string readOnlyFolder = folder.file("read-only");
    if (::geteuid() == 0) {
        readOnlyFolder = "/sys";
    } else {
        ::mkdir(readOnlyFolder.c_str(), 0555);
    }

    struct Case {
        const char* what;
        std::string appDir;
        // Chooses the reader instead of the writer. The missing log needs the reader, since the
        // writer would create the file.
        bool input;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"missing folder", missingFolder, false, "No such file or directory"},
        {"read-only folder", readOnlyFolder, false, "Permission denied"},
        {"missing run log", folder.path(), true, "No such file or directory"},
    };
    for (const Case& c : cases) {
        RunFiles files(c.appDir);
        const std::string message = messageOf([&] {
            if (c.input)
                files.runLogReader().open(files.pathOf(run::kRunLogName));
            else
                files.runLogWriter().open(files.pathOf(run::kRunLogName));
        });
        EXPECT_NE(message.find(c.appDir + "/" + run::kRunLogName), std::string::npos)
            << c.what << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
        // A failed open must leave nothing marked as open, or a later try would be refused as
        // "already open".
        EXPECT_FALSE(files.runLogWriter().isOpen());
        EXPECT_FALSE(files.runLogReader().isOpen());
    }
}

TEST(RunFileErrors, AFullDiskFailsTheRunLogFlush) {
    RunFiles files("/dev");
    // On Linux /dev/full opens like any file but refuses every write with ENOSPC, so the open
    // succeeds and the error appears at the flush.
    files.runLogWriter().open(files.pathOf("full"));
    files.append({Real(1.5), dec(1234, 2), dec(50, 1), dec(100, 0)});
    const std::string message = messageOf([&] { files.flush(); });
    EXPECT_NE(message.find("/dev/full"), std::string::npos) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    // After the failed flush `closeAll` must still finish without throwing, so cleanup can follow
    // an error.
    EXPECT_NO_THROW(files.closeAll());
}

TEST(RunFileErrors, AFullDiskFailsTheReportAtCloseAndFreesTheNumber) {
    RunFiles files("/dev");
    files.runReportWriter().open(files.pathOf("full"));
    // This line must not throw: the text is still held back, so the full disk shows only at the
    // close.
    files.runReportWriter().writeLine({txt("Run Time (sec)")});
    const std::string message = messageOf([&] { files.runReportWriter().close(); });
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    // The close reports the error and still gives up the file, so the number is not left blocked.
    EXPECT_FALSE(files.runReportWriter().isOpen());
}

// A flush into a pipe whose reader is slower than the writer, with a timer signal arriving every
// few hundred microseconds: write(2) returns early or fails with EINTR, and every byte must still
// arrive once, in order.
TEST(RunFileWrites, GoOnAfterPartialWritesAndInterruptions) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);

    std::string received;
    // A pipe opened for writing waits for a reader, so the reading end needs a thread of its own,
    // started before the writer opens.
    std::thread reader([&] {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        // With SIGALRM blocked here, the timer's signals go to the thread that writes, which is
        // where the interruptions are wanted.
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        const int fd = ::open(folder.file("pipe").c_str(), O_RDONLY);
        // Small reads slow the reader down, so the pipe fills and the writer has to wait in the
        // middle of a write.
        char buffer[1024];
        // A result of 0 means that the writing end was closed, which is the only normal way out of
        // this loop.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    });

    struct sigaction interrupt {};
    struct sigaction previous {};
    // The handler does nothing but has to exist, because the default action of SIGALRM ends the
    // process.
    interrupt.sa_handler = [](int) {};
    interrupt.sa_flags = 0; // no SA_RESTART: blocked writes return early
    sigemptyset(&interrupt.sa_mask);
    ::sigaction(SIGALRM, &interrupt, &previous);
    // The first pair is the repeat and the second the first delay, both 300 microseconds; a second
    // pair of zero would leave the timer off.
    itimerval every{{0, 300}, {0, 300}};
    ::setitimer(ITIMER_REAL, &every, nullptr);

    std::vector<device::RunLogRecord> records;
    // A record takes at least 10 bytes, so the whole is over a megabyte, far more than a Linux
    // pipe holds by default, and the writes cannot go through in one piece.
    for (int i = 1; i <= 150000; ++i)
        records.push_back({Real(i / 50.0), dec(1200 + i % 90, 2), dec(i % 600, 1),
                           dec(std::int64_t(i % 350) * 100, 0)});
    {
        RunFiles files(folder.path());
        files.runLogWriter().open(files.pathOf("pipe"));
        for (const auto& r : records)
            files.append(r);
        files.flush();
        // Closing the writing end is what lets the reader see the end and leave its loop; without
        // it the join below would wait for ever.
        files.runLogWriter().close();
    }
    // A zero timer stops the signals. This comes before the old handler is put back, since a late
    // SIGALRM under the default action would end the test program.
    itimerval stop{};
    ::setitimer(ITIMER_REAL, &stop, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    // `received` belongs to the reader thread until this join, so it may be looked at only
    // afterwards.
    reader.join();

    // The same records written to an ordinary file, with no timer running, give the bytes that the
    // pipe should have delivered.
    RunFiles plain(folder.path());
    plain.runLogWriter().open(plain.pathOf("plain.dat"));
    for (const auto& r : records)
        plain.append(r);
    plain.runLogWriter().close();
    const std::string expected = readFile(folder.file("plain.dat"));
    ASSERT_EQ(received.size(), expected.size());
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing both texts, each over a
    // megabyte long.
    EXPECT_TRUE(received == expected);
}

TEST(RunFilePaths, JoinTheFolderAndTheName) {
    // A slash is put in only where the folder does not already end in one. An empty folder adds
    // nothing, so the name stays relative, and a name that starts with a slash is taken as it is,
    // without the folder.
    EXPECT_EQ(RunFiles("/data").pathOf("Temp.dat"), "/data/Temp.dat");
    EXPECT_EQ(RunFiles("/data/").pathOf("Temp.dat"), "/data/Temp.dat");
    EXPECT_EQ(RunFiles("").pathOf("Temp.dat"), "Temp.dat");
    EXPECT_EQ(RunFiles("/data").pathOf("/elsewhere/save.csv"), "/elsewhere/save.csv");
}

} // namespace
