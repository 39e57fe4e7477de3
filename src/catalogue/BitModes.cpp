/*
 * Holds the constant table of bit modes and picks ids from it in two ways: a list to choose from,
 * and the single id that fits a device's geometry. Both start from a family, worked out from the
 * socket count and model number by one of two differing rules, and then branch on it. The ids are
 * also string ids, and the lane texts are derived from the name loaded under one. Nothing here
 * keeps state, so calls may come in any order.
 */
#include "catalogue/BitModes.h"

#include <algorithm>
#include <string>

#include "resources/StringTable.h"

namespace {

// Look rows up by id, which is unique; the code is not, as 9181 and 9229 share "010408". The last
// value is -1 for modes in the 8-bit lists and 0 or 1 for those in the wide lists, where it equals
// the L that selects the mode below.
constexpr CBitModeEntry kBitModes[] = {
    {9174, "010108", 1, 1, -1}, {9175, "010116", 2, 1, -1}, {9176, "010116", 2, 1, 0},
    {9177, "010116", 2, 1, 1},  {9178, "010132", 4, 1, -1}, {9179, "010132", 4, 1, 0},
    {9180, "010132", 4, 1, 1},  {9181, "010408", 1, 1, -1}, {9182, "010216", 2, 2, -1},
    {9183, "010216", 2, 1, 1},  {9184, "010216", 2, 1, 0},  {9185, "010132", 4, 4, -1},
    {9186, "010132", 4, 2, 1},  {9187, "010132", 4, 2, 0},  {9188, "040108", 1, 4, -1},
    {9189, "020116", 2, 4, -1}, {9190, "020116", 2, 2, 1},  {9191, "020116", 2, 2, 0},
    {9200, "010808", 1, 1, -1}, {9201, "020408", 1, 2, -1}, {9202, "040208", 1, 4, -1},
    {9203, "080108", 1, 8, -1}, {9204, "010416", 2, 2, -1}, {9205, "020216", 2, 4, -1},
    {9206, "040116", 2, 8, -1}, {9207, "010232", 4, 4, -1}, {9208, "020132", 4, 8, -1},
    {9209, "010816", 2, 1, 1},  {9210, "010816", 2, 1, 0},  {9211, "020416", 2, 2, 1},
    {9212, "020416", 2, 2, 0},  {9213, "040216", 2, 4, 1},  {9214, "040216", 2, 4, 0},
    {9215, "080116", 2, 8, 1},  {9216, "080116", 2, 8, 0},  {9217, "010432", 4, 2, 1},
    {9218, "010432", 4, 2, 0},  {9219, "080132", 4, 8, 1},  {9220, "080132", 4, 8, 0},
    {9229, "010408", 1, 1, -1}, {9230, "020208", 1, 2, -1}, {9231, "040108", 1, 4, -1},
    {9232, "010216", 2, 2, -1}, {9233, "020116", 2, 4, -1}, {9234, "010132", 4, 4, -1},
    {9235, "010416", 2, 1, 1},  {9236, "010416", 2, 1, 0},  {9237, "020216", 2, 2, 1},
    {9238, "020216", 2, 2, 0},  {9239, "040116", 2, 4, 1},  {9240, "040116", 2, 4, 0},
    {9241, "010232", 4, 2, 1},  {9242, "010232", 4, 2, 0},
};

// The order within each list is the order the dialog shows, and the first entry may be highlighted
// when the device's mode is not found.
constexpr uint16_t kSingle8[] = {9174, 9175, 9178};
constexpr uint16_t kSingleWide[] = {9176, 9177, 9179, 9180};
constexpr uint16_t kFourLane8[] = {9229, 9230, 9231, 9232, 9233, 9234};
constexpr uint16_t kFourLaneWide[] = {9236, 9235, 9238, 9237, 9240, 9239, 9242, 9241};
constexpr uint16_t kGangSet8[] = {9181, 9188, 9182, 9189, 9185};
constexpr uint16_t kGangSetWide[] = {9184, 9183, 9191, 9190, 9187, 9186};
constexpr uint16_t kEightLane8[] = {9200, 9201, 9202, 9203, 9204, 9205, 9206, 9207, 9208};
constexpr uint16_t kEightLaneWide[] = {9209, 9210, 9211, 9212, 9213, 9214,
                                       9215, 9216, 9217, 9218, 9219, 9220};

// The fallback for geometries that match nothing, except in FourLane, which uses 9229. Of the
// lists above, only kSingle8 contains it.
constexpr uint16_t k8Bit = 9174;

bool FourLaneModel(int modelNumber) {
    return modelNumber == 136 || modelNumber == 141;
}

uint16_t SingleSocket(int W, int B, int L) {
    if (W == 8)
        return B == 1 ? 9174 : B == 2 ? 9175 : 9178;
    // Leaves only 0 and 1 for the tests below, which treat L as a yes or no: W 16, B 2, L 1 gives
    // 9177.
    if (L != 0 && L != 1)
        return k8Bit;
    if (W == 16 && B == 2)
        return L ? 9177 : 9176;
    if ((W == 16 || W == 32) && B == 4)
        return L ? 9180 : 9179;
    return k8Bit;
}

uint16_t FourLane(int W, int S, int G, int B, int L) {
    struct Row {
        int W, S, G, B;
        uint16_t even, odd;
    };
    // L 1 takes the first id of a row and any other L the second: 16, 2, 2, 2 with L 0 gives 9238.
    // The 8-bit rows repeat one id, so L makes no difference there.
    static constexpr Row rows[] = {
        {8, 1, 2, 2, 9232, 9232},  {8, 1, 1, 4, 9234, 9234},  {8, 2, 2, 1, 9230, 9230},
        {8, 2, 1, 2, 9233, 9233},  {8, 4, 1, 1, 9231, 9231},  {16, 1, 4, 2, 9235, 9236},
        {16, 1, 2, 4, 9241, 9242}, {16, 2, 2, 2, 9237, 9238}, {16, 4, 1, 2, 9239, 9240},
    };
    for (const Row& row : rows) {
        if (row.W == W && row.S == S && row.G == G && row.B == B)
            return L == 1 ? row.even : row.odd;
    }
    return 9229;
}

uint16_t GangSet(int W, int S, int B, int L) {
    if (W == 8) {
        if (B == 1)
            return S == 1 ? 9181 : 9188;
        if (B == 2)
            return S == 1 ? 9182 : 9189;
        return 9185;
    }
    // For example, W 16, S 4, B 2, L 0 gives 9191. An L other than 0 or 1 falls through to k8Bit.
    if (W == 16 && B == 2) {
        if (L == 1)
            return S == 1 ? 9183 : 9190;
        if (L == 0)
            return S == 1 ? 9184 : 9191;
    }
    if (W == 16 && B == 4) {
        if (L == 1 && S == 1)
            return 9186;
        if (L == 0)
            return 9187;
    }
    return k8Bit;
}

uint16_t EightLane(int W, int S, int B, int L) {
    if (W == 8) {
        if (B == 1)
            return S == 8 ? 9203 : S == 4 ? 9202 : S == 2 ? 9201 : 9200;
        if (B == 2)
            return S == 4 ? 9206 : S == 2 ? 9205 : 9204;
        return S == 2 ? 9208 : 9207;
    }
    if (W != 16)
        return k8Bit;
    if (B == 2 && L == 1)
        return S == 8 ? 9215 : S == 4 ? 9213 : S == 2 ? 9211 : 9209;
    if (B == 2 && L == 0)
        return S == 8 ? 9216 : S == 4 ? 9214 : S == 2 ? 9212 : 9210;
    if (B == 4 && L == 1)
        return S == 4 ? 9219 : 9217;
    // Takes whatever the tests above left over, so a new case must be placed before it.
    return S == 4 ? 9220 : 9218;
}

bool EndsWith(const std::string& text, const char* tail) {
    const std::string suffix(tail);
    // The length test must come first: for a shorter text the subtraction would wrap and compare
    // would throw.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// The pointer refers to the static table, so it stays valid and is not freed; an unknown id gives
// null.
const CBitModeEntry* FindBitMode(uint16_t id) {
    const auto it = std::find_if(std::begin(kBitModes), std::end(kBitModes),
                                 [id](const CBitModeEntry& entry) { return entry.id == id; });
    return it == std::end(kBitModes) ? nullptr : it;
}

int BitModeBytesPerAddress(uint16_t id) {
    const CBitModeEntry* entry = FindBitMode(id);
    return entry ? entry->bytesPerAddress : 1;
}

int SocketGroupCount(uint16_t id) {
    const CBitModeEntry* entry = FindBitMode(id);
    return entry ? entry->socketGroups : 1;
}

BitModeFamily DialogBitModeFamily(int socketCount, int modelNumber) {
    if (socketCount <= 1)
        return BitModeFamily::SingleSocket;
    if (FourLaneModel(modelNumber))
        return BitModeFamily::FourLane;
    if (modelNumber == 55)
        return BitModeFamily::GangSet;
    return BitModeFamily::EightLane;
}

// Not interchangeable with DialogBitModeFamily: here four sockets mean GangSet, there model 55
// does. Model 60 with four sockets is GangSet here but EightLane there.
BitModeFamily GeometryBitModeFamily(int socketCount, int modelNumber) {
    if (socketCount == 1)
        return BitModeFamily::SingleSocket;
    if (FourLaneModel(modelNumber))
        return BitModeFamily::FourLane;
    if (socketCount == 4)
        return BitModeFamily::GangSet;
    return BitModeFamily::EightLane;
}

std::span<const uint16_t> BitModeList(BitModeFamily family, int dataWidth) {
    const bool wide = dataWidth > 8;
    switch (family) {
        case BitModeFamily::SingleSocket:
            // The cast is needed: two arrays of different lengths would decay to plain pointers
            // and lose their sizes. The spans refer to static arrays and stay valid.
            return wide ? std::span<const uint16_t>(kSingleWide) : kSingle8;
        case BitModeFamily::FourLane:
            return wide ? std::span<const uint16_t>(kFourLaneWide) : kFourLane8;
        case BitModeFamily::GangSet:
            return wide ? std::span<const uint16_t>(kGangSetWide) : kGangSet8;
        case BitModeFamily::EightLane:
            break;
    }
    return wide ? std::span<const uint16_t>(kEightLaneWide) : kEightLane8;
}

uint16_t BitModeForGeometry(BitModeFamily family, int W, int S, int G, int B, int L) {
    switch (family) {
        case BitModeFamily::SingleSocket:
            return SingleSocket(W, B, L);
        case BitModeFamily::FourLane:
            return FourLane(W, S, G, B, L);
        case BitModeFamily::GangSet:
            return GangSet(W, S, B, L);
        case BitModeFamily::EightLane:
            break;
    }
    return EightLane(W, S, B, L);
}

CLaneTexts BitModeLaneTexts(uint16_t id) {
    const std::string name = LoadString(id);
    // Decided by the displayed name, so rewording a mode's string so that it no longer ends in
    // exactly "Odd" or "Even" blanks both texts.
    if (EndsWith(name, "Odd"))
        return {"Even Addresses", "Odd Addresses"};
    if (EndsWith(name, "Even"))
        return {"Odd Addresses", "Even Addresses"};
    return {"", ""};
}
