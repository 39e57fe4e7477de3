// vantor: the desktop program. The start-up of the application object runs with
// the window already up, so the person sees every step and every question.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/Profile.h"
#include "app/RunLog.h"
#include "app/RunOptions.h"
#include "batch/BatchSyntax.h"
#include "common/ExitStatus.h"
#include "platform/QtSettingsStore.h"
#include "sim/Models.h"
#include "sim/Options.h"
#include "ui/DesktopShell.h"
#include "ui/Icons.h"

namespace {

constexpr const char* kUsageHead =
    "Usage: vantor [OPTION]... [BATCHFILE]\n"
    "The desktop control program for the device programmer on the configured port.\n"
    "With BATCHFILE (a .bch file) the file runs in the window after start-up, with\n"
    "its boxes, and the program then saves its settings and closes; the exit\n"
    "status tells how the run went. Without a display it says so and ends with\n"
    "status 64: vantor-batch is the program for a terminal.\n"
    "\n";

constexpr const char* kUsageTail =
    "\n"
    "SIGTERM, SIGHUP and SIGINT end the program as File Exit does, without its\n"
    "questions: the programmer back in local mode when connected, the settings\n"
    "saved.\n"
    "\n"
    "Exit status:\n";

struct Options {
    CRunPort port;
    CRunRecord record;
    CRunLogOptions runLog;
    bool help = false;
    std::string completionShell;
};

COptionTable OptionTable(Options& options) {
    COptionTable table;
    std::vector<std::string> models;
    for (const sim::ModelInfo& model : sim::Models())
        models.push_back(model.name);
    AddPortOptions(table, options.port, std::move(models));
    AddRecordOptions(table, options.record);
    AddRunLogOptions(table, options.runLog);
    AddCompletionOption(table, options.completionShell);
    table.Add({"--help", "", "show this text and exit",
               [&options](const std::string&) -> std::string {
                   options.help = true;
                   return "";
               },
               false, "-h"});
    return table;
}

// Wrong usage is one line, so that the reason is what `tail -1` finds.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "vantor: %s (see 'vantor --help')\n", problem.c_str());
    return kExitUsage;
}

// Why no window can be opened, or empty. Qt itself would abort the process
// instead of saying so.
std::string DisplayProblem() {
    // A platform named here picks the Qt plugin, and some, such as offscreen, need no display
    // server. The X check below would then refuse a start that works.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return "";
    // With a Wayland session named, a missing or dead X server does not decide whether a window
    // can open.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        return "";
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "no display to open the window on (DISPLAY is not set)";
    // ":0" or ":0.0" is a local server, reached through its socket; a remote one
    // is left to Qt.
    if (display[0] != ':')
        return "";
    // atoi stops at the first character that is no digit, so ":0.1" gives 0 and ":12" gives 12,
    // which leads to the socket X12.
    const int number = std::atoi(display + 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without a socket nothing can be learned about the display. The answer is then empty, and Qt
    // makes the attempt itself.
    if (fd < 0)
        return "";
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    // The abstract socket of the same name serves where /tmp is private.
    if (reached)
        return "";
    // On Linux a zero first byte marks an abstract name, which starts at the second byte and has
    // no file behind it.
    address.sun_path[0] = '\0';
    std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
    const int abstractFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (abstractFd < 0)
        return "";
    // The length marks where an abstract name ends, so passing the whole structure would make its
    // trailing zeros part of the name. For "/tmp/.X11-unix/X0" it is 2 for the family, 1 for the
    // zero byte and 17 characters, 20 in all.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                                    std::strlen(address.sun_path + 1));
    const bool abstractReached =
        ::connect(abstractFd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(abstractFd);
    if (abstractReached)
        return "";
    return std::string("no display to open the window on (DISPLAY=") + display +
           " does not answer)";
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is read before Qt starts: help and wrong usage need no
    // display.
    Options options;
    std::vector<std::string> operands;
    if (const std::string problem = OptionTable(options).Parse(argc, argv, operands);
        !problem.empty())
        return Usage(problem);
    if (options.help) {
        const std::string help = std::string(kUsageHead) + OptionTable(options).Help() +
                                 kUsageTail + kExitStatusHelp + HelpEnding("vantor");
        std::fputs(help.c_str(), stdout);
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "vantor: cannot write to standard output: %s\n",
                         std::strerror(errno));
            return kExitFailure;
        }
        return kExitSuccess;
    }
    if (options.record.version || !options.completionShell.empty()) {
        const std::string text =
            options.record.version
                ? VersionText("vantor")
                : CompletionScript(OptionTable(options), "vantor", options.completionShell);
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
    }
    if (operands.size() > 1)
        return Usage("unexpected argument '" + EscapedField(operands[1]) + "'");
    if (const std::string problem = CheckRunPort(options.port); !problem.empty())
        return Usage(problem);
    // A batch file that cannot be read is told before the window or the port opens.
    const std::string batchFile = operands.empty() ? std::string() : operands.front();
    if (const std::string problem = batch::BatchFileUnreadable(batchFile);
        !batchFile.empty() && !problem.empty()) {
        std::fprintf(stderr, "vantor: %s: %s\n", EscapedField(batchFile).c_str(), problem.c_str());
        return kExitBatchLines;
    }
    if (const std::string problem = DisplayProblem(); !problem.empty()) {
        std::fprintf(stderr, "vantor: %s; vantor-batch is the program for a terminal\n",
                     problem.c_str());
        return kExitUsage;
    }

    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());

    CQtSettingsStore store(SettingsApplicationName(options.record.profile));
    CDesktopShell shell(store);
    shell.UseStationDatabase(options.record.stationDatabase, options.record.profile);
    if (!options.record.tracePath.empty()) {
        std::string error;
        if (!shell.OpenTrace(options.record.tracePath, error)) {
            std::fprintf(stderr, "vantor: %s\n", error.c_str());
            return kExitFailure;
        }
    }
    shell.CatchTermination();
    if (!shell.Create(batchFile))
        return kExitFailure;
    std::string error;
    bool usage = false;
    const CRunPort& port = options.port;
    if (!shell.BindPort({port.portIndex ? *port.portIndex : -1, port.device, port.simulate}, error,
                        usage)) {
        std::fprintf(stderr, "vantor: cannot simulate %s: %s\n",
                     EscapedField(port.simulate).c_str(), error.c_str());
        return usage ? kExitUsage : kExitFailure;
    }
    shell.StartRunLog(
        {options.record.profile, options.runLog.operatorName, options.runLog.workOrder},
        KeepDays(options.runLog, store));
    const bool started = shell.Start();
    if (shell.TerminationSignal() != 0)
        return ExitStatusOfSignal(shell.TerminationSignal());
    if (!started) {
        const int status = ExitStatusOf(shell.App().outcome);
        return status == kExitSuccess ? kExitFailure : status;
    }
    if (shell.App().MainFrame().IsClosed())
        return kExitSuccess;
    if (!batchFile.empty())
        return shell.RunCommandLineBatch();
    const int status = QApplication::exec();
    if (shell.TerminationSignal() != 0)
        return ExitStatusOfSignal(shell.TerminationSignal());
    return status;
}
