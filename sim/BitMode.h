// How the programmer RAM maps onto the devices in the sockets.
//
// A bit-mode code SSGGWW names a word of WW bits, built from devices of the
// device's own width side by side (lanes), SS such words one after the other in
// RAM (a set: member s takes the s-th window-sized block from RAM start), and GG
// copies of the whole set (gangs). Every lane of every set member is one device
// image; on a multi-socket unit socket k carries image k modulo the image count.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct BitMode {
    int perSet = 1;
    int gangs = 1;
    int wordBits = 8;
};

// Six decimal digits with SS and GG in 1, 2, 4, 8 and WW in 08, 16, 32.
bool ParseBitMode(const std::string& text, BitMode& mode);
std::string FormatBitMode(const BitMode& mode);

class CRamMap {
public:
    // `deviceBytes` is the size of one device image; `deviceStart` a device
    // address (a word of the device's width).
    CRamMap(const BitMode& mode, int deviceWidth, bool oddLane, uint32_t ramStart, uint32_t ramStop,
            uint32_t deviceStart, uint64_t deviceBytes);

    int Images() const { return m_lanes * m_perSet; }
    // Device bytes each image covers, starting at FirstDeviceByte().
    uint64_t SpanBytes() const { return m_spanBytes; }
    uint64_t FirstDeviceByte() const { return m_firstDeviceByte; }
    // RAM address of byte j (from FirstDeviceByte) of an image.
    uint64_t RamAddress(int image, uint64_t j) const;

private:
    int m_lanes;
    int m_perSet;
    uint64_t m_deviceBytesPerWord;
    uint64_t m_ramBytesPerWord;
    uint64_t m_ramStart;
    uint64_t m_blockBytes;
    bool m_swap;
    uint64_t m_firstDeviceByte;
    uint64_t m_spanBytes;
};

}  // namespace sim
