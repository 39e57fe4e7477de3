// Device profiles: what the simulated programmer knows about each device code.
//
// Profiles are read from a device data file whose entries carry their profile
// between the code and the closing ";", where the control program's reader skips
// everything:
//
//     #INTEL
//     27512-XX & 06E0E5 kind=eprom width=8 top=FFFF fuse=0;
//     .
//
// Keys (all optional): kind = eprom | eeprom | flash | micro | other | pld;
// width = data width in bits (8, 16, 32); top = highest device address (hex);
// links = fuse count of a PLD (decimal); io = accepted translation format codes;
// fuse = mask of valid security fuses (hex).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The digit the programmer reports for the device family (second character of
// the "RH" reply): 1-3 memories, 4 and 6 others, 5 programmable logic.
enum class DeviceClass : char {
    Eprom = '1',
    Eeprom = '2',
    Flash = '3',
    Micro = '4',
    Pld = '5',
    Other = '6'
};

struct DeviceProfile {
    std::string manufacturer;
    std::string name;
    std::string code;    // as written in the file
    uint32_t codeValue;  // the code read as hexadecimal
    DeviceClass kind = DeviceClass::Eprom;
    int width = 8;
    uint32_t top = 0xFFFF;  // PLD: fuse count - 1
    std::string formats;    // accepted I/O format codes
    uint32_t validFuses = 0;

    bool IsPld() const { return kind == DeviceClass::Pld; }
    // Bytes of one device image: one byte per fuse of a PLD.
    uint64_t ImageBytes() const;
    // Only an EPROM cannot turn a 0 bit back into 1 without erasure.
    bool OneTimeBits() const { return kind == DeviceClass::Eprom; }
    // What an erased device reads: every bit 1, or for a PLD every link intact.
    uint8_t BlankByte() const { return IsPld() ? 0x00 : 0xFF; }
};

class CProfileSet {
public:
    // Appends the profiles of a data file; false (with the reason) when it
    // cannot be read.
    bool LoadFile(const std::string& path, std::string& error);
    void LoadText(const std::string& text);
    // Codes compare by value, so 6E0E5 finds 06E0E5.
    const DeviceProfile* Find(const std::string& code) const;
    const std::vector<DeviceProfile>& All() const { return m_profiles; }

    // The few devices a programmer without its data file still knows.
    static const char* BuiltInText();

private:
    std::vector<DeviceProfile> m_profiles;
};

// Hex-text rule of the protocol: leading "0" and "x" skipped, then hex digits up
// to the first other character; no digits give 0. `digits` counts what was read.
uint32_t ParseHex(const std::string& text, size_t* digits = nullptr);

}  // namespace sim
