/*
 * Recognises the programmer from its version string and finds the data file that belongs to it.
 * FindModel maps the first three characters to a table row, IdentifyModel turns that row into a
 * CProgrammerInfo, and IdentifyProgrammer adds the dialogue with the person when the model is
 * unknown or its file is missing.
 */
#include "app/ModelTable.h"

#include <cctype>

#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"

namespace {

constexpr CModelRow kNumberedModels[] = {
    {55, "NIMBO", "NIMBO1.DAT", 4, 1},     {101, "VESPERA", "VESPERA.DAT", 1, 0},
    {102, "LUMEN32", "LUMEN32.DAT", 1, 0}, {119, "LUMEN48", "LUMEN48.DAT", 1, 0},
    {122, "M503", "M503.DAT", 8, 0},       {127, "M201", "M201.DAT", 1, 0},
    {136, "M501", "M501.DAT", 8, 0},       {141, "M500", "M500.DAT", 4, 0},
    {147, "M502", "M502.DAT", 8, 0},
};
// Kept apart because its code is not purely numeric: it is matched as text, and its address serves
// to tell it from the numbered models.
constexpr CModelRow kKv20a = {0, kKv20aModelName, "KV20A.DAT", 1, 0};
constexpr const char* kKv20aCode = "20A";
constexpr const char* kLumen48Code = "119";

// Stops at the first non-digit and gives 0 for none, a number no table row uses. FindModel passes
// at most three characters, so the value cannot overflow.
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

// Numbers are tried first: 20A yields 20, matches no row and falls through to the text comparison.
const CModelRow* FindModel(const std::string& version) {
    const std::string code = version.substr(0, 3);
    const int number = LeadingDecimal(code);
    for (const CModelRow& row : kNumberedModels) {
        if (row.number == number)
            return &row;
    }
    if (code == kKv20aCode)
        return &kKv20a;
    return nullptr;
}

// Fills info for an unknown model too, with one socket and an empty file name, but leaves
// dataDirectory alone.
bool IdentifyModel(const std::string& version, CProgrammerInfo& info) {
    const CModelRow* row = FindModel(version);
    info.modelCode = version.substr(0, 3);
    info.lumen48 = info.modelCode == kLumen48Code;
    info.numberedModel = row != nullptr && row != &kKv20a;
    info.kv20a = row == &kKv20a;
    // Drops the code and the one character after it: "119 2.10" gives "2.10".
    info.version = info.numberedModel && version.size() >= 4 ? version.substr(4) : version;
    info.modelName = row ? row->modelName : kUnsupportedModelName;
    info.dataFileName = row ? row->dataFileName : "";
    info.socketCount = row ? row->socketCount : 1;
    info.socketBase = row ? row->socketBase : 0;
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

// Returns 1 with the file found, 0 for an unsupported model, kLineLost, kIdentifyInterrupted, or
// the code chooseDataDirectory gave when it was not 1.
int IdentifyProgrammer(CProgrammerLink& link, CUserInterface& ui, CProgrammerInfo& info,
                       bool splashShown, const std::function<int()>& chooseDataDirectory,
                       std::string& dataFilePath) {
    std::string dataFileName;
    if (!IdentifyModel(link, &ui, info, dataFileName)) {
        // Without a line every model reads as unknown: that is no verdict on it.
        if (!link.LastError().empty())
            return kLineLost;
        if (ui.InterruptRequested())
            return kIdentifyInterrupted;
        if (splashShown)
            ui.HideSplash();
        ui.MessageBox("Programmer not supported.", "", MsgButtons::Ok, MsgIcon::Error);
        return 0;
    }
    bool splashHidden = false;
    for (;;) {
        // The directory is read from info on every pass, so a new choice takes effect only once it
        // is stored there.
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
            // Names the path that was looked for, although no file was found; the directory must
            // already end in a separator.
            dataFilePath = info.dataDirectory + dataFileName;
            return chosen;
        }
    }
    if (splashHidden)
        ui.ShowSplash();
    return 1;
}
