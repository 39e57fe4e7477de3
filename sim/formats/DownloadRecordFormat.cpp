// The programmer's own binary records: type 01, a big-endian byte count and
// RAM address of four bytes each, the data and a checksum byte that brings the
// sum of everything after the type to zero. A record with no data and address
// 0 ends the download.
#include <algorithm>

#include "sim/formats/FormatSupport.h"

namespace sim::formats {
namespace {

constexpr uint8_t kRecordType = 0x01;
// One type byte, four count bytes and four address bytes.
constexpr size_t kHeaderBytes = 9;
constexpr size_t kBytesPerRecord = 256;

uint32_t BigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Bytes fill the header until it holds nine, then the data until m_count is reached, and the one
// after that is taken as the checksum. An empty m_header means the decoder stands between records,
// which is what Finish tests.
class CDownloadRecordDecoder final : public CByteDecoder {
public:
    CDownloadRecordDecoder(std::vector<uint8_t>& ram, const RamWindow& window)
        : CByteDecoder(ram, window) {}

    DecodeStatus Finish() override {
        if (m_status == DecodeStatus::InProgress)
            m_status = m_header.empty() ? DecodeStatus::Complete : DecodeStatus::Malformed;
        return m_status;
    }

private:
    DecodeStatus Step(uint8_t c) override {
        if (m_header.size() < kHeaderBytes) {
            if (m_header.empty() && c != kRecordType)
                return DecodeStatus::Malformed;
            m_header.push_back(c);
            if (m_header.size() == kHeaderBytes)
                return StartData();
            return DecodeStatus::InProgress;
        }
        if (m_data.size() < m_count) {
            m_data.push_back(c);
            return DecodeStatus::InProgress;
        }
        return EndRecord(c);
    }

    // The whole record is checked against the window before its data are
    // gathered, so a count from the line never sizes more than the window.
    DecodeStatus StartData() {
        m_count = BigEndian(&m_header[1]);
        m_address = BigEndian(&m_header[5]);
        m_data.clear();
        // With a count of 0 the next byte is already the checksum, and EndRecord judges the
        // address instead of the window.
        if (m_count == 0)
            return DecodeStatus::InProgress;
        if (!m_map.Holds(m_address, m_count))
            return DecodeStatus::OutOfRange;
        m_data.reserve(m_count);
        return DecodeStatus::InProgress;
    }

    DecodeStatus EndRecord(uint8_t checksum) {
        // The type byte at index 0 stays out of the sum. Data bytes 0x10 and 0x20 at address 0 add
        // up to 0x32 with their count of 2, and a checksum of 0xCE brings that to 0x100, which is
        // 0 modulo 256.
        unsigned sum = checksum;
        for (size_t i = 1; i < kHeaderBytes; ++i)
            sum += m_header[i];
        for (uint8_t b : m_data)
            sum += b;
        // Emptied on every path so that the next byte opens a new record; the count, address and
        // data are kept because the lines below still need them.
        m_header.clear();
        if (sum % 256 != 0)
            return DecodeStatus::Malformed;
        if (m_count == 0)
            return m_address == 0 ? DecodeStatus::Complete : DecodeStatus::Malformed;
        std::copy(m_data.begin(), m_data.end(), m_ram.begin() + m_map.RamAddress(m_address));
        return DecodeStatus::InProgress;
    }

    std::vector<uint8_t> m_header;
    std::vector<uint8_t> m_data;
    uint32_t m_count = 0;
    uint32_t m_address = 0;
};

void AppendRecord(std::vector<uint8_t>& out, uint32_t address, const uint8_t* data,
                  uint32_t count) {
    const size_t first = out.size();
    out.push_back(kRecordType);
    for (uint32_t field : {count, address})
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(field >> shift));
    out.insert(out.end(), data, data + count);
    unsigned sum = 0;
    for (size_t i = first + 1; i < out.size(); ++i)
        sum += out[i];
    // A sum that is already a multiple of 256 gives 0x100 here, which the cast turns into 0.
    out.push_back(static_cast<uint8_t>(0x100 - sum % 256));
}

}  // namespace

std::unique_ptr<FormatDecoder> MakeDownloadRecordDecoder(std::vector<uint8_t>& ram,
                                                         const RamWindow& window) {
    return std::make_unique<CDownloadRecordDecoder>(ram, window);
}

// Cuts the window into records of up to 256 bytes, so 600 bytes become records of 256, 256 and 88.
// An empty window passes the address test and yields the end record alone.
std::vector<uint8_t> EncodeDownloadRecords(const std::vector<uint8_t>& ram, const CWindowMap& map) {
    if (!map.FileAddressesWithin(int64_t{0xFFFFFFFF}))
        return {};
    std::vector<uint8_t> out;
    for (int64_t ramAddress = map.Begin(); ramAddress < map.End();) {
        const auto count =
            static_cast<uint32_t>(std::min(int64_t{kBytesPerRecord}, map.End() - ramAddress));
        AppendRecord(out, static_cast<uint32_t>(map.FileAddress(ramAddress)),
                     ram.data() + ramAddress, count);
        ramAddress += count;
    }
    AppendRecord(out, 0, nullptr, 0);
    return out;
}

}  // namespace sim::formats
