/*
 * Wraps another interface and reports its message boxes and progress to an event stream. Each call
 * goes to the inner interface first, then an event is emitted if a stream is attached.
 * ShowProgress must come before SetProgress, because the stored mode decides the unit of the
 * reported value.
 */
#include "common/ObservedUserInterface.h"

std::string ButtonWord(int result) {
    switch (result) {
        case IDOK:
            return "ok";
        case IDCANCEL:
            return "cancel";
        case IDABORT:
            return "abort";
        case IDRETRY:
            return "retry";
        case IDIGNORE:
            return "ignore";
        case IDYES:
            return "yes";
        case IDNO:
            return "no";
        default:
            return "";
    }
}

std::string ButtonWords(MsgButtons buttons) {
    const CButtonSet& set = BoxButtons(buttons);
    std::string words;
    // The space goes before every word but the first, giving "ok cancel" without a trailing space.
    for (int i = 0; i < set.count; ++i)
        words += (i ? " " : "") + ButtonWord(set.results[i]);
    return words;
}

int CObservedUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                       MsgButtons buttons, MsgIcon icon, int defaultButton) {
    // The event is emitted after the box returns, since it carries the answer.
    const int answer = m_inner.MessageBox(text, caption, buttons, icon, defaultButton);
    if (!m_events)
        return answer;
    CRunEvent event;
    event.kind = CRunEvent::Kind::Box;
    event.text = text;
    event.caption = caption;
    event.buttons = ButtonWords(buttons);
    event.answer = ButtonWord(answer);
    m_events->Emit(event);
    return answer;
}

void CObservedUserInterface::ShowProgress(ProgressMode mode) {
    m_mode = mode;
    m_inner.ShowProgress(mode);
}

void CObservedUserInterface::SetProgress(int value) {
    m_inner.SetProgress(value);
    if (!m_events)
        return;
    CRunEvent event;
    event.kind = CRunEvent::Kind::Progress;
    // The progress box counts a download in percent, an upload in kilobytes.
    const int counted = value < 0 ? 0 : value;
    // A value of 40 becomes 40 percent in Send mode, otherwise 40 * 1024 = 40960 bytes with
    // percent left at -1. Clamping keeps a negative value from being mistaken for that marker.
    if (m_mode == ProgressMode::Send)
        event.percent = counted;
    else
        event.bytes = static_cast<uint64_t>(counted) * 1024u;
    m_events->Emit(event);
}
