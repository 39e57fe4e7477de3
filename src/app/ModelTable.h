#pragma once

#include <functional>
#include <string>

#include "app/ProgrammerInfo.h"
#include "common/FileNames.h"
#include "common/ModelCapabilities.h"

class CProgrammerLink;
class CUserInterface;

// A row is found by the decimal value of the version's first three characters
// (number), or, for a model outside the numbered table (number 0), by those
// characters exactly (code).
struct CModelRow {
    int number;
    const char* code;
    const char* modelName;
    const char* dataFileName;
    CModelCapabilities capabilities;
};

inline constexpr const char* kUnsupportedModelName = "None";

// The model row of a version text as received (leading zero already added); null
// when the programmer is not supported.
const CModelRow* FindModel(const std::string& version);

// Fills info from a version text; false when the model is not supported.
bool IdentifyModel(const std::string& version, CProgrammerInfo& info);
// Asks the programmer for its version, then as above. dataFileName receives the
// model's data file name.
bool IdentifyModel(CProgrammerLink& link, CUserInterface* window, CProgrammerInfo& info,
                   std::string& dataFileName);

// Identification at start-up: the model from the version, then the data file,
// asking for another data directory until it is found. chooseDataDirectory runs
// the data-directory dialog and returns 1 when a directory was chosen (it has
// updated info.dataDirectory). Returns 1 when the model is supported and its data
// file exists, with its full path in dataFilePath, and kLineLost, with nothing
// shown, when the line went while the programmer was being asked;
// kIdentifyInterrupted, with nothing shown, when the person asked to stop then
// (an interrupted query reads as an unknown model, which is no verdict either).
inline constexpr int kLineLost = -1;
inline constexpr int kIdentifyInterrupted = -2;
int IdentifyProgrammer(CProgrammerLink& link, CUserInterface& ui, CProgrammerInfo& info,
                       bool splashShown, const std::function<int()>& chooseDataDirectory,
                       std::string& dataFilePath);
