/*
 * Turns a mask of offered pre-program checks and a fixed range of post-program checks into two
 * lists, and the chosen rows back into check values. OnInitDialog has to run before OnOK, because
 * it fills the value vectors that OnOK indexes by row; preCheck and postCheck change only in OnOK.
 */
#include "operations/ProgramChecksDlg.h"

#include "resources/MessageIds.h"
#include "resources/StringTable.h"

CProgramChecksDlg::CProgramChecksDlg(int mask, int preCheckNow, int postCheckNow)
    : CDialog(ProgramChecksDlg::kTemplate),
      preCheckMask(mask),
      preCheck(preCheckNow),
      postCheck(postCheckNow) {}

void CProgramChecksDlg::OnInitDialog(CUserInterface& ui) {
    (void)ui;
    preItems.clear();
    preValues.clear();
    for (int value = kPreCheckNone; value <= kPreCheckEmpty; ++value) {
        // A masked-out check leaves no gap in the list, so a row number is not a check value and
        // the value is stored beside its text: mask 5 gives rows 0 and 1 with values kPreCheckNone
        // and kPreCheckNone + 2.
        if ((preCheckMask >> (value - kPreCheckNone)) & 1) {
            preItems.push_back(LoadString(CheckChoiceName(value)));
            preValues.push_back(value);
        }
    }
    postItems.clear();
    postValues.clear();
    for (int value = kPostCheckNone; value <= kPostCheckChecksum; ++value) {
        postItems.push_back(LoadString(CheckChoiceName(value)));
        postValues.push_back(value);
    }
    // Stays -1 when the current check is not offered by the mask.
    preSelection = -1;
    for (size_t i = 0; i < preValues.size(); ++i)
        if (preValues[i] == preCheck)
            preSelection = static_cast<int>(i);
    postSelection = -1;
    for (size_t i = 0; i < postValues.size(); ++i)
        if (postValues[i] == postCheck)
            postSelection = static_cast<int>(i);
}

bool CProgramChecksDlg::OnOK(CUserInterface& ui) {
    (void)ui;
    // A list left without a selection keeps the choice it had.
    if (preSelection >= 0 && static_cast<size_t>(preSelection) < preValues.size())
        preCheck = preValues[static_cast<size_t>(preSelection)];
    if (postSelection >= 0 && static_cast<size_t>(postSelection) < postValues.size())
        postCheck = postValues[static_cast<size_t>(postSelection)];
    return true;
}
