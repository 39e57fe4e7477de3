/*
 * Looks up which buttons a message box has and which answer stands when nobody picks one.
 * DefaultAnswer gets the row from BoxButtons and then indexes that row's results.
 */
#include "common/UserInterface.h"

namespace {

constexpr CButtonSet kButtonSets[] = {
    {MsgButtons::Ok, 1, {IDOK}},
    {MsgButtons::OkCancel, 2, {IDOK, IDCANCEL}},
    {MsgButtons::AbortRetryIgnore, 3, {IDABORT, IDRETRY, IDIGNORE}},
    {MsgButtons::YesNoCancel, 3, {IDYES, IDNO, IDCANCEL}},
    {MsgButtons::YesNo, 2, {IDYES, IDNO}},
    {MsgButtons::RetryCancel, 2, {IDRETRY, IDCANCEL}},
};

}  // namespace

const CButtonSet& BoxButtons(MsgButtons buttons) {
    for (const CButtonSet& set : kButtonSets) {
        if (set.buttons == buttons)
            return set;
    }
    return kButtonSets[0];
}

int DefaultAnswer(MsgButtons buttons, int defaultButton) {
    const CButtonSet& set = BoxButtons(buttons);
    // YesNoCancel with 1 gives IDNO; with 3 or -1 it gives IDYES.
    return defaultButton >= 0 && defaultButton < set.count ? set.results[defaultButton]
                                                           : set.results[0];
}
