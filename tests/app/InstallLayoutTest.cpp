/*
 * Checks how the shared directory is derived from the program's own directory, and which data
 * directory a run ends up using. The first test builds small directory trees and compares the path
 * returned for each program directory. The others look at the directories this build really uses,
 * and at a fresh application for each combination of simulation and stored path.
 */
#include "app/InstallLayout.h"
#include "registry/CommandRegistry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "common/SettingsStore.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

namespace {

namespace fs = std::filesystem;

TEST(InstallLayout, TheInstalledLayoutWinsOverTheBuildTreeAndAnAbsentOneIsStillNamed) {
    const fs::path root = fs::temp_directory_path() / ("vantor-layout-" + std::to_string(getpid()));
    fs::remove_all(root);
    // prefix/bin/program beside prefix/share/vantor; build/src/cli/program below
    // build/share/vantor.
    fs::create_directories(root / "prefix/bin");
    fs::create_directories(root / "prefix/share/vantor");
    fs::create_directories(root / "build/src/cli");
    fs::create_directories(root / "build/share/vantor");
    // Only bin is made here, so the expected lonely/share/vantor/ names a directory that does not
    // exist.
    fs::create_directories(root / "lonely/bin");
    // From prefix/bin the relative path leads straight to prefix/share/vantor. From build/src/cli
    // it would lead to build/src/share/vantor, which is absent, so the expected result lies one
    // level further up.
    const struct {
        const char* programDirectory;
        const char* expected;
    } cases[] = {
        {"prefix/bin", "prefix/share/vantor/"},
        {"build/src/cli", "build/share/vantor/"},
        {"lonely/bin", "lonely/share/vantor/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SharedDirectoryFor((root / c.programDirectory).string(), "../share/vantor"),
                  (root / c.expected).string())
            << c.programDirectory;
    }
    fs::remove_all(root);
}

TEST(InstallLayout, TheTestsFindTheBuildTreesDemoFilesAndAnEmptyDataDirectory) {
    EXPECT_TRUE(fs::exists(DemoDataDirectory() + "NIMBO1.DAT")) << DemoDataDirectory();
    EXPECT_TRUE(fs::is_directory(InstalledDataDirectory())) << InstalledDataDirectory();
    EXPECT_NE(DemoDataDirectory(), InstalledDataDirectory());
}

// Only a simulated programmer, and only while no directory was ever chosen,
// runs on the demo files.
TEST(InstallLayout, OnlyASimulatedRunWithNoStoredDirectoryGetsTheDemoFiles) {
    const struct {
        bool simulating;
        const char* stored;
        bool demo;
    } cases[] = {
        {true, "", true},
        {false, "", false},
        {true, "/srv/programmer/", false},
    };
    // A new store and application for each case keep one case's path out of the next.
    for (const auto& c : cases) {
        CFakeSystem system;
        CScriptedUserInterface ui;
        CMemorySettingsStore store;
        store.WriteString("Files", "DataPath", c.stored);
        CApplication app(system, ui, store, RegisterCommands);
        ASSERT_TRUE(app.CreateMainWindow(""));
        app.UseRunDataDirectory("", c.simulating);
        // Compares two truth values: a case with demo false proves only that the demo directory
        // was not taken, not which one was.
        EXPECT_EQ(app.settings.dataPath == DemoDataDirectory(), c.demo)
            << c.simulating << " '" << c.stored << "'";
        // The path is held in two places, the settings and the programmer information, and they
        // must agree after the switch.
        EXPECT_EQ(app.MainFrame().programmerInfo.dataDirectory, app.settings.dataPath);
    }
}

}  // namespace
