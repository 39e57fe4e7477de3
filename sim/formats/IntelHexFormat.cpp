// Intel hex, 16-bit (segment records) and 32-bit (linear records) flavours.
// The decoder takes both kinds of extended address record whichever code was
// chosen, as files in the wild mix them; the last one seen sets the base.
#include <algorithm>
#include <numeric>
#include <string>

#include "sim/formats/FormatSupport.h"

namespace sim::formats {
namespace {

// Upper limit for the encoder alone; the decoder takes whatever count a record states. The count
// field is one byte, so this value has to stay at or below 255.
constexpr size_t kBytesPerRecord = 32;

enum RecordType : uint8_t {
    kData = 0x00,
    kEndOfFile = 0x01,
    kSegmentAddress = 0x02,
    kSegmentStart = 0x03,
    kLinearAddress = 0x04,
    kLinearStart = 0x05,
};

// OnRecord sees a record as count, two offset bytes, type, data and checksum. Address records
// change m_linear and m_base, which StoreData reads for the data records after them, so records
// have to be handled in file order.
class CIntelHexDecoder final : public CHexRecordDecoder {
public:
    CIntelHexDecoder(std::vector<uint8_t>& ram, const RamWindow& window)
        : CHexRecordDecoder(ram, window, ':', false) {}

protected:
    // The five bytes beyond the data are the count itself, two for the offset, the type and the
    // checksum: a count of 16 gives a record of 21 bytes.
    size_t RecordLength(uint8_t firstByte) const override { return size_t{firstByte} + 5; }

    DecodeStatus OnRecord(char, const std::vector<uint8_t>& bytes) override {
        // The checksum byte is the two's complement of the others, so a good record adds up to a
        // multiple of 256: 00 00 00 01 FF gives 0x100.
        if (std::accumulate(bytes.begin(), bytes.end(), 0u) % 256 != 0)
            return DecodeStatus::Malformed;
        const size_t count = bytes[0];
        const uint32_t offset = uint32_t{bytes[1]} << 8 | bytes[2];
        const uint8_t* data = bytes.data() + 4;
        // Call this only once count is known to be 2: with a shorter record it would read the
        // checksum, or past the end, as address bytes.
        const auto word = [data] { return uint32_t{data[0]} << 8 | data[1]; };
        switch (bytes[3]) {
            case kData:
                return StoreData(offset, data, count);
            case kEndOfFile:
                return count == 0 ? DecodeStatus::Complete : DecodeStatus::Malformed;
            case kSegmentAddress:
            case kLinearAddress:
                if (count != 2)
                    return DecodeStatus::Malformed;
                m_linear = bytes[3] == kLinearAddress;
                // A segment value counts 16-byte steps, a linear one gives the upper 16 bits:
                // 0x1000 becomes 0x10000 in the first case and 0x10000000 in the second.
                m_base = m_linear ? word() << 16 : word() << 4;
                return DecodeStatus::InProgress;
            // A start address is checked for its length and then ignored, as it places no data.
            case kSegmentStart:
            case kLinearStart:
                return count == 4 ? DecodeStatus::InProgress : DecodeStatus::Malformed;
            default:
                return DecodeStatus::Malformed;
        }
    }

private:
    // A segment address wraps within its 64 KiB segment, a linear one at 4 GiB;
    // a record that crosses the wrap point is stored in two pieces.
    DecodeStatus StoreData(uint32_t offset, const uint8_t* data, size_t count) {
        const uint64_t wrap = m_linear ? uint64_t{1} << 32 : 0x10000;
        // Measured from where the wrap counts: the segment start for segment records, address zero
        // for linear ones. Either way it stays below wrap, so the subtraction in the next line
        // cannot go negative. With base 0x10000, offset 0xFFF8 and 16 bytes, 8 go to 0x1FFF8 and 8
        // to 0x10000.
        const uint64_t first = m_linear ? uint64_t{m_base} + offset : offset;
        const size_t before = static_cast<size_t>(std::min<uint64_t>(count, wrap - first));
        const int64_t firstAddress =
            m_linear ? static_cast<int64_t>(first) : int64_t{m_base} + offset;
        const int64_t wrappedAddress = m_linear ? 0 : int64_t{m_base};
        // Both pieces are checked before either is stored, so a record that fits only in part
        // leaves nothing behind.
        if (!m_map.Holds(firstAddress, static_cast<int64_t>(before)) ||
            (before < count && !m_map.Holds(wrappedAddress, static_cast<int64_t>(count - before))))
            return DecodeStatus::OutOfRange;
        Store(firstAddress, data, before);
        // Without a wrap this call gets a length of zero, and its status is the result for the
        // whole record.
        return Store(wrappedAddress, data + before, count - before);
    }

