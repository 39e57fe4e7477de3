#pragma once

#include <cstdint>
#include <string>

#include "common/UserInterface.h"

// Base of every dialog model. A model holds the dialog's state under its control
// numbers, its initialisation, change handlers and OK checks; the window that
// shows it only binds widgets to these fields.
class CDialog {
public:
    explicit CDialog(int templateId) : m_templateId(templateId) {}
    virtual ~CDialog() = default;

    int TemplateId() const { return m_templateId; }

    // Called once before the dialog is shown.
    virtual void OnInitDialog(CUserInterface& ui) { (void)ui; }
    // Called when the person presses OK; false keeps the dialog open (the model
    // has told the person why through ui).
    virtual bool OnOK(CUserInterface& ui) {
        (void)ui;
        return true;
    }
    virtual void OnCancel() {}

private:
    int m_templateId;
};

// Reads an integer box: digits with spaces around them, from minimum to maximum.
// Otherwise the person is told (notInteger when it is no integer at all) and
// false is returned with value unchanged.
bool ReadIntegerBox(CUserInterface& ui, const std::string& text, uint32_t minimum, uint32_t maximum,
                    const char* notInteger, uint32_t& value);
