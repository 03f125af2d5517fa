/*
 * Checks how the application folder is chosen: a given folder wins, an installed program gets a
 * per-user data folder with the companion files copied in, and a program outside an installed tree
 * keeps its own folder. The tests build throw-away trees under a temporary root, call the chooser
 * with explicit user folders, then look at both the returned path and what was or wasn't written
 * on disk. The last test takes the other entry point, which is given no user folders, so it sets
 * HOME and XDG_DATA_HOME through a guard object that puts the old values back.
 */
#include "app_folder/app_folder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

// An installed tree: PREFIX/bin for the program, PREFIX/share/kavra-tx9-data with the companion
// files, and a home folder of its own.
struct InstalledTree {
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order they are declared.
    TempFolder root;
    fs::path bin = root.path() / "prefix" / "bin";
    fs::path data = root.path() / "prefix" / "share" / "kavra-tx9-data";
    fs::path home = root.path() / "home";

    // The home folder is made but left empty, so a test can tell from fs::is_empty whether a call
    // wrote anything there. The two companion files hold texts of their own, which lets a later
    // read tell an installed copy from a user's file.
    InstalledTree() {
        fs::create_directories(bin);
        writeFile(data / "RCS.dat", "installed rcs");
        writeFile(data / "RTA.dat", "installed rta");
        fs::create_directories(home);
    }
    // With appDir left out the optional is empty, which stands for a program started without a
    // chosen folder.
    std::string folder(const app::UserFolders& user,
                       const std::optional<std::string>& appDir = {}) const {
        return app::applicationFolder(appDir, bin, data, user);
    }
};

// Paths compare element by element, so a result that goes through ".." would differ from the
// expected one though it names the same place. Normalising first turns /usr/bin/../share into
// /usr/share.
TEST(AppFolder, TheInstallLayoutLeadsFromTheProgramFolderToTheDataFolder) {
    EXPECT_EQ(app::installedDataFolder("/usr/bin").lexically_normal(),
              fs::path("/usr/share/kavra-tx9-data"));
}

