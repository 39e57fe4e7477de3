#include "cli/DeviceOperationsRun.h"

#include <cctype>
#include <cstring>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "common/ExitStatus.h"
#include "common/HexText.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceOperations.h"
#include "operations/LimitsDlg.h"
#include "resources/CommandIds.h"

const char* const kDeviceOperationsUsage =
    "  --program         program the device in the socket(s) from the programmer's\n"
    "                    RAM\n"
    "  --load            load the device in the socket into the programmer's RAM\n"
    "  --verify          verify the device against the programmer's RAM\n"
    "  --empty-check     check that the device is empty\n"
    "  --vector-test     run the test vectors on the device (PLDs)\n"
    "  --checksum        print the RAM checksum (per socket group)\n"
    "  --crc             print the CRC (per socket group)\n"
    "  --link-count      print the open link count (PLDs)\n"
    "  --limits RAMSTART:DEVSTART:DEVSTOP\n"
    "                    set the RAM start, device start and device stop (hex),\n"
    "                    checked as the Limits dialog checks them\n"
    "  --fuses MASK      program the security fuses of the hex MASK (0: none);\n"
    "                    refused when it names a fuse the device does not have\n"
    "  --pre-check none|bit|empty\n"
    "                    the check before programming: none, illegal bit, empty\n"
    "  --post-check none|checksum\n"
    "                    the check after a pass: none or the memory checksum\n"
    "  --emulation on|off\n"
    "                    switch EPROM emulation on or off\n"
    "  --expect-checksum HEX\n"
    "                    refuse each later --program when the RAM checksum differs\n"
    "  --timeout SECONDS the longest wait for one device operation (default 86400)\n"
    "The operations run in the order given, after --select; the first failure ends\n"
    "the run. On a terminal a running operation shows one status line on standard\n"
    "error: what runs, the sockets and the time taken. A value that cannot be read\n"
    "(a limit that is not 1 to 6 hex digits, a mask that is not hex, a word not\n"
    "listed) is wrong usage; a check the device or programmer refuses (a fuse it\n"
    "lacks, limits the dialog would refuse, a pre-check the programmer does not\n"
    "offer, emulation on a programmer without it) ends the run with 1 before\n"
    "anything is sent for it.\n"
    "A --verify after a --program with unique serial numbers compares every socket\n"
    "with the one RAM image, so sockets 2 and later fail on their own numbers:\n"
    "verify the image outside the digits instead, with --limits before --verify\n"
    "(e.g. --limits 4:4:FFFF --verify for a 4-byte number at 0 of a 64 KiB device).\n";

