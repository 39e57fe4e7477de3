#pragma once

class QDialog;

// What every dialog window of the shell gets once it is laid out: room for its
// whole title, an accelerator on each label of a control, and read-only boxes
// that look it. Runs once per window; a second call changes nothing.
void FinishDialog(QDialog& dialog);
