#pragma once

#include <cstdint>
#include <span>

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

enum class BitModeFamily { SingleSocket, FourLane, GangSet, EightLane };

// The family whose modes the Bit Mode dialog offers. modelNumber is the decimal
// value of the programmer's model code.
BitModeFamily DialogBitModeFamily(int socketCount, int modelNumber);
// The family whose rules map a geometry read back to a mode. It differs from the
// dialog's: here any four-socket programmer of another model uses the gang/set rules.
BitModeFamily GeometryBitModeFamily(int socketCount, int modelNumber);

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