namespace {

using Kind = CDeviceOperationStep::Kind;

struct OptionName {
    const char* name;
    Kind kind;
    // True when the next argument belongs to the option and is consumed with it.
    bool takesValue;
};

// Names are compared whole, so the order of the rows does not matter. --timeout is absent because
// it sets a value for the whole run and adds no step.
constexpr OptionName kOptions[] = {
    {"--program", Kind::Program, false},
    {"--load", Kind::Load, false},
    {"--verify", Kind::Verify, false},
    {"--empty-check", Kind::EmptyCheck, false},
    {"--vector-test", Kind::VectorTest, false},
    {"--checksum", Kind::Checksum, false},
    {"--crc", Kind::Crc, false},
    {"--link-count", Kind::LinkCount, false},
    {"--limits", Kind::Limits, true},
    {"--fuses", Kind::Fuses, true},
    {"--pre-check", Kind::PreCheck, true},
    {"--post-check", Kind::PostCheck, true},
    {"--emulation", Kind::Emulation, true},
    {"--expect-checksum", Kind::ExpectChecksum, true},
};

// The menu command an option runs, as the event stream names it.
unsigned CommandOf(Kind kind) {
    switch (kind) {
        case Kind::Program:
            return kCmdProgram;
        case Kind::Load:
            return kCmdLoad;
        case Kind::Verify:
            return kCmdVerify;
        case Kind::EmptyCheck:
            return kCmdEmptyCheck;
        case Kind::VectorTest:
            return kCmdVectorTest;
        case Kind::Checksum:
            return kCmdChecksum;
        case Kind::Crc:
            return kCmdCrc;
        case Kind::LinkCount:
            return kCmdLinkCount;
        // The remaining kinds change settings and do not go through DeviceOperation, the one
        // caller of this function.
        default:
            return 0;
    }
}

// One to eight hexadecimal digits, with an optional "0x".
bool StrictHex(std::string text, uint32_t& value) {
    // The prefix is dropped only when something follows it, so a bare "0x" keeps its x and is
    // refused below. "0x1F" goes on as "1F".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = text.substr(2);
    // Eight digits fill the 32 bits of value; the prefix is not counted.
    if (text.empty() || text.size() > 8)
        return false;
    // The cast matters because isxdigit is undefined for negative char values other than EOF.
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    value = HexTextValue(text);
    return true;
}

// Splits "0:100:1FF" into its three parts. Returns false when a part is missing, empty or not
// hexadecimal, or when a fourth part follows; parts may then be partly filled.
bool SplitLimits(const std::string& text, std::string parts[3]) {
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t colon = text.find(':', start);
        // The first two parts must end at a colon and the last must not: "0:100" fails at the
        // second part and "0:1:2:3" at the third.
        if ((i < 2) != (colon != std::string::npos))
            return false;
        parts[i] = text.substr(start, i < 2 ? colon - start : std::string::npos);
        uint32_t ignored = 0;
        // The length limit is that of the dialog's text fields, because Limits puts these texts
        // into the dialog; an "0x" counts towards it.
        if (!StrictHex(parts[i], ignored) || parts[i].size() > CLimitsDlg::kMaxTextLength)
            return false;
        // For the last part colon is npos and this wraps to 0, which is harmless because the loop
        // ends there.
        start = colon + 1;
    }
    return true;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (value == word)
            return true;
    }
    return false;
}

// The order of the tests decides the exit status. Success comes first, so an operation that
// finished counts as done even when an interrupt was requested; the interrupt comes before the
// codes, so any other ending after it reports the interrupt and not a device failure.
int StatusOfOperation(StatusCode status, CUserInterface& ui) {
    if (status == kSuccess)
        return kExitSuccess;
    if (ui.InterruptRequested())
        return kExitInterrupted;
    if (status == kCommandAborted)
        return kExitAborted;
    if (status == kCommError)
        return kExitNoProgrammer;
    if (status == kOperationInProgress)
        return kExitFailure;  // refused before anything was sent
    return kExitDeviceFailed;
}

}  // namespace

CDeviceOperationsRun::CDeviceOperationsRun(CApplication& app,
                                           const CDeviceOperationOptions& options,
                                           std::FILE* errors)
    : m_app(app), m_frame(app.MainFrame()), m_errors(errors) {
    m_frame.operationsState.deviceTimeoutMs = options.timeoutMs;
}

// A reference into the document, so what one step changes here is what the next step sees.
CDeviceContext& CDeviceOperationsRun::Context() {
    return m_app.Document().context;
}

// Hands back the given status, so a caller can report a failure and return in one statement.
int CDeviceOperationsRun::Fail(const CDeviceOperationStep& step, int status,
                               const std::string& why) {
    std::fprintf(m_errors, "vantor-batch: %s: %s\n", step.option.c_str(), why.c_str());
    return status;
}

// Operations report their details to the document's messages, so the newest line serves as the
// reason for a failure; with no messages at all, the word "failed" stands in.
std::string CDeviceOperationsRun::LastLine() {
    const auto& lines = m_app.Document().Messages();
    return lines.empty() ? std::string("failed") : lines.back();
}

