// The run file reader on its own, as a reader of whole reports and run logs line by line.
#include "run/run_file_reader.h"

#include "numbers/number_text.h"
#include "run/run_files.h"
#include "support/failure_message.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using numbers::Number;
using numbers::Real;
using numbers::Whole;
using run::Item;
using run::RunFileError;
using run::RunFileReader;
using tx9test::messageOf;
using tx9test::TempFolder;
using tx9test::writeFile;

// An item as a test writes it down: texts in double quotes, numbers in file text.
std::string shown(const Item& item) {
    if (const auto* text = std::get_if<std::string>(&item))
        return '"' + *text + '"';
    return numbers::fileText(std::get<Number>(item));
}

std::vector<std::string> shown(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& item : items)
        out.push_back(shown(item));
    return out;
}

// Every line of the file, each as its shown items.
std::vector<std::vector<std::string>> allLines(RunFileReader& reader) {
    std::vector<std::vector<std::string>> lines;
    for (std::vector<Item> items; reader.readLine(items);)
        lines.push_back(shown(items));
    return lines;
}

TEST(RunFileReaderLines, ReadBackWhatTheReportWriterWrote) {
    TempFolder folder;
    const std::vector<std::vector<Item>> lines = {
        {std::string("Run Time (sec)"), std::string("RPM")},
        {Number(Real(1.5)), Number(Whole(0)), Number(Real(61.7)), Number(Real(-7.5))},
        {},
        {std::string("1,500"), std::string("say \"hi\""), std::string("\""), std::string("")},
        {std::string(" a b "), Number(Real(0.02))},
    };
    {
        run::RunReportWriter writer;
        writer.open(folder.file("report.csv"));
        for (const auto& line : lines)
            writer.writeLine(line);
        writer.close();
    }
    RunFileReader reader(folder.file("report.csv"), "report reader");
    std::vector<Item> items;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(reader.readLine(items)) << "line " << i + 1;
        EXPECT_EQ(shown(items), shown(lines[i])) << "line " << i + 1;
        EXPECT_EQ(reader.line(), static_cast<long>(i + 1));
        EXPECT_TRUE(reader.lineComplete()) << "line " << i + 1;
    }
    EXPECT_FALSE(reader.readLine(items));
    EXPECT_TRUE(items.empty());
}

TEST(RunFileReaderLines, TakeLineEndsBlanksAndTheLastLineAsTheyCome) {
    using Lines = std::vector<std::vector<std::string>>;
    struct Case {
        const char* what;
        std::string bytes;
        Lines lines;
        bool lastComplete;
    };
    const std::vector<Case> cases = {
        {"run log records",
         "1.5,12.34,5,100\r\n1.52,12.3,6,300\r\n",
         {{"1.5", "12.34", "5", "100"}, {"1.52", "12.3", "6", "300"}},
         true},
        {"line feeds only", "1,2\n\n3\n", {{"1", "2"}, {}, {"3"}}, true},
        {"a record still being written",
         "1,2,3,4\r\n5,6",
         {{"1", "2", "3", "4"}, {"5", "6"}},
         false},
        {"blank lines are empty", "  \r\n\t\r\n1\r\n", {{}, {}, {"1"}}, true},
        {"blanks around items", " \"a\" , 2 ,\t3\r\n", {{"\"a\"", "2", "3"}}, true},
        {"a text over two lines", "\"a\r\nb\",1\r\n", {{"\"a\r\nb\"", "1"}}, true},
        {"blanks alone at the end", "1\r\n   ", {{"1"}, {}}, false},
    };
    TempFolder folder;
    // The same bytes as a text in memory read as the file does, one reader for all of them.
    RunFileReader text("reader");
    for (const Case& c : cases) {
        writeFile(folder.file("lines.csv"), c.bytes);
        RunFileReader reader(folder.file("lines.csv"), "reader");
        EXPECT_EQ(allLines(reader), c.lines) << c.what;
        EXPECT_EQ(reader.lineComplete(), c.lastComplete) << c.what;
        text.openText(c.bytes, "lines.csv");
        EXPECT_EQ(allLines(text), c.lines) << c.what << ", as a text";
        EXPECT_EQ(text.lineComplete(), c.lastComplete) << c.what << ", as a text";
    }
}

