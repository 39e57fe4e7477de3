/*
 * Carries the program's message boxes, wait boxes and dialogs on a terminal: questions and notes
 * go to the error stream, results to the output stream. With a person, answers are read through
 * ReadLine; without one, boxes take a preset or default answer and dialogs are cancelled. Reports
 * and output pass through Put, which lifts the status line out of the way and records a failing
 * output. A signal or such a failure wakes waiting code through a pipe, so CatchInterrupt has to
 * run before anything polls InterruptDescriptor.
 */
#include "cli/TerminalUserInterface.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "app/AppSettings.h"
#include "app/CommsSetupDlg.h"
#include "app/MainFrame.h"
#include "app/RunOptions.h"
#include "common/Dialog.h"

namespace {

volatile sig_atomic_t g_signal = 0;
// The self-pipe: a byte in it wakes every wait that polls the read end, and it
// is never drained, so that every later wait ends at once too.
int g_wake[2] = {-1, -1};

// Runs inside the signal handler too: write is async-signal-safe, and errno is restored so that
// the interrupted code still reads its own. The pipe is non-blocking, so a full one makes the
// write fail at once, with the read end readable already.
void WakeWaits() {
    if (g_wake[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        (void)!::write(g_wake[1], &byte, 1);
        errno = saved;
    }
}

void OnInterrupt(int signalNumber) {
    // The first signal is the one InterruptSignal reports; later ones still raise the stop and
    // wake the waits.
    if (g_signal == 0)
        g_signal = signalNumber;
    CMainFrame::RaiseStop();
    WakeWaits();
}

const char* IconName(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Error:
            return "error";
        case MsgIcon::Question:
            return "question";
        case MsgIcon::Warning:
            return "warning";
        case MsgIcon::Information:
            return "information";
        case MsgIcon::None:
            break;
    }
    return "message";
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string Joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries)
        text += (text.empty() ? "" : " ") + entry;
    return text;
}

// A box's text may hold line breaks; on the terminal it stays one line.
// A box's text on one line of the terminal, escaped as the device listing is:
// a device name's control bytes (ESC, C1 codes) never reach the terminal.
std::string OneLine(const std::string& text) {
    // Breaks turn into blanks before the escaping: "a\r\nb" becomes a, two blanks and b.
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return EscapedField(line);
}

}  // namespace

CTerminalUserInterface::CTerminalUserInterface(std::FILE* input, std::FILE* output,
                                               std::FILE* errors, bool person,
                                               std::optional<int> answer)
    : m_input(input),
      m_output(output),
      m_errors(errors),
      m_lines(output),
      m_person(person),
      m_answer(answer) {}

void CTerminalUserInterface::CatchInterrupt() {
    // The pipe comes before the handlers, so that the first signal can already write to it. If it
    // cannot be made, both ends stay -1: WakeWaits then does nothing, and poll ignores a negative
    // descriptor.
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        g_wake[0] = g_wake[1] = -1;
    struct sigaction action {};
    // Without SA_RESTART in the flags a signal ends a blocked read with EINTR, so a prompt waiting
    // in ReadLine does not wait on.
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
    // A write to a closed pipe then fails with EPIPE, which Put records, instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);
}

int CTerminalUserInterface::InterruptSignal() {
    return g_signal;
}

bool CTerminalUserInterface::InterruptRequested() {
    // A failed output counts as an interruption while InterruptSignal stays 0, which lets a caller
    // tell the two apart.
    return g_signal != 0 || m_outputError != 0;
}

int CTerminalUserInterface::InterruptDescriptor() {
    return g_wake[0];
}

const char* CTerminalUserInterface::ButtonName(int result) {
    switch (result) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "Abort";
        case IDRETRY:
            return "Retry";
        case IDIGNORE:
            return "Ignore";
        case IDYES:
            return "Yes";
        case IDNO:
            return "No";
    }
    return "?";
}

int CTerminalUserInterface::ParseButton(const std::string& name) {
    // Whole names are compared, in either case: "yes" gives IDYES, while "y" gives 0, the value
    // for no match.
    for (int result = IDOK; result <= IDNO; ++result) {
        if (SameIgnoringCase(name, ButtonName(result)))
            return result;
    }
    return 0;
}

int CTerminalUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                       MsgButtons buttons, MsgIcon icon, int defaultButton) {
    // Without a person the box is part of the whole exchange, shown with -v; the
    // run's reason says what counts.
    const bool shown = m_person || m_verbose;
    if (icon == MsgIcon::Error)
        m_lastErrorBox = OneLine(text);
    if (icon == MsgIcon::Information)
        m_lastNotice = OneLine(text);
    ++m_boxCount;
    m_lastBox = OneLine(text);
    if (m_person)
        DropStep();
    if (shown)
        Report(caption + (caption.empty() ? "" : " ") + IconName(icon) + ": " + OneLine(text));
    const CButtonSet& set = BoxButtons(buttons);
    // The default stands unless a person answers or the preset answer is among this box's buttons:
    // a preset IDYES leaves an OK/Cancel box at its default.
    int answer = DefaultAnswer(buttons, defaultButton);
    bool given = false;
    if (m_person) {
        answer = Ask(buttons, answer);
        given = set.count > 1;
    } else if (m_answer) {
        for (int i = 0; i < set.count; ++i) {
            if (set.results[i] == *m_answer) {
                answer = *m_answer;
                given = true;
            }
        }
    }
    // A default nobody chose is no answer to print.
    if (shown && given)
        Report(std::string("  -> ") + ButtonName(answer));
    return answer;
}

// The first letter decides, in either case: "y" and "yes" both pick Yes, and a letter that starts
// no button's name asks again. Enter and the end of input both give the default, so a caller that
// must tell them apart looks at m_person afterwards, as Confirm does. A single button is returned
// without a question.
int CTerminalUserInterface::Ask(MsgButtons buttons, int defaultAnswer) {
    const CButtonSet& set = BoxButtons(buttons);
    if (set.count == 1)
        return set.results[0];
    for (;;) {
        std::fputs("  ", m_errors);
        for (int i = 0; i < set.count; ++i) {
            const char* name = ButtonName(set.results[i]);
            std::fprintf(m_errors, "%s[%c]%s", i ? " / " : "", name[0], name + 1);
        }
        std::fprintf(m_errors, " (Enter: %s)? ", ButtonName(defaultAnswer));
        std::fflush(m_errors);
        const std::optional<std::string> line = ReadLine();
        if (!line || line->empty())
            return defaultAnswer;
        const char first = static_cast<char>(std::tolower(static_cast<unsigned char>((*line)[0])));
        for (int i = 0; i < set.count; ++i) {
            const char initial = static_cast<char>(
                std::tolower(static_cast<unsigned char>(ButtonName(set.results[i])[0])));
            if (initial == first)
                return set.results[i];
        }
    }
}

void CTerminalUserInterface::ShowWaitBox(const CWaitBox& box) {
    if (box.caption.empty() && box.status.empty())
        return;
    const std::string text =
        box.caption + (box.caption.empty() || box.status.empty() ? "" : ": ") + box.status;
    if (m_statusLine)
        ShowStep(text);
    else if (m_verbose)
        Report(text);
}

