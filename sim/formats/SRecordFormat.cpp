// Motorola S-records. The encoder picks one address width for the whole file
// (S1, S2 or S3 by the highest address) and closes it with the count and the
// matching terminator; the decoder checks the count record against the data
// records it has seen.
#include <algorithm>
#include <numeric>
#include <string>

#include "sim/formats/FormatSupport.h"

namespace sim::formats {
namespace {

// The length byte also covers up to four address bytes and the checksum, 37 in all for a full S3
// record, and has to stay within 255.
constexpr size_t kBytesPerRecord = 32;

// Address bytes of a record type '0' to '9', or 0 for the reserved S4.
size_t AddressBytes(char type) {
    // S5 and S6 carry their record count in the address field, which is why they have a width here
    // too.
    switch (type) {
        case '0':
        case '1':
        case '5':
        case '9':
            return 2;
        case '2':
        case '6':
        case '8':
            return 3;
        case '3':
        case '7':
            return 4;
        default:
            return 0;
    }
}

class CSRecordDecoder final : public CHexRecordDecoder {
public:
    CSRecordDecoder(std::vector<uint8_t>& ram, const RamWindow& window)
        : CHexRecordDecoder(ram, window, 'S', true) {}

protected:
    // The length byte counts all that follows it, so one more is added for itself: S9030000FC has
    // length 3 and is four bytes.
    size_t RecordLength(uint8_t firstByte) const override { return size_t{firstByte} + 1; }

    DecodeStatus OnRecord(char type, const std::vector<uint8_t>& bytes) override {
        const size_t addressBytes = AddressBytes(type);
        // Guarantees a length byte, the address and a checksum, so the data count computed below
        // cannot drop under zero.
        if (addressBytes == 0 || bytes.size() < addressBytes + 2)
            return DecodeStatus::Malformed;
        // The checksum is the one's complement of the sum, so a good record adds up to 0xFF in its
        // low byte: 03 + 00 + 00 + FC.
        if (std::accumulate(bytes.begin(), bytes.end(), 0u) % 256 != 0xFF)
            return DecodeStatus::Malformed;
        uint32_t address = 0;
        for (size_t i = 1; i <= addressBytes; ++i)
            address = address << 8 | bytes[i];
        const uint8_t* data = bytes.data() + 1 + addressBytes;
        const size_t count = bytes.size() - addressBytes - 2;
        switch (type) {
            case '0':
                return DecodeStatus::InProgress;
            case '1':
            case '2':
            case '3':
                // Counts records, not bytes, so one without data counts as well.
                ++m_dataRecords;
                return Store(address, data, count);
            case '5':
            // The running count is cut to the width of the field before comparing: after 0x10001
            // data records an S5 has to hold 1.
            case '6':
                return count == 0 &&
                               address == (m_dataRecords & (addressBytes == 2 ? 0xFFFF : 0xFFFFFF))
                           ? DecodeStatus::InProgress
                           : DecodeStatus::Malformed;
            // S7, S8 and S9 end the file. Their address is ignored, but data in them is an error.
            default:
                return count == 0 ? DecodeStatus::Complete : DecodeStatus::Malformed;
        }
    }

private:
    uint32_t m_dataRecords = 0;
};

void AppendRecord(std::string& out, char type, uint32_t address, const uint8_t* data,
                  size_t count) {
    const size_t addressBytes = AddressBytes(type);
    uint32_t sum = static_cast<uint32_t>(addressBytes + count + 1);
    out.push_back('S');
    out.push_back(type);
    AppendHex(out, addressBytes + count + 1, 2);
    AppendHex(out, address, static_cast<int>(addressBytes * 2));
    for (size_t i = 0; i < addressBytes; ++i)
        sum += (address >> (8 * i)) & 0xFF;
    for (size_t i = 0; i < count; ++i) {
        AppendHex(out, data[i], 2);
        sum += data[i];
    }
    // Complement of the low byte: an S5 for one record sums to 03 + 00 + 01 = 04 and ends in FB.
    AppendHex(out, ~sum & 0xFF, 2);
    out += "\r\n";
}

}  // namespace

std::unique_ptr<FormatDecoder> MakeSRecordDecoder(std::vector<uint8_t>& ram,
                                                  const RamWindow& window) {
    return std::make_unique<CSRecordDecoder>(ram, window);
}

std::vector<uint8_t> EncodeSRecords(const std::vector<uint8_t>& ram, const CWindowMap& map) {
    const int64_t highest = map.Length() > 0 ? map.FileAddress(map.End() - 1) : 0;
    if (!map.FileAddressesWithin(int64_t{0xFFFFFFFF}))
        return {};
    // The last address decides for all records: a window ending at 0x12345 is written as S2
    // throughout, even its part below 64 KiB.
    const char dataType = highest <= 0xFFFF ? '1' : highest <= 0xFFFFFF ? '2' : '3';
    std::string out;
    AppendRecord(out, '0', 0, nullptr, 0);
    uint32_t records = 0;
    for (int64_t ramAddress = map.Begin(); ramAddress < map.End(); ++records) {
        const auto count =
            static_cast<size_t>(std::min(int64_t{kBytesPerRecord}, map.End() - ramAddress));
        AppendRecord(out, dataType, static_cast<uint32_t>(map.FileAddress(ramAddress)),
                     ram.data() + ramAddress, count);
        ramAddress += static_cast<int64_t>(count);
    }
    // S5 holds 16 bits and S6 holds 24; with more records than that the count is left out.
    if (records <= 0xFFFF)
        AppendRecord(out, '5', records, nullptr, 0);
    else if (records <= 0xFFFFFF)
        AppendRecord(out, '6', records, nullptr, 0);
    // Pairs each data type with its terminator, as the two digits add up to ten: S1 with S9, S2
    // with S8, S3 with S7.
    AppendRecord(out, static_cast<char>('9' + '1' - dataType), 0, nullptr, 0);
    return {out.begin(), out.end()};
}

}  // namespace sim::formats
