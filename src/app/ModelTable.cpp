/*
 * Turns a version reply into a model row, copies that row into the programmer information, and at
 * start-up finds the model's data file. FindModel does the matching; the text form of
 * IdentifyModel fills the information from the match, the link form feeds it a fresh reply, and
 * IdentifyProgrammer puts the dialogs around that. An unmatched version still fills the
 * information, with the capabilities and name of an unsupported model.
 */
#include "app/ModelTable.h"

#include <cctype>

#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"

namespace {

using F = BitModeFamily;

// Each row names only what differs from an unsupported model's capabilities.
constexpr CModelRow kModels[] = {
    {55,
     nullptr,
     "NIMBO",
     "NIMBO1.DAT",
     {.socketCount = 4,
      .socketBase = 1,
      .bitModeFamily = F::GangSet,
      .updatable = true,
      .vectorTestRefusedAsCommError = true}},
    {101, nullptr, "VESPERA", "VESPERA.DAT", {.updatable = true}},
    {102, nullptr, "LUMEN32", "LUMEN32.DAT", {.updatable = true}},
    {119,
     nullptr,
     "LUMEN48",
     "LUMEN48.DAT",
     {.updatable = true, .answersLocalModeOnParallel = true}},
    {122,
     nullptr,
     "M503",
     "M503.DAT",
     {.socketCount = 8, .bitModeFamily = F::EightLane, .updatable = true}},
    {127,
     nullptr,
     "M201",
     "M201.DAT",
     {.updatable = true, .updateOrder = UpdateOrder::CommandFirst}},
    {136,
     nullptr,
     "M501",
     "M501.DAT",
     {.socketCount = 8, .bitModeFamily = F::FourLane, .updatable = true}},
    {141,
     nullptr,
     "M500",
     "M500.DAT",
     {.socketCount = 4, .bitModeFamily = F::FourLane, .updatable = true}},
    {147,
     nullptr,
     "M502",
     "M502.DAT",
     {.socketCount = 8, .bitModeFamily = F::EightLane, .updatable = true}},
    {0,
     "20A",
     "KV20A",
     "KV20A.DAT",
     {.pldOnly = true,
      .returnsToLocalMode = false,
      .pausesAfterDownloadCommand = true,
      .hasShortUploadTrailer = true}},
};

// Stops at the first character that is not a digit: "55-" gives 55, "20A" gives 20, and text
// without a leading digit gives 0.
int LeadingDecimal(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

const CModelRow* FindModel(const std::string& version) {
    const std::string code = version.substr(0, 3);
    const int number = LeadingDecimal(code);
    for (const CModelRow& row : kModels) {
        // A row with number 0 compares the characters instead, so a version without leading
        // digits, which also reads as 0, does not match it by accident. The choice also keeps the
        // null code of the numbered rows out of the string comparison.
        if (row.number != 0 ? row.number == number : code == row.code)
            return &row;
    }
    return nullptr;
}

bool IdentifyModel(const std::string& version, CProgrammerInfo& info) {
    const CModelRow* row = FindModel(version);
    const bool numbered = row != nullptr && row->number != 0;
    // Assigns only the base part: the previous model's capabilities are replaced as a whole, while
    // dataDirectory, identity and preCheckMask stay.
    static_cast<CModelCapabilities&>(info) = row ? row->capabilities : CModelCapabilities{};
    info.modelCode = version.substr(0, 3);
    // A numbered model's version begins with its code and a "-".
    info.version = numbered && version.size() >= 4 ? version.substr(4) : version;
    info.modelName = row ? row->modelName : kUnsupportedModelName;
    info.dataFileName = row ? row->dataFileName : "";
    return row != nullptr;
}

bool IdentifyModel(CProgrammerLink& link, CUserInterface* window, CProgrammerInfo& info,
                   std::string& dataFileName) {
    std::string version;
    link.QueryVersion(window, version);
    const bool supported = IdentifyModel(version, info);
    dataFileName = info.dataFileName;
    return supported;
}

int IdentifyProgrammer(CProgrammerLink& link, CUserInterface& ui, CProgrammerInfo& info,
                       bool splashShown, const std::function<int()>& chooseDataDirectory,
                       std::string& dataFilePath) {
    std::string dataFileName;
    if (!IdentifyModel(link, &ui, info, dataFileName)) {
        // Without a line every model reads as unknown: that is no verdict on it.
        if (!link.LastError().empty())
            return kLineLost;
        // Asked after the link error, so a lost line is reported as such even when the person also
        // interrupted.
        if (ui.InterruptRequested())
            return kIdentifyInterrupted;
        if (splashShown)
            ui.HideSplash();
        ui.MessageBox("Programmer not supported.", "", MsgButtons::Ok, MsgIcon::Error);
        return 0;
    }
    bool splashHidden = false;
    // Each round searches info.dataDirectory again, which the dialog has changed; an answer other
    // than 1 ends the search.
    for (;;) {
        dataFilePath = FindFileIgnoringCase(info.dataDirectory, dataFileName);
        if (!dataFilePath.empty())
            break;
        if (splashShown && !splashHidden) {
            ui.HideSplash();
            splashHidden = true;
        }
        ui.MessageBox("Cannot Find Device\nData File", "", MsgButtons::Ok, MsgIcon::Information);
        const int chosen = chooseDataDirectory();
        if (chosen != 1) {
            // Giving up still hands back the path where the file was expected, though nothing was
            // found there.
            dataFilePath = info.dataDirectory + dataFileName;
            return chosen;
        }
    }
    // The splash comes back only on success, and only when this loop hid it.
    if (splashHidden)
        ui.ShowSplash();
    return 1;
}
