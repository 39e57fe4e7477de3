// Firmware images the simulated programmer accepts.
//
// Layout, at RAM address 0 (or the start of the update stream):
//   "VFW1", model number (2 bytes, big-endian; 0 for the lettered model),
//   version length (1 byte) and version text, payload length (4 bytes,
//   big-endian) and payload, then the CRC-32 of everything before it (4 bytes,
//   big-endian). The update file (FLASHnnn.TBN) carries the image in download
//   records ("A"), the format the control program selects before sending it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/Models.h"

namespace sim {

std::vector<uint8_t> MakeUpdateImage(const ModelInfo& model, const std::string& version,
                                     size_t payloadBytes);
// The image as download records: the bytes of an update file.
std::vector<uint8_t> MakeUpdateFile(const ModelInfo& model, const std::string& version,
                                    size_t payloadBytes);

enum class UpdateCheck { Valid, NotForThisUnit, Damaged };
UpdateCheck CheckUpdateImage(const std::vector<uint8_t>& ram, const ModelInfo& model,
                             std::string& version);

}  // namespace sim