bool CDeviceOperationsRun::ChecksumMatches(const CDeviceOperationStep& step, int& status) {
    uint32_t value = 0;
    const StatusCode read = m_frame.DeviceOperations().ReadChecksumValue(value);
    if (read != kSuccess) {
        status = Fail(step, StatusOfOperation(read, m_frame.UserInterface()),
                      "the RAM checksum cannot be read");
        return false;
    }
    if (value == m_expectedChecksum)
        return true;
    char message[96];
    std::snprintf(message, sizeof message,
                  "not programmed: the RAM checksum is %X, --expect-checksum %X", value,
                  m_expectedChecksum);
    status = Fail(step, kExitDeviceFailed, message);
    return false;
}

// Runs one menu handler, given as a member pointer, after the checks that can stop it. The
// handlers return nothing, so the result is taken from the frame's lastStatus directly after the
// run.
int CDeviceOperationsRun::DeviceOperation(const CDeviceOperationStep& step,
                                          void (CDeviceOperations::*run)()) {
    // The checksum is read again before every --program, so a --load between two of them is taken
    // into account.
    if (step.kind == Kind::Program && m_expectChecksum) {
        int status = kExitSuccess;
        if (!ChecksumMatches(step, status))
            return status;
    }
    CDeviceOperations operations = m_frame.DeviceOperations();
    // Asked before the handler runs, so that a refusal ends with its own reason and exit status.
    const std::string refusal = operations.RefusalReason();
    if (!refusal.empty())
        return Fail(step, kExitFailure, refusal);
    m_frame.RunObserved(CommandOf(step.kind), [&operations, run] { (operations.*run)(); });
    const int status = StatusOfOperation(m_frame.lastStatus, m_frame.UserInterface());
    if (status != kExitSuccess)
        return Fail(step, status, LastLine());
    return kExitSuccess;
}

int CDeviceOperationsRun::Limits(const CDeviceOperationStep& step) {
    CDevice* device = Context().currentDevice;
    if (!device || device->kind != DeviceKind::Prom)
        return Fail(step, kExitFailure, "the selected device has no memory limits");
    std::string parts[3];
    SplitLimits(step.value, parts);
    CDeviceOperations operations = m_frame.DeviceOperations();
    const uint32_t ramTop = m_frame.DeviceSelection().GetProgrammerRamSize();
    CLimitsDlg dialog(*device, Context().limits, ramTop);
    CUserInterface& ui = m_frame.UserInterface();
    dialog.OnInitDialog(ui);
    dialog.ramStartText = parts[0];
    dialog.deviceStartText = parts[1];
    dialog.deviceStopText = parts[2];
    // The dialog's checks have told the person why (standard error).
    if (!dialog.OnOK(ui))
        return Fail(step, kExitFailure, "limits refused");
    if (const StatusCode status = operations.SetLimits(dialog.limits); status != kSuccess)
        return Fail(step, StatusOfOperation(status, ui), LastLine());
    Context().limits = dialog.limits;
    return kExitSuccess;
}

int CDeviceOperationsRun::Fuses(const CDeviceOperationStep& step) {
    uint32_t mask = 0;
    StrictHex(step.value, mask);
    CDeviceOperations operations = m_frame.DeviceOperations();
    if (const std::string refusal = operations.FuseRefusal(mask); !refusal.empty())
        return Fail(step, kExitFailure, refusal);
    const StatusCode status = operations.ApplyFuses(mask);
    if (status != kSuccess)
        return Fail(step, StatusOfOperation(status, m_frame.UserInterface()), LastLine());
    return kExitSuccess;
}

int CDeviceOperationsRun::Emulation(const CDeviceOperationStep& step) {
    CDeviceOperations operations = m_frame.DeviceOperations();
    if (const std::string refusal = operations.EmulationRefusal(); !refusal.empty())
        return Fail(step, kExitFailure, refusal);
    operations.SetEmulation(step.value == "on");
    return kExitSuccess;
}

