// vantor-batch: connects to the programmer, identifies it, and leaves; the person
// is on the terminal or absent, and the exit status says how it went.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "app/RellWinDoc.h"
#include "catalogue/DeviceContext.h"
#include "cli/DeviceOperationsRun.h"
#include "cli/DumpRun.h"
#include "cli/SerialRun.h"
#include "cli/TerminalUserInterface.h"
#include "cli/TransferRun.h"
#include "cli/UpdateRun.h"
#include "common/ExitStatus.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "platform/QtSettingsStore.h"
#include "platform/SqliteStationDatabase.h"
#include "sim/PtyHost.h"

namespace {

constexpr const char* kUsage =
    "Usage: vantor-batch [OPTION]...\n"
    "Connects to the device programmer on the configured port, identifies it and\n"
    "finds its device data file, with the settings of the desktop program.\n"
    "Response-window lines go to standard output, message boxes to standard error.\n"
    "\n"
    "  --port NAME       use the logical port NAME: COM1-COM4 or LPT1-LPT3\n"
    "  --device PATH     the port opens PATH for this run (e.g. /dev/ttyUSB0)\n"
    "  --simulate MODEL  bind the port to a simulated programmer of MODEL\n"
    "                    (e.g. NIMBO, M500, KV20A) on a pseudo-terminal\n"
    "  --answer BUTTON   answer every message box with BUTTON where it offers it:\n"
    "                    ok, cancel, abort, retry, ignore, yes or no\n"
    "  --data-dir DIR    read the device data files from DIR for this run only\n"
    "                    (with --simulate and no stored directory: the demo files)\n"
    "  --select CODE     after start-up select the first device whose code is CODE\n"
    "                    (ignoring case) on the programmer\n"
    "  --list-devices [TEXT]\n"
    "                    after start-up print every device whose name contains\n"
    "                    TEXT: manufacturer, name and code, tab-separated, with\n"
    "                    \\n \\t \\r \\\\ and \\xHH for such characters in names\n"
    "  --update DIR      after start-up update the programmer's firmware, and then\n"
    "                    its device data file, from the distribution files in DIR\n"
    "                    (FLASHnnn.TBN or the zip FLASHnnn.EXE, the data file plain,\n"
    "                    LZ-compressed or in DATnnn.EXE; names in any case); the\n"
    "                    progress goes to standard error\n"
    "  --help            show this text and exit\n";

// Serialisation: the options and exit status 8 (from cli/SerialRun).
constexpr const char* kUsageTail =
    "\n"
    "When standard input is a terminal and no --answer is given, message boxes are\n"
    "asked on the terminal, and so are the Communication Setup dialog (port, baud,\n"
    "parity, stop bits, device path) and the data-directory dialog, one field at a\n"
    "time: Enter keeps the value shown in brackets, and a last OK/Cancel question\n"
    "accepts or cancels the dialog. Otherwise every box takes the --answer button,\n"
    "or its default, and every dialog is cancelled, so that a step only a person\n"
    "could repeat (another connection attempt, another data directory) ends the run.\n"
    "\n"
    "Exit status:\n"
    "  0    connected, the programmer identified and its data file found\n"
    "  1    any other failure (the settings could not be written, a transfer\n"
    "       failed, ...)\n"
    "  2    no programmer answers, or the port cannot be used\n"
    "  3    the programmer model is not supported, or no usable data file\n"
    "  5    a transfer was cancelled\n"
    "  7    the programmer update failed; the last line on standard error says why\n"
    "  8    serial numbers of an interrupted run (reserved in the station journal,\n"
    "       never committed) await a decision, and no person is there to take it\n"
    "  64   wrong usage, or a transfer format that cannot be told or that the\n"
    "       device does not take\n"
    "  130  interrupted (Ctrl-C)\n";

struct Options {
    std::optional<int> portIndex;
    std::string device;
    std::string simulate;
    std::optional<int> answer;
    std::string dataDirectory;
    std::string selectCode;
    std::optional<std::string> listDevices;  // the text names must contain
    std::string updateDirectory;
    CDeviceOperationOptions operations;
    CSerialOptions serial;
    std::optional<CDumpRange> dump;
    std::vector<CTransferStep> transfers;  // in the order given
    // The steps of --send/--receive and of the device operations, in the order
    // written: "--send fw.hex --program --verify" sends before it programs.
    struct Step {
        bool transfer;
        size_t index;
    };
    std::vector<Step> order;
};

int PortIndexOf(const std::string& name) {
    for (int index = 0; index < kPortCount; ++index) {
        if (strcasecmp(PortName(index).c_str(), name.c_str()) == 0)
            return index;
    }
    return -1;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "vantor-batch: %s\nTry 'vantor-batch --help'.\n", problem.c_str());
    return kExitUsage;
}

