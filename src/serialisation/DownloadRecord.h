#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The programmer's binary download record (I/O format "A"): type 01, a 4-byte
// count, a 4-byte RAM address, the data, and a checksum that makes the bytes
// after the type sum to 0 modulo 256. Multi-byte fields are big-endian.
class CDownloadRecord {
public:
    // A data record of the bytes at address.
    static std::vector<uint8_t> Data(uint32_t address, const uint8_t* bytes, size_t count);
    // The same from the texts the batch RAM edit gives: an address and data as
    // hexadecimal text (two digits per byte; an odd count puts the first digit
    // alone into its byte). Empty when a text holds anything but hex digits.
    static std::vector<uint8_t> Data(std::string_view addressText, std::string_view dataText);
    // Count 0, address 0.
    static std::vector<uint8_t> End();
};
