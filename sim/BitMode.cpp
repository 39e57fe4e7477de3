/*
 * Reads and writes six-digit mode codes and works out which RAM byte belongs to each byte of a
 * device image. The CRamMap constructor settles lanes, block size and span once, and RamAddress is
 * plain arithmetic on them. It does not check its arguments, so callers keep image below Images()
 * and j below SpanBytes().
 */
#include "sim/BitMode.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

bool IsPowerUpTo8(int n) {
    return n == 1 || n == 2 || n == 4 || n == 8;
}

}  // namespace

// "020116" gives 2, 1 and 16. On failure mode is left untouched.
bool ParseBitMode(const std::string& text, BitMode& mode) {
    if (text.size() != 6)
        return false;
    int value[3];
    for (int i = 0; i < 3; ++i) {
        char hi = text[2 * i];
        char lo = text[2 * i + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
            return false;
        value[i] = (hi - '0') * 10 + (lo - '0');
    }
    if (!IsPowerUpTo8(value[0]) || !IsPowerUpTo8(value[1]))
        return false;
    if (value[2] != 8 && value[2] != 16 && value[2] != 32)
        return false;
    mode = BitMode{value[0], value[1], value[2]};
    return true;
}

std::string FormatBitMode(const BitMode& mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", mode.perSet, mode.gangs, mode.wordBits);
    return text;
}

CRamMap::CRamMap(const BitMode& mode, int deviceWidth, bool oddLane, uint32_t ramStart,
                 uint32_t ramStop, uint32_t deviceStart, uint64_t deviceBytes)
    : m_lanes(std::max(1, mode.wordBits / deviceWidth)),
      m_perSet(mode.perSet),
      m_deviceBytesPerWord(static_cast<uint64_t>(deviceWidth / 8)),
      m_ramBytesPerWord(m_deviceBytesPerWord * static_cast<uint64_t>(m_lanes)),
      m_ramStart(ramStart),
      m_blockBytes(ramStop >= ramStart ? uint64_t{ramStop} - ramStart + 1 : 0),
      // The odd lane puts the odd byte of each 16-bit pair on the low data lines.
      m_swap(oddLane && deviceWidth >= 16),
      m_firstDeviceByte(
          std::min<uint64_t>(uint64_t{deviceStart} * m_deviceBytesPerWord, deviceBytes)) {
    // Whole words only, and the shorter of window and remaining device decides. The start was
    // clamped to deviceBytes, so the subtraction cannot wrap.
    uint64_t words = m_blockBytes / m_ramBytesPerWord;
    uint64_t deviceWords = (deviceBytes - m_firstDeviceByte) / m_deviceBytesPerWord;
    m_spanBytes = std::min(words, deviceWords) * m_deviceBytesPerWord;
}

// With two 8-bit lanes, a set of two and RAM 0 to 255, image 3 is member 1, lane 1; its byte 5
// lies at 256 + 5 * 2 + 1 = 267.
uint64_t CRamMap::RamAddress(int image, uint64_t j) const {
    uint64_t word = j / m_deviceBytesPerWord;
    uint64_t byte = j % m_deviceBytesPerWord;
    if (m_swap)
        byte ^= 1;
    uint64_t member = static_cast<uint64_t>(image / m_lanes);
    uint64_t lane = static_cast<uint64_t>(image % m_lanes);
    return m_ramStart + member * m_blockBytes + word * m_ramBytesPerWord +
           lane * m_deviceBytesPerWord + byte;
}

}  // namespace sim
