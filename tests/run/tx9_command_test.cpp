// The tx9 program run as a person runs it: arguments, exit status, standard output and error,
// and the files it leaves.

#include "report_text.h"
#include "support/frames.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "version/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using runtest::kFooterHeader;
using runtest::kHeader;
using runtest::kOneRecordReport;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

using tx9test::Outcome;
using tx9test::shellQuoted;

// Runs tx9 with the arguments in `folder` (its working folder) and collects what it did.
Outcome tx9(const TempFolder& folder, const std::vector<std::string>& args,
            const std::string& environment = "") {
    // `environment` holds shell-style assignments for this one run, such as LC_ALL=de_DE.UTF-8 in
    // the locale test; left empty, it adds none. Relative names in `args` are looked up from
    // `folder`.
    return tx9test::runProgram(TX9_PROGRAM, folder, args, environment);
}

// Copying by iterators keeps the full length, so zero bytes in a frame reach the file instead of
// ending the text.
void writeCapture(const std::string& path, const tx9test::Bytes& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// --- replay on the reference runs --------------------------------------------------------------

struct ReplayCase {
    std::string run;
    // Kept as text because it goes straight onto the command line. Empty means that --chunk is
    // left out, so the program's own default applies.
    std::string chunk;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReplayCase. Failures then show the run and chunk instead of raw bytes.
void PrintTo(const ReplayCase& c, std::ostream* os) {
    *os << c.run << " --chunk " << (c.chunk.empty() ? "(default)" : c.chunk);
}

// Test names must be unique and keep to letters, digits and underscores, which also binds the run
// names in replayCases(). Run "interval_sequence" with chunk "13" becomes
// "interval_sequence_chunk13", and an empty chunk becomes "default".
std::string replayName(const ::testing::TestParamInfo<ReplayCase>& info) {
    return info.param.run + "_chunk" + (info.param.chunk.empty() ? "default" : info.param.chunk);
}

class ReferenceRun : public ::testing::TestWithParam<ReplayCase> {};

// The chunk size is part of the test case but not of the expected files: each run has one set of
// them, so a result that shifts with the way the bytes are split fails here.
TEST_P(ReferenceRun, ReplaysToTheExpectedFilesByteForByte) {
    const std::string data = std::string(TX9_TEST_DATA) + "/" + GetParam().run;
    TempFolder folder;
    std::vector<std::string> args = {"replay", data + "/capture.bin", "--app-dir", folder.path()};
    if (!GetParam().chunk.empty()) {
        args.push_back("--chunk");
        args.push_back(GetParam().chunk);
    }
    const Outcome o = tx9(folder, args);
    // This file holds the exact standard output, newline included. The exit status and whether
    // standard error may have text are both derived from it below.
    const std::string status = readFile(data + "/expected/status.txt");
    EXPECT_EQ(o.out, status);
    EXPECT_EQ(o.status, status == "Now Ready\n" ? 0 : 1) << o.err;
    EXPECT_EQ(readFile(folder.file("Temp.dat")), readFile(data + "/expected/Temp.dat"));
    // Whether this file exists is itself an expectation: a reference run without a save.csv must
    // not leave one in the application folder either.
    const std::string expectedReport = data + "/expected/save.csv";
    if (std::filesystem::exists(expectedReport))
        EXPECT_EQ(readFile(folder.file("save.csv")), readFile(expectedReport));
    else
        EXPECT_FALSE(std::filesystem::exists(folder.file("save.csv")));
    // A successful replay is silent on standard error; a failed one must give some reason there,
    // whose wording is not checked here.
    if (status == "Now Ready\n")
        EXPECT_EQ(o.err, "");
    else
        EXPECT_NE(o.err, "");
}

// Six runs times six chunk sizes give 36 cases. Chunk 1 splits the stream at every byte, 13 and 50
// give small pieces, and 2000000 makes for very large reads.
std::vector<ReplayCase> replayCases() {
    std::vector<ReplayCase> cases;
    for (const char* run :
         {"realistic_ramp_b", "garbage_between_frames_any", "stray_d9_before_header",
          "back_to_back_small", "interval_sequence", "no_settings_frame"})
        for (const char* chunk : {"", "1", "13", "50", "4096", "2000000"})
            cases.push_back({run, chunk});
    return cases;
}

// The first argument becomes the prefix of the full name, as in
// Tx9Replay/ReferenceRun.ReplaysToTheExpectedFilesByteForByte/back_to_back_small_chunk1, which is
// what a test filter has to match.
INSTANTIATE_TEST_SUITE_P(Tx9Replay, ReferenceRun, ::testing::ValuesIn(replayCases()), replayName);

// --- replay on small captures ------------------------------------------------------------------

TEST(Tx9Replay, WritesTheRunFilesInTheApplicationFolder) {
    TempFolder folder;
    writeCapture(folder.file("run.bin"),
                 tx9test::concat({tx9test::settingsFrame(500, 1000, 30, 2, 40),
                                  tx9test::measurementFrame(150, 1234, 50, 1)}));
    const Outcome o = tx9(folder, {"replay", "--app-dir", ".", "run.bin"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "Now Ready\n");
    // The frame's whole numbers come out scaled: 150 / 100 = 1.5, 1234 / 100 = 12.34, 50 / 10 = 5
    // and 1 * 100 = 100. The record ends in "\r\n" on every platform.
    EXPECT_EQ(readFile(folder.file("Temp.dat")), "1.5,12.34,5,100\r\n");
    // The export tests expect this same text from --radius 50, --weight 100, --neutral 1500 and
    // --full 2000. The settings frame above says the same: 500 / 10, 1000 / 10, 30 * 50 and 40 *
    // 50.
    EXPECT_EQ(readFile(folder.file("save.csv")), kOneRecordReport);
}

// "--" ends the options: what follows is the capture, even a name that looks like an option.
TEST(Tx9Replay, DoubleDashEndsTheOptionsAndTheCaptureFollows) {
    const tx9test::Bytes bytes = tx9test::concat({tx9test::settingsFrame(500, 1000, 30, 2, 40),
                                               tx9test::measurementFrame(150, 1234, 50, 1)});
    // The last argument of each list is the capture's name, and the loop relies on that. In the
    // second list a file is really called "--chunk", and in the third "-" must be read as a file
    // and not as standard input.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"replay", "--app-dir", ".", "--", "run.bin"},
          {"replay", "--app-dir", ".", "--no-archive", "--", "--chunk"},
          {"replay", "--app-dir", ".", "--chunk", "1", "--", "-"}}) {
        // A new folder for each list, so a Temp.dat left by one pass cannot satisfy the checks of
        // the next.
        TempFolder folder;
        writeCapture(folder.file(args.back()), bytes);
        const Outcome o = tx9(folder, args);
        EXPECT_EQ(o.status, 0) << args.back() << ": " << o.err;
        EXPECT_EQ(o.out, "Now Ready\n") << args.back();
        EXPECT_EQ(readFile(folder.file("Temp.dat")), "1.5,12.34,5,100\r\n") << args.back();
    }
}

TEST(Tx9Replay, AnEmptyCaptureGivesAnEmptyRunLogWithoutReport) {
    TempFolder folder;
    writeCapture(folder.file("run.bin"), {});
    const Outcome o = tx9(folder, {"replay", "--app-dir", ".", "run.bin"});
    // No settings frame, so the radius is blank and Stop fails.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Error!\n");
    EXPECT_EQ(readFile(folder.file("Temp.dat")), "");
    // The failed Stop must not leave a report behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(folder.file("save.csv")));
}

TEST(Tx9Replay, AReceiveHandlerFailureEndsTheRunWithoutStop) {
    TempFolder folder;
    // An older report is put in place first. If Stop ran after the failure and exported, this text
    // would be replaced, so finding it unchanged at the end shows that no report was written.
    writeFile(folder.file("save.csv"), "previous report\r\n");
    // A sample interval of 0 from the controller: the next frame takes the handler's error path.
    writeCapture(folder.file("run.bin"),
                 tx9test::concat({tx9test::settingsFrame(500, 1000, 30, 2, 40),
                                  tx9test::measurementFrame(150, 1234, 50, 1),
                                  tx9test::settingsFrame(500, 1000, 30, 0, 40),
                                  tx9test::measurementFrame(152, 1234, 50, 2)}));
    const Outcome o = tx9(folder, {"replay", "--app-dir", ".", "run.bin", "--chunk", "13"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Error!\n");
    EXPECT_NE(o.err, "");
    // The record taken before the failure stays in the run log, while the frame at 152, which hit
    // the error, adds nothing.
    EXPECT_EQ(readFile(folder.file("Temp.dat")), "1.5,12.34,5,100\r\n");
    EXPECT_EQ(readFile(folder.file("save.csv")), "previous report\r\n");
}

TEST(Tx9Replay, UsesTheDecimalSeparatorOfTheLocaleInTheFields) {
    TempFolder folder;
    // A German locale of our own, so the test does not depend on the locales installed.
    const std::string locales = folder.file("locales");
    std::filesystem::create_directory(locales);
    // The locale is compiled into the test's own folder and goes away with it. The path is quoted
    // because the command passes through a shell.
    const std::string make =
        "localedef -i de_DE -f UTF-8 " + shellQuoted(locales + "/de_DE.UTF-8") + " >/dev/null 2>&1";
    // A non-zero result covers both a missing localedef and missing locale sources. The test is
    // then skipped, since the machine and not tx9 is at fault.
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    // Field 4 shows 75,5 and reads back as 75.5; the run files keep their points.
    writeCapture(folder.file("run.bin"),
                 tx9test::concat({tx9test::settingsFrame(755, 12345, 22, 2, 38),
                                  tx9test::measurementFrame(150, 1234, 50, 1)}));
    // LOCPATH makes the C library look for locales in the test's folder, and LC_ALL overrides any
    // other locale setting inherited from the caller.
    const std::string german = "LOCPATH=" + shellQuoted(locales) + " LC_ALL=de_DE.UTF-8";
    const Outcome o = tx9(folder, {"replay", "--app-dir", ".", "run.bin"}, german);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(folder.file("Temp.dat")), "1.5,12.34,5,100\r\n");
    // The footer row is written with points although the locale uses commas: 755 / 10 = 75.5 and
    // 12345 / 10 = 1234.5. The quoted numbers are 22 * 50 = 1100 and 38 * 50 = 1900.
    EXPECT_NE(readFile(folder.file("save.csv")).find("75.5,1234.5,\"1100\",\"1900\"\r\n"),
              std::string::npos);

    // The export reads its radius and weight the same way.
    const Outcome point = tx9(
        folder,
        {"export", "--radius", "75.5", "--weight", "1234,5", "--neutral", "1100", "--full", "1900"},
        german);
    // In German the point separates thousands, so "75.5" must be refused and not quietly read as
    // 755. The weight "1234,5" is valid here, which leaves the radius as the one wrong value.
    EXPECT_EQ(point.status, 1);
    EXPECT_NE(point.err.find("--radius \"75.5\" is not a number"), std::string::npos) << point.err;
    // No --log is given, so this export reads the Temp.dat that the replay above left in the
    // working folder; the replay has to come first.
    const Outcome comma = tx9(
        folder,
        {"export", "--radius", "75,5", "--weight", "1234,5", "--neutral", "1100", "--full", "1900"},
        german);
    EXPECT_EQ(comma.status, 0) << comma.err;
    EXPECT_NE(readFile(folder.file("save.csv")).find("75.5,1234.5,\"1100\",\"1900\"\r\n"),
              std::string::npos);
}

TEST(Tx9Replay, AFolderThatCannotHoldTheRunLogIsAnError) {
    TempFolder folder;
    writeCapture(folder.file("run.bin"), tx9test::settingsFrame(500, 1000, 30, 2, 40));
    // The folder is never created by the test, and replay is expected to fail instead of making
    // it. Such a failed Start ends like a failed run, with "Error!" and status 1.
    const Outcome o = tx9(folder, {"replay", "run.bin", "--app-dir", folder.file("missing")});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Error!\n");
    // The first file the Start needs there is the folder's lock file: the reason names it.
    EXPECT_NE(o.err.find(folder.file("missing") + "/kavra-tx9-data.lock: No such file or directory"),
              std::string::npos)
        << o.err;
}

// Its own exit status (3), apart from a run that ended in "Error!" (1), so scripts tell them
// apart.
TEST(Tx9Replay, ACaptureThatCannotBeReadIsAnErrorNamingIt) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("captures"));
    // One name does not exist and the other is a folder. On Linux a folder can often be opened for
    // reading and fails only at the first read, so the two names test different points of failure.
    for (const char* capture : {"nothing.bin", "captures"}) {
        const Outcome o = tx9(folder, {"replay", "--app-dir", ".", capture});
        EXPECT_EQ(o.status, 3) << capture;
        // Not even "Error!" is printed, as that line is the outcome of a run and here none took
        // place.
        EXPECT_EQ(o.out, "") << capture;
        EXPECT_NE(o.err.find(std::string("cannot read the capture ") + capture), std::string::npos)
            << o.err;
    }
}

