#include "cli/UpdateRun.h"

#include "app/Application.h"
#include "common/ExitStatus.h"
#include "update/UpdateCommands.h"
#include "update/UpdateDlg.h"

namespace {

// One line per status: the status texts break theirs with a carriage return.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

}  // namespace

int RunUpdateFromCommandLine(CApplication& app, const std::string& directory, std::FILE* err) {
    CUpdateEnvironment env = app.UpdateEnvironment();
    CUpdateDlg dialog(env);
    dialog.OnInitDialog(env.ui);
    std::string shown;
    dialog.statusChanged = [err, &shown](const std::string& status) {
        if (status == shown)
            return;
        shown = status;
        std::fprintf(err, "vantor-batch: %s\n", OneLine(status).c_str());
        std::fflush(err);
    };
    dialog.directory = directory;
    if (dialog.RunUpdate()) {
        env.addText(dialog.resultText);
        if (dialog.restartRequested) {
            // The run ends here anyway; the front end closes the window itself.
            env.quitApplication = nullptr;
            CUpdateCommands(env).CloseDown();
        }
        return kExitSuccess;
    }
    // As when the person closes the dialog after a failure: the result line and
    // the current device selected on the programmer again.
    dialog.OnCancel();
    std::fprintf(err, "vantor-batch: %s\n", OneLine(dialog.resultText).c_str());
    return kExitUpdateFailed;
}