    // Until an address record arrives, offsets count from address 0 and wrap at 64 KiB.
    bool m_linear = false;
    uint32_t m_base = 0;
};

void AppendRecord(std::string& out, uint8_t type, uint16_t offset, const uint8_t* data,
                  size_t count) {
    uint32_t sum = static_cast<uint32_t>(count) + (offset >> 8) + (offset & 0xFF) + type;
    out.push_back(':');
    AppendHex(out, count, 2);
    AppendHex(out, offset, 4);
    AppendHex(out, type, 2);
    for (size_t i = 0; i < count; ++i) {
        AppendHex(out, data[i], 2);
        sum += data[i];
    }
    // The outer modulo turns 0x100 into 0 when the sum is already a multiple of 256. For the end
    // record the sum is 1, which gives FF.
    AppendHex(out, (0x100 - sum % 256) % 256, 2);
    out += "\r\n";
}

}  // namespace

std::unique_ptr<FormatDecoder> MakeIntelHexDecoder(std::vector<uint8_t>& ram,
                                                   const RamWindow& window) {
    return std::make_unique<CIntelHexDecoder>(ram, window);
}

std::vector<uint8_t> EncodeIntelHex(const std::vector<uint8_t>& ram, const CWindowMap& map,
                                    bool linear) {
    if (!map.FileAddressesWithin(int64_t{0xFFFFFFFF}))
        return {};
    // The 16-bit flavour reaches 1 MiB through segments; a window above that
    // can only be written with linear records.
    if (!linear && map.Length() > 0 && map.FileAddress(map.End() - 1) >= 0x100000)
        linear = true;
    std::string out;
    // Zero matches the base a decoder starts with, so data in the first 64 KiB needs no address
    // record.
    uint32_t upper = 0;
    for (int64_t ramAddress = map.Begin(); ramAddress < map.End();) {
        const auto fileAddress = static_cast<uint32_t>(map.FileAddress(ramAddress));
        if (fileAddress >> 16 != upper) {
            upper = fileAddress >> 16;
            // Segment records are used below 1 MiB, so upper is at most 0xF and the shifted value
            // fits 16 bits: upper 3 is written as 0x3000, which the decoder shifts back to
            // 0x30000.
            const uint16_t base = static_cast<uint16_t>(linear ? upper : upper << 12);
            const uint8_t bytes[] = {static_cast<uint8_t>(base >> 8), static_cast<uint8_t>(base)};
            AppendRecord(out, linear ? kLinearAddress : kSegmentAddress, 0, bytes, 2);
        }
        // A record stops at a 64 KiB boundary because its offset field cannot go past 0xFFFF: at
        // file address 0x1FFF0 it takes 16 bytes, and the next pass writes a new base.
        const int64_t toBoundary = 0x10000 - (fileAddress & 0xFFFF);
        const auto count = static_cast<size_t>(
            std::min({int64_t{kBytesPerRecord}, toBoundary, map.End() - ramAddress}));
        AppendRecord(out, kData, static_cast<uint16_t>(fileAddress), ram.data() + ramAddress,
                     count);
        ramAddress += static_cast<int64_t>(count);
    }
    AppendRecord(out, kEndOfFile, 0, nullptr, 0);
    return {out.begin(), out.end()};
}

}  // namespace sim::formats
