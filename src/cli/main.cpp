// vantor-batch: connects to the programmer, identifies it, runs what the options
// ask (transfers, device operations, serial numbers, the update) and leaves; the
// person is on the terminal or absent, and the exit status says how it went.
#include <strings.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/ModelTable.h"
#include "app/Profile.h"
#include "app/RunLog.h"
#include "app/RunOptions.h"
#include "app/SessionDocument.h"
#include "batch/BatchCheck.h"
#include "batch/BatchSyntax.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/DeviceList.h"
#include "cli/BatchOptions.h"
#include "cli/BatchRun.h"
#include "cli/DeviceOperationsRun.h"
#include "cli/DumpRun.h"
#include "cli/RunLogListing.h"
#include "cli/SelectRun.h"
#include "cli/SerialRun.h"
#include "cli/StandardStreams.h"
#include "cli/TerminalUserInterface.h"
#include "cli/TransferRun.h"
#include "cli/UpdateRun.h"
#include "common/ExitStatus.h"
#include "common/ObservedUserInterface.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "link/ProtocolTrace.h"
#include "platform/QtSettingsStore.h"
#include "platform/StationDatabaseChoice.h"
#include "registry/CommandRegistry.h"
#include "sim/Models.h"
#include "sim/Options.h"
#include "sim/PtyHost.h"

