/*
 * Takes the program through start-up and shutdown with recorders around it: the platform notes
 * calls, boxes and copies, the headless window holds lists and captions, and a memory device takes
 * the place of the serial port. A test first sets the platform's files and folders, then calls
 * makeProgram() and Form_Load(), and then reads what was recorded. Start-up goes in stages:
 * companion files, component files on drives C to Y, then the port and the lists. A failure in the
 * first two stages leaves one box, end status 1 and no device made. Form_Unload() is the way out,
 * with the port closed, open, stuck or in the middle of a run.
 */
#include "app/application.h"
#include "device/memory_backend.h"
#include "fake_platform.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using apptest::FakePlatform;
using window::ListId;

// The program around a headless window, a fake platform and a memory device.
struct StartUpFixture : ::testing::Test {
    FakePlatform platform;
    window::HeadlessWindow window;
    std::ostringstream errors;
    // Points into the device the program owns. It is null until the factory has run, so tests read
    // it after a successful Form_Load().
    device::MemoryBackend* device = nullptr;
    int backendsMade = 0;
    std::vector<std::string> portWrites;
    // Declared last so that it is destroyed first, while the window, platform and stream it was
    // given still exist.
    std::unique_ptr<app::Application> program;

    // Kept apart from the fixture's construction so that a test can arrange the platform
    // beforehand. The factory does not run here but during Form_Load(), which is why a failed
    // start-up can be told by backendsMade staying 0.
    void makeProgram() {
        program = std::make_unique<app::Application>(
            window, platform,
            [this] {
                ++backendsMade;
                auto backend = std::make_unique<device::MemoryBackend>();
                // The address is taken before ownership passes to the program.
                device = backend.get();
                return backend;
            },
            errors);
        // Set before Form_Load(), so the port writes of start-up itself are recorded too.
        program->setPortTrace([this](const std::string& w) { portWrites.push_back(w); });
    }
};

// Where the companion files are looked for when a test leaves the platform's folder as it is.
const std::string kRcsPath = "/opt/kavra/RCS.dat";
const std::string kRtaPath = "/opt/kavra/RTA.dat";

// Which of the two companion files exist, and the exact box text expected. With both missing the
// text names RCS, because that file is checked first and the first failure ends start-up.
struct MissingCase {
    const char* name;
    bool rcsPresent;
    bool rtaPresent;
    const char* message;
};

// GoogleTest finds this by the argument's type and prints the case's name in failures instead of
// its raw bytes.
void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingCompanionFile : public StartUpFixture,
                             public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingCompanionFile, ShowsItsMessageThenEndsWithoutShowingTheWindow) {
    const MissingCase& c = GetParam();
    if (c.rcsPresent)
        platform.files.insert(kRcsPath);
    if (c.rtaPresent)
        platform.files.insert(kRtaPath);
    // Gives provisioning a folder it could copy into, so the empty copy list below shows that this
    // stage was not reached.
    platform.folders.insert("C:\\WINDOWS\\system32");
    makeProgram();

    EXPECT_FALSE(program->Form_Load());

    // An ASSERT, as the lines below index the first box and must not run without one.
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, c.message);
    EXPECT_EQ(platform.boxes[0].title, "Kavra TX9 Data");
    EXPECT_EQ(platform.boxes[0].style, 16);
    EXPECT_EQ(platform.endStatus, 1);
    EXPECT_TRUE(program->ended());
    // Ending is the last thing asked of the platform: nothing is looked up or copied after it.
    EXPECT_EQ(platform.calls.back(), "endProgram 1");
    EXPECT_TRUE(platform.copies.empty());
    // The drive search must not have begun either, not even as a look that led to no copy.
    for (const std::string& call : platform.calls)
        EXPECT_EQ(call.find("folderExists"), std::string::npos) << call;
    EXPECT_EQ(backendsMade, 0);
    EXPECT_EQ(program->MSComm1(), nullptr);
    EXPECT_EQ(window.listCount(ListId::Combo1), 0);
    EXPECT_EQ(window.listCount(ListId::Combo2), 0);
    // The box is the system's own; the error stream says which file was looked for, and where.
    EXPECT_EQ(errors.str(), std::string("start-up: the companion file ") +
                                (c.rcsPresent ? "RTA.dat" : "RCS.dat") +
                                " is missing: looked for it in /opt/kavra\n");
}

