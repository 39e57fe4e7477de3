#pragma once

#include <string>

#include "common/ModelCapabilities.h"

// What is known of the connected programmer. Filled once per start-up: the
// Communication Setup command reconnects without identifying again. The model's
// capabilities are those of an unsupported model until it is identified.
class CProgrammerInfo : public CModelCapabilities {
public:
    std::string modelName;      // "None" when the model is not supported
    std::string dataFileName;   // device data file of the model, without directory
    std::string dataDirectory;  // always ends in '/'
    std::string identity;       // reply to "R@\r": 8 characters, "unknown" or "00000001"
    std::string version;        // reply to "R6\r", without "nnn-" for a numbered model
    std::string modelCode;      // first three characters of the version as received
    int preCheckMask = 3;       // 7 when the programmer answers the pre-program check query
};
