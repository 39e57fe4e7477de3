#pragma once

#include <string>

#include "common/Dialog.h"

// File > Batch Processing's Open dialog: the toolkit's file chooser, so it has no
// template of the program's own; this number only tells the shells which one.
class CBatchFileDlg : public CDialog {
public:
    static constexpr int kTemplate = 7036;
    static constexpr const char* kFilter = "Batch Files (*.bch)|*.bch|All Files (*.*)|*.*||";
    static constexpr const char* kInitialName = "*.bch";

    CBatchFileDlg() : CDialog(kTemplate) {}

    // The chosen file once the dialog ended with OK; it exists (the chooser
    // accepts only an existing file).
    std::string path;
};
