#include "cli/TransferRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/RunOptions.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "cli/StandardStreams.h"
#include "common/ExitStatus.h"
#include "common/ForwardingUserInterface.h"
#include "common/System.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "transfer/FileOptionsDlg.h"
#include "transfer/FormatGuess.h"
#include "transfer/TransferCommands.h"

namespace {

// The extensions the name guess knows, read from its table when the program is
// built, so that the help follows the guess.
constexpr const char* kGuessedExtensions = VANTOR_GUESSED_EXTENSIONS;

// "  .hex ASCII Hex Space; .ihx .int Intel 16 Bit; ...", wrapped at 80 columns
// under the help texts: one entry a format, its extensions in the table's order.
std::string ExtensionGuesses(const std::string& indent) {
    std::vector<std::pair<size_t, std::string>> formats;
    std::string extension;
    for (const char* c = kGuessedExtensions;; ++c) {
        if (*c != ',' && *c != '\0') {
            extension += *c;
            continue;
        }
        if (const std::optional<size_t> format = GuessFormatFromName("x." + extension)) {
            auto known = std::find_if(formats.begin(), formats.end(),
                                      [&](const auto& entry) { return entry.first == *format; });
            if (known == formats.end())
                formats.push_back({*format, "." + extension});
            else
                known->second += " ." + extension;
        }
        extension.clear();
        if (*c == '\0')
            break;
    }
    std::string text;
    std::string line = indent;
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::string entry = formats[i].second + " " + CIoFormatTable::Name(formats[i].first) +
                                  (i + 1 < formats.size() ? ";" : "");
        if (line.size() > indent.size() && line.size() + 1 + entry.size() > 79) {
            text += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + entry;
    }
    return text + line + "\n";
}

}  // namespace

std::string TransferUsage() {
    return "  --send FILE       send FILE (-: standard input) into the programmer's RAM\n"
           "                    (after start-up and --select); the programmer translates\n"
           "                    it in the format of --format, else the one the file's\n"
           "                    content shows (Intel hex, Motorola S-records, JEDEC,\n"
           "                    ASCII Hex Space), else the one its extension names\n"
           "  --receive FILE    save the programmer's RAM range into FILE in the format of\n"
           "                    --format, else the one FILE's extension names; FILE is\n"
           "                    replaced only once the whole upload is on disk; -: to\n"
           "                    standard output (then holding only the data), --format\n"
           "                    needed\n"
           "  --format NAME     the format of the next --send or --receive: its name\n"
           "                    (e.g. \"Intel 32 Bit\") or its one-character code (e.g. I)\n"
           "  --ram-start HEX   the first RAM address of the next transfer (default 0)\n"
           "  --ram-stop HEX    its last RAM address (default: send, the RAM size;\n"
           "                    receive, the end of the selected device's range)\n"
           "  --offset HEX      the offset of the next transfer (default 0)\n"
           "                    Transfers and the other options that act on the programmer\n"
           "                    run in the order given. On a terminal, standard error shows\n"
           "                    a progress line (bytes, percent, rate, time left).\n"
           "                    The extensions name these formats:\n" +
           ExtensionGuesses(std::string(20, ' '));
}

namespace {

// The person of the run with a progress line on standard error, replaced in
// place, when that is a terminal; everything else goes to the person as it is.
class CProgressLineUserInterface : public CForwardingUserInterface {
public:
    // A total of 0 means the size is not known; the line then leaves out the percentage and the
    // time left.
    CProgressLineUserInterface(CUserInterface& inner, uint64_t totalBytes)
        : CForwardingUserInterface(inner),
          m_total(totalBytes),
          m_terminal(::isatty(STDERR_FILENO) != 0) {}

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton) override {
        ClearLine();
        return m_inner.MessageBox(text, caption, buttons, icon, defaultButton);
    }
    void ShowProgress(ProgressMode mode) override {
        m_mode = mode;
        m_start = std::chrono::steady_clock::now();
        m_inner.ShowProgress(mode);
    }
    void SetProgress(int value) override {
        m_inner.SetProgress(value);
        if (!m_terminal)
            return;
        const uint64_t done = m_mode == ProgressMode::Send
                                  ? m_total * static_cast<uint64_t>(value) / 100
                                  : uint64_t{static_cast<unsigned>(value)} * 1024;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        char line[160];
        int n = std::snprintf(line, sizeof line, "\r%s %llu bytes",
                              m_mode == ProgressMode::Send ? "sent" : "received",
                              static_cast<unsigned long long>(done));
        if (m_total > 0 && n > 0 && static_cast<size_t>(n) < sizeof line) {
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " (%llu%%)",
                               static_cast<unsigned long long>(done * 100 / m_total));
        }
        if (n > 0 && static_cast<size_t>(n) < sizeof line)
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %.0f bytes/s",
                               rate);
        if (m_total > done && rate > 0 && n > 0 && static_cast<size_t>(n) < sizeof line)
            std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %.0f s left",
                          static_cast<double>(m_total - done) / rate);
        std::fprintf(stderr, "%s\033[K", line);
        std::fflush(stderr);
        m_shown = true;
    }
    bool ProgressCancelRequested() override {
        return m_inner.ProgressCancelRequested() || m_inner.InterruptRequested();
    }
    void HideProgress() override {
        ClearLine();
        m_inner.HideProgress();
    }