// --app-dir DIR without the companion files: the program's own, beside it, are used, and
// provisioning copies from there.
TEST_F(StartUpFixture, CompanionFilesBesideTheProgramServeAnApplicationFolderWithout) {
    // The application folder holds neither file, so both lookups must go on to the fallback
    // folder.
    platform.folder = "/home/op/runs";
    platform.fallbackFolder = "/opt/kavra";
    platform.files = {kRcsPath, kRtaPath};
    platform.folders.insert("C:\\WINDOWS\\system32");
    makeProgram();
    ASSERT_TRUE(program->Form_Load()) << errors.str();
    EXPECT_TRUE(platform.boxes.empty());
    // Drive C has a system folder with neither component file in it, hence two copies, each from
    // the fallback folder.
    ASSERT_EQ(platform.copies.size(), 2u);
    EXPECT_EQ(platform.copies[0].source, kRcsPath);
    EXPECT_EQ(platform.copies[1].source, kRtaPath);
}

TEST_F(StartUpFixture, ACompanionFileMissingInBothFoldersNamesBoth) {
    platform.folder = "/home/op/runs";
    platform.fallbackFolder = "/opt/kavra";
    // RCS is found in the first folder and RTA in neither, so the search goes file by file:
    // finding one does not settle the folder for the other.
    platform.files = {"/home/op/runs/RCS.dat"};
    makeProgram();
    EXPECT_FALSE(program->Form_Load());
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text,
              "Error,Please make sure The File ' RTA' is in the same folder Kavra TX9 Data");
    EXPECT_EQ(errors.str(), "start-up: the companion file RTA.dat is missing: looked for it in "
                            "/home/op/runs and in /opt/kavra\n");
}

// The box texts are compared whole. They differ in more than the file's name: the RCS text has
// "with" before the program's name and the RTA text does not.
INSTANTIATE_TEST_SUITE_P(
    StartUp, MissingCompanionFile,
    ::testing::Values(
        MissingCase{"RcsMissing", false, true,
                    "Error,Please make sure The File ' RCS' is in the same folder with Kavra TX9 "
                    "Data"},
        MissingCase{"BothMissing", false, false,
                    "Error,Please make sure The File ' RCS' is in the same folder with Kavra TX9 "
                    "Data"},
        MissingCase{"RtaMissing", true, false,
                    "Error,Please make sure The File ' RTA' is in the same folder Kavra TX9 "
                    "Data"}),
    [](const auto& info) { return std::string(info.param.name); });

// No system folder exists here, so each drive costs one question and no file lookups follow: 2
// companion files and 23 letters make 25 calls.
TEST_F(StartUpFixture, ChecksFilesThenEveryDriveFromCToYInOrder) {
    platform.withCompanionFiles();
    makeProgram();
    ASSERT_TRUE(program->Form_Load());

    std::vector<std::string> expected = {"fileExists " + kRcsPath, "fileExists " + kRtaPath};
    for (char letter = 'C'; letter <= 'Y'; ++letter)
        expected.push_back(std::string("folderExists ") + letter + ":\\WINDOWS\\system32");
    EXPECT_EQ(platform.calls, expected);
    EXPECT_FALSE(platform.endStatus.has_value());
}