namespace {

// The help text is put together in main as this head, the option table's own lines, kUsageTail and
// kExitStatusHelp. A new option therefore brings its help with its table entry, and only
// statements about the run as a whole belong here.
constexpr const char* kUsageHead =
    "Usage: vantor-batch [OPTION]... [BATCHFILE]\n"
    "Connects to the device programmer on the configured port, identifies it and\n"
    "finds its device data file, with the settings of the desktop program.\n"
    "Response-window lines go to standard output (to standard error when a listing\n"
    "is asked for), message boxes to standard error.\n"
    "With BATCHFILE (a .bch file) the file runs after start-up, line by line, and\n"
    "the program then ends; a line that cannot run is named on standard error as\n"
    "FILE:LINE: reason: line. Without a person an Abort/Retry/Ignore box takes\n"
    "--answer, or Abort, and Retry is taken at most three times for one line.\n"
    "The batch language is described in vantor-batch(5).\n"
    "\n";

// Has to end with the "Exit status:" heading, because main appends kExitStatusHelp directly after
// it.
constexpr const char* kUsageTail =
    "\n"
    "When standard input is a terminal and no --answer is given, message boxes are\n"
    "asked on the terminal, and so are the Communication Setup dialog (port, baud,\n"
    "parity, stop bits, device path, and a parallel port's registers) and the\n"
    "data-directory dialog, one field at a\n"
    "time: Enter keeps the value shown in brackets, and a last OK/Cancel question\n"
    "accepts or cancels the dialog. Otherwise every box takes the --answer button,\n"
    "or its default, and every dialog is cancelled, so that a step only a person\n"
    "could repeat (another connection attempt, another data directory) ends the run.\n"
    "On a terminal, one status line on standard error shows the current step.\n"
    "Every failure ends with a one-line reason as the last line of standard error.\n"
    "\n"
    "Exit status:\n";

// Wrong usage is one line too, so that the reason is what `tail -1` finds.
int Usage(const std::string& problem) {
    // Returns the status so that a caller can write "return Usage(...)". It is called only before
    // the programmer is contacted, when there is no link to put back and no settings to save.
    std::fprintf(stderr, "vantor-batch: %s (see 'vantor-batch --help')\n", problem.c_str());
    return kExitUsage;
}

// What the run is about to report: the status and its one-line reason.
struct Ending {
    // A failing status with an empty reason is allowed. main then prints no line of its own,
    // either because the step had standard error to itself or because there is nothing to say, as
    // with a broken pipe.
    int status = kExitSuccess;
    std::string reason;
    // The latest call wins, whatever was set before. Steps therefore look at status before they
    // run, while the checks at the end of main replace an earlier result on purpose.
    void Set(int newStatus, std::string why) {
        status = newStatus;
        reason = std::move(why);
    }
};

// "; Communication Setup needs a person: give --port and --device", or nothing.
std::string Unasked(const CTerminalUserInterface& ui) {
    return ui.UnaskedDialog().empty() ? "" : "; " + ui.UnaskedDialog();
}

void FailedStartup(CApplication& app, const CTerminalUserInterface& ui, const CRunPort& given,
                   Ending& ending) {
    CMainFrame& frame = app.MainFrame();
    const CProgrammerInfo& info = frame.programmerInfo;
    switch (app.outcome) {
        case StartupOutcome::NoProgrammer: {
            const int port = OpenedPort(app.settings.portIndex);
            std::string why = frame.LastOpenError();
            if (why.empty())
                why = "no programmer answers on " + PortName(port) + " (" +
                      EscapedField(frame.DevicePath(port)) + ")";
            // The port and its device were named: the dialog could only offer them again.
            const bool named =
                given.portIndex && (!given.device.empty() || !given.simulate.empty());
            ending.Set(kExitNoProgrammer, why + (named ? "" : Unasked(ui)));
            return;
        }
        case StartupOutcome::NotSupported:
            ending.Set(kExitNotSupported, "the programmer is not a supported model (it answers '" +
                                              EscapedField(info.version) + "' to R6)");
            return;
        case StartupOutcome::NoDataFile: {
            const std::string found = FindFileIgnoringCase(info.dataDirectory, info.dataFileName);
            std::string why = found.empty()
                                  ? "no device data file " + info.dataFileName + " for the " +
                                        info.modelName + " in " + info.dataDirectory
                                  : "the device list " + found + " could not be loaded";
            ending.Set(kExitNotSupported,
                       EscapedField(why) + (ui.UnaskedDialog().empty() ? "" : "; give --data-dir"));
            return;
        }
        case StartupOutcome::Interrupted:
        case StartupOutcome::Ready:
            return;
        case StartupOutcome::NotStarted:
        case StartupOutcome::TitleMissing:
            break;
    }
    ending.Set(kExitFailure, "the start-up could not run");
}

// The status and reason of a run that was asked to stop, or false.
bool Stopped(const CTerminalUserInterface& ui, Ending& ending) {
    // The signal comes before the output error: when both happened, the run reports the signal. A
    // true result also means that ending has been filled, so callers use this both as a test and
    // to set the status.
    if (const int signalNumber = CTerminalUserInterface::InterruptSignal()) {
        const char* name = signalNumber == SIGINT    ? "interrupted (SIGINT)"
                           : signalNumber == SIGHUP  ? "hung up (SIGHUP)"
                           : signalNumber == SIGTERM ? "terminated (SIGTERM)"
                                                     : "stopped by a signal";
        ending.Set(ExitStatusOfSignal(signalNumber), name);
        return true;
    }
    if (ui.OutputError() == EPIPE) {
        // The reader went away (`| head`): as a shell reports it, and nothing to say.
        ending.Set(kExitBrokenPipe, "");
        return true;
    }
    // Any output error other than a closed pipe, such as a full disk, is a plain failure with the
    // system's own text.
    if (ui.OutputError() != 0) {
        ending.Set(kExitFailure, std::string("cannot write to standard output: ") +
                                     std::strerror(ui.OutputError()));
        return true;
    }
    return false;
}

// --help, --version and --completion: answered without a run; none when the
// options ask for a run.
std::optional<int> AnsweredWithoutRunning(BatchOptions& options) {
    if (options.help) {
        const std::string help = std::string(kUsageHead) + OptionTable(options).Help() +
                                 kUsageTail + kExitStatusHelp + HelpEnding("vantor-batch");
        std::fputs(help.c_str(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "vantor-batch: cannot write to standard output: %s\n",
                         std::strerror(errno));
            return kExitFailure;
        }
        return kExitSuccess;
    }
    if (options.record.version || !options.completionShell.empty()) {
        const std::string text =
            options.record.version
                ? VersionText("vantor-batch")
                : CompletionScript(OptionTable(options), "vantor-batch", options.completionShell);
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
    }
    return std::nullopt;
}

// Wrong usage and files that cannot be had, told before anything is connected;
// none when the run may start.
std::optional<int> RefusedBeforeConnecting(BatchOptions& options, const std::string& batchFile,
                                           bool batchFromInput) {
    if (const std::string problem = CheckRunPort(options.port); !problem.empty())
        return Usage(problem);
    // A batch file that cannot be read is told before anything is connected.
    if (!batchFile.empty() && !batchFromInput) {
        if (const std::string problem = batch::BatchFileUnreadable(batchFile); !problem.empty()) {
            std::fprintf(stderr, "vantor-batch: %s: %s\n", EscapedField(batchFile).c_str(),
                         problem.c_str());
            return kExitBatchLines;
        }
    }
    if (const std::string problem = FinishTransferOptions(options.transferState); !problem.empty())
        return Usage(problem);
    if (const std::string problem = FinishDeviceOperationOptions(options.operations);
        !problem.empty())
        return Usage(problem);
    // An update from a directory that is not there could never start: said before
    // anything is connected.
    if (struct stat info{}; !options.updateDirectory.empty()) {
        if (::stat(options.updateDirectory.c_str(), &info) != 0)
            return Usage("--update " + EscapedField(options.updateDirectory) + ": " +
                         std::strerror(errno));
        if (!S_ISDIR(info.st_mode))
            return Usage("--update " + EscapedField(options.updateDirectory) + ": not a directory");
    }
    return std::nullopt;
}

// The station database this run keeps its journal and log in.
std::unique_ptr<CStationDatabase> OpenRunDatabase(const BatchOptions& options,
                                                  CSettingsStore& settings, std::string& error,
                                                  bool forRunLog = false) {
    return OpenStationDatabase(StationDatabaseTarget(options.record.stationDatabase, settings),
                               options.record.profile, error, forRunLog);
}

// The yield report, the run-log and journal listings, which need no programmer;
// none when none is asked for.
std::optional<int> ListWithoutConnecting(const BatchOptions& options) {
    CQtSettingsStore settings(SettingsApplicationName(options.record.profile));
    if (options.yield.Reports()) {
        std::string error;
        auto database = OpenRunDatabase(options, settings, error);
        if (!database) {
            std::fprintf(stderr, "vantor-batch: %s\n", error.c_str());
            return kExitFailure;
        }
        return ReportYield(options.yield, *database, stdout, stderr);
    }
    if (options.logListing.Lists()) {
        std::string error;
        auto database = OpenRunDatabase(options, settings, error);
        if (!database) {
            std::fprintf(stderr, "vantor-batch: %s\n", error.c_str());
            return kExitFailure;
        }
        return ListRunLog(options.logListing, *database, stdout, stderr);
    }
    if (options.serial.Lists()) {
        std::string error;
        auto journal = OpenRunDatabase(options, settings, error);
        if (!journal) {
            std::fprintf(stderr, "vantor-batch: %s\n", error.c_str());
            return kExitFailure;
        }
        const int status = ListSerials(options.serial, *journal, stdout, stderr);
        // A person reading the journal may decide the runs whose station is gone.
        const bool person = !options.answer && ::isatty(STDIN_FILENO);
        if (status != kExitSuccess || !options.serial.list || (!person && !options.answer))
            return status;
        CTerminalUserInterface ui(stdin, stdout, stderr, person, options.answer);
        return DecideGoneSerials(options.serial, *journal, ui, stderr);
    }
    return std::nullopt;
}

// The transfers and device operations, in the order they were written.
void RunOrderedSteps(CApplication& app, CPosixSystem& system, CTerminalUserInterface& ui,
                     CStatusLineInterface& statusLine, BatchOptions& options, Ending& ending) {
    CMainFrame& frame = app.MainFrame();
    statusLine.sockets = [&frame] {
        const int count = frame.programmerInfo.socketCount;
        return count > 1 ? "sockets 1-" + std::to_string(count) : std::string("socket 1");
    };
    CDeviceOperationsRun operations(app, options.operations, stderr);
    for (const BatchOptions::Step& step : options.order) {
        if (ending.status != kExitSuccess || Stopped(ui, ending))
            break;
        if (!step.transfer) {
            const int status = operations.Step(options.operations.steps[step.index]);
            if (status != kExitSuccess)
                ending.Set(status, "");
            continue;
        }
        const CTransferStep& transfer = options.transfers[step.index];
        const size_t boxes = ui.BoxCount();
        std::string reason;
        const int status = RunTransferStep(
            app, system, transfer, [&ui](const std::string& text) { return ui.WriteOutput(text); },
            reason);
        // The box that told the failure says it in its own words.
        if (status != kExitSuccess && ui.BoxCount() > boxes && !reason.empty() &&
            status != kExitUsage)
            reason = std::string(transfer.send ? "--send " : "--receive ") +
                     EscapedField(transfer.path) + ": " + ui.LastBox();
        if (status != kExitSuccess)
            ending.Set(status, reason);
    }
}

// What the options ask of a programmer that started: each step while the run
// goes well, then whether the line is still there.
void RunSteps(CApplication& app, CPosixSystem& system, CTerminalUserInterface& ui,
              CStatusLineInterface& statusLine, BatchOptions& options, const std::string& batchFile,
              bool batchFromInput, bool person, Ending& ending) {
    CMainFrame& frame = app.MainFrame();
    const CProgrammerInfo& info = frame.programmerInfo;
    const int port = OpenedPort(app.settings.portIndex);
    // The programmer's own texts may hold anything the line carried.
    ui.Report("vantor-batch: " + info.modelName + " (version " + EscapedField(info.version) +
              ", serial number " + EscapedField(info.identity) + ") on " + frame.LinkPortName() +
              " (" + EscapedField(frame.DevicePath(port)) + ")");
    if (!options.select.empty() && !Stopped(ui, ending)) {
        std::string reason;
        if (const int status = SelectDevice(app, ui, options.select, reason);
            status != kExitSuccess)
            ending.Set(status, reason);
    }
    if (options.listDevices && ending.status == kExitSuccess && !Stopped(ui, ending))
        ListDevices(app.catalogue, *options.listDevices, ui);
    if (ending.status == kExitSuccess && !Stopped(ui, ending)) {
        // Serial-number settings first: they apply to every Program below.
        const int status =
            ApplySerialOptions(options.serial, app.Document().serialisation, app.Document().context,
                               app.Store(), ui, person, info.socketCount, stderr);
        if (status != kExitSuccess)
            ending.Set(status, "");
    }
    if (ending.status == kExitSuccess && !options.order.empty())
        RunOrderedSteps(app, system, ui, statusLine, options, ending);
    if (options.dump && ending.status == kExitSuccess && !Stopped(ui, ending)) {
        std::string reason;
        const int status = RunDump(
            app, *options.dump, [&ui](const std::string& text) { return ui.WriteOutput(text); },
            reason);
        if (status != kExitSuccess)
            ending.Set(status, reason);
    }
    if (!batchFile.empty() && ending.status == kExitSuccess && !Stopped(ui, ending)) {
        const size_t boxes = ui.BoxCount();
        const int status =
            RunBatchFile(app, system, batchFile, person, stderr, options.answer.has_value(),
                         batchFromInput ? "standard input" : "");
        // Lines that could not run are named as FILE:LINE: already; a failed
        // or abandoned command is told by its box.
        if (status != kExitSuccess && status != kExitBatchLines && ui.BoxCount() > boxes)
            ending.Set(status, "the batch file ended: " + ui.LastBox());
        else if (status != kExitSuccess)
            ending.Set(status, "");
    }
    if (!options.updateDirectory.empty() && ending.status == kExitSuccess && !Stopped(ui, ending)) {
        const int status = RunUpdateFromCommandLine(app, options.updateDirectory, stderr);
        if (status != kExitSuccess)
            ending.Set(status, "");
    }
    // A line lost after identification leaves a start-up that only looks done;
    // a run that was stopped (a signal, a reader that left) ends as stopped.
    if (const std::string lost = frame.LinkProblem(); !Stopped(ui, ending) && !lost.empty())
        ending.Set(kExitNoProgrammer, lost);
}

// The run's end: the programmer back in local mode after a signal, the
// settings saved, the one-line reason, and the run's end event.
int EndRun(CMainFrame& frame, CTerminalUserInterface& ui, bool person, Ending& ending) {
    // Stopped by a signal: the programmer goes back to local mode, as at File Exit.
    if (CTerminalUserInterface::InterruptSignal() != 0)
        frame.LeaveRemoteMode();
    // A read-only settings file is the station's own choice: told once, and the
    // run is as good as any.
    const FlushResult saved = frame.IsClosed() ? FlushResult::Written : frame.SaveAndClose();
    if (saved == FlushResult::ReadOnly && !ui.Verbose() && !person && !ui.LastNotice().empty())
        ui.Report("vantor-batch: " + ui.LastNotice());
    if (saved == FlushResult::Failed && ending.status == kExitSuccess)
        ending.Set(kExitFailure, ui.LastErrorBox().empty() ? "the settings could not be saved"
                                                           : ui.LastErrorBox());
    if (!ending.reason.empty())
        ui.Report("vantor-batch: " + ending.reason);
    frame.EmitRunEnd(ending.status);
    return ending.status;
}

// Standard input can feed one file of a run, and standard output written as data
// holds only that: the problem of a run that asks for more, else empty.
std::string StandardStreamProblem(const BatchOptions& options, bool batchFromInput,
                                  size_t& inputUses, size_t& receivesToOutput) {
    inputUses = (IsStandardStream(options.checkPath) ? 1 : 0) + (batchFromInput ? 1 : 0) +
                static_cast<size_t>(std::count_if(
                    options.transfers.begin(), options.transfers.end(),
                    [](const CTransferStep& t) { return t.send && IsStandardStream(t.path); }));
    receivesToOutput = static_cast<size_t>(
        std::count_if(options.transfers.begin(), options.transfers.end(),
                      [](const CTransferStep& t) { return !t.send && IsStandardStream(t.path); }));
    const size_t otherOutputs =
        (options.listDevices ? 1 : 0) + (options.dump ? 1 : 0) + (options.jsonEvents ? 1 : 0);
    if (inputUses > 1)
        return "standard input (-) can be only one of the files of a run";
    if (receivesToOutput > 0 && receivesToOutput + otherOutputs > 1)
        return "--receive - writes standard output, which then holds only the data: "
               "not with another --receive -, --list-devices, --dump or --events json";
    return "";
}

// --check: the batch file read without a programmer, and nothing else.
int CheckOnly(const BatchOptions& options, const std::vector<std::string>& operands,
              CStandardInputFile& standardInput) {
    if (!operands.empty() || options.OperationsAsked())
        return Usage("--check takes no other operation and no batch file to run");
    if (!IsStandardStream(options.checkPath))
        return CheckBatchFile(options.checkPath, stdout);
    std::string error;
    if (!standardInput.Take(error)) {
        std::fprintf(stderr, "vantor-batch: %s\n", error.c_str());
        return kExitBatchLines;
    }
    return CheckBatchFile(standardInput.Path(), stdout, "standard input");
}

// --simulate: the simulated programmer started for the run; the status of a
// run that cannot have it, else none.
std::optional<int> StartSimulation(const std::string& model,
                                   std::unique_ptr<sim::CPtyHost>& simulation) {
    if (model.empty())
        return std::nullopt;
    std::string error;
    bool unknownModel = false;
    simulation = sim::StartModel(model, error, unknownModel);
    if (unknownModel)
        return Usage(sim::UnknownModelText(EscapedField(model)));
    if (!simulation) {
        std::fprintf(stderr, "vantor-batch: cannot simulate %s: %s\n", EscapedField(model).c_str(),
                     error.c_str());
        return kExitFailure;
    }
    return std::nullopt;
}

// --trace: the protocol trace into its file, whose later failures are told as
// they come; false when it cannot be opened (told).
bool OpenTrace(const std::string& path, CProtocolTrace& trace, CTerminalUserInterface& ui) {
    std::string error;
    if (!trace.OpenFile(path, error)) {
        ui.Report("vantor-batch: " + error);
        return false;
    }
    trace.onFileError = [&ui](const std::string& reason) { ui.Report("vantor-batch: " + reason); };
    return true;
}

// The run's lines (or its JSON events) to the terminal, and the journal the
// serial numbers are kept in.
void ConnectOutputs(CApplication& app, CTerminalUserInterface& ui, const BatchOptions& options) {
    if (options.jsonEvents)
        AddJsonEvents(app.MainFrame().events, stdout);
    else
        app.Document().AddLineListener([&ui](const std::string& line) { ui.AppendLine(line); });
    app.Document().serialisation.openJournal = [&options, &app](std::string& error) {
        return OpenRunDatabase(options, app.Store(), error);
    };
}

}  // namespace

