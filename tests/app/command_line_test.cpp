#include "app/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(CommandLine, ReadsEveryOption) {
    const app::CommandLine line =
        app::parseCommandLine({"--demo", "--com", "3=/dev/ttyUSB0", "--com=5=/dev/pts/7",
                               "--app-dir", "/data", "--drive-root=/mnt/drives"});
    EXPECT_TRUE(line.demo);
    EXPECT_FALSE(line.help);
    EXPECT_EQ(line.ports.devicePath(3), "/dev/ttyUSB0");
    EXPECT_EQ(line.ports.devicePath(5), "/dev/pts/7");
    EXPECT_EQ(line.appDir, "/data");
    EXPECT_EQ(line.driveRoot, "/mnt/drives");
}

// `--com N=` forgets port N's kept device; read in order, so the last word on a port holds.
TEST(CommandLine, ComWithNoDeviceForgetsThePort) {
    struct Case {
        std::vector<std::string> arguments;
        std::set<int> forgotten;
        std::map<int, std::string> mapped;
    };
    const Case cases[] = {
        {{"--com", "3="}, {3}, {}},
        {{"--com=3=", "--com", "16="}, {3, 16}, {}},
        {{"--com", "3=/dev/ttyUSB0", "--com", "3="}, {3}, {}},
        {{"--com", "3=", "--com", "3=/dev/ttyUSB0"}, {}, {{3, "/dev/ttyUSB0"}}},
        {{"--com", "4=", "--com", "5=/dev/pts/7"}, {4}, {{5, "/dev/pts/7"}}},
    };
    for (const Case& c : cases) {
        const app::CommandLine line = app::parseCommandLine(c.arguments);
        EXPECT_EQ(line.forgetPorts, c.forgotten) << c.arguments[1];
        EXPECT_EQ(line.ports.mappings(), c.mapped) << c.arguments[1];
    }
    for (const char* bad : {"0=", "17=", "=", "x="})
        EXPECT_THROW(app::parseCommandLine({"--com", bad}), std::invalid_argument) << bad;
}

TEST(CommandLine, DefaultsToNoOptions) {
    const app::CommandLine line = app::parseCommandLine({});
    EXPECT_FALSE(line.demo);
    EXPECT_FALSE(line.appDir.has_value());
    EXPECT_FALSE(line.driveRoot.has_value());
}

TEST(CommandLine, StoreIsGivenKeptOrForgotten) {
    EXPECT_EQ(app::parseCommandLine({"--store", "postgresql://bench@lab/dyno"}).store,
              "postgresql://bench@lab/dyno");
    EXPECT_EQ(app::parseCommandLine({"--store="}).store, "");
    EXPECT_FALSE(app::parseCommandLine({}).store.has_value());
}

TEST(CommandLine, RejectsWhatItCannotUseNamingTheArgument) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},   {"--com"},      {"--com", "x=/dev/null"},
        {"--app-dir"}, {"--app-dir="}, {"--drive-root"},
        {"--store", "postgresql://bench:secret@lab/dyno"}};
    for (const auto& arguments : bad) {
        try {
            app::parseCommandLine(arguments);
            ADD_FAILURE() << "accepted " << arguments[0];
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
}

} // namespace