TEST_F(StartUpFixture, LeavesThePortClosedOnPort3WithTheFirstSettingsAndTheListsFilled) {
    platform.withCompanionFiles();
    makeProgram();
    ASSERT_TRUE(program->Form_Load());

    ASSERT_NE(program->MSComm1(), nullptr);
    EXPECT_EQ(backendsMade, 1);
    EXPECT_FALSE(program->MSComm1()->portOpen());
    EXPECT_EQ(program->MSComm1()->commPort(), 3);
    EXPECT_EQ(program->MSComm1()->settings(), "115200,N,8,1");
    // Each property is written twice during start-up. The whole sequence is compared, so leaving
    // out a repeated write or swapping the order fails here.
    EXPECT_EQ(portWrites,
              (std::vector<std::string>{"CommPort=3", "CommPort=3", "Settings=115200,N,8,1",
                                        "Settings=115200,N,8,1"}));
    EXPECT_EQ(window.listText(ListId::Combo1), "3");
    EXPECT_EQ(window.listText(ListId::Combo2), "115200,N,8,1");
    EXPECT_EQ(window.listCount(ListId::Combo1), 17);
    EXPECT_EQ(window.listCount(ListId::Combo2), 5);
    EXPECT_EQ(window.command1Caption(), "Start");
    EXPECT_EQ(window.label2Caption(), "Now Ready");
    // The device has been made but not opened; that waits for Start.
    EXPECT_TRUE(device->opens().empty());
}

// Which component files stand in each drive's system folder before start-up.
struct DriveState {
    bool mscomm;
    bool mscomctl;
};

// A drive left out of the map has no system folder at all; {false, false} means the folder exists
// with neither file in it. The expected copies are listed in the order they must be made.
struct ProvisioningCase {
    const char* name;
    std::map<char, DriveState> drives;
    std::vector<std::string> expectedCopies; // "source -> target"
};

void PrintTo(const ProvisioningCase& c, std::ostream* os) {
    *os << c.name;
}

class Provisioning : public StartUpFixture,
                     public ::testing::WithParamInterface<ProvisioningCase> {};

// Each case builds its drives from the map, starts the program and compares the copies in order.
// Start-up must also reach its end, with the port made and the list filled, whether or not
// anything was copied.
TEST_P(Provisioning, CopiesExactlyTheMissingComponentFiles) {
    const ProvisioningCase& c = GetParam();
    platform.withCompanionFiles();
    for (const auto& [letter, state] : c.drives) {
        const std::string folder = std::string(1, letter) + ":\\WINDOWS\\system32";
        platform.folders.insert(folder);
        if (state.mscomm)
            platform.files.insert(folder + "\\MSCOMM32.OCX");
        if (state.mscomctl)
            platform.files.insert(folder + "\\MScomctl.OCX");
    }
    makeProgram();
    ASSERT_TRUE(program->Form_Load());

    std::vector<std::string> copies;
    for (const auto& copy : platform.copies)
        copies.push_back(copy.source + " -> " + copy.target);
    EXPECT_EQ(copies, c.expectedCopies);
    for (const std::string& call : platform.calls) {
        // A recorded call is a verb, a space and a path, so the leading space ties the match to
        // the path's drive letter.
        for (char never : {'A', 'B', 'Z'})
            EXPECT_EQ(call.find(std::string(" ") + never + ":\\"), std::string::npos) << call;
    }
    EXPECT_NE(program->MSComm1(), nullptr);
    EXPECT_EQ(window.listCount(ListId::Combo1), 17);
}

