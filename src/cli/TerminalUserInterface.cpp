#include "cli/TerminalUserInterface.h"

#include <signal.h>

#include <cctype>

#include "app/AppSettings.h"
#include "app/CommsSetupDlg.h"
#include "common/Dialog.h"

namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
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
std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

}  // namespace

CTerminalUserInterface::CTerminalUserInterface(std::FILE* input, std::FILE* output,
                                               std::FILE* errors, bool person,
                                               std::optional<int> answer)
    : m_input(input), m_output(output), m_errors(errors), m_person(person), m_answer(answer) {}

void CTerminalUserInterface::CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool CTerminalUserInterface::InterruptRequested() {
    return g_interrupted != 0;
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
    for (int result = IDOK; result <= IDNO; ++result) {
        if (SameIgnoringCase(name, ButtonName(result)))
            return result;
    }
    return 0;
}

int CTerminalUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                       MsgButtons buttons, MsgIcon icon, int defaultButton) {
    std::fprintf(m_errors, "%s%s%s: %s\n", caption.empty() ? "" : caption.c_str(),
                 caption.empty() ? "" : " ", IconName(icon), OneLine(text).c_str());
    const CButtonSet& set = BoxButtons(buttons);
    const int fallback = DefaultAnswer(buttons, defaultButton);
    int answer = fallback;
    if (m_person) {
        answer = Ask(buttons, fallback);
    } else if (m_answer) {
        for (int i = 0; i < set.count; ++i) {
            if (set.results[i] == *m_answer)
                answer = *m_answer;
        }
    }
    if (!m_person || set.count > 1)
        std::fprintf(m_errors, "  -> %s\n", ButtonName(answer));
    std::fflush(m_errors);
    return answer;
}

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
    std::fprintf(m_errors, "%s%s%s\n", box.caption.c_str(),
                 box.caption.empty() || box.status.empty() ? "" : ": ", box.status.c_str());
    std::fflush(m_errors);
}

std::optional<std::string> CTerminalUserInterface::ReadLine() {
    std::string line;
    char piece[256];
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
    const int answer = m_person ? AskDialog(dialog) : 0;
    if (answer == IDOK)
        return IDOK;
    if (answer == 0) {
        std::fprintf(m_errors, "dialog %d cannot be shown on a terminal: cancelled\n",
                     dialog.TemplateId());
        std::fflush(m_errors);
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
    return Ask(MsgButtons::OkCancel, IDOK) == IDOK && m_person;
}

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
    dialog.directory = *directory;
    return true;
}

void CTerminalUserInterface::AppendLine(const std::string& line) {
    std::fprintf(m_output, "%s\n", line.c_str());
    std::fflush(m_output);
}
