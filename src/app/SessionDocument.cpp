#include "app/SessionDocument.h"

#include <algorithm>

#include "resources/DialogIds.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"

namespace {

unsigned ClampLimit(long long limit) {
    return static_cast<unsigned>(std::clamp<long long>(limit, CSessionDocument::kMinMessageLimit,
                                                       CSessionDocument::kMaxMessageLimit));
}

}  // namespace

void CSessionDocument::AppendLine(std::string line) {
    while (!m_messages.empty() && m_messages.size() >= m_messageLimit)
        m_messages.pop_front();
    m_messages.push_back(std::move(line));
    for (const auto& listener : m_lineListeners)
        listener(m_messages.back());
}

void CSessionDocument::AddMessage(unsigned number) {
    AppendLine(LoadString(number));
}

void CSessionDocument::AddMessage(unsigned number, const std::string& suffix) {
    AppendLine(LoadString(number) + suffix);
}

void CSessionDocument::AddText(const std::string& text) {
    AppendLine(text);
}

void CSessionDocument::ClearMessages() {
    m_messages.clear();
    UpdateAllViews();
}

void CSessionDocument::SetHighlightLast(bool highlight) {
    m_highlightLast = highlight;
    UpdateAllViews();
}

void CSessionDocument::SetMessageLimit(unsigned limit) {
    m_messageLimit = ClampLimit(limit);
    UpdateAllViews();
}

void CSessionDocument::ReadResponseSettings(CSettingsStore& store) {
    const std::string section = LoadString(kKeyResponseWindow);
    m_messageLimit =
        ClampLimit(store.GetInt(section, LoadString(kKeyMessages), kDefaultMessageLimit));
    m_highlightLast = store.GetInt(section, LoadString(kKeyHighLight), 0) != 0;
}

void CSessionDocument::AddViewListener(std::function<void()> listener) {
    m_viewListeners.push_back(std::move(listener));
}

void CSessionDocument::AddLineListener(std::function<void(const std::string&)> listener) {
    m_lineListeners.push_back(std::move(listener));
}

void CSessionDocument::UpdateAllViews() const {
    for (const auto& listener : m_viewListeners)
        listener();
}

CResponseOptionsDlg::CResponseOptionsDlg(CSessionDocument& document)
    : CDialog(ResponseOptionsDlg::kTemplate), m_document(document) {}

void CResponseOptionsDlg::OnInitDialog(CUserInterface&) {
    messages = std::to_string(m_document.MessageLimit());
    highlight = m_document.HighlightLast();
}

bool CResponseOptionsDlg::OnOK(CUserInterface& ui) {
    uint32_t limit = 0;
    if (!ReadIntegerBox(ui, messages, CSessionDocument::kMinMessageLimit,
                        CSessionDocument::kMaxMessageLimit, "Please enter a positive integer.",
                        limit))
        return false;
    m_document.SetHighlightLast(highlight);
    m_document.SetMessageLimit(limit);
    return true;
}
