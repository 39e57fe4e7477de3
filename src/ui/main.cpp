// vantor: the desktop program. The start-up of the application object runs with
// the window already up, so the person sees every step and every question.
#include <strings.h>

#include <QApplication>
#include <cstdio>
#include <string>

#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "app/Profile.h"
#include "app/RellWinApp.h"
#include "common/ExitStatus.h"
#include "platform/QtSettingsStore.h"
#include "resources/StringTable.h"
#include "ui/DesktopShell.h"
#include "ui/Icons.h"

namespace {

constexpr const char* kUsage =
    "Usage: vantor [OPTION]... [BATCHFILE]\n"
    "The desktop control program for the device programmer on the configured port.\n"
    "BATCHFILE is refused for now: this version has no batch interpreter yet.\n"
    "\n"
    "  --port NAME       use the logical port NAME: COM1-COM4 or LPT1-LPT3\n"
    "  --device PATH     the port opens PATH for this run (e.g. /dev/ttyUSB0)\n"
    "  --simulate MODEL  bind the port to a simulated programmer of MODEL\n"
    "                    (e.g. NIMBO, M500, KV20A) served on a pseudo-terminal\n"
    "  --profile NAME    keep all settings in \"Vantor 95-NAME.ini\" instead of the\n"
    "                    shared file, one profile per programmer of a station\n"
    "                    (NAME: letters, digits, . _ -)\n"
    "  --trace FILE      write every byte sent to and received from the programmer\n"
    "                    to FILE, one line per burst with its time in microseconds\n"
    "                    (Window > Protocol Trace shows the same lines)\n"
    "  --help            show this text and exit\n"
    "  --version         show the program's version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    normal end\n"
    "  1    the start-up failed or was given up\n"
    "  64   wrong usage, or an unknown simulated model\n";

struct Options {
    int portIndex = -1;
    std::string device;
    std::string simulate;
    std::string batchFile;
    std::string profile;
    std::string tracePath;
};

int Usage(const std::string& problem) {
    std::fprintf(stderr, "vantor: %s\nTry 'vantor --help'.\n", problem.c_str());
    return kExitUsage;
}

int ParseOptions(const QStringList& arguments, Options& options) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const std::string arg = arguments[i].toStdString();
        if (arg == "--port" || arg == "--device" || arg == "--simulate" || arg == "--profile" ||
            arg == "--trace") {
            if (i + 1 >= arguments.size())
                return Usage("option '" + arg + "' needs a value");
            const std::string value = arguments[++i].toStdString();
            if (arg == "--port") {
                for (int index = 0; index < kPortCount; ++index)
                    if (strcasecmp(PortName(index).c_str(), value.c_str()) == 0)
                        options.portIndex = index;
                if (options.portIndex < 0)
                    return Usage("no port named '" + value + "' (COM1-COM4, LPT1-LPT3)");
            } else if (arg == "--profile") {
                if (!IsValidProfileName(value))
                    return Usage("profile '" + value +
                                 "': a profile name is 1-64 letters, digits, '.', '_' or '-', "
                                 "not starting with '.' or '-'");
                options.profile = value;
            } else if (arg == "--trace") {
                if (value.empty())
                    return Usage("--trace needs a file");
                options.tracePath = value;
            } else if (arg == "--device") {
                if (value.empty())
                    return Usage("--device needs a path");
                options.device = value;
            } else {
                // An empty model would quietly drive whatever is on the real port.
                if (value.empty())
                    return Usage("--simulate needs a model");
                options.simulate = value;
            }
        } else if (arg.rfind("--", 0) == 0 || !options.batchFile.empty()) {
            return Usage("unknown argument '" + arg + "'");
        } else {
            options.batchFile = arg;
        }
    }
    // Accepting the file and then not running it would let a production line
    // believe its batch ran.
    if (!options.batchFile.empty())
        return Usage("cannot run batch file '" + options.batchFile +
                     "': this version has no batch interpreter yet");
    if (!options.device.empty() && !options.simulate.empty())
        return Usage("--device and --simulate both name the port's device; give one");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Help and version need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::string(argv[i]) == "--version") {
            std::printf("vantor (Vantor 95 for Linux) %s\n", LoadString(kVersionString).c_str());
            return 0;
        }
    }
    QApplication application(argc, argv);
    Options options;
    if (const int status = ParseOptions(QApplication::arguments(), options))
        return status;
    QApplication::setWindowIcon(ProgramIcon());

    CQtSettingsStore store(SettingsApplicationName(options.profile));
    CDesktopShell shell(store);
    if (!shell.Create(options.batchFile))
        return kExitFailure;
    if (!options.tracePath.empty()) {
        std::string error;
        if (!shell.OpenTrace(options.tracePath, error)) {
            std::fprintf(stderr, "vantor: %s\n", error.c_str());
            return kExitFailure;
        }
    }
    std::string error;
    bool usage = false;
    if (!shell.BindPort({options.portIndex, options.device, options.simulate}, error, usage)) {
        std::fprintf(stderr, "vantor: cannot simulate %s: %s\n", options.simulate.c_str(),
                     error.c_str());
        return usage ? kExitUsage : kExitFailure;
    }
    if (!shell.Start())
        return kExitFailure;
    if (shell.App().MainFrame().IsClosed())
        return 0;
    return QApplication::exec();
}
