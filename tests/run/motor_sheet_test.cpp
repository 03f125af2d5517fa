// The maker's sheet in a run's run.json and the motor list of an application folder: figures
// read and refused, the user's own keys kept on every write, and a damaged list never written
// over.
#include "run/motor_list.h"
#include "run/motor_sheet.h"
#include "run/run_archive.h"

#include "support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Json = nlohmann::ordered_json;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

// readSheet() judges each figure by itself: a bad one is left out with a problem text and the
// others are still read. A null counts as not given, so max_current_A in the third case adds no
// problem, and a key that is no figure, such as "source", is passed over.
TEST(MotorSheet, FiguresThatAreNoNumberAboveZeroAreLeftOutAndSaid) {
    struct Case {
        const char* json;
        // The figures stand in the order kv, resistance, no-load current, no-load volts, maximum
        // current; {{}, {}, 2, {}, {}} is a sheet with a no-load current of 2 A alone.
        run::MotorSheet sheet;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {R"({"kv_rpm_per_V": 1750, "resistance_ohm": 0.041, "no_load_current_A": 1.2,
             "no_load_volts": 10, "max_current_A": 45, "source": "shop page"})",
         {1750, 0.041, 1.2, 10, 45},
         {}},
        {R"({"kv_rpm_per_V": 920})", {920, {}, {}, {}, {}}, {}},
        {R"({"kv_rpm_per_V": "fast", "resistance_ohm": -0.1, "max_current_A": null})",
         {},
         {"run.json: the sheet's kv_rpm_per_V is not a number above zero (\"fast\"); it is left "
          "out",
          "run.json: the sheet's resistance_ohm is not a number above zero (-0.1); it is left "
          "out"}},
        {R"({"kv_rpm_per_V": 0, "no_load_current_A": 2})",
         {{}, {}, 2, {}, {}},
         {"run.json: the sheet's kv_rpm_per_V is not a number above zero (0); it is left out"}},
        {R"([1750])", {}, {"run.json: \"sheet\" is not an object; the sheet is left out"}},
    };
    for (const Case& c : cases) {
        // The second argument is the name that the problem texts begin with.
        const run::SheetReading reading = run::readSheet(Json::parse(c.json), "run.json");
        EXPECT_EQ(reading.sheet, c.sheet) << c.json;
        EXPECT_EQ(reading.problems, c.problems) << c.json;
    }
    EXPECT_TRUE(run::sheetOfRun(Json::parse(R"({"label": "x"})"), "run.json").sheet.empty());
}

// setRunSheet() replaces the figures as a whole and leaves the keys that are not figures.
// max_current_A goes because the new sheet lacks it, while "source" stays.
TEST(MotorSheet, SetInRunJsonKeepsEverythingElseAndGoesWhenEmpty) {
    TempFolder run;
    writeFile(run.path() / "run.json", R"({"format": 1, "label": "pull", "records": 12,
        "sheet": {"kv_rpm_per_V": 1000, "max_current_A": 40, "source": "maker"}, "theirs": [1]})");
    run::MotorSheet sheet;
    sheet.kvRpmPerV = 1950;
    sheet.resistanceOhm = 0.032;
    run::setRunSheet(run.path(), sheet);
    Json json = run::readRunJson(run.path());
    // ordered_json compares keys in their order too: kv_rpm_per_V keeps its place, and
    // resistance_ohm, new here, comes after the user's key.
    EXPECT_EQ(json["sheet"], Json::parse(R"({"kv_rpm_per_V": 1950, "source": "maker",
                                             "resistance_ohm": 0.032})"));
    EXPECT_EQ(json["label"], "pull");
    EXPECT_EQ(json["theirs"], Json::parse("[1]"));
    EXPECT_EQ(run::sheetOfRun(json, "run.json").sheet, sheet);

    // Emptied, the sheet keeps the user's own key; with nothing left the key goes.
    run::setRunSheet(run.path(), {});
    EXPECT_EQ(run::readRunJson(run.path())["sheet"], Json::parse(R"({"source": "maker"})"));
    // A figure is all this sheet holds, so the key itself has to go instead of staying as an empty
    // object.
    writeFile(run.path() / "run.json", R"({"format": 1, "sheet": {"kv_rpm_per_V": 1000}})");
    run::setRunSheet(run.path(), {});
    EXPECT_FALSE(run::readRunJson(run.path()).contains("sheet"));
}