void CTerminalUserInterface::ShowStep(const std::string& step) {
    if (!m_statusLine)
        return;
    m_step = step;
    // A line longer than the terminal wraps, and \r then goes back only to its
    // last row.
    winsize size{};
    size_t width = 80;
    // When the size cannot be read, as for a stream that is no terminal, 80 columns are assumed.
    if (::ioctl(::fileno(m_errors), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        width = size.ws_col;
    // One column stays free: at width 80 a step of 80 bytes or more is cut to 79.
    if (m_step.size() >= width)
        m_step.resize(width - 1);
    std::fprintf(m_errors, "\r\033[K%s", m_step.c_str());
    std::fflush(m_errors);
    m_stepShown = !m_step.empty();
}

// Erases the row but keeps the text in m_step; DropStep forgets that as well.
void CTerminalUserInterface::ClearStep() {
    if (!m_stepShown)
        return;
    std::fputs("\r\033[K", m_errors);
    std::fflush(m_errors);
    m_stepShown = false;
}

void CTerminalUserInterface::DropStep() {
    ClearStep();
    m_step.clear();
}

bool CTerminalUserInterface::Put(std::FILE* stream, const std::string& text) {
    // After the first failure nothing more is tried on the output. With an error such as ENOSPC
    // the error stream stays in use, so the reason can still be told.
    if (stream == m_output && m_outputError != 0)
        return false;
    // The reader left (| head): what the run says after that, the lines of its
    // ending included, is for nobody.
    if (m_outputError == EPIPE)
        return false;
    // A visible step is erased, the text written in its place and the step drawn again afterwards,
    // so that the two never share a row.
    const std::string step = m_stepShown ? m_step : "";
    ClearStep();
    // Cleared so that a failure that sets no errno is recorded as EIO and not as some older error.
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
    if (!written && stream == m_output) {
        // Nobody reads what follows: the run stops as if interrupted, and the
        // front end says why (or, for a reader that left, ends quietly).
        m_outputError = errno != 0 ? errno : EIO;
        std::clearerr(stream);
        WakeWaits();
    }
    if (!step.empty())
        ShowStep(step);
    return written;
}

void CTerminalUserInterface::Report(const std::string& line) {
    Put(m_errors, line + "\n");
}

bool CTerminalUserInterface::WriteOutput(const std::string& text) {
    return Put(m_output, text);
}

// Returns the line without its line break. After nullopt m_person is false: later boxes take the
// preset or default answer, and later dialogs are cancelled without a question.
std::optional<std::string> CTerminalUserInterface::ReadLine() {
    std::string line;
    char piece[256];
    // fgets delivers at most 255 characters at a time, so a longer line is gathered over several
    // rounds. A last line without a line break still counts; the next call then reports the end.
    for (;;) {
        if (!std::fgets(piece, sizeof piece, m_input)) {
            if (!line.empty())
                break;
            // The keyboard went away: nobody is left to answer.
            m_person = false;
            std::fputc('\n', m_errors);
            return std::nullopt;
        }
        line += piece;
        if (line.back() == '\n')
            break;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

int CTerminalUserInterface::RunModal(CDialog& dialog) {
    dialog.OnInitDialog(*this);
    const bool person = m_person;
    if (person)
        DropStep();
    const int answer = person ? AskDialog(dialog) : 0;
    if (answer == IDOK)
        return IDOK;
    // 0 means that no question was put: nobody is there, or AskDialog has none for this type. A
    // person's own cancel arrives as IDCANCEL and skips this explanation.
    if (answer == 0) {
        std::string name = "dialog " + std::to_string(dialog.TemplateId());
        std::string instead = "";
        if (dynamic_cast<CCommsSetupDlg*>(&dialog)) {
            name = "Communication Setup";
            instead = ": give --port and --device";
        } else if (dynamic_cast<CDataPathDlg*>(&dialog)) {
            name = "Programmer Data File Options";
            instead = ": give --data-dir";
        }
        if (person) {
            Report(name + " cannot be asked on a terminal: cancelled");
        } else {
            m_unasked = name + " needs a person" + instead;
            if (m_verbose)
                Report(m_unasked);
        }
    }
    dialog.OnCancel();
    return IDCANCEL;
}

int CTerminalUserInterface::AskDialog(CDialog& dialog) {
    auto* setup = dynamic_cast<CCommsSetupDlg*>(&dialog);
    auto* dataPath = dynamic_cast<CDataPathDlg*>(&dialog);
    if (!setup && !dataPath)
        return 0;
    // OnOK may refuse (it has told the person why): the fields are asked again,
    // starting from what was typed.
    for (;;) {
        const bool answered = setup ? AskCommsSetup(*setup) : AskDataPath(*dataPath);
        if (!answered || !Confirm())
            return IDCANCEL;
        if (dialog.OnOK(*this))
            return IDOK;
    }
}

// Returns an index into entries, or -1 when input ends. Enter returns selected unchanged, so with
// nothing selected (-1) it also reads as a cancel to the callers, which stop at a negative result.
int CTerminalUserInterface::AskEntry(const char* label, const std::vector<std::string>& entries,
                                     int selected) {
    const std::string current =
        selected >= 0 && selected < static_cast<int>(entries.size()) ? entries[selected] : "";
    for (;;) {
        std::fprintf(m_errors, "  %s (%s) [%s]: ", label, Joined(entries).c_str(), current.c_str());
        std::fflush(m_errors);
        const std::optional<std::string> line = ReadLine();
        if (!line)
            return -1;
        if (line->empty())
            return selected;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (SameIgnoringCase(*line, entries[i]))
                return static_cast<int>(i);
        }
        std::fprintf(m_errors, "  '%s' is not one of %s\n", line->c_str(), Joined(entries).c_str());
    }
}

std::optional<std::string> CTerminalUserInterface::AskText(const std::string& label,
                                                           const std::string& current) {
    std::fprintf(m_errors, "  %s [%s]: ", label.c_str(), current.c_str());
    std::fflush(m_errors);
    std::optional<std::string> line = ReadLine();
    if (line && line->empty())
        return current;
    return line;
}

bool CTerminalUserInterface::Confirm() {
    // At the end of input Ask returns the default, IDOK, but ReadLine has cleared m_person by
    // then. Testing it after Ask turns that into a refusal, so settings are not accepted on behalf
    // of someone who left.
    return Ask(MsgButtons::OkCancel, IDOK) == IDOK && m_person;
}

// Each answer goes into the dialog before the next question is built, because the entries,
// selections and data bits shown are read back from it; the order of the questions therefore
// matters. A false return leaves the earlier answers in the dialog, and RunModal then calls
// OnCancel.
bool CTerminalUserInterface::AskCommsSetup(CCommsSetupDlg& dialog) {
    std::fputs("Communication Setup\n", m_errors);
    if (!dialog.lastFailure.empty())
        std::fprintf(m_errors, "  Last attempt: %s\n", dialog.lastFailure.c_str());
    const int port = AskEntry("Port", dialog.PortEntries(), dialog.portSelection);
    if (port < 0)
        return false;
    dialog.OnSelectPort(port);
    const int baud = AskEntry("Baud", dialog.BaudEntries(), dialog.baudSelection);
    if (baud < 0)
        return false;
    dialog.OnSelectBaud(baud);
    const int parity = AskEntry("Parity", dialog.ParityEntries(), dialog.paritySelection);
    if (parity < 0)
        return false;
    dialog.OnSelectParity(parity);
    std::fprintf(m_errors, "  Data bits: %d (N takes 8, O and E take 7)\n", dialog.choice.dataBits);
    const int stopBits = AskEntry("Stop Bits", dialog.StopBitsEntries(), dialog.stopBitsSelection);
    if (stopBits < 0)
        return false;
    dialog.OnSelectStopBits(stopBits);
    if (!dialog.DetectedPorts().empty()) {
        // Product names hold blanks: the entries are set apart by commas.
        std::string list;
        for (const CDetectedPort& detected : dialog.DetectedPorts())
            list += (list.empty() ? "" : ", ") + CCommsSetupDlg::PortLabel(detected);
        std::fprintf(m_errors, "  Serial devices found: %s\n", list.c_str());
    }
    const std::optional<std::string> path =
        AskText("Device of " + dialog.PortEntries()[port], dialog.DevicePath());
    if (!path)
        return false;
    dialog.OnDevicePathChanged(*path);
    // A parallel port's second entry: the registers, tried when the printer
    // device gets no answer (empty: found by the port's base address).
    if (const std::string* parport = dialog.ParportPath()) {
        const std::optional<std::string> registers =
            AskText("Registers of " + dialog.PortEntries()[port] + " (empty: search)", *parport);
        if (!registers)
            return false;
        dialog.OnParportPathChanged(*registers);
    }
    // Read back from the dialog rather than from the typed answers, so the person sees the
    // dialog's own state just before Confirm asks.
    std::fprintf(m_errors, "  %s (%s), %u baud, parity %c, %d data bits, %d stop bit%s\n",
                 dialog.PortEntries()[port].c_str(), dialog.DevicePath().c_str(),
                 static_cast<unsigned>(dialog.choice.baudRate), dialog.choice.parity,
                 dialog.choice.dataBits, dialog.choice.stopBits,
                 dialog.choice.stopBits == 1 ? "" : "s");
    return true;
}

bool CTerminalUserInterface::AskDataPath(CDataPathDlg& dialog) {
    std::fputs("Programmer Data File Options\n", m_errors);
    const std::optional<std::string> directory =
        AskText("Directory of the device data files", dialog.directory);
    if (!directory)
        return false;
    // Only stored here: AskDialog still asks for confirmation and lets OnOK refuse, and the next
    // round then offers this text as the current value.
    dialog.directory = *directory;
    return true;
}

// The line break is added after the escaping, so that it stays a real one. Put takes a failure
// here for a failed output only while m_lines is the same stream as m_output.
void CTerminalUserInterface::AppendLine(const std::string& line) {
    // Response lines carry device names as the data file spells them.
    Put(m_lines, EscapedField(line) + "\n");
}
