#pragma once

#include <memory>

class CDialog;
class CUserInterface;
class QDialog;
class QWidget;

// The window that shows a dialog model, chosen by the model's template number;
// null when the shell has no window for it.
std::unique_ptr<QDialog> CreateDialogWindow(CDialog& model, CUserInterface& ui, QWidget* parent);
