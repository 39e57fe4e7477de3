// The texts of the engine's replies, shared by its halves (the engine and its
// command table).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

// "\r\nXX\r\n>": the status reply.
inline std::string StatusText(uint8_t status) {
    char text[8];
    std::snprintf(text, sizeof text, "\r\n%02X\r\n>", status);
    return text;
}

// Upper-case hex, at least `digits` of them.
inline std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace sim
