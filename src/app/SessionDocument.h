#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/DeviceContext.h"
#include "common/Dialog.h"
#include "common/SettingsStore.h"
#include "serialisation/SerialisationCommands.h"

// The single document: what the views draw. For now it holds the response
// window's lines and options; the device context and the serialisation
// settings join it as members of their own.
class CSessionDocument {
public:
    static constexpr unsigned kDefaultMessageLimit = 25;
    static constexpr unsigned kMinMessageLimit = 4;
    static constexpr unsigned kMaxMessageLimit = 1024;

    // Response-window lines. Each append first drops the oldest lines while the
    // list holds at least the limit, so a lowered limit takes effect on the
    // next append. None of these repaints; the caller refreshes the views.
    void AddMessage(unsigned number);
    void AddMessage(unsigned number, const std::string& suffix);
    void AddText(const std::string& text);
    // The response window's Clear: every line gone, then the views told.
    void ClearMessages();

    // Both store the value and then tell the views.
    void SetHighlightLast(bool highlight);
    // A limit outside 4 to 1024 is taken as the nearer end of that range.
    void SetMessageLimit(unsigned limit);

    const std::deque<std::string>& Messages() const { return m_messages; }
    unsigned MessageLimit() const { return m_messageLimit; }
    bool HighlightLast() const { return m_highlightLast; }

    // Section "ResponseWindow" (names from the string table). A stored limit out
    // of range is brought into it, a non-numeric one gives 25; any non-zero
    // highlight reads as on. Writing is part of the shut-down settings.
    void ReadResponseSettings(CSettingsStore& store);

    // The views repaint when told; the batch runner prints each line as it comes.
    void AddViewListener(std::function<void()> listener);
    void AddLineListener(std::function<void(const std::string&)> listener);
    void UpdateAllViews() const;

    CDeviceContext context;
    CSerialisationState serialisation;

private:
    void AppendLine(std::string line);

    std::deque<std::string> m_messages;  // oldest first
    unsigned m_messageLimit = kDefaultMessageLimit;
    bool m_highlightLast = false;
    std::vector<std::function<void()>> m_viewListeners;
    std::vector<std::function<void(const std::string&)>> m_lineListeners;
};

// Response Window Options (template 6009): the limit as typed (8050) and the
// highlight check box (8051).
class CResponseOptionsDlg : public CDialog {
public:
    explicit CResponseOptionsDlg(CSessionDocument& document);

    void OnInitDialog(CUserInterface& ui) override;
    // A limit that is not a number from 4 to 1024 keeps the dialog open with the
    // standard message; otherwise the document gets the flag, then the limit.
    bool OnOK(CUserInterface& ui) override;

    std::string messages;
    bool highlight = false;

private:
    CSessionDocument& m_document;
};
