#pragma once

#include <string>

// What is known of the connected programmer. Filled once per start-up: the
// Communication Setup command reconnects without identifying again.
class CProgrammerInfo {
public:
    std::string modelName;      // "None" when the model is not supported
    std::string dataFileName;   // device data file of the model, without directory
    std::string dataDirectory;  // always ends in '/'
    std::string identity;       // reply to "R@\r": 8 characters, "unknown" or "00000001"
    std::string version;        // reply to "R6\r", without "nnn-" for a numbered model
    std::string modelCode;      // first three characters of the version as received
    int socketCount = 1;
    int socketBase = 0;    // added to a socket number before it is sent
    int preCheckMask = 3;  // 7 when the programmer answers the pre-program check query
    bool numberedModel = false;
    bool kv20a = false;
    bool lumen48 = false;
};