int main(int argc, char** argv) {
    BatchOptions options;
    std::vector<std::string> operands;
    if (const std::string problem = OptionTable(options).Parse(argc, argv, operands);
        !problem.empty())
        return Usage(problem);
    if (const std::optional<int> status = AnsweredWithoutRunning(options))
        return *status;
    // Standard input feeds one file of the run, copied before anything starts.
    CStandardInputFile standardInput;
    const bool batchFromInput = !operands.empty() && IsStandardStream(operands.front());
    size_t inputUses = 0;
    size_t receivesToOutput = 0;
    if (const std::string problem =
            StandardStreamProblem(options, batchFromInput, inputUses, receivesToOutput);
        !problem.empty())
        return Usage(problem);
    if (!options.checkPath.empty())
        return CheckOnly(options, operands, standardInput);
    if (operands.size() > 1)
        return Usage("unexpected argument '" + EscapedField(operands[1]) +
                     "' (one batch file at a time)");
    std::string batchFile = operands.empty() ? std::string() : operands.front();
    if (!batchFile.empty() && options.OperationsAsked())
        return Usage(
            "a batch file cannot be combined with --select, --list-devices, --update, "
            "transfers, device operations or serial-number options");
    if (const std::optional<int> status =
            RefusedBeforeConnecting(options, batchFile, batchFromInput))
        return *status;
    if (const std::optional<int> status = ListWithoutConnecting(options))
        return *status;

    if (batchFromInput) {
        std::string error;
        if (!standardInput.Take(error)) {
            std::fprintf(stderr, "vantor-batch: %s\n", error.c_str());
            return kExitBatchLines;
        }
        batchFile = standardInput.Path();
    }
    const bool inputTaken = inputUses > 0;

    CTerminalUserInterface::CatchInterrupt();
    // Standard input that carries a file has nobody behind it.
    const bool person = !options.answer && !inputTaken && ::isatty(STDIN_FILENO);
    CTerminalUserInterface ui(stdin, stdout, stderr, person, options.answer);
    ui.SetVerbose(options.verbose);
    ui.SetStatusLine(::isatty(STDERR_FILENO));
    // Standard output holds only the listing then, so that it reads back exactly.
    if (options.listDevices || options.dump || receivesToOutput > 0)
        ui.SetLineStream(stderr);

    std::unique_ptr<sim::CPtyHost> simulation;
    if (const std::optional<int> status = StartSimulation(options.port.simulate, simulation))
        return *status;

    CPosixSystem system;
    CQtSettingsStore store(SettingsApplicationName(options.record.profile));
    // Made before the application, so that it outlives every link that feeds it.
    CProtocolTrace trace;
    if (!options.record.tracePath.empty() && !OpenTrace(options.record.tracePath, trace, ui))
        return kExitFailure;
    // The status line of a running device operation, on a terminal only.
    CStatusLineInterface statusLine(ui, ::isatty(STDERR_FILENO) != 0);
    // Boxes, their answers and transfer progress go into the event stream.
    CObservedUserInterface observed(statusLine);
    CApplication app(system, observed, store, RegisterCommands);
    if (!app.CreateMainWindow("")) {
        ui.Report("vantor-batch: the string table has no application title");
        return kExitFailure;
    }
    observed.Attach(app.MainFrame().events);
    // The run log never stops a run: a database it cannot write is told once.
    std::string logError;
    std::unique_ptr<CStationDatabase> logDatabase =
        OpenRunDatabase(options, app.Store(), logError, true);
    const CRunSession session{options.record.profile, options.runLog.operatorName,
                              options.runLog.workOrder};
    CRunLog runLog(logDatabase.get(), [&app, &session] { return RunContextOf(app, session); });
    runLog.onFailure = [&ui](const std::string& reason) { ui.Report("vantor-batch: " + reason); };
    runLog.Start(app.MainFrame().events, KeepDays(options.runLog, app.Store()), logError);
    ConnectOutputs(app, ui, options);
    CMainFrame& frame = app.MainFrame();
    if (!options.record.tracePath.empty())
        frame.SetProtocolTrace(&trace);
    BindRunPort(app, options.port, simulation ? simulation->slavePath() : "");

    Ending ending;
    app.StartProgrammer();
    ui.ShowStep("");
    if (!Stopped(ui, ending) && app.outcome != StartupOutcome::Ready)
        FailedStartup(app, ui, options.port, ending);
    if (ending.status == kExitSuccess && app.outcome == StartupOutcome::Ready) {
        RunSteps(app, system, ui, statusLine, options, batchFile, batchFromInput, person, ending);
    }
    return EndRun(frame, ui, person, ending);
}