// Any chunk from 1 to the largest size is taken; everything else gets one message naming that
// range.
TEST(Tx9Replay, ChunkIsOneRangeWithOneMessage) {
    TempFolder folder;
    writeCapture(folder.file("run.bin"),
                 tx9test::concat({tx9test::settingsFrame(500, 1000, 30, 2, 40),
                                  tx9test::measurementFrame(150, 1234, 50, 1)}));
    // This is 2^64 - 1, the largest unsigned 64-bit value. It must work as a chunk size for a tiny
    // capture, so it cannot be treated as an amount of memory to reserve.
    EXPECT_EQ(tx9(folder, {"replay", "--app-dir", ".", "run.bin", "--chunk", "18446744073709551615"}).out,
              "Now Ready\n");
    // The second value is one above the limit. "-1" is listed because C's strtoull accepts a minus
    // sign and wraps it round to the largest value; "1e3" checks that a number followed by other
    // text is not read as 1.
    for (const char* chunk : {"0", "18446744073709551616", "99999999999999999999999", "-1", "1e3",
                              "x"}) {
        const Outcome o = tx9(folder, {"replay", "--app-dir", ".", "run.bin", "--chunk", chunk});
        EXPECT_EQ(o.status, 2) << chunk;
        EXPECT_NE(o.err.find("--chunk needs a whole number of bytes from 1 to "
                             "18446744073709551615, not \"" +
                             std::string(chunk) + "\""),
                  std::string::npos)
            << o.err;
    }
}

