#include "sim/Models.h"

#include <strings.h>

namespace sim {

const std::vector<ModelInfo>& Models() {
    // The four-socket model numbers its sockets from 1; its sockets share 32 data
    // lines, so it takes four 8-bit devices but two 16-bit ones or one 32-bit one.
    // It has no vector test and answers a command word it does not know with 1F,
    // a code outside the status table, as every model answers an empty line. The
    // lettered model is the PLD-only unit of an older generation, with the shorter
    // upload ending; it knows no "no vectors" status and refuses the command instead.
    static const std::vector<ModelInfo> models = {
        {.name = "NIMBO",
         .code = "55",
         .version = "4.12",
         .dataFile = "NIMBO1.DAT",
         .number = 55,
         .sockets = 4,
         .socketBase = 1,
         .vectorTests = false,
         .unknownStatus = 0x1F,
         .sharedDataBits = 32},
        {.name = "VESPERA",
         .code = "101",
         .version = "5.90",
         .dataFile = "VESPERA.DAT",
         .number = 101},
        {.name = "LUMEN32",
         .code = "102",
         .version = "3.21",
         .dataFile = "LUMEN32.DAT",
         .number = 102},
        {.name = "LUMEN48",
         .code = "119",
         .version = "3.40",
         .dataFile = "LUMEN48.DAT",
         .number = 119},
        {.name = "M503",
         .code = "122",
         .version = "2.07",
         .dataFile = "M503.DAT",
         .number = 122,
         .sockets = 8},
        {.name = "M201",
         .code = "127",
         .version = "1.55",
         .dataFile = "M201.DAT",
         .number = 127,
         .updateCommandFirst = true},
        {.name = "M501",
         .code = "136",
         .version = "2.11",
         .dataFile = "M501.DAT",
         .number = 136,
         .sockets = 8},
        {.name = "M500",
         .code = "141",
         .version = "2.30",
         .dataFile = "M500.DAT",
         .number = 141,
         .sockets = 4},
        {.name = "M502",
         .code = "147",
         .version = "2.02",
         .dataFile = "M502.DAT",
         .number = 147,
         .sockets = 8},
        {.name = "KV20A",
         .code = "20A",
         .version = "1.07",
         .dataFile = "KV20A.DAT",
         .versionSeparator = " V",
         .pldOnly = true,
         .uploadPromptOnly = true,
         .updatable = false,
         .noVectorsStatus = 0x0A,
         .answersRemote = true},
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
    return std::string(model.code) + model.versionSeparator + version;
}

}  // namespace sim
