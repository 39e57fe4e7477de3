#pragma once

#include <QDialog>

#include "common/Dialog.h"

class QDialogButtonBox;
class QBoxLayout;

// A window over a dialog model: the subclass lays out widgets, Load puts the
// model's fields into them and Store takes them back. OK asks the model; a
// refusal keeps the window open (the model has already told the person why).
class CModelDialog : public QDialog {
    Q_OBJECT
public:
    CModelDialog(CDialog& model, CUserInterface& ui, QWidget* parent);

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    virtual void Load() {}
    virtual void Store() {}

    // "OK" (default) and "Cancel" at the foot of layout.
    QDialogButtonBox* AddOkCancel(QBoxLayout* layout);

    CUserInterface& m_ui;

private:
    CDialog& m_model;
};
