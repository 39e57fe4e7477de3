/*
 * Builds download records as byte vectors. The text overload turns hexadecimal text into an
 * address and bytes, then hands over to the binary overload, which lays out and sums the record;
 * End is the same layout without data.
 */
#include "serialisation/DownloadRecord.h"

#include <cctype>

namespace {

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

int Nibble(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u))
        return -1;
    return std::isdigit(u) ? c - '0' : std::toupper(u) - 'A' + 10;
}

}  // namespace

std::vector<uint8_t> CDownloadRecord::Data(uint32_t address, const uint8_t* bytes, size_t count) {
    std::vector<uint8_t> record;
    // Ten bytes surround the data: the type, 4 of count, 4 of address and the checksum.
    record.reserve(count + 10);
    record.push_back(0x01);
    PutBigEndian(record, static_cast<uint32_t>(count));
    PutBigEndian(record, address);
    record.insert(record.end(), bytes, bytes + count);
    // The sum starts at index 1 to leave out the type. Byte 41 at address 10 (hex) sums to 01 + 10
    // + 41 = 52, so the checksum is AE.
    uint8_t sum = 0;
    for (size_t i = 1; i < record.size(); ++i)
        sum = static_cast<uint8_t>(sum + record[i]);
    record.push_back(static_cast<uint8_t>(-sum));
    return record;
}

std::vector<uint8_t> CDownloadRecord::Data(std::string_view addressText,
                                           std::string_view dataText) {
    // Eight digits fill the 32-bit address; a ninth would shift the first one out.
    if (addressText.empty() || addressText.size() > 8)
        return {};
    uint32_t address = 0;
    for (const char c : addressText) {
        const int nibble = Nibble(c);
        if (nibble < 0)
            return {};
        address = address << 4 | static_cast<uint32_t>(nibble);
    }
    std::vector<uint8_t> bytes;
    size_t i = 0;
    // "ABC" becomes 0A BC. After the lone digit an even count is left, so dataText[i + 1] below
    // stays in range.
    if (dataText.size() % 2) {
        const int nibble = Nibble(dataText[0]);
        if (nibble < 0)
            return {};
        bytes.push_back(static_cast<uint8_t>(nibble));
        i = 1;
    }
    for (; i < dataText.size(); i += 2) {
        const int high = Nibble(dataText[i]);
        const int low = Nibble(dataText[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return Data(address, bytes.data(), bytes.size());
}

std::vector<uint8_t> CDownloadRecord::End() {
    return Data(0, nullptr, 0);
}
