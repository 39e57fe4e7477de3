// The programmer models the simulator can pretend to be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// What a model is and how it behaves; a row names only where it differs from
// the defaults, which are those of most numbered models.
struct ModelInfo {
    const char* name;      // as the control program names it
    const char* code;      // first characters of the version reply
    const char* version;   // firmware version after the code
    const char* dataFile;  // device data file of the model
    int number = 0;        // decimal value of the code, 0 for the lettered model
    // Between code and version in the version reply: the control program strips
    // a "-" together with the code.
    const char* versionSeparator = "-";
    int sockets = 1;                  // 1, 4 or 8
    int socketBase = 0;               // added by the control program to a socket index
    bool pldOnly = false;             // the PLD programmer: no device details, fuse 0 only
    bool uploadPromptOnly = false;    // an upload ends in ">" alone instead of a status reply
    bool updatable = true;            // takes firmware updates ("U")
    bool updateCommandFirst = false;  // "U" opens the update stream (no "I" before the image)
    bool vectorTests = true;          // knows "T" at all
    uint8_t noVectorsStatus = 0x16;   // the answer to "T" before any vectors were sent
    bool answersRemote = false;       // takes "REMOTE" after a device operation
    uint8_t unknownStatus = 0x0A;     // the answer to a command word it does not know
    // Data lines the sockets share (a wider device takes the lines of several
    // sockets); 0 when every socket has its own.
    int sharedDataBits = 0;
};

const std::vector<ModelInfo>& Models();
// Case-insensitive match on the name; nullptr when there is none.
const ModelInfo* FindModel(const std::string& name);
// "101-5.90", "55-4.12" or "20A V1.07": the first line of the version reply.
std::string VersionText(const ModelInfo& model, const std::string& version);

}  // namespace sim
