/*
 * Follows the serialisation settings from an in-memory store into the document, through the dialog
 * and back. The store is filled before the application is built, because the settings are read at
 * start-up, and a scripted user interface answers the dialog when the command runs. The results
 * are read while the application still exists.
 */
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "app/SettingsSummary.h"
#include "common/SettingsStore.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "serialisation/SerialisationDlg.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// The command as the program registers it: the settings read at start-up, the
// dialog's OK written to the store at once (not only at exit).
TEST(SerialisationCommand, ReadsTheSettingsAtStartUpAndStoresTheDialogAtOnce) {
    CFakeSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    store.WriteInt("Serialisation", "Enable", 1);
    store.WriteString("Serialisation", "NextValue", "41");
    CApplication app(system, ui, store, RegisterCommands);
    ASSERT_TRUE(app.CreateMainWindow(""));
    CMainFrame& frame = app.MainFrame();
    EXPECT_TRUE(frame.HasCommand(kCmdSerialisation));
    EXPECT_TRUE(frame.IsChecked(kCmdSerialisation));
    EXPECT_EQ(app.Document().serialisation.settings.nextValue, "41");

    // Only registered here; it runs inside OnCommand below, in place of a person changing the
    // fields and pressing OK.
    ui.OnNextDialog([](CDialog& dialog) {
        auto& serialisation = dynamic_cast<CSerialisationDlg&>(dialog);
        EXPECT_EQ(serialisation.nextValueText, "41");
        EXPECT_TRUE(serialisation.enable);
        serialisation.nextValueText = "7";
        serialisation.OnEnable(false);
        return IDOK;
    });
    app.Document().serialisation.settings.bytesUsed = 1;
    ASSERT_TRUE(frame.HasMenuItem(kCmdSerialisation));
    frame.OnCommand(kCmdSerialisation);
    EXPECT_EQ(ui.dialogsRun.size(), 1u);
    EXPECT_EQ(store.GetString("Serialisation", "NextValue", ""), "7");
    // The fallback 1 differs from the expected 0, so a missing entry fails the test too.
    EXPECT_EQ(store.GetInt("Serialisation", "Enable", 1), 0);
    EXPECT_FALSE(frame.IsChecked(kCmdSerialisation));
}

}  // namespace
