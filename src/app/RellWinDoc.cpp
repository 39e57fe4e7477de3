/*
 * Keeps the response window's lines up to a limit, and holds the dialog that edits that limit and
 * the highlight option. The Add methods all go through AppendLine, which drops the oldest lines
 * and tells the line listeners; the two setters tell the view listeners instead.
 */
#include "app/RellWinDoc.h"

#include <algorithm>
#include <charconv>

#include "resources/DialogIds.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"

namespace {

// Takes a signed wide value so that a negative setting becomes the minimum instead of wrapping to
// a huge unsigned number.
unsigned ClampLimit(long long limit) {
    return static_cast<unsigned>(
        std::clamp<long long>(limit, CRellWinDoc::kMinMessageLimit, CRellWinDoc::kMaxMessageLimit));
}

}  // namespace

void CRellWinDoc::AppendLine(std::string line) {
    // A loop, since SetMessageLimit does not trim: after a full window's limit is lowered by 10,
    // the next line drops 11.
    while (!m_messages.empty() && m_messages.size() >= m_messageLimit)
        m_messages.pop_front();
    m_messages.push_back(std::move(line));
    for (const auto& listener : m_lineListeners)
        listener(m_messages.back());
}

void CRellWinDoc::AddMessage(unsigned number) {
    AppendLine(LoadString(number));
}

void CRellWinDoc::AddMessage(unsigned number, const std::string& suffix) {
    AppendLine(LoadString(number) + suffix);
}

void CRellWinDoc::AddText(const std::string& text) {
    AppendLine(text);
}

void CRellWinDoc::SetHighlightLast(bool highlight) {
    m_highlightLast = highlight;
    UpdateAllViews();
}

void CRellWinDoc::SetMessageLimit(unsigned limit) {
    m_messageLimit = ClampLimit(limit);
    UpdateAllViews();
}

// Sets the members directly, so views are not told; a stored limit out of range is clamped, not
// refused.
void CRellWinDoc::ReadResponseSettings(CSettingsStore& store) {
    const std::string section = LoadString(kKeyResponseWindow);
    m_messageLimit =
        ClampLimit(store.GetInt(section, LoadString(kKeyMessages), kDefaultMessageLimit));
    m_highlightLast = store.GetInt(section, LoadString(kKeyHighLight), 0) != 0;
}

void CRellWinDoc::AddViewListener(std::function<void()> listener) {
    m_viewListeners.push_back(std::move(listener));
}

void CRellWinDoc::AddLineListener(std::function<void(const std::string&)> listener) {
    m_lineListeners.push_back(std::move(listener));
}

void CRellWinDoc::UpdateAllViews() const {
    for (const auto& listener : m_viewListeners)
        listener();
}

CResponseOptionsDlg::CResponseOptionsDlg(CRellWinDoc& document)
    : CDialog(ResponseOptionsDlg::kTemplate), m_document(document) {}

void CResponseOptionsDlg::OnInitDialog(CUserInterface&) {
    messages = std::to_string(m_document.MessageLimit());
    highlight = m_document.HighlightLast();
}

bool CResponseOptionsDlg::OnOK(CUserInterface& ui) {
    const size_t first = messages.find_first_not_of(' ');
    const size_t last = messages.find_last_not_of(' ');
    const std::string digits =
        first == std::string::npos ? std::string() : messages.substr(first, last - first + 1);
    unsigned long long limit = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), limit);
    // from_chars takes no sign or inner blank here, and stopping early, as at the "x" of "12x", is
    // refused too. A number too large for the type consumes all its digits, so it passes on to the
    // range message below.
    if (digits.empty() || ec == std::errc::invalid_argument ||
        end != digits.data() + digits.size()) {
        ui.MessageBox("Please enter a positive integer.", "", MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    if (ec == std::errc::result_out_of_range || limit < CRellWinDoc::kMinMessageLimit ||
        limit > CRellWinDoc::kMaxMessageLimit) {
        ui.MessageBox(FormatText("Please enter an integer between %u and %u.",
                                 CRellWinDoc::kMinMessageLimit, CRellWinDoc::kMaxMessageLimit),
                      "", MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    // Reached only when the number is accepted, so a refused entry changes neither setting.
    m_document.SetHighlightLast(highlight);
    m_document.SetMessageLimit(static_cast<unsigned>(limit));
    return true;
}
