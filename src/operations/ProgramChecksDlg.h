#pragma once

#include <string>
#include <vector>

#include "common/Dialog.h"
#include "resources/DialogIds.h"

// "Program Checks": the pre-program check the model offers and the post-program
// check.
class CProgramChecksDlg : public CDialog {
public:
    // preCheckMask: bit 0 None, bit 1 Illegal Bit Check, bit 2 Empty Check.
    CProgramChecksDlg(int preCheckMask, int preCheckNow, int postCheckNow);

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;

    int preCheckMask;
    int preCheck;
    int postCheck;
    // ProgramChecksDlg::kPreCheck and kPostCheck: texts, values, selection.
    std::vector<std::string> preItems;
    std::vector<int> preValues;
    int preSelection = -1;
    std::vector<std::string> postItems;
    std::vector<int> postValues;
    int postSelection = -1;
};