TEST(MotorList, MotorsAreAddedChangedAndRemovedWithTheUsersKeysKept) {
    TempFolder app;
    // A list file that does not exist yet reads as an empty list, not as an error.
    EXPECT_TRUE(run::MotorList::read(app.path() / run::kMotorListName).motors().empty());
    writeFile(app.path() / run::kMotorListName, R"({"format": 1, "owner": "lab 2", "motors": [
        {"name": "2207 1750", "sheet": {"kv_rpm_per_V": 1750, "note": "rounded"}, "bought": 2025},
        {"name": "3508 700", "sheet": {"kv_rpm_per_V": 700}}]})");
    // editMotorList() reads the file, hands the list to the function, writes the outcome and
    // returns it, so the returned list has to equal the one read back below.
    const run::MotorList edited = run::editMotorList(app.path(), [](run::MotorList& list) {
        run::MotorSheet sheet;
        sheet.kvRpmPerV = 1780;
        sheet.resistanceOhm = 0.05;
        // A name already in the list changes that motor in place: it stays first, and its "bought"
        // and its sheet's "note" remain.
        list.put({"2207 1750", sheet});
        EXPECT_TRUE(list.remove("3508 700"));
        EXPECT_FALSE(list.remove("no such motor"));
        list.put({"new one", {}});
    });
    const run::MotorList read = run::MotorList::read(app.path() / run::kMotorListName);
    EXPECT_EQ(read.motors(), edited.motors());
    // Two motors at the start, one removed and one added.
    ASSERT_EQ(read.motors().size(), 2u);
    EXPECT_EQ(read.motors()[0].name, "2207 1750");
    EXPECT_EQ(read.motors()[0].sheet.kvRpmPerV, 1780);
    EXPECT_EQ(read.find("new one")->sheet, run::MotorSheet{});
    EXPECT_EQ(read.find("3508 700"), nullptr);
    // The user's keys are looked up in the file's own JSON, since what counts is that the write
    // kept them.
    const Json file = Json::parse(readFile(app.path() / run::kMotorListName));
    EXPECT_EQ(file["owner"], "lab 2");
    EXPECT_EQ(file["motors"][0]["bought"], 2025);
    EXPECT_EQ(file["motors"][0]["sheet"]["note"], "rounded");
    EXPECT_THROW(run::MotorList().put({"", {}}), run::MotorListError);
}

// A list is stricter than a run's sheet: a kv_rpm_per_V of -5, which readSheet() would just leave
// out, refuses the whole file. The refusal comes before the edit function runs, so there is no
// edited list to write back.
TEST(MotorList, ADamagedListIsRefusedWithItsReasonAndNeverWrittenOver) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {R"({"motors": [{"name": "a", )", "motors.json"},
        {R"({"motors": {"name": "a"}})", "\"motors\" is not a list"},
        {R"({"motors": [{"sheet": {}}]})", "motor 1 has no name"},
        {R"({"motors": [{"name": "a"}, {"name": "a"}]})", "the name \"a\" is given twice"},
        {R"({"motors": [{"name": "a", "sheet": {"kv_rpm_per_V": -5}}]})",
         "kv_rpm_per_V is not a number above zero (-5)"},
        {R"({"format": 2, "motors": []})", "format 2 is newer than this program reads"},
    };
    for (const Case& c : cases) {
        TempFolder app;
        const auto file = app.path() / run::kMotorListName;
        writeFile(file, c.text);
        bool edited = false;
        try {
            run::editMotorList(app.path(), [&](run::MotorList&) { edited = true; });
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const run::MotorListError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(file.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
        EXPECT_FALSE(edited) << c.text;
        EXPECT_EQ(readFile(file), c.text);
        // Counts the entries of the folder, which is new for each case: the 1 is motors.json
        // itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "no temporary file left beside " << c.text;
    }
}

} // namespace