private:
    // Does nothing when standard error is no terminal, because SetProgress then returns before it
    // sets m_shown.
    void ClearLine() {
        if (!m_shown)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }

    uint64_t m_total;
    bool m_terminal;
    bool m_shown = false;
    ProgressMode m_mode = ProgressMode::Send;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace

// Returns 0 when argv[i] is none of these options, 1 when it and its value were taken, with i then
// on the value, and -1 with the reason in problem. Given --offset 10 --send a --receive b, the
// first step has the offset and the second has none.
int ParseTransferOption(int argc, const char* const* argv, int& i, CTransferOptionState& state,
                        CTransferStep& step, bool& stepReady, std::string& problem) {
    const auto Usage = [&problem](std::string why) {
        problem = std::move(why);
        return -1;
    };
    stepReady = false;
    const std::string arg = argv[i];
    const bool ours = arg == "--send" || arg == "--receive" || arg == "--format" ||
                      arg == "--ram-start" || arg == "--ram-stop" || arg == "--offset";
    if (!ours)
        return 0;
    if (i + 1 >= argc)
        return Usage("option '" + arg + "' needs a value");
    // Whatever follows is taken as the value, even when it begins with dashes.
    const std::string value = argv[++i];
    if (value.empty())
        return Usage("option '" + arg + "' needs a value");
    if (arg == "--send" || arg == "--receive") {
        step = state.pending;
        step.send = arg == "--send";
        step.path = value;
        stepReady = true;
        // The gathered options count for this one transfer. Without the reset they would carry
        // over into the next step, and FinishTransferOptions would report them as left over.
        state = CTransferOptionState{};
        return 1;
    }
    state.modifiersPending = true;
    if (arg == "--format") {
        // A wrong format name is refused here, while addresses and the offset are kept as text
        // until the dialog checks them in RunTransferStep.
        if (!ParseFormatName(value))
            return Usage("no format named '" + value + "'");
        state.pending.formatName = value;
    } else if (arg == "--ram-start") {
        state.pending.ramStart = value;
    } else if (arg == "--ram-stop") {
        state.pending.ramStop = value;
    } else {
        state.pending.offset = value;
    }
    return 1;
}

// Meant for after the last argument: in --send a --offset 10 the offset has no transfer behind it
// and the message is returned. An empty string means nothing is left over.
std::string FinishTransferOptions(const CTransferOptionState& state) {
    if (state.modifiersPending)
        return "--format, --ram-start, --ram-stop and --offset belong before a --send or "
               "--receive";
    return "";
}

namespace {

// The step's format and limits, checked as the File Options box checks them: the
// limits the transfer uses and its offset, or a reason.
int CheckFileOptions(CApplication& app, const CTransferStep& step, const std::string& path,
                     size_t format, CMemoryLimits& limits, std::string& offset,
                     std::string& reason) {
    CMainFrame& frame = app.MainFrame();
    const CDeviceContext& context = app.Document().context;
    const CDevice* device = context.currentDevice;
    const std::string shown = EscapedField(step.path);
    limits = context.limits;
    CProgressLineUserInterface ui(frame.UserInterface(), 0);
    CFileOptionsDlg dialog(
        step.send ? CFileOptionsDlg::Mode::Download : CFileOptionsDlg::Mode::Upload, device,
        *context.ioFormats, limits, frame.DeviceSelection().GetProgrammerRamSize());
    dialog.OnInitDialog(ui);
    if (!dialog.SelectFormatIndex(format)) {
        reason = "the device " + EscapedField(device->Name()) + " does not take the format " +
                 CIoFormatTable::Name(format) + " (" + CIoFormatTable::Code(format) + ")" +
                 (step.send ? "" : " for a receive");
        return kExitUsage;
    }
    dialog.path = path;
    if (step.ramStart)
        dialog.ramStartText = *step.ramStart;
    if (step.ramStop)
        dialog.ramStopText = *step.ramStop;
    if (step.offset)
        dialog.offsetText = *step.offset;
    if (!dialog.OnOK(ui)) {
        const char* option = dialog.focusControl == CFileOptionsDlg::kRamStart  ? "--ram-start"
                             : dialog.focusControl == CFileOptionsDlg::kRamStop ? "--ram-stop"
                             : dialog.focusControl == CFileOptionsDlg::kOffset  ? "--offset"
                                                                                : nullptr;
        reason = option ? std::string(option) + " needs up to 8 hexadecimal digits"
                        : "the limits of " + shown + " are refused";
        return kExitUsage;
    }
    offset = dialog.resultOffset;
    return kExitSuccess;
}

}  // namespace

