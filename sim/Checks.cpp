/*
 * Computes CRC-32 bit by bit; inverting on entry and exit lets a result be passed back to
 * continue.
 */
#include "sim/Checks.h"

namespace sim {

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace sim
