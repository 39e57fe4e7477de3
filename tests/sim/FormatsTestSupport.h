// Helpers shared by the format codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/formats/Formats.h"

namespace sim::testing {

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Feeds the whole file, then reports silence if the decoder still waits.
inline DecodeStatus DecodeAll(char code, const std::vector<uint8_t>& file,
                              std::vector<uint8_t>& ram, const RamWindow& window,
                              int dataWidthBits = 8) {
    auto decoder = MakeDecoder(code, ram, window, dataWidthBits);
    if (!decoder)
        return DecodeStatus::Malformed;
    DecodeStatus status = decoder->Feed(file.data(), file.size());
    if (status == DecodeStatus::InProgress)
        status = decoder->Finish();
    return status;
}

// Bytes that differ from one call to the next, so that a codec that drops or
// moves a byte cannot match by accident.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

}  // namespace sim::testing
