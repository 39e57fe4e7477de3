/*
 * Runs two menu commands end to end: RegisterShellCommands attaches them to the main window,
 * OnCommand opens their dialogs, and handlers queued on the scripted user interface play the
 * person. The results are read from the dialog, the document and the list of dialogs run.
 */
#include <gtest/gtest.h>

#include "app/AboutBox.h"
#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "app/ShellCommands.h"
#include "resources/CommandIds.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

namespace {

struct Shell {
    CFakeSystem system;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    CAppSettings settings;
    CSessionDocument document;
    // The frame takes references to the members above it, so it must be declared after them.
    CMainFrame frame{system, ui, store, settings, document};
    Shell() { RegisterShellCommands(frame, document, system); }
};

}  // namespace

TEST(ShellCommands, AboutShowsTheBoxForTheConnectedProgrammer) {
    Shell shell;
    shell.frame.programmerInfo.modelName = "NIMBO";
    shell.frame.programmerInfo.identity = "00000001";
    std::string model;
    // Starts as true, so the check for false at the end fails if the handler never ran.
    bool serialShown = true;
    shell.ui.OnNextDialog([&](CDialog& dialog) {
        auto& about = dynamic_cast<CAboutBox&>(dialog);
        model = about.modelName;
        serialShown = about.showSerialNumber;
        return IDOK;
    });
    EXPECT_TRUE(shell.frame.HasCommand(kCmdAppAbout));
    shell.frame.OnCommand(kCmdAppAbout);
    EXPECT_EQ(shell.ui.dialogsRun, std::vector<int>{6000});
    EXPECT_EQ(model, "NIMBO");
    EXPECT_FALSE(serialShown);
}

TEST(ShellCommands, ResponseWindowOptionsChangeTheDocumentOnlyOnOk) {
    Shell shell;
    shell.ui.OnNextDialog([](CDialog& dialog) {
        auto& options = dynamic_cast<CResponseOptionsDlg&>(dialog);
        options.messages = "100";
        options.highlight = true;
        return IDOK;
    });
    shell.frame.OnCommand(kCmdResponseOptions);
    EXPECT_EQ(shell.document.MessageLimit(), 100u);
    EXPECT_TRUE(shell.document.HighlightLast());

    shell.ui.OnNextDialog([](CDialog& dialog) {
        // 7 is a limit the dialog would accept, so cancelling is the one reason it is not applied.
        dynamic_cast<CResponseOptionsDlg&>(dialog).messages = "7";
        return IDCANCEL;
    });
    shell.frame.OnCommand(kCmdResponseOptions);
    EXPECT_EQ(shell.document.MessageLimit(), 100u);
    // A cancelled dialog is recorded too.
    EXPECT_EQ(shell.ui.dialogsRun, (std::vector<int>{6009, 6009}));
}
