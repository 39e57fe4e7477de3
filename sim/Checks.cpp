/*
 * Computes a CRC-32 byte by byte from a table of 256 entries built at compile time.
 */
#include "sim/Checks.h"

#include <array>

namespace sim {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc) {
    // Undoes the inversion on return, so passing a result back in continues the same CRC.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFFu];
    return ~crc;
}

}  // namespace sim
