#pragma once

#include <cstdint>
#include <span>

#include "common/ModelCapabilities.h"

// The bit modes the program can select. A mode is named by its bit-mode id (the
// string-table number of its name) and sent to the programmer as a six-digit code
// SSGGWW: devices per set, gangs, word width.
struct CBitModeEntry {
    uint16_t id;
    const char* code;
    uint8_t bytesPerAddress;
    uint8_t socketGroups;
    int8_t lane;  // the even/odd setting sent after the mode: 1 even, 0 odd, -1 none
};

// The entry of id, or null for an id outside the table.
const CBitModeEntry* FindBitMode(uint16_t id);
// 1 for an id outside the table.
int BitModeBytesPerAddress(uint16_t id);
int SocketGroupCount(uint16_t id);
// Which device of a word the one socket holds, for a device dataWidth bits wide
// in the single-socket mode id: 2 or 4 when the person is asked which of that
// many devices it is, 1 when it is always device 0, 0 when the mode selects no
// device at all.
int DevicesInWord(int dataWidth, uint16_t id);

// The modes the dialog lists for a family and a device data width, in order.
std::span<const uint16_t> BitModeList(BitModeFamily family, int dataWidth);

// The mode of a geometry: data width W in bits, devices per set S, gangs G,
// bytes per word B and the even/odd setting L (1 even, 0 odd, -1 unknown).
// Whatever no rule covers is "8 Bit".
uint16_t BitModeForGeometry(BitModeFamily family, int W, int S, int G, int B, int L);

// The texts beside "D15 - D8: " and "D7 - D0:" for a mode: which address lane
// each byte lane holds, or empty for a mode that is neither odd nor even.
struct CLaneTexts {
    const char* high;
    const char* low;
};
CLaneTexts BitModeLaneTexts(uint16_t id);