// 0 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options& options, bool& help) {
    CTransferOptionState transferState;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return 0;
        }
        if (arg == "--list-devices") {
            // The text is optional: a following option is not taken for it.
            const bool hasText = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
            options.listDevices = hasText ? std::string(argv[++i]) : std::string();
            continue;
        }
        // --- device operations (cli/DeviceOperationsRun) ---
        std::string problem;
        const size_t operationSteps = options.operations.steps.size();
        if (const int taken =
                ParseDeviceOperationOption(argc, argv, i, options.operations, problem)) {
            if (taken < 0)
                return Usage(problem);
            if (options.operations.steps.size() > operationSteps)
                options.order.push_back({false, operationSteps});
            continue;
        }
        // --- end of device operations ---
        // --- memory dump (cli/DumpRun) ---
        if (const int taken = ParseDumpOption(argc, argv, i, options.dump, problem)) {
            if (taken < 0)
                return Usage(problem);
            continue;
        }
        // --- end of memory dump ---
        // --- serialisation options ---
        std::string serialProblem;
        if (const int taken = ParseSerialOption(argc, argv, i, options.serial, serialProblem);
            taken > 0)
            return Usage(serialProblem);
        else if (taken == 0)
            continue;
        // --- end of serialisation options ---
        // --- transfer options (cli/TransferRun) ---
        CTransferStep step;
        bool stepReady = false;
        if (const int taken = ParseTransferOption(argc, argv, i, transferState, step, stepReady)) {
            if (taken != 1)
                return taken;
            if (stepReady) {
                options.order.push_back({true, options.transfers.size()});
                options.transfers.push_back(step);
            }
            continue;
        }
        // --- end of transfer options ---
        const bool takesValue = arg == "--port" || arg == "--device" || arg == "--simulate" ||
                                arg == "--answer" || arg == "--data-dir" || arg == "--select" ||
                                arg == "--update";
        if (!takesValue)
            return Usage("unknown argument '" + arg + "'");
        if (i + 1 >= argc)
            return Usage("option '" + arg + "' needs a value");
        const std::string value = argv[++i];
        if (arg == "--port") {
            const int index = PortIndexOf(value);
            if (index < 0)
                return Usage("no port named '" + value + "' (COM1-COM4, LPT1-LPT3)");
            options.portIndex = index;
        } else if (arg == "--device") {
            if (value.empty())
                return Usage("--device needs a path");
            options.device = value;
        } else if (arg == "--simulate") {
            // An empty model would quietly drive whatever is on the real port.
            if (value.empty())
                return Usage("--simulate needs a model");
            options.simulate = value;
        } else if (arg == "--data-dir") {
            if (value.empty())
                return Usage("--data-dir needs a directory");
            options.dataDirectory = value;
        } else if (arg == "--update") {
            if (value.empty())
                return Usage("--update needs a directory");
            options.updateDirectory = value;
        } else if (arg == "--select") {
            if (value.empty())
                return Usage("--select needs a device code");
            options.selectCode = value;
        } else {
            const int button = CTerminalUserInterface::ParseButton(value);
            if (button == 0)
                return Usage("no button named '" + value + "'");
            options.answer = button;
        }
    }
    if (!options.device.empty() && !options.simulate.empty())
        return Usage("--device and --simulate both name the port's device; give one");
    if (const int status = FinishTransferOptions(transferState))
        return status;
    return 0;
}

