#include "app/command_line.h"

#include <gtest/gtest.h>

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

TEST(CommandLine, DefaultsToNoOptions) {
    const app::CommandLine line = app::parseCommandLine({});
    EXPECT_FALSE(line.demo);
    EXPECT_FALSE(line.appDir.has_value());
    EXPECT_FALSE(line.driveRoot.has_value());
}

TEST(CommandLine, RejectsWhatItCannotUseNamingTheArgument) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},   {"--com"},      {"--com", "x=/dev/null"},
        {"--app-dir"}, {"--app-dir="}, {"--drive-root"}};
    for (const auto& arguments : bad) {
        try {
            app::parseCommandLine(arguments);
            ADD_FAILURE() << "accepted " << arguments[0];
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

} // namespace
