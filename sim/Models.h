// The programmer models the simulator can pretend to be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct ModelInfo {
    const char* name;         // as the control program names it
    const char* code;         // first characters of the version reply
    const char* version;      // firmware version after the code
    const char* dataFile;     // device data file of the model
    int number;               // decimal value of the code, 0 for the lettered model
    int sockets;              // 1, 4 or 8
    int socketBase;           // added by the control program to a socket index
    bool pldOnly;             // the PLD programmer: no device details, fuse 0 only
    bool uploadPromptOnly;    // an upload ends in ">" alone instead of a status reply
    bool updatable;           // takes firmware updates ("U")
    bool updateCommandFirst;  // "U" opens the update stream (no "I" before the image)
    bool vectorTests;         // knows "T" at all
    uint8_t unknownStatus;    // the answer to a command word it does not know
    // Data lines the sockets share (a wider device takes the lines of several
    // sockets); 0 when every socket has its own.
    int sharedDataBits;
};

const std::vector<ModelInfo>& Models();
// Case-insensitive match on the name; nullptr when there is none.
const ModelInfo* FindModel(const std::string& name);
// "101-5.90", "55-4.12" or "20A V1.07": the first line of the version reply.
std::string VersionText(const ModelInfo& model, const std::string& version);

}  // namespace sim
