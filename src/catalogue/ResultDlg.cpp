/*
 * Turns two string-table numbers into a modal box, loading both texts before it opens.
 */
#include "catalogue/ResultDlg.h"

#include "resources/StringTable.h"

void ShowResult(CUserInterface& ui, unsigned messageNumber, unsigned captionNumber) {
    ui.Beep(BeepKind::Simple);
    CResultDlg dialog(LoadString(captionNumber), LoadString(messageNumber));
    ui.RunModal(dialog);
}