int CDeviceOperationsRun::Step(const CDeviceOperationStep& step) {
    CDeviceContext& context = Context();
    switch (step.kind) {
        case Kind::Program:
            return DeviceOperation(step, &CDeviceOperations::OnProgram);
        case Kind::Load:
            return DeviceOperation(step, &CDeviceOperations::OnLoad);
        case Kind::Verify:
            return DeviceOperation(step, &CDeviceOperations::OnVerify);
        case Kind::EmptyCheck:
            return DeviceOperation(step, &CDeviceOperations::OnEmptyCheck);
        case Kind::VectorTest:
            return DeviceOperation(step, &CDeviceOperations::OnVectorTest);
        case Kind::Checksum:
            return DeviceOperation(step, &CDeviceOperations::OnChecksum);
        case Kind::Crc:
            return DeviceOperation(step, &CDeviceOperations::OnCrc);
        case Kind::LinkCount:
            return DeviceOperation(step, &CDeviceOperations::OnLinkCount);
        case Kind::Limits:
            return Limits(step);
        case Kind::Fuses:
            return Fuses(step);
        case Kind::PreCheck: {
            const int choice = step.value == "none"  ? kPreCheckNone
                               : step.value == "bit" ? kPreCheckIllegalBit
                                                     : kPreCheckEmpty;
            if (const std::string refusal = m_frame.DeviceOperations().PreCheckRefusal(choice);
                !refusal.empty())
                return Fail(step, kExitFailure, refusal);
            context.preCheck = choice;
            return kExitSuccess;
        }
        case Kind::PostCheck:
            context.postCheck = step.value == "none" ? kPostCheckNone : kPostCheckChecksum;
            return kExitSuccess;
        case Kind::Emulation:
            return Emulation(step);
        case Kind::ExpectChecksum:
            m_expectChecksum = true;
            StrictHex(step.value, m_expectedChecksum);
            return kExitSuccess;
    }
    return kExitFailure;
}

std::string FinishDeviceOperationOptions(const CDeviceOperationOptions& options) {
    bool waiting = false;
    for (const CDeviceOperationStep& step : options.steps) {
        if (step.kind == Kind::ExpectChecksum)
            waiting = true;
        else if (step.kind == Kind::Program)
            waiting = false;
    }
    if (waiting)
        return "--expect-checksum applies to a later --program, and none follows it";
    return "";
}

// Returns 1 when the argument was taken, 0 when it is not one of these options, and -1 with
// problem set when its value is missing or bad. i is left on the last argument consumed, so the
// caller's loop still has to step past it.
int ParseDeviceOperationOption(int argc, const char* const* argv, int& i,
                               CDeviceOperationOptions& options, std::string& problem) {
    const std::string arg = argv[i];
    if (arg == "--timeout") {
        if (i + 1 >= argc) {
            problem = "option '--timeout' needs a value";
            return -1;
        }
        const std::string value = argv[++i];
        char* end = nullptr;
        const unsigned long seconds = std::strtoul(value.c_str(), &end, 10);
        // strtoul accepts leading blanks and a sign, so the first character must be a digit: "-1"
        // is refused here. A number too large for it comes back as the largest unsigned long and
        // fails the upper limit.
        if (value.empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(value[0])) ||
            seconds == 0 || seconds > 86400) {
            problem = "--timeout needs a number of seconds from 1 to 86400";
            return -1;
        }
        // The longest wait, 86400 seconds, is 86,400,000 ms and fits in 32 bits.
        options.timeoutMs = static_cast<uint32_t>(seconds * 1000);
        return 1;
    }
    for (const OptionName& option : kOptions) {
        if (arg != option.name)
            continue;
        // The option's name is kept with the step because Fail puts it in front of its message.
        CDeviceOperationStep step{option.kind, arg, {}};
        if (option.takesValue) {
            if (i + 1 >= argc) {
                problem = "option '" + arg + "' needs a value";
                return -1;
            }
            step.value = argv[++i];
            // The converted values are thrown away; the step keeps the text, which is converted
            // again when it runs.
            uint32_t ignored = 0;
            std::string parts[3];
            bool good = true;
            switch (option.kind) {
                case Kind::Limits:
                    good = SplitLimits(step.value, parts);
                    break;
                case Kind::Fuses:
                case Kind::ExpectChecksum:
                    good = StrictHex(step.value, ignored);
                    break;
                case Kind::PreCheck:
                    good = OneOf(step.value, {"none", "bit", "empty"});
                    break;
                case Kind::PostCheck:
                    good = OneOf(step.value, {"none", "checksum"});
                    break;
                case Kind::Emulation:
                    good = OneOf(step.value, {"on", "off"});
                    break;
                default:
                    break;
            }
            if (!good) {
                problem = "bad value '" + step.value + "' for " + arg;
                return -1;
            }
        }
        options.steps.push_back(step);
        return 1;
    }
    // The argument is unknown here; i and problem are untouched, so the caller can try it
    // elsewhere.
    return 0;
}

