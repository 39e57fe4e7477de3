/*
 * Maps a one-character format code to its decoder or encoder and holds the pieces the codecs
 * share. CWindowMap clips the window to RAM once and then answers all range questions in 64-bit
 * arithmetic. CByteDecoder turns blocks of any size into single Step calls, and CHexRecordDecoder
 * builds on it to gather whole records of hex pairs, which it passes to OnRecord. The status kept
 * in the base class ends the stream for all of these layers.
 */
#include "sim/formats/Formats.h"

#include <algorithm>

#include "sim/formats/FormatSupport.h"

namespace sim {

FormatDecoder::~FormatDecoder() = default;

// Decoders built on CByteDecoder keep a reference to `ram` and a window clipped to its size at
// this moment, so the buffer must outlive the decoder and must not shrink meanwhile.
std::unique_ptr<FormatDecoder> MakeDecoder(char code, std::vector<uint8_t>& ram,
                                           const RamWindow& window, int /*dataWidthBits*/) {
    switch (code) {
        case '0':
            return formats::MakeJedecDecoder(ram, window);
        // Both Intel hex codes are read by one decoder; only Encode tells them apart, through its
        // linear flag.
        case '4':
        case 'I':
            return formats::MakeIntelHexDecoder(ram, window);
        case '5':
            return formats::MakeSRecordDecoder(ram, window);
        case '9':
            return formats::MakeAsciiHexDecoder(ram, window);
        case 'A':
            return formats::MakeDownloadRecordDecoder(ram, window);
        case 'D':
            return formats::MakeBinaryDecoder(ram, window);
        default:
            return nullptr;
    }
}

std::vector<uint8_t> Encode(char code, const std::vector<uint8_t>& ram, const RamWindow& window,
                            int /*dataWidthBits*/) {
    const formats::CWindowMap map(ram.size(), window);
    switch (code) {
        case '0':
            return formats::EncodeJedec(ram, map);
        case '4':
            return formats::EncodeIntelHex(ram, map, false);
        case 'I':
            return formats::EncodeIntelHex(ram, map, true);
        case '5':
            return formats::EncodeSRecords(ram, map);
        case '9':
            return formats::EncodeAsciiHex(ram, map);
        case 'A':
            return formats::EncodeDownloadRecords(ram, map);
        case 'D':
            return formats::EncodeBinary(ram, map);
        default:
            return {};
    }
}

bool IsSupportedFormat(char code) {
    // These are the codes the switches in MakeDecoder and Encode handle, so a new format has to be
    // added in all three places.
    constexpr char kCodes[] = {'0', '4', '5', '9', 'A', 'D', 'I'};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

}  // namespace sim

namespace sim::formats {

// The stop is widened before 1 is added, since 0xFFFFFFFF would otherwise wrap to 0. Both ends are
// clipped to the buffer: with 0x100 bytes of RAM, a window from 0x200 to 0x2FF becomes 0x100 to
// 0x100, which is empty.
CWindowMap::CWindowMap(size_t ramSize, const RamWindow& window)
    : m_begin(std::min<int64_t>(window.start, static_cast<int64_t>(ramSize))),
      m_end(
          std::min<int64_t>(static_cast<int64_t>(window.stop) + 1, static_cast<int64_t>(ramSize))),
      m_offset(window.offset) {
    // A stop below the start would give a negative length; this makes the window empty instead.
    m_end = std::max(m_end, m_begin);
}

bool CWindowMap::Holds(int64_t fileAddress, int64_t count) const {
    // Offsets come from the other end of the line, so the sums must not overflow.
    constexpr int64_t kLimit = int64_t{1} << 48;
    if (count < 0 || fileAddress < -kLimit || fileAddress > kLimit || m_offset < -kLimit ||
        m_offset > kLimit)
        return false;
    // With a window of 0 to 0xFF and an offset of 0x1000, file address 0x10F0 maps to 0xF0, so
    // 0x10 bytes just fit and 0x11 are refused.
    const int64_t first = RamAddress(fileAddress);
    return first >= m_begin && first + count <= m_end;
}

bool CWindowMap::FileAddressesWithin(int64_t highest) const {
    // The mapping adds one constant, so checking the first and last byte covers those between.
    return Length() == 0 || (FileAddress(m_begin) >= 0 && FileAddress(m_end - 1) <= highest);
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsLineSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Writes exactly `digits` digits, highest first: 0x1A in four digits gives "001A", and higher bits
// that do not fit are dropped. More than 16 digits would shift by 64 or more, which is undefined.
void AppendHex(std::string& out, uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kDigits[(value >> shift) & 0xF]);
}

// Decoding state lives in members, so a file may be split between calls at any byte. Bytes after
// the one that ended the stream are not looked at.
DecodeStatus CByteDecoder::Feed(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n && m_status == DecodeStatus::InProgress; ++i)
        m_status = Step(data[i]);
    return m_status;
}

CHexRecordDecoder::CHexRecordDecoder(std::vector<uint8_t>& ram, const RamWindow& window,
                                     uint8_t mark, bool typeFollowsMark)
    : CByteDecoder(ram, window), m_mark(mark), m_typeFollowsMark(typeFollowsMark) {}

DecodeStatus CHexRecordDecoder::Finish() {
    // Several tools end a file after its last data record without an end
    // record; only a record cut short is an error.
    if (m_status == DecodeStatus::InProgress)
        m_status = m_phase == Phase::Between ? DecodeStatus::Complete : DecodeStatus::Malformed;
    return m_status;
}

DecodeStatus CHexRecordDecoder::Step(uint8_t c) {
    switch (m_phase) {
        case Phase::Between:
            if (IsLineSpace(c))
                return DecodeStatus::InProgress;
            if (c != m_mark)
                return DecodeStatus::Malformed;
            m_bytes.clear();
            m_highNibble = -1;
            m_type = 0;
            m_phase = m_typeFollowsMark ? Phase::Type : Phase::Digits;
            return DecodeStatus::InProgress;
        case Phase::Type:
            m_type = static_cast<char>(c);
            m_phase = Phase::Digits;
            return DecodeStatus::InProgress;
        case Phase::Digits:
            break;
    }
    const int digit = HexValue(c);
    if (digit < 0)
        return DecodeStatus::Malformed;
    // The first digit of a pair waits here for the second, so '3' then 'A' become 0x3A.
    if (m_highNibble < 0) {
        m_highNibble = digit;
        return DecodeStatus::InProgress;
    }
    m_bytes.push_back(static_cast<uint8_t>(m_highNibble << 4 | digit));
    m_highNibble = -1;
    // The length is asked for only after a byte has been stored, so front() is valid. A record
    // ends on its byte count and needs no line end.
    if (m_bytes.size() < RecordLength(m_bytes.front()))
        return DecodeStatus::InProgress;
    // Set before OnRecord so that, if the stream goes on, the next byte is taken as a separator or
    // a new mark.
    m_phase = Phase::Between;
    return OnRecord(m_type, m_bytes);
}

DecodeStatus CHexRecordDecoder::Store(int64_t fileAddress, const uint8_t* data, size_t n) {
    // Tested before the window, so a record without data is accepted whatever its address.
    if (n == 0)
        return DecodeStatus::InProgress;
    if (!m_map.Holds(fileAddress, static_cast<int64_t>(n)))
        return DecodeStatus::OutOfRange;
    std::copy(data, data + n, m_ram.begin() + m_map.RamAddress(fileAddress));
    return DecodeStatus::InProgress;
}

}  // namespace sim::formats
