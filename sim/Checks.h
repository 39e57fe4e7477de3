// The figures the programmer computes over its RAM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// CRC-32 (reflected, polynomial EDB88320), chainable from an initial 0.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0);

}  // namespace sim
