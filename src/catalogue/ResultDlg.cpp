#include "catalogue/ResultDlg.h"

#include "resources/StringTable.h"

void ShowResult(CUserInterface& ui, unsigned messageNumber, unsigned captionNumber,
                const std::string& suffix) {
    ui.Beep(BeepKind::Simple);
    std::string message = LoadString(messageNumber);
    if (suffix.find_first_not_of(' ') != std::string::npos)
        message += suffix;
    CResultDlg dialog(LoadString(captionNumber), message);
    ui.RunModal(dialog);
}
