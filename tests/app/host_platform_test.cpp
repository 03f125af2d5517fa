#include "app/application.h"
#include "app/host_platform.h"
#include "device/memory_backend.h"
#include "recording_platform.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

using TestHostPlatform = apptest::RecordingPlatform;

const std::string kSystem32 = "C:\\WINDOWS\\system32";
const std::string kMscommC = "C:\\WINDOWS\\system32\\MSCOMM32.OCX";
const std::string kMscomctlC = "C:\\WINDOWS\\system32\\MScomctl.OCX";

TEST(HostPlatform, WithoutADriveRootNoDrivePathExists) {
    TempFolder app;
    writeFile(app.path() / "RCS.dat", "rcs");
    TestHostPlatform platform(app.str(), app::DriveMap());

    EXPECT_FALSE(platform.folderExists(kSystem32));
    EXPECT_FALSE(platform.fileExists(kMscommC));
    EXPECT_THROW(platform.copyFile((app.path() / "RCS.dat").string(), kMscommC),
                 std::runtime_error);
    EXPECT_TRUE(platform.fileExists((app.path() / "RCS.dat").string()));
    EXPECT_FALSE(platform.folderExists((app.path() / "RCS.dat").string()));
    EXPECT_TRUE(platform.folderExists(app.str()));
}

TEST(HostPlatform, MatchesDriveNamesWithoutRegardToLetterCase) {
    TempFolder root;
    writeFile(root.path() / "c" / "Windows" / "SYSTEM32" / "mscomm32.ocx", "old");
    TestHostPlatform platform("/unused", app::DriveMap(root.path()));

    EXPECT_TRUE(platform.folderExists(kSystem32));
    EXPECT_TRUE(platform.fileExists(kMscommC));
    EXPECT_FALSE(platform.fileExists(kMscomctlC));
    EXPECT_FALSE(platform.fileExists(kSystem32));
    EXPECT_FALSE(platform.folderExists(kMscommC));
    EXPECT_FALSE(platform.folderExists("D:\\WINDOWS\\system32"));
}

TEST(HostPlatform, CopiesIntoTheFoundFolderUnderTheGivenName) {
    TempFolder root;
    TempFolder app;
    fs::create_directories(root.path() / "C" / "windows" / "System32");
    writeFile(app.path() / "RTA.dat", "rta content\r\n");
    TestHostPlatform platform(app.str(), app::DriveMap(root.path()));

    platform.copyFile((app.path() / "RTA.dat").string(), kMscomctlC);

    EXPECT_EQ(readFile(root.path() / "C" / "windows" / "System32" / "MScomctl.OCX"),
              "rta content\r\n");
    EXPECT_TRUE(platform.fileExists(kMscomctlC));
}

TEST(HostPlatform, NeverOverwritesAnExistingTarget) {
    TempFolder root;
    TempFolder app;
    writeFile(root.path() / "C" / "WINDOWS" / "system32" / "MSCOMM32.OCX", "theirs");
    writeFile(app.path() / "RCS.dat", "ours");
    TestHostPlatform platform(app.str(), app::DriveMap(root.path()));

    EXPECT_THROW(platform.copyFile((app.path() / "RCS.dat").string(), kMscommC),
                 std::runtime_error);
    EXPECT_EQ(readFile(root.path() / "C" / "WINDOWS" / "system32" / "MSCOMM32.OCX"), "theirs");
}

// The whole start-up on real files: an application folder, a drive root, and the program on
// a headless window with a memory device.
struct HostStartUp : ::testing::Test {
    TempFolder root;
    TempFolder app;
    TestHostPlatform platform{app.str(), app::DriveMap(root.path())};
    window::HeadlessWindow window;
    std::ostringstream errors;
    app::Application program{window, platform,
                             [] { return std::make_unique<device::MemoryBackend>(); }, errors};
};

// Drive C: has one component file (with other content), D: has none, Z: and A: have system
// folders that are never looked at.
TEST_F(HostStartUp, StartUpProvisionsRealDriveFoldersAndLeavesTheRestAlone) {
    writeFile(app.path() / "RCS.dat", "rcs\n");
    writeFile(app.path() / "RTA.dat", "rta\n");
    writeFile(root.path() / "C" / "WINDOWS" / "system32" / "MSCOMM32.OCX", "something else");
    fs::create_directories(root.path() / "d" / "windows" / "system32");
    fs::create_directories(root.path() / "Z" / "WINDOWS" / "system32");
    fs::create_directories(root.path() / "A" / "WINDOWS" / "system32");
    fs::create_directories(root.path() / "E" / "WINDOWS");

    ASSERT_TRUE(program.Form_Load()) << errors.str();

    const fs::path c = root.path() / "C" / "WINDOWS" / "system32";
    const fs::path d = root.path() / "d" / "windows" / "system32";
    EXPECT_EQ(readFile(c / "MSCOMM32.OCX"), "something else");
    EXPECT_EQ(readFile(c / "MScomctl.OCX"), "rta\n");
    EXPECT_EQ(readFile(d / "MSCOMM32.OCX"), "rcs\n");
    EXPECT_EQ(readFile(d / "MScomctl.OCX"), "rta\n");
    EXPECT_TRUE(fs::is_empty(root.path() / "Z" / "WINDOWS" / "system32"));
    EXPECT_TRUE(fs::is_empty(root.path() / "A" / "WINDOWS" / "system32"));
    EXPECT_TRUE(fs::is_empty(root.path() / "E" / "WINDOWS"));
    std::vector<std::string> appFiles;
    for (const auto& entry : fs::directory_iterator(app.path()))
        appFiles.push_back(entry.path().filename().string());
    std::sort(appFiles.begin(), appFiles.end());
    EXPECT_EQ(appFiles, (std::vector<std::string>{"RCS.dat", "RTA.dat"}));
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_FALSE(platform.endStatus.has_value());
}

// The companion files' names are matched without regard to letter case, as on the system the
// program was made for.
TEST_F(HostStartUp, StartUpTakesTheCompanionFilesWhateverTheLetterCaseOfTheirNames) {
    writeFile(app.path() / "rcs.dat", "rcs\n");
    writeFile(app.path() / "Rta.DAT", "rta\n");
    fs::create_directories(root.path() / "C" / "WINDOWS" / "system32");

    ASSERT_TRUE(program.Form_Load()) << errors.str();

    EXPECT_TRUE(platform.boxes.empty());
    const fs::path c = root.path() / "C" / "WINDOWS" / "system32";
    EXPECT_EQ(readFile(c / "MSCOMM32.OCX"), "rcs\n");
    EXPECT_EQ(readFile(c / "MScomctl.OCX"), "rta\n");
}

TEST_F(HostStartUp, StartUpWithACompanionFileMissingEndsBeforeAnyCopy) {
    writeFile(app.path() / "RCS.dat", "rcs\n");
    fs::create_directories(root.path() / "C" / "WINDOWS" / "system32");

    EXPECT_FALSE(program.Form_Load());

    EXPECT_EQ(platform.boxes, std::vector<std::string>{app::kRtaMissingMessage});
    EXPECT_EQ(platform.endStatus, 1);
    EXPECT_TRUE(fs::is_empty(root.path() / "C" / "WINDOWS" / "system32"));
}

} // namespace