// A run-log line is a record when it holds four numbers; a caller is told which line is not and
// why, in the reader's words, and goes on reading at the next line.
TEST(RunFileReaderRecords, TakeFourNumbersAndNameAnyOtherLine) {
    struct Case {
        const char* what;
        std::string line;
        const char* reason; // empty for a record
    };
    const std::vector<Case> cases = {
        {"a record", "0.02,12.5,3,1200", ""},
        {"blanks, a sign and no leading zero", " +.5 , 12.5,3 ,1200", ""},
        {"three items", "0.02,12.5,3",
         "3 items; a record has 4 (run time, voltage, current, speed)"},
        {"five items", "0.02,12.5,3,1200,9",
         "5 items; a record has 4 (run time, voltage, current, speed)"},
        {"a text", "0.02,\"12.5\",3,1200", "item 2 (voltage) \"12.5\" is a text, not a number"},
        {"no number", "0.02,12.5,3,12x0", "item 4 (speed) "},
        {"an exponent", "2e1,12.5,3,1200", "item 1 (run time) "},
    };
    std::string log;
    for (const Case& c : cases)
        log += c.line + "\r\n1,2,3,4\r\n";
    RunFileReader reader("reader");
    reader.openText(log, "Temp.dat");
    std::vector<Item> items;
    for (const Case& c : cases) {
        std::string reason;
        try {
            if (reader.readLine(items, run::kRunLogItems)) {
                const std::array<double, 4> r = reader.record(items);
                EXPECT_EQ(r[2], 3) << c.what;
            }
        } catch (const RunFileError& e) {
            reason = e.cause();
            EXPECT_EQ(std::string(e.what()),
                      "Temp.dat (line " + std::to_string(reader.line()) + "): " + reason)
                << c.what;
        }
        if (*c.reason == '\0')
            EXPECT_EQ(reason, "") << c.what;
        else
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
        ASSERT_TRUE(reader.readLine(items, run::kRunLogItems)) << c.what;
        EXPECT_EQ(reader.record(items), (std::array<double, 4>{1, 2, 3, 4})) << c.what;
    }
    EXPECT_FALSE(reader.readLine(items));
}

// A run log still being written ends in half a line, and half an item may not read at all ("-"
// of "-0.5", a text without its closing double quote): the line comes back incomplete with the
// items before it, never as an error, so that it can be told from a malformed file.
TEST(RunFileReaderLines, TakeAHalfWrittenLastLineAsIncomplete) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> last;
        bool cutOff;
    };
    const std::vector<Case> cases = {
        {"a number that reads", "1,2\r\n3,4", {"3", "4"}, false},
        {"a sign without its digits", "1,2\r\n3,-", {"3"}, true},
        {"an item that is no number", "1,2\r\nx", {}, true},
        {"a fault followed by more items", "1,2\r\n3,-,5", {"3"}, true},
        {"a text without its closing double quote", "1,2\r\n3,\"ab", {"3"}, true},
        {"a text followed by a half item", "1,2\r\n\"a\"b", {}, true},
        {"blanks after a line end", "1,2\r\n  ", {}, false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        writeFile(folder.file("lines.csv"), c.bytes);
        RunFileReader reader(folder.file("lines.csv"), "reader");
        std::vector<Item> items;
        ASSERT_TRUE(reader.readLine(items)) << c.what;
        EXPECT_TRUE(reader.lineComplete()) << c.what;
        ASSERT_TRUE(reader.readLine(items)) << c.what;
        EXPECT_EQ(shown(items), c.last) << c.what;
        EXPECT_EQ(reader.line(), 2) << c.what;
        EXPECT_FALSE(reader.lineComplete()) << c.what;
        EXPECT_EQ(reader.lineCutOff(), c.cutOff) << c.what;
        EXPECT_FALSE(reader.readLine(items)) << c.what;
    }
}