// RCS.dat is the source for MSCOMM32.OCX and RTA.dat for MScomctl.OCX. In EveryDriveInLetterOrder,
// C lacks both and gets two copies, M has the first and gets the RTA copy, Y has the second and
// gets the RCS copy: four in all, by letter and, within a drive, MSCOMM32 first.
INSTANTIATE_TEST_SUITE_P(
    StartUp, Provisioning,
    ::testing::Values(
        ProvisioningCase{"NoSystemFolderAnywhere", {}, {}},
        ProvisioningCase{"DriveCWithOnlyMscomm",
                         {{'C', {true, false}}},
                         {kRtaPath + " -> C:\\WINDOWS\\system32\\MScomctl.OCX"}},
        ProvisioningCase{"DriveCWithOnlyMscomctl",
                         {{'C', {false, true}}},
                         {kRcsPath + " -> C:\\WINDOWS\\system32\\MSCOMM32.OCX"}},
        ProvisioningCase{"DriveCWithBoth", {{'C', {true, true}}}, {}},
        ProvisioningCase{"DriveDIndependentOfDriveC",
                         {{'C', {true, true}}, {'D', {false, false}}},
                         {kRcsPath + " -> D:\\WINDOWS\\system32\\MSCOMM32.OCX",
                          kRtaPath + " -> D:\\WINDOWS\\system32\\MScomctl.OCX"}},
        ProvisioningCase{"EveryDriveInLetterOrder",
                         {{'Y', {false, true}}, {'C', {false, false}}, {'M', {true, false}}},
                         {kRcsPath + " -> C:\\WINDOWS\\system32\\MSCOMM32.OCX",
                          kRtaPath + " -> C:\\WINDOWS\\system32\\MScomctl.OCX",
                          kRtaPath + " -> M:\\WINDOWS\\system32\\MScomctl.OCX",
                          kRcsPath + " -> Y:\\WINDOWS\\system32\\MSCOMM32.OCX"}},
        ProvisioningCase{"DrivesABAndZAreNeverLookedAt",
                         {{'A', {false, false}}, {'B', {false, false}}, {'Z', {false, false}}},
                         {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two empty system folders call for four copies. Both on C succeed, the first on D is refused, and
// the second on D is not tried, so two are on record and they are not undone.
TEST_F(StartUpFixture, RefusedCopyIsReportedAndEndsTheProgramKeepingEarlierCopies) {
    platform.withCompanionFiles();
    platform.folders = {"C:\\WINDOWS\\system32", "D:\\WINDOWS\\system32"};
    platform.refuseCopyTo = "D:\\WINDOWS\\system32\\MSCOMM32.OCX";
    makeProgram();

    EXPECT_FALSE(program->Form_Load());

    ASSERT_EQ(platform.copies.size(), 2u);
    EXPECT_EQ(platform.copies[1].target, "C:\\WINDOWS\\system32\\MScomctl.OCX");
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_NE(platform.boxes[0].text.find("D:\\WINDOWS\\system32\\MSCOMM32.OCX"),
              std::string::npos);
    EXPECT_EQ(platform.boxes[0].title, "Kavra TX9 Data");
    EXPECT_NE(errors.str().find("Permission denied"), std::string::npos);
    EXPECT_EQ(platform.endStatus, 1);
    // Provisioning comes before the port, so a refusal there leaves no device and empty lists.
    EXPECT_EQ(backendsMade, 0);
    EXPECT_EQ(window.listCount(ListId::Combo1), 0);
}

TEST_F(StartUpFixture, ShutdownWithThePortClosedEndsWithoutTouchingThePort) {
    platform.withCompanionFiles();
    makeProgram();
    ASSERT_TRUE(program->Form_Load());
    // Drops the writes made by start-up, so that anything found later comes from the shutdown.
    portWrites.clear();

    program->Form_Unload();

    EXPECT_TRUE(portWrites.empty());
    EXPECT_EQ(device->closeCount(), 0);
    EXPECT_EQ(platform.endStatus, 0);
    EXPECT_TRUE(program->ended());
}

TEST_F(StartUpFixture, ShutdownWithThePortOpenClosesItFirst) {
    platform.withCompanionFiles();
    makeProgram();
    ASSERT_TRUE(program->Form_Load());
    program->MSComm1()->setPortOpen(true);
    // Cleared after the opening, so the write that opened the port is not counted with those of
    // the shutdown.
    portWrites.clear();
    platform.calls.clear();

    program->Form_Unload();

    EXPECT_EQ(portWrites, std::vector<std::string>{"PortOpen=false"});
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(platform.calls, std::vector<std::string>{"endProgram 0"});
}

// A driver that fails to close the device: the window still closes and the program ends, and the
// reason is on the error stream.
TEST_F(StartUpFixture, AShutdownWhosePortWillNotCloseIsReportedAndStillEnds) {
    // Opens and works as the memory device does, and throws when asked to close.
    struct StuckDevice : device::MemoryBackend {
        void close() override {
            throw device::PortError("cannot close /dev/ttyUSB0: Input/output error");
        }
    };
    platform.withCompanionFiles();
    // Made by hand because makeProgram() always supplies a plain memory device. The fixture's
    // device pointer and port trace are therefore not set in this test.
    program = std::make_unique<app::Application>(
        window, platform, [] { return std::make_unique<StuckDevice>(); }, errors);
    ASSERT_TRUE(program->Form_Load());
    program->MSComm1()->setPortOpen(true);

    program->Form_Unload();

    EXPECT_TRUE(program->ended());
    // The status is still 0: a failed close is reported but does not turn an ordinary exit into an
    // error.
    EXPECT_EQ(platform.endStatus, 0);
    // The port counts as closed although the driver threw.
    EXPECT_FALSE(program->MSComm1()->portOpen());
    EXPECT_NE(errors.str().find("closing port 3 failed: cannot close /dev/ttyUSB0: Input/output "
                                "error"),
              std::string::npos)
        << errors.str();
}

TEST_F(StartUpFixture, ShutdownDuringARunKeepsTheRunLogAndWritesNoReport) {
    tx9test::TempFolder folder;
    // A real folder, as this run writes its log to disk.
    platform.folder = folder.str();
    platform.withCompanionFiles();
    makeProgram();
    ASSERT_TRUE(program->Form_Load());
    program->Command1_Click();
    // The run must be on before bytes are delivered, or there would be no log to keep.
    ASSERT_EQ(window.label2Caption(), "Now Running");

    const std::string capture =
        tx9test::readFile(std::string(TX9_TEST_DATA) + "/back_to_back_small/capture.bin");
    device->deliver(reinterpret_cast<const std::uint8_t*>(capture.data()), capture.size());
    // Unloads with no Stop before it. The log must be complete and closed at this point, since it
    // is read back below.
    program->Form_Unload();

    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(platform.endStatus, 0);
    EXPECT_FALSE(program->runFiles().runLogWriter().isOpen());
    EXPECT_EQ(
        tx9test::readFile(folder.path() / "Temp.dat"),
        tx9test::readFile(std::string(TX9_TEST_DATA) + "/back_to_back_small/expected/Temp.dat"));
    // The report belongs to Stop, so a run cut off by closing the window leaves the log without
    // it.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "save.csv"));
}

TEST_F(StartUpFixture, NoHandlerRunsAfterTheProgramHasEnded) {
    platform.withCompanionFiles();
    makeProgram();
    ASSERT_TRUE(program->Form_Load());
    program->Form_Unload();
    portWrites.clear();

    // Both ways in are tried, a button handler called directly and one set off by a list change.
    // Neither may reach the port.
    program->Command1_Click();
    window.setListIndex(ListId::Combo1, 5);

    EXPECT_TRUE(portWrites.empty());
    EXPECT_EQ(window.command1Caption(), "Start");
}

TEST_F(StartUpFixture, AReopenRefusedByAListChoiceEndsTheProgram) {
    platform.withCompanionFiles();
    makeProgram();
    ASSERT_TRUE(program->Form_Load());
    program->MSComm1()->setPortOpen(true);
    // Armed after the port is open, since the first opening would otherwise use up the refusal.
    // The list choice then has to move an open port, and its reopening is the one that fails.
    device->refuseNextOpen("no such device");

    window.setListIndex(ListId::Combo1, 16);

    // Unlike a failed close at shutdown, this ends the program with status 1 and a box giving the
    // reason.
    EXPECT_EQ(platform.endStatus, 1);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_NE(platform.boxes[0].text.find("no such device"), std::string::npos);
    EXPECT_NE(errors.str().find("no such device"), std::string::npos);
    EXPECT_FALSE(program->MSComm1()->portOpen());
}

} // namespace