// --- export ------------------------------------------------------------------------------------

class Tx9Export : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees the folder or files of
    // another.
    TempFolder folder;
    std::vector<std::string> flywheel = {"--radius",  "50",   "--weight", "100",
                                         "--neutral", "1500", "--full",   "2000"};

    // The flywheel options come first and `extra` is added after them. As tx9 refuses an option
    // given twice, `extra` cannot replace a flywheel value; tests that need other values call
    // tx9() with a full list.
    Outcome exportWith(std::vector<std::string> extra) {
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), flywheel.begin(), flywheel.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return tx9(folder, args);
    }
    // Looks at the direct entries of the folder and does not go down into subfolders such as
    // "runs".
    bool partialLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().string().find(".partial") != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(Tx9Export, WritesTheReportOfTheRunLogInTheCurrentFolder) {
    writeFile(folder.file("Temp.dat"), "1.5,12.34,5,100\r\n");
    const Outcome o = exportWith({});
    EXPECT_EQ(o.status, 0) << o.err;
    // Unlike replay, a successful export prints no status line; its exit status is the only
    // signal.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(readFile(folder.file("save.csv")), kOneRecordReport);
    EXPECT_FALSE(partialLeft());
}

TEST_F(Tx9Export, ReadsAndWritesTheFilesItIsGiven) {
    std::filesystem::create_directory(folder.file("runs"));
    writeFile(folder.file("runs/old.dat"), "1.5,12.34,5,100\r\n");
    writeFile(folder.file("runs/report.csv"), "previous report\r\n");
    // The log is named relative to the working folder and the report by its full path, so both
    // forms are covered. The report already exists and has to be replaced.
    const Outcome o =
        exportWith({"--log", "runs/old.dat", "--out", folder.file("runs/report.csv")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(folder.file("runs/report.csv")), kOneRecordReport);
    EXPECT_FALSE(std::filesystem::exists(folder.file("save.csv")));
}

TEST_F(Tx9Export, RecoversTheReportOfARunWithoutSettingsFrame) {
    const std::string data = std::string(TX9_TEST_DATA) + "/no_settings_frame/capture.bin";
    // The replay has to fail for want of flywheel settings, yet leave its Temp.dat behind. ASSERT
    // stops the test here otherwise, because the export below depends on that log.
    ASSERT_EQ(tx9(folder, {"replay", "--app-dir", ".", data}).status, 1);
    const Outcome o = exportWith({});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string report = readFile(folder.file("save.csv"));
    // rfind with position 0 can match only at the very start, so this checks that the report
    // begins with the header.
    EXPECT_EQ(report.rfind(kHeader, 0), 0u);
    // The footer carries the values from the command line, which stand in for the settings frame
    // that the capture lacks. Radius and weight are plain numbers, while the two throttle values
    // are quoted.
    EXPECT_NE(report.find(kFooterHeader + "50,100,\"1500\",\"2000\"\r\n"), std::string::npos);
}

TEST_F(Tx9Export, BadInputLeavesThePreviousReportAndSaysWhatIsWrong) {
    struct Case {
        const char* what;
        std::string log;
        std::vector<std::string> args;
        // A piece of the message that must appear in standard error, chosen so that it points at
        // the wrong value, file or record.
        std::string named;
    };
    // The inertia in the torque case is half the mass times the radius squared: 10000000000 g is
    // 1e7 kg and 1000000000000 mm is 1e9 m, so 0.5 * 1e7 * 1e18 = 5e24 kg m². The speed in the
    // "beyond a double" case is 1 with 400 zeros, above the limit of about 1.8e308.
    const std::vector<Case> cases = {
        {"radius not a number",
         "1.5,12.34,5,100\r\n",
         {"export", "--radius", "fifty", "--weight", "100", "--neutral", "1", "--full", "2"},
         "--radius \"fifty\" is not a number"},
        {"weight blank",
         "1.5,12.34,5,100\r\n",
         {"export", "--radius", "50", "--weight", " ", "--neutral", "1", "--full", "2"},
         "--weight"},
        {"missing run log",
         "",
         {"export", "--radius", "50", "--weight", "100", "--neutral", "1", "--full", "2", "--log",
          "gone.dat"},
         "gone.dat for input: No such file or directory"},
        {"incomplete record",
         "1.5,12.34,5,100\r\n1.52,12\r\n",
         {"export", "--radius", "50", "--weight", "100", "--neutral", "1", "--full", "2"},
         "record 2"},
        {"radius beyond the exact decimal",
         "1.5,12.34,5,100\r\n",
         {"export", "--radius", "99999999999999999999999999999", "--weight", "100", "--neutral",
          "1", "--full", "2"},
         "--radius \"99999999999999999999999999999\" is beyond the range"},
        {"speed beyond a double",
         "1.5,12.34,5,1" + std::string(400, '0') + "\r\n",
         {"export", "--radius", "50", "--weight", "100", "--neutral", "1", "--full", "2"},
         "is beyond the range of a double (record 1, value 4 of 4)"},
        // Overflows name the value that was too large, not only the arithmetic.
        {"radius whose square overflows",
         "1.5,12.34,5,100\r\n",
         {"export", "--radius", "7922816251426433759354395033.5", "--weight", "100", "--neutral",
          "1", "--full", "2"},
         "the flywheel radius 7922816251426433759354395033.5 mm is too large"},
        {"weight that makes the inertia overflow",
         "1.5,12.34,5,100\r\n",
         {"export", "--radius", "10000000000", "--weight", "100000000000000000000", "--neutral",
          "1", "--full", "2"},
         "the moment of inertia of a flywheel of radius 10000000000 mm and weight "
         "100000000000000000000 g is too large"},
        {"inertia that makes the torque overflow",
         "1.5,12.34,5,100\r\n1.6,12.34,5,3000\r\n",
         {"export", "--radius", "1000000000000", "--weight", "10000000000", "--neutral", "1",
          "--full", "2"},
         "record 2 of ./Temp.dat: the torque from the moment of inertia 5000000000000000000000000 "
         "kg m\u00B2 is too large"},
        // Quoted texts come escaped, so a NUL inside an item no longer cuts the message short.
        {"NUL inside an item",
         std::string("1.5,12.34,1") + '\0' + "x,100\r\n",
         {"export", "--radius", "50", "--weight", "100", "--neutral", "1", "--full", "2"},
         "\"1\\0x\" is not a number (record 1, value 3 of 4)"},
        {"control bytes and bytes that are not UTF-8",
         "1.5,12.34,5,100\r\n",
         {"export", "--radius", "5\x1B[2J\xFF", "--weight", "100", "--neutral", "1", "--full",
          "2"},
         "--radius \"5\\x1B[2J\\xFF\" is not a number"},
        {"a 100,000-digit radius",
         "1.5,12.34,5,100\r\n",
         {"export", "--radius", std::string(100000, '7'), "--weight", "100", "--neutral", "1",
          "--full", "2"},
         "--radius \"" + std::string(40, '7') + "\u2026\" (100000 bytes) is beyond the range"},
    };
    for (const Case& c : cases) {
        // Both files are written anew for each case, so no case depends on what an earlier one
        // left. The missing-log case still gets a Temp.dat, but its --log names another file.
        writeFile(folder.file("Temp.dat"), c.log);
        writeFile(folder.file("save.csv"), "previous report\r\n");
        const Outcome o = tx9(folder, c.args);
        // A value that cannot be used is a failed export with status 1; status 2 is kept for a
        // command line that is itself wrong, as the usage tests show.
        EXPECT_EQ(o.status, 1) << c.what;
        EXPECT_EQ(o.out, "") << c.what;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << c.what << ": " << o.err;
        // Guards against echoing long input in full: the 100000-digit radius has to come back as
        // its first 40 digits, an ellipsis and its size.
        EXPECT_LT(o.err.size(), 400u) << c.what << ": one short line";
        EXPECT_EQ(readFile(folder.file("save.csv")), "previous report\r\n") << c.what;
        EXPECT_FALSE(partialLeft()) << c.what;
    }
}

// --- usage -------------------------------------------------------------------------------------

TEST(Tx9Usage, WrongArgumentsExitWith2AndSayWhy) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // Neither the captures named here nor a run log exist in the folder. Status 2, and not 3 or 1,
    // therefore shows that the command line is checked before any file is opened.
    const std::vector<Case> cases = {
        {{}, "usage"},
        {{"frobnicate"}, "frobnicate"},
        {{"replay"}, "capture"},
        {{"replay", "a.bin", "b.bin"}, "one capture"},
        {{"replay", "a.bin", "--chunk", "0"}, "--chunk"},
        {{"replay", "a.bin", "--chunk", "12x"}, "--chunk"},
        {{"replay", "a.bin", "--chunk"}, "--chunk"},
        {{"replay", "a.bin", "--speed", "2"}, "--speed"},
        {{"export", "--radius", "50", "--weight", "100", "--neutral", "1"}, "--full"},
        {{"export", "--radius", "50", "--radius", "60", "--weight", "1", "--neutral", "1", "--full",
          "2"},
         "twice"},
        {{"export", "stray", "--radius", "50", "--weight", "1", "--neutral", "1", "--full", "2"},
         "stray"},
    };
    for (const Case& c : cases) {
        const Outcome o = tx9(folder, c.args);
        // The arguments joined into one line, so that a failure tells which case it was.
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << shown << ": " << o.err;
    }
}