TEST(RunFileReaderLines, KeepTextsWholeWhereverTheReadsEnd) {
    // A text with a doubled double quote and a comma in it, and the CR LF after it, put on either
    // side of the reader's piece of 256 KiB.
    const std::string line = "\"a\"\"b,c\",2\r\n";
    TempFolder folder;
    for (std::size_t before = 1; before <= line.size() + 1; ++before) {
        writeFile(folder.file("lines.csv"), std::string(256 * 1024 - before, ' ') + line + "3\r\n");
        RunFileReader reader(folder.file("lines.csv"), "reader");
        EXPECT_EQ(allLines(reader),
                  (std::vector<std::vector<std::string>>{{"\"a\"b,c\"", "2"}, {"3"}}))
            << before;
    }
}

TEST(RunFileReaderLines, ReadTheReferenceReportsAsHeaderRowsAndFooter) {
    for (const char* run : {"back_to_back_small", "interval_sequence", "realistic_ramp_b"}) {
        RunFileReader report(std::string(TX9_TEST_DATA) + "/" + run + "/expected/save.csv",
                             "report reader");
        std::vector<Item> items;
        ASSERT_TRUE(report.readLine(items)) << run;
        EXPECT_EQ(shown(items).front(), "\"Run Time (sec)\"") << run;
        EXPECT_EQ(items.size(), 8u) << run;
        std::size_t rows = 0;
        while (report.readLine(items) && !items.empty()) {
            ASSERT_EQ(items.size(), 8u) << run << " line " << report.line();
            for (const Item& item : items)
                EXPECT_TRUE(std::holds_alternative<Number>(item)) << run << " " << report.line();
            ++rows;
        }
        EXPECT_GT(rows, 0u) << run;
        ASSERT_TRUE(report.readLine(items)) << run;
        EXPECT_EQ(shown(items).front(), "\"Flywheel Radius\"") << run;
        ASSERT_TRUE(report.readLine(items)) << run;
        ASSERT_EQ(items.size(), 4u) << run;
        EXPECT_TRUE(std::holds_alternative<Number>(items[0])) << run;
        EXPECT_TRUE(std::holds_alternative<std::string>(items[3])) << run;
        EXPECT_FALSE(report.readLine(items)) << run;
    }
}

TEST(RunFileReaderErrors, NameTheFileAndTheLine) {
    struct Case {
        std::string bytes;
        const char* reason;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"1,2\r\n3,abc\r\n", "not a number", "line 2"},
        {"1,,2\r\n", "not a number", "line 1"},
        {"1,2,\r\n", "not a number", "line 1"},
        {"1\r\n\"open text\r\n", "without its closing double quote", "line 2"},
        {"\"a\"b,1\r\n", "followed by \"b\"", "line 1"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        writeFile(folder.file("bad.csv"), c.bytes);
        RunFileReader reader(folder.file("bad.csv"), "reader");
        const std::string message = messageOf([&] { allLines(reader); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.bytes << ": " << message;
        EXPECT_NE(message.find(folder.file("bad.csv") + " (" + c.line + ")"), std::string::npos)
            << c.bytes << ": " << message;
    }

    // Items named by the caller are named in the message, beside their place; a fault with a line
    // end after it is an error even on the last line.
    constexpr const char* kNames[] = {"run time", "voltage"};
    for (const std::string bytes : {"1,2\r\n3,abc\r\n", "1,2\r\n3,abc,4\n"}) {
        writeFile(folder.file("named.csv"), bytes);
        RunFileReader reader(folder.file("named.csv"), "reader");
        std::vector<Item> items;
        const std::string message = messageOf([&] {
            while (reader.readLine(items, kNames)) {
            }
        });
        EXPECT_EQ(message,
                  folder.file("named.csv") + " (line 2): item 2 (voltage) \"abc\" is not a number")
            << bytes;
    }

    // A caller's own complaint about a line it has read reads the same way.
    writeFile(folder.file("short.csv"), "1,2,3,4\r\n5,6\r\n");
    RunFileReader reader(folder.file("short.csv"), "reader");
    std::vector<Item> items;
    reader.readLine(items);
    reader.readLine(items);
    EXPECT_EQ(std::string(reader.errorAt("2 of 4 values").what()),
              folder.file("short.csv") + " (line 2): 2 of 4 values");

    const std::string missing =
        messageOf([&] { RunFileReader(folder.file("none.csv"), "reader"); });
    EXPECT_NE(missing.find(folder.file("none.csv")), std::string::npos) << missing;
    EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
}

} // namespace