int RunTransferStep(CApplication& app, CSystem& system, const CTransferStep& step,
                    const std::function<bool(const std::string&)>& writeOutput,
                    std::string& reason) {
    CMainFrame& frame = app.MainFrame();
    const CDeviceContext& context = app.Document().context;
    const CDevice* device = context.currentDevice;
    const std::string shown = EscapedField(step.path);
    if (!device || !context.deviceSelected || !context.ioFormats) {
        reason = std::string("no device is selected for ") +
                 (step.send ? "--send " : "--receive ") + shown;
        return kExitFailure;
    }
    // Standard input is sent from a copy; standard output gets the received
    // file once it is whole, as a named file would.
    CStandardInputFile input;
    std::string receivedPath;
    std::string path = step.path;
    if (IsStandardStream(step.path)) {
        std::string error;
        if (step.send && !input.Take(error)) {
            reason = error;
            return kExitFailure;
        }
        path = step.send ? input.Path() : system.CreateTempFile("vantor-receive");
        if (path.empty()) {
            reason = std::string("no temporary file for --receive -: ") + std::strerror(errno);
            return kExitFailure;
        }
        receivedPath = step.send ? "" : path;
    }
    struct Remove {
        const std::string& path;
        ~Remove() {
            if (!path.empty())
                ::unlink(path.c_str());
        }
    } removeReceived{receivedPath};
    std::optional<size_t> format;
    if (!step.formatName.empty()) {
        format = ParseFormatName(step.formatName);
    } else {
        format = step.send ? GuessSendFormat(path) : GuessFormatFromName(step.path);
        if (!format) {
            reason = "cannot tell the format of " + shown + " from its " +
                     (step.send ? "content or name" : "name") + "; name it with --format";
            return kExitUsage;
        }
    }
    CMemoryLimits limits;
    std::string offset;
    if (const int checked = CheckFileOptions(app, step, path, *format, limits, offset, reason);
        checked != kExitSuccess)
        return checked;

    CTransferRequest request;
    request.path = path;
    request.formatCode = CIoFormatTable::Code(*format);
    request.limits = limits;
    request.offsetText = offset;
    uint64_t total = 0;
    struct stat status {};
    if (step.send && ::stat(path.c_str(), &status) == 0)
        total = static_cast<uint64_t>(status.st_size);
    else if (!step.send && request.formatCode == "D" && limits.RamStop() >= limits.RamStart())
        total = uint64_t{limits.RamStop()} - limits.RamStart() + 1;
    CProgressLineUserInterface progressUi(frame.UserInterface(), total);
    CTransferCommands commands = frame.TransferCommands(system, &progressUi);
    StatusCode result = kSuccess;
    frame.RunObserved(step.send ? kCmdSendFile : kCmdReceiveFile, [&] {
        result = step.send ? commands.SendFile(request) : commands.ReceiveFile(request);
    });
    if (result == kSuccess && !receivedPath.empty()) {
        std::string error;
        if (!CopyFileTo(receivedPath, writeOutput, error) && !error.empty()) {
            reason = error;
            return kExitFailure;
        }
    }
    if (result == kSuccess)
        return kExitSuccess;
    // The status's own text; the front end prefers the box that told it, if any.
    reason = std::string(step.send ? "--send " : "--receive ") + shown + ": " + LoadString(result);
    if (result == kFileDownloadAborted)
        return kExitAborted;
    if (!frame.LinkProblem().empty())
        return kExitNoProgrammer;
    return kExitFailure;
}
