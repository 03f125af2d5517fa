// The program keeps every run in its application folder's runs/: a whole run through the window
// over a pseudo-terminal, and a run cut short by closing the window.
#include "program_on_ports.h"
#include "catalogue/catalogue.h"
#include "run/folder_lock.h"
#include "run/run_archive.h"
#include "support/pty.h"
#include "version/version.h"

#include <nlohmann/json.hpp>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kGenerousTimeoutMs = 20000;

std::string referencePath(const std::string& file) {
    return std::string(TX9_TEST_DATA) + "/realistic_ramp_b/" + file;
}

TEST(ProgramArchive, AWholeRunIsKeptByteForByteWithItsSettingsAndAClosedRunToo) {
    tx9test::Pty pty;
    apptest::ProgramOnPorts p(apptest::portFiveOn(pty));
    auto& [folder, platform, window, errors, program] = p;
    ASSERT_TRUE(apptest::startOnPortFive(p)) << errors.str();

    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    const std::string expectedTemp = tx9test::readFile(referencePath("expected/Temp.dat"));
    pty.write(tx9test::readFile(referencePath("capture.bin")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&folder = folder, &expectedTemp] {
            return tx9test::readFileOrEmpty(folder.path() / "Temp.dat") == expectedTemp;
        },
        kGenerousTimeoutMs))
        << errors.str();
    std::vector<std::string> shown;
    for (int i = 4; i <= 8; ++i)
        shown.push_back(window.fieldText(i));
    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    ASSERT_EQ(window.label2Caption(), "Now Ready") << errors.str();

    run::RunArchive archive(folder.path(), "");
    std::vector<run::KeptRun> runs = archive.list();
    ASSERT_EQ(runs.size(), 1u) << errors.str();
    const fs::path kept = runs[0].dir;
    EXPECT_EQ(tx9test::readFile(kept / "Temp.dat"), tx9test::readFile(folder.path() / "Temp.dat"));
    EXPECT_EQ(tx9test::readFile(kept / "save.csv"), tx9test::readFile(folder.path() / "save.csv"));
    EXPECT_EQ(tx9test::readFile(kept / "save.csv"),
              tx9test::readFile(referencePath("expected/save.csv")));
    const nlohmann::ordered_json json = run::readRunJson(kept);
    EXPECT_EQ(json.at("version"), version::kProject);
    EXPECT_EQ(json.at("port"), 5);
    EXPECT_EQ(json.at("device"), pty.slavePath());
    EXPECT_EQ(json.at("line_settings"), "115200,N,8,1");
    EXPECT_EQ(json.at("settings"), (nlohmann::ordered_json{{"radius", shown[0]},
                                                           {"weight", shown[1]},
                                                           {"neutral", shown[2]},
                                                           {"full", shown[3]},
                                                           {"interval", shown[4]}}));
    EXPECT_EQ(json.at("status"), "Now Ready");
    EXPECT_EQ(json.at("label"), "");
    EXPECT_EQ(json.at("notes"), "");
    EXPECT_TRUE(errors.str().empty()) << errors.str();
    // The kept run is in the run catalogue already, under its identity, before any listing
    // brought the catalogue up to date.
    {
        catalogue::Catalogue kept(folder.path());
        const std::vector<catalogue::RunRow> rows = kept.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].folder, runs[0].name);
        EXPECT_EQ(rows[0].uuid, json.at("id").get<std::string>());
        EXPECT_EQ(rows[0].device, pty.slavePath());
        EXPECT_EQ(rows[0].records, runs[0].records);
        EXPECT_EQ(kept.update(), 0u) << "nothing left for the listing to read";
    }

    // A second run, cut short by closing the window: kept with what it has, no report.
    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    window.close();
    EXPECT_EQ(platform.endStatus, 0);
    runs = archive.list();
    ASSERT_EQ(runs.size(), 2u) << errors.str();
    EXPECT_EQ(runs[0].status, "Now Running");
    EXPECT_FALSE(runs[0].hasReport);
    run::FolderLock next(folder.str());
    EXPECT_EQ(next.acquire(), run::FolderLock::Outcome::Taken) << "the lock went with the program";
}

} // namespace