int RunDeviceOperations(CApplication& app, const CDeviceOperationOptions& options,
                        std::FILE* errors) {
    CDeviceOperationsRun run(app, options, errors);
    for (const CDeviceOperationStep& step : options.steps) {
        const int status = run.Step(step);
        if (status != kExitSuccess)
            return status;
    }
    return kExitSuccess;
}

// --- the status line -----------------------------------------------------------------

CStatusLineInterface::CStatusLineInterface(CUserInterface& inner, bool terminal)
    : CForwardingUserInterface(inner), m_terminal(terminal) {}

// The status line is taken down before the inner interface shows its box and redrawn afterwards.
// The redraw is forced, since the second shown may not have changed; without a wait box it does
// nothing.
int CStatusLineInterface::MessageBox(const std::string& text, const std::string& caption,
                                     MsgButtons buttons, MsgIcon icon, int defaultButton) {
    Erase();
    const int answer = m_inner.MessageBox(text, caption, buttons, icon, defaultButton);
    Draw(true);
    return answer;
}

int CStatusLineInterface::RunModal(CDialog& dialog) {
    Erase();
    const int answer = m_inner.RunModal(dialog);
    Draw(true);
    return answer;
}

void CStatusLineInterface::ShowWaitBox(const CWaitBox& box) {
    // On a terminal the status line stands in for the box's own line.
    if (!m_terminal)
        m_inner.ShowWaitBox(box);
    m_box = box;
    m_boxUp = true;
    // Each wait box starts its own clock, so the time shown is that of the current box. The steady
    // clock is unaffected by changes to the system time.
    m_started = std::chrono::steady_clock::now();
    m_shownSeconds = -1;
    Draw(true);
}

void CStatusLineInterface::HideWaitBox() {
    Erase();
    // With the flag cleared, later calls of Idle draw nothing.
    m_boxUp = false;
    if (!m_terminal)
        m_inner.HideWaitBox();
}

// Idle calls are what keep the time moving while an operation waits; no timer is involved.
void CStatusLineInterface::Idle() {
    m_inner.Idle();
    Draw(false);
}

void CStatusLineInterface::Draw(bool force) {
    if (!m_boxUp)
        return;
    const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::steady_clock::now() - m_started)
                                               .count());
    // Idle may come many times a second, so an unforced call redraws only when the second has
    // changed.
    if (!force && seconds == m_shownSeconds)
        return;
    m_shownSeconds = seconds;
    char elapsed[32];
    // 3725 seconds are shown as 1:02:05; the hours are not limited to two digits.
    std::snprintf(elapsed, sizeof elapsed, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    // sockets is an optional callback; when it is unset or gives an empty text, that part is left
    // out together with its comma.
    const std::string where = sockets ? sockets() : std::string();
    m_line =
        m_box.caption + ": " + m_box.status + (where.empty() ? "" : ", " + where) + ", " + elapsed;
    // Drawn as the terminal's one status line, which is cleared before any other
    // output, so no result line is ever written behind it.
    if (m_terminal)
        m_inner.ShowStep(m_line);
}

void CStatusLineInterface::Erase() {
    // An empty m_line means that nothing is drawn, so a second Erase in a row sends no further
    // clearing.
    if (m_line.empty())
        return;
    if (m_terminal)
        m_inner.ShowStep("");
    m_line.clear();
}
