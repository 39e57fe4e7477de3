#include "cli/TerminalUserInterface.h"

#include <signal.h>

#include <cctype>

#include "common/Dialog.h"

namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

struct ButtonSet {
    MsgButtons buttons;
    int count;
    int results[3];
};

constexpr ButtonSet kButtonSets[] = {
    {MsgButtons::Ok, 1, {IDOK}},
    {MsgButtons::OkCancel, 2, {IDOK, IDCANCEL}},
    {MsgButtons::AbortRetryIgnore, 3, {IDABORT, IDRETRY, IDIGNORE}},
    {MsgButtons::YesNoCancel, 3, {IDYES, IDNO, IDCANCEL}},
    {MsgButtons::YesNo, 2, {IDYES, IDNO}},
    {MsgButtons::RetryCancel, 2, {IDRETRY, IDCANCEL}},
};

const ButtonSet& SetOf(MsgButtons buttons) {
    for (const ButtonSet& set : kButtonSets) {
        if (set.buttons == buttons)
            return set;
    }
    return kButtonSets[0];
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

int CTerminalUserInterface::DefaultAnswer(MsgButtons buttons, int defaultButton) {
    const ButtonSet& set = SetOf(buttons);
    return defaultButton >= 0 && defaultButton < set.count ? set.results[defaultButton]
                                                           : set.results[0];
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
        const std::string wanted = ButtonName(result);
        if (wanted.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(wanted[i]));
        if (same)
            return result;
    }
    return 0;
}

int CTerminalUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                       MsgButtons buttons, MsgIcon icon, int defaultButton) {
    std::fprintf(m_errors, "%s%s%s: %s\n", caption.empty() ? "" : caption.c_str(),
                 caption.empty() ? "" : " ", IconName(icon), OneLine(text).c_str());
    const ButtonSet& set = SetOf(buttons);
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
    const ButtonSet& set = SetOf(buttons);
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
        char line[64];
        if (!std::fgets(line, sizeof line, m_input)) {
            // The keyboard went away: nobody is left to answer.
            m_person = false;
            std::fputc('\n', m_errors);
            return defaultAnswer;
        }
        const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        if (first == '\n' || first == '\0')
            return defaultAnswer;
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

int CTerminalUserInterface::RunModal(CDialog& dialog) {
    dialog.OnInitDialog(*this);
    std::fprintf(m_errors, "dialog %d cannot be shown on a terminal: cancelled\n",
                 dialog.TemplateId());
    std::fflush(m_errors);
    dialog.OnCancel();
    return IDCANCEL;
}

void CTerminalUserInterface::AppendLine(const std::string& line) {
    std::fprintf(m_output, "%s\n", line.c_str());
    std::fflush(m_output);
}
