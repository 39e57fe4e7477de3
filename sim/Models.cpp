#include "sim/Models.h"

#include <strings.h>

namespace sim {

const std::vector<ModelInfo>& Models() {
    // The four-socket model numbers its sockets from 1; its sockets share 32 data
    // lines, so it takes four 8-bit devices but two 16-bit ones or one 32-bit one.
    // It has no vector test and answers a command word it does not know with 1F,
    // a code outside the status table, as every model answers an empty line. The lettered model is
    // the PLD-only unit of an older generation, with the shorter upload ending.
    static const std::vector<ModelInfo> models = {
        {"NIMBO", "55", "4.12", "NIMBO1.DAT", 55, 4, 1, false, false, true, false, false, 0x1F, 32},
        {"VESPERA", "101", "5.90", "VESPERA.DAT", 101, 1, 0, false, false, true, false, true, 0x0A,
         0},
        {"LUMEN32", "102", "3.21", "LUMEN32.DAT", 102, 1, 0, false, false, true, false, true, 0x0A,
         0},
        {"LUMEN48", "119", "3.40", "LUMEN48.DAT", 119, 1, 0, false, false, true, false, true, 0x0A,
         0},
        {"M503", "122", "2.07", "M503.DAT", 122, 8, 0, false, false, true, false, true, 0x0A, 0},
        {"M201", "127", "1.55", "M201.DAT", 127, 1, 0, false, false, true, true, true, 0x0A, 0},
        {"M501", "136", "2.11", "M501.DAT", 136, 8, 0, false, false, true, false, true, 0x0A, 0},
        {"M500", "141", "2.30", "M500.DAT", 141, 4, 0, false, false, true, false, true, 0x0A, 0},
        {"M502", "147", "2.02", "M502.DAT", 147, 8, 0, false, false, true, false, true, 0x0A, 0},
        {"KV20A", "20A", "1.07", "KV20A.DAT", 0, 1, 0, true, true, false, false, true, 0x0A, 0},
    };
    return models;
}

const ModelInfo* FindModel(const std::string& name) {
    for (const ModelInfo& model : Models()) {
        if (strcasecmp(model.name, name.c_str()) == 0)
            return &model;
    }
    return nullptr;
}

std::string VersionText(const ModelInfo& model, const std::string& version) {
    // The lettered model separates code and version with a blank; the numbered
    // ones with "-", which the control program strips together with the code.
    return std::string(model.code) + (model.number == 0 ? " V" : "-") + version;
}

}  // namespace sim