TEST(AppFolder, AProgramOutsideAnInstalledTreeKeepsItsOwnFolderAndTouchesNothing) {
    TempFolder build;
    writeFile(build.path() / "RCS.dat", "built rcs");
    TempFolder home;
    // The data folder passed here doesn't exist beside the temporary build folder, and that
    // absence is what makes this an uninstalled program. The companion file next to the program
    // plays no part in the per-user home, which has to stay empty.
    const std::string folder =
        app::applicationFolder(std::nullopt, build.path(), build.path() / "../share/kavra-tx9-data",
                               app::UserFolders{"", home.str()});

    EXPECT_EQ(folder, build.str());
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// The chosen folder doesn't exist, yet it comes back unchanged: the choice is neither checked nor
// created at this point. The empty home shows that the per-user folder isn't prepared on the side.
TEST(AppFolder, AppDirWinsOverTheInstalledLayout) {
    InstalledTree tree;
    EXPECT_EQ(tree.folder(app::UserFolders{"", tree.home.string()}, "/some/where"), "/some/where");
    EXPECT_TRUE(fs::is_empty(tree.home));
}

TEST(AppFolder, AnInstalledProgramUsesThePerUserDataFolderWithTheCompanionFilesPlaced) {
    struct Case {
        const char* name;
        // When false, xdgDataHome is passed on exactly as written, which is how the relative
        // "data" and the empty text reach the chooser.
        bool xdgUnderTheTree;    // XDG_DATA_HOME is the tree's root / xdgDataHome
        std::string xdgDataHome; // "" for unset
        fs::path expected;       // relative to the tree's root
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", true, "xdg", "xdg/kavra-tx9-data"},
        {"XDG_DATA_HOME unset", false, "", "home/.local/share/kavra-tx9-data"},
        {"XDG_DATA_HOME relative, so ignored", false, "data", "home/.local/share/kavra-tx9-data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so companion files placed by an earlier case can't satisfy the
        // reads below.
        InstalledTree tree;
        const std::string xdg =
            c.xdgUnderTheTree ? (tree.root.path() / c.xdgDataHome).string() : c.xdgDataHome;
        const std::string folder = tree.folder(app::UserFolders{xdg, tree.home.string()});

        EXPECT_EQ(fs::path(folder), tree.root.path() / c.expected);
        EXPECT_EQ(readFile(fs::path(folder) / "RCS.dat"), "installed rcs");
        EXPECT_EQ(readFile(fs::path(folder) / "RTA.dat"), "installed rta");
    }
}

TEST(AppFolder, AUsersOwnCompanionFileAndRunsStayOnTheNextStart) {
    InstalledTree tree;
    const app::UserFolders user{"", tree.home.string()};
    const fs::path folder = tree.folder(user);
    writeFile(folder / "RTA.dat", "the user's rta");
    writeFile(folder / "Temp.dat", "a run");
    // Taking one companion file away gives the second start something to place. RCS.dat coming
    // back while RTA.dat keeps the user's text shows that files are placed one by one, and only
    // where missing.
    fs::remove(folder / "RCS.dat");

    EXPECT_EQ(fs::path(tree.folder(user)), folder);
    EXPECT_EQ(readFile(folder / "RCS.dat"), "installed rcs");
    EXPECT_EQ(readFile(folder / "RTA.dat"), "the user's rta");
    EXPECT_EQ(readFile(folder / "Temp.dat"), "a run");
}

// Reaching the checks at all is part of the test: a companion file missing from the installed data
// must not make the chooser throw, and the other one is still placed.
TEST(AppFolder, AMissingInstalledCompanionFileIsLeftForStartUpToReport) {
    InstalledTree tree;
    fs::remove(tree.data / "RTA.dat");
    const fs::path folder = tree.folder(app::UserFolders{"", tree.home.string()});

    EXPECT_TRUE(fs::exists(folder / "RCS.dat"));
    EXPECT_FALSE(fs::exists(folder / "RTA.dat"));
}

TEST(AppFolder, FailuresNameTheFolderAndTheWayOut) {
    InstalledTree tree;
    try {
        // Neither a data home nor a home folder leaves nowhere to put the per-user folder, so the
        // call has to throw. ADD_FAILURE is reached only if it returns.
        tree.folder(app::UserFolders{"", ""});
        ADD_FAILURE() << "no home folder accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("--app-dir"), std::string::npos) << e.what();
    }

    // A regular file can't have a folder made beneath it, so this makes creation fail whatever
    // rights the test runs with. The home is passed empty, leaving the blocked path as the one
    // candidate.
    writeFile(tree.home / "blocked", "a file where the data home should be");
    try {
        tree.folder(app::UserFolders{(tree.home / "blocked").string(), ""});
        ADD_FAILURE() << "a data home that is a file accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((tree.home / "blocked").string()), std::string::npos)
            << e.what();
    }
}

// An environment variable set (or unset, for nullopt) for the duration of a test.
class Environment {
public:
    // The old value is copied into m_old before set runs, because the pointer from getenv may no
    // longer hold once the environment is changed.
    Environment(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        set(value);
    }
    // An empty m_old unsets the variable again, so one that was absent before doesn't stay behind
    // as an empty text.
    ~Environment() { set(m_old); }
    // A copy would restore the variable a second time, possibly after another guard had set it.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    // The environment belongs to the whole process, so a guard affects all code that runs while it
    // lives. The last argument of setenv makes it replace an existing value.
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // Borrowed, not copied: the name must outlive the object, as the string literals used here do.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The programs that read the recorder's runs (tx9, the curves window) find the folder the
// recorder keeps them in, from wherever they lie: installed beside it, in the build folder's
// tools/ or src/curves/, or in a build without the recorder.
TEST(AppFolder, AReaderOfTheRunsFindsTheRecordersApplicationFolder) {
    TempFolder root;
    const fs::path bin = root.path() / "prefix" / "bin";
    // The recorder's file is put in two places, prefix/bin and build/src/app. The folder "lone"
    // has none near it, and there the reader gets its own folder back.
    writeFile(bin / "kavra-tx9-data", "the installed recorder");
    writeFile(app::installedDataFolder(bin) / "RCS.dat", "installed rcs");
    writeFile(root.path() / "build" / "src" / "app" / "kavra-tx9-data", "the built recorder");
    for (const char* folder : {"build/tools", "build/src/curves", "lone"})
        fs::create_directories(root.path() / folder);

    struct Case {
        const char* name;
        const char* program;               // the reader's folder, under the root
        std::optional<std::string> xdg;    // XDG_DATA_HOME under the root; nullopt: unset
        std::optional<std::string> appDir; // --app-dir under the root
        const char* expected;              // under the root
    };
    const Case cases[] = {
        {"installed, XDG_DATA_HOME set", "prefix/bin", "xdg", {}, "xdg/kavra-tx9-data"},
        {"installed, XDG_DATA_HOME unset",
         "prefix/bin",
         {},
         {},
         "home/.local/share/kavra-tx9-data"},
        {"installed, --app-dir given", "prefix/bin", "xdg", "given", "given"},
        {"tx9 in the build folder", "build/tools", "xdg", {}, "build/src/app"},
        {"the curves window in the build folder", "build/src/curves", "xdg", {}, "build/src/app"},
        {"the recorder in the build folder", "build/src/app", "xdg", {}, "build/src/app"},
        {"a build without the recorder", "lone", "xdg", {}, "lone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both guards live for one turn of the loop, so each case starts from the environment the
        // test was given. The tree itself is shared: the xdg folder made by the first case is
        // still there for the build-folder cases, which must nevertheless lead to build/src/app.
        const Environment home("HOME", (root.path() / "home").string());
        const Environment xdg(
            "XDG_DATA_HOME", c.xdg ? std::optional((root.path() / *c.xdg).string()) : std::nullopt);
        const std::optional<std::string> appDir =
            c.appDir ? std::optional((root.path() / *c.appDir).string()) : std::nullopt;
        const std::string folder = app::recorderApplicationFolder(appDir, root.path() / c.program);

        EXPECT_EQ(fs::path(folder), root.path() / c.expected);
    }
    // The per-user folder was made as the recorder makes it, with its companion files.
    EXPECT_EQ(readFile(root.path() / "xdg" / "kavra-tx9-data" / "RCS.dat"), "installed rcs");
    // The given folder is returned as a path but not created.
    EXPECT_FALSE(fs::exists(root.path() / "given"));
}

} // namespace
