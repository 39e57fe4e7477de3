#include "cli/UpdateRun.h"

#include "app/Application.h"
#include "common/ExitStatus.h"
#include "update/ProgrammerUpdate.h"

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
    // The run ends here anyway; the front end closes the window itself.
    env.quitApplication = nullptr;
    CProgrammerUpdate update(env);
    std::string shown;
    update.statusChanged = [err, &shown](const std::string& status) {
        if (status == shown)
            return;
        shown = status;
        std::fprintf(err, "vantor-batch: %s\n", OneLine(status).c_str());
        std::fflush(err);
    };
    if (update.Run(directory)) {
        env.addText(update.ResultText());
        if (update.RestartRequested())
            update.CloseDown();
        return kExitSuccess;
    }
    // As when the person closes the dialog after a failure: the result line and
    // the current device selected on the programmer again.
    update.Withdraw();
    std::fprintf(err, "vantor-batch: %s\n", OneLine(update.ResultText()).c_str());
    return kExitUpdateFailed;
}
