/*
 * Runs the data files command on a real main window and checks what it leaves in the catalogue,
 * the settings store, the programmer information and the selected device. The fixture lays out two
 * directories whose device lists differ in one device and in the case of the file name, plus an
 * empty one, then starts on the first with OLD selected. A test that picks a directory queues its
 * dialog answer before sending the command, because the dialog runs inside OnCommand. The boxes
 * and dialogs recorded by the scripted interface show what the person would have met.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/DeviceContext.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// The Programmer Data Files command on a main window whose link has no
// programmer behind it: every selection on the programmer fails quickly, which
// is all the reloads need.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two test runs apart; tests within one process share the path, so
        // leftovers are removed before it is filled.
        root = std::filesystem::temp_directory_path() / ("vantor-df-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        for (const char* dir : {"a", "b", "empty"})
            std::filesystem::create_directories(root / dir);
        // Each stream is a temporary that closes at the end of its statement, so the text is on
        // disk before the list is loaded.
        std::ofstream(root / "a" / "M500.DAT") << "#INTEL\n27512-XX&0A1B2C;\nOLD&000001;\n.\n";
        std::ofstream(root / "b" / "m500.dat") << "#INTEL\n27512-XX&0A1B2C;\nNEW&000002;\n.\n";
        store.WriteString("Files", "DataPath", Dir("a"));
        app = std::make_unique<CApplication>(system, ui, store, RegisterCommands);
        ASSERT_TRUE(app->CreateMainWindow(""));
        // No programmer identifies itself here, so the file name and directory that the loader
        // works from are set by hand.
        CProgrammerInfo& info = app->MainFrame().programmerInfo;
        info.dataFileName = "M500.DAT";
        info.dataDirectory = Dir("a");
        ASSERT_EQ(app->LoadDeviceList(app->catalogue), 1);
        // OLD is the second device of the list, so restoring it can be told apart from falling
        // back to the default, 27512-XX.
        store.WriteString("Part", "Manufacturer", "INTEL");
        store.WriteString("Part", "Device", "OLD");
        ASSERT_NE(app->MainFrame().DeviceSelection().RestoreSavedSelection(true), nullptr);
    }
    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(root);
    }
    // Ends in a slash because callers append the bare file name, as in Dir("b") + "m500.dat".
    std::string Dir(const char* name) const { return (root / name).string() + "/"; }
    void Choose(const char* name) {
        const std::string dir = Dir(name);
        // The directory is captured by value: the handler runs after Choose has returned. The cast
        // inside is unchecked, so the next dialog to open has to be the data path one.
        ui.OnNextDialog([dir](CDialog& dialog) {
            static_cast<CDataPathDlg&>(dialog).directory = dir;
            return IDOK;
        });
    }
    // Reads the first catalogue entry only and puts a space after each name, hence the trailing
    // space in the expected texts.
    std::string Devices() const {
        std::string names;
        for (const CDevice* device : app->catalogue[0]->Devices())
            names += std::string(device->Name()) + " ";
        return names;
    }

    std::filesystem::path root;
    CFakeSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    // Declared last so that it is destroyed first, before the system, interface and store it was
    // given.
    std::unique_ptr<CApplication> app;
};

TEST_F(DataFiles, ANewDirectoryReloadsTheCatalogueAndKeepsTheSelectionByName) {
    Choose("b");
    app->MainFrame().OnCommand(kCmdDataFiles);
    EXPECT_EQ(Devices(), "27512-XX NEW ");
    EXPECT_EQ(app->dataFilePath, Dir("b") + "m500.dat");  // found whatever its case
    EXPECT_EQ(store.GetString("Files", "DataPath", ""), Dir("b"));
    EXPECT_EQ(app->settings.dataPath, Dir("b"));
    // OLD is gone: the default device, with the box that says so.
    EXPECT_EQ(app->Document().context.currentDevice->Name(), "27512-XX");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Selected device not found in data file.\nSelecting default device.");
}

TEST_F(DataFiles, CancellingAfterADirectoryWithoutTheFileGoesBack) {
    Choose("empty");  // no data file there: the loader says so, the dialog comes back
    app->MainFrame().OnCommand(kCmdDataFiles);
    // The queued answer serves the first dialog only; the second one, opened after the failed
    // load, is the one that gets cancelled.
    EXPECT_EQ(ui.dialogsRun, (std::vector<int>{6027, 6027}));
    ASSERT_GE(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Error - Can't open device list file '" + Dir("empty") + "M500.DAT'!");
    EXPECT_EQ(Devices(), "27512-XX OLD ");
    EXPECT_EQ(app->Document().context.currentDevice->Name(), "OLD");
    EXPECT_EQ(store.GetString("Files", "DataPath", ""), Dir("a"));
    EXPECT_EQ(app->MainFrame().programmerInfo.dataDirectory, Dir("a"));
    EXPECT_EQ(app->settings.dataPath, Dir("a"));
}

TEST_F(DataFiles, CancellingAtOnceChangesNothing) {
    // The pointer is kept rather than the name, since a reload that ended on another device called
    // OLD would pass a comparison of names.
    const CDevice* before = app->Document().context.currentDevice;
    app->MainFrame().OnCommand(kCmdDataFiles);
    EXPECT_EQ(app->Document().context.currentDevice, before);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(store.GetString("Files", "DataPath", ""), Dir("a"));
}

}  // namespace