TEST(Tx9Usage, HelpGoesToStandardOutput) {
    TempFolder folder;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"replay", "--help"}, {"export", "--help"}}) {
        const Outcome o = tx9(folder, args);
        // Help that was asked for is a success: status 0 and nothing on standard error, in
        // contrast to the usage text shown when no arguments are given.
        EXPECT_EQ(o.status, 0) << args.front();
        EXPECT_NE(o.out.find("usage: tx9"), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
    }
    EXPECT_NE(tx9(folder, {"replay", "--help"}).out.find("default: 64"), std::string::npos);
}

// Every command reads its command line the same way: both forms of a value, one answer to
// --version, one kind of usage error.
TEST(Tx9Usage, EveryCommandReadsOptionsAlike) {
    TempFolder folder;
    // A new command that shares this command-line handling belongs in this list.
    for (const std::string command : {"replay", "export", "sim"}) {
        const Outcome version = tx9(folder, {command, "--version"});
        EXPECT_EQ(version.status, 0) << command;
        EXPECT_EQ(version.out, std::string("tx9 ") + version::kProject + "\n") << command;

        const Outcome bogus = tx9(folder, {command, "--bogus=1"});
        EXPECT_EQ(bogus.status, 2) << command;
        // The whole of standard error is compared, not a piece of it. The option is named without
        // its "=1", and the hint points to the help of the command in use.
        EXPECT_EQ(bogus.err, "tx9 " + command + ": unknown option --bogus\nTry 'tx9 " + command +
                                 " --help'.\n");
    }
    EXPECT_EQ(tx9(folder, {"--version"}).out, std::string("tx9 ") + version::kProject + "\n");
    // With an unknown command there is no command help to point to, so the hint names the general
    // one.
    EXPECT_NE(tx9(folder, {"frobnicate"}).err.find("Try 'tx9 --help'."), std::string::npos);

    // A real, if empty, capture is supplied so that the complaints below come from --chunk and not
    // from a missing file.
    const std::string capture = folder.file("empty.bin");
    writeFile(capture, "");
    // The "=" form has to reach the same range check as the two-argument form tested in
    // ChunkIsOneRangeWithOneMessage.
    EXPECT_NE(tx9(folder, {"replay", "--app-dir", ".", capture, "--chunk=0"}).err.find("--chunk needs"),
              std::string::npos);
    // Each value is valid by itself; the repetition alone makes this a usage error, and the last
    // value does not win.
    EXPECT_EQ(tx9(folder, {"replay", "--app-dir", ".", capture, "--chunk", "64", "--chunk", "32"}).status, 2);
    // Mixing the two forms does not hide the repetition: "--seconds 1" and "--seconds=2" count as
    // the same option.
    EXPECT_EQ(tx9(folder, {"sim", "--capture", "x.bin", "--seconds", "1", "--seconds=2"}).status,
              2);
}

} // namespace