int StatusOf(StartupOutcome outcome) {
    switch (outcome) {
        case StartupOutcome::Ready:
            return kExitSuccess;
        case StartupOutcome::NoProgrammer:
            return kExitNoProgrammer;
        case StartupOutcome::NotSupported:
        case StartupOutcome::NoDataFile:
            return kExitNotSupported;
        case StartupOutcome::Interrupted:
            return kExitInterrupted;
        case StartupOutcome::NotStarted:
        case StartupOutcome::TitleMissing:
            break;
    }
    return kExitFailure;
}

// A name as one field of a tab-separated line.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void ListDevices(const CManufacturerList& catalogue, const std::string& text) {
    for (size_t m = 0; m < catalogue.size(); ++m) {
        const std::string manufacturer = Escaped(catalogue[m]->Name());
        for (const CDevice* device : catalogue[m]->Devices()) {
            if (device->Name().find(text) == std::string_view::npos)
                continue;
            std::printf("%s\t%s\t%s\n", manufacturer.c_str(), Escaped(device->Name()).c_str(),
                        std::string(device->Code()).c_str());
        }
    }
    std::fflush(stdout);
}

enum class Selection { Accepted, NoSuchCode, Refused };

// Selects the first device of the catalogue whose code is code, ignoring case.
Selection SelectByCode(CRellWinApp& app, const std::string& code) {
    CDeviceContext& context = app.Document().context;
    CMainFrame& frame = app.MainFrame();
    for (size_t m = 0; m < app.catalogue.size(); ++m) {
        for (CDevice* device : app.catalogue[m]->Devices()) {
            if (device->Code().size() != code.size() ||
                strncasecmp(device->Code().data(), code.c_str(), code.size()) != 0)
                continue;
            context.previousManufacturer = context.currentManufacturer;
            context.previousDevice = context.currentDevice;
            context.currentManufacturer = app.catalogue[m];
            context.currentDevice = device;
            // A select command that gets no reply leaves the status alone.
            frame.lastStatus = kOperationInProgress;
            frame.DeviceSelection().SelectDeviceOnProgrammer(device->Code());
            const bool taken = frame.lastStatus == kSuccess || frame.lastStatus == kWrongAdaptor;
            return taken && context.currentDevice == device ? Selection::Accepted
                                                            : Selection::Refused;
        }
    }
    return Selection::NoSuchCode;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (const int status = ParseOptions(argc, argv, options, help))
        return status;
    if (help) {
        std::fputs(kUsage, stdout);
        std::fputs(kSerialUsage, stdout);
        std::fputs(kTransferUsage, stdout);
        std::fputs(kUsageTail, stdout);
        std::printf("\nDevice operations:\n%s\nExit statuses of the device operations:\n%s",
                    kDeviceOperationsUsage, kDeviceOperationsExitStatus);
        std::printf("\nMemory:\n%s\nExit status of the memory dump:\n%s", kDumpUsage,
                    kDumpExitStatus);
        return kExitSuccess;
    }
    // --- serialisation: the journal listing needs no programmer ---
    if (options.serial.Lists()) {
        std::string error;
        auto journal = CSqliteStationDatabase::Open(CSqliteStationDatabase::DefaultPath(), error);
        if (!journal) {
            std::fprintf(stderr, "vantor-batch: %s\n", error.c_str());
            return kExitFailure;
        }
        return ListSerials(options.serial, *journal, stdout, stderr);
    }
    // --- end of serialisation ---

    CTerminalUserInterface::CatchInterrupt();
    const bool person = !options.answer && ::isatty(STDIN_FILENO);
    CTerminalUserInterface ui(stdin, stdout, stderr, person, options.answer);
    CPosixSystem system;
    CQtSettingsStore store(kSettingsApplicationName);
    // The status line of a running device operation, on a terminal only.
    CStatusLineInterface statusLine(ui, stderr, ::isatty(STDERR_FILENO) != 0);
    CRellWinApp app(system, statusLine, store);
    if (!app.CreateMainWindow(""))
        return kExitFailure;
    app.Document().AddLineListener([&ui](const std::string& line) { ui.AppendLine(line); });
    app.Document().serialisation.openJournal = [](std::string& error) {
        return std::unique_ptr<CStationDatabase>(
            CSqliteStationDatabase::Open(CSqliteStationDatabase::DefaultPath(), error));
    };

    CMainFrame& frame = app.MainFrame();
    // Neither choice is stored: the desktop program keeps its own directory.
    app.UseRunDataDirectory(options.dataDirectory, !options.simulate.empty());
    if (options.portIndex)
        app.settings.portIndex = *options.portIndex;
    const int port = OpenedPort(app.settings.portIndex);
    std::unique_ptr<sim::CPtyHost> simulation;
    if (!options.simulate.empty()) {
        std::string error;
        bool unknownModel = false;
        simulation = sim::StartModel(options.simulate, error, unknownModel);
        if (!simulation) {
            std::fprintf(stderr, "vantor-batch: cannot simulate %s: %s\n", options.simulate.c_str(),
                         error.c_str());
            return unknownModel ? kExitUsage : kExitFailure;
        }
        frame.BindDevice(port, simulation->slavePath());
    } else if (!options.device.empty()) {
        frame.BindDevice(port, options.device);
    }

    app.StartProgrammer();
    int status = ui.InterruptRequested() ? kExitInterrupted : StatusOf(app.outcome);
    if (app.outcome == StartupOutcome::Ready) {
        const CProgrammerInfo& info = frame.programmerInfo;
        // The programmer's own texts may hold anything the line carried.
        std::fprintf(stderr, "vantor-batch: %s (version %s, serial number %s) on %s (%s)\n",
                     info.modelName.c_str(), Escaped(info.version).c_str(),
                     Escaped(info.identity).c_str(), frame.Link().m_portName.c_str(),
                     frame.DevicePath(port).c_str());
        const Selection selection = options.selectCode.empty()
                                        ? Selection::Accepted
                                        : SelectByCode(app, options.selectCode);
        if (selection == Selection::NoSuchCode) {
            std::fprintf(stderr, "vantor-batch: no device with the code %s in %s\n",
                         options.selectCode.c_str(), app.dataFilePath.c_str());
            status = kExitFailure;
        } else if (selection == Selection::Refused) {
            std::fprintf(stderr, "vantor-batch: the programmer did not take the device %s\n",
                         options.selectCode.c_str());
            status = kExitFailure;
        }
        if (options.listDevices)
            ListDevices(app.catalogue, *options.listDevices);
        // --- serialisation options, before any operation ---
        if (status == kExitSuccess)
            status = ApplySerialOptions(options.serial, app.Document().serialisation,
                                        app.Document().context, app.Store(), ui, person,
                                        info.socketCount, stderr);
        // --- end of serialisation options ---
        // --- transfers and device operations, in the order given ---
        if (status == kExitSuccess && !options.order.empty()) {
            statusLine.sockets = [&frame] {
                const int count = frame.programmerInfo.socketCount;
                return count > 1 ? "sockets 1-" + std::to_string(count) : std::string("socket 1");
            };
            CDeviceOperationsRun operations(app, options.operations, stderr);
            for (const Options::Step& step : options.order) {
                if (status != kExitSuccess || ui.InterruptRequested())
                    break;
                status = step.transfer ? RunTransferStep(app, system, options.transfers[step.index])
                                       : operations.Step(options.operations.steps[step.index]);
            }
        }
        // --- end of transfers and device operations ---
        // --- memory dump ---
        if (status == kExitSuccess && options.dump)
            status = RunDump(app, *options.dump, stdout, stderr);
        // --- end of memory dump ---
        // A line lost after identification leaves a start-up that only looks done.
        if (const std::string lost = frame.Link().LastError(); !lost.empty()) {
            std::fprintf(stderr, "vantor-batch: %s\n", lost.c_str());
            status = kExitNoProgrammer;
        }
        // --- programmer update ---
        if (!options.updateDirectory.empty() && status == kExitSuccess)
            status = RunUpdateFromCommandLine(app, options.updateDirectory, stderr);
        // --- end of programmer update ---
        if (!frame.SaveAndClose())
            status = kExitFailure;
    } else if (status == kExitNoProgrammer && !frame.LastOpenError().empty()) {
        std::fprintf(stderr, "vantor-batch: %s\n", frame.LastOpenError().c_str());
    }
    return status;
}
