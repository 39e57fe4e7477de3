// ASCII hex space: text between STX and ETX holding byte pairs, each followed
// by an execution character (white space, or the "%", "'" and "," of the
// variant dialects), and commands "$Aaddress," to move the load address and
// "$Ssum," to check the 16-bit sum of the data so far; either command may
// also end in ".". Text before STX and after ETX is ignored, which skips the
// checksum command that writers usually put after ETX. The encoder writes
// the address once, 16 pairs a line, a space after every pair, and the sum
// after ETX.
#include "sim/formats/FormatSupport.h"

namespace sim::formats {
namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr int kBytesPerLine = 16;
constexpr int kMaxCommandDigits = 8;

bool IsExecution(uint8_t c) {
    return IsLineSpace(c) || c == '%' || c == '\'' || c == ',';
}

class CAsciiHexDecoder final : public CByteDecoder {
public:
    CAsciiHexDecoder(std::vector<uint8_t>& ram, const RamWindow& window)
        : CByteDecoder(ram, window) {}

    // Tools accept a file that stops without ETX; a token cut in half is not.
    DecodeStatus Finish() override {
        if (m_status != DecodeStatus::InProgress)
            return m_status;
        if (m_phase == Phase::AfterPair) {
            m_status = StorePair();
            if (m_status != DecodeStatus::InProgress)
                return m_status;
            m_phase = Phase::Idle;
        }
        m_status = m_phase == Phase::Idle ? DecodeStatus::Complete : DecodeStatus::Malformed;
        return m_status;
    }

private:
    enum class Phase { BeforeStx, Idle, HighDigit, AfterPair, Dollar, Command };

    DecodeStatus Step(uint8_t c) override {
        switch (m_phase) {
            case Phase::BeforeStx:
                if (c == kStx)
                    m_phase = Phase::Idle;
                return DecodeStatus::InProgress;
            case Phase::AfterPair:
                if (c != kEtx && !IsExecution(c))
                    return DecodeStatus::Malformed;
                if (const DecodeStatus stored = StorePair(); stored != DecodeStatus::InProgress)
                    return stored;
                m_phase = Phase::Idle;
                return c == kEtx ? DecodeStatus::Complete : DecodeStatus::InProgress;
            case Phase::Idle:
                return Idle(c);
            case Phase::HighDigit:
                return LowDigit(c);
            case Phase::Dollar:
                if (c != 'A' && c != 'S' && c != 'a' && c != 's')
                    return DecodeStatus::Malformed;
                m_command = static_cast<char>(c & ~0x20);
                m_value = 0;
                m_digits = 0;
                m_phase = Phase::Command;
                return DecodeStatus::InProgress;
            case Phase::Command:
                return Command(c);
        }
        return DecodeStatus::Malformed;
    }

    DecodeStatus Idle(uint8_t c) {
        if (c == kEtx)
            return DecodeStatus::Complete;
        if (IsLineSpace(c))
            return DecodeStatus::InProgress;
        if (c == '$') {
            m_phase = Phase::Dollar;
            return DecodeStatus::InProgress;
        }
        m_high = HexValue(c);
        if (m_high < 0)
            return DecodeStatus::Malformed;
        m_phase = Phase::HighDigit;
        return DecodeStatus::InProgress;
    }

    DecodeStatus LowDigit(uint8_t c) {
        const int low = HexValue(c);
        if (low < 0)
            return DecodeStatus::Malformed;
        m_pair = static_cast<uint8_t>(m_high << 4 | low);
        m_phase = Phase::AfterPair;
        return DecodeStatus::InProgress;
    }

    // A pair counts once its execution character shows it has no third digit.
    DecodeStatus StorePair() {
        if (!m_map.Holds(m_address, 1))
            return DecodeStatus::OutOfRange;
        m_ram[static_cast<size_t>(m_map.RamAddress(m_address))] = m_pair;
        ++m_address;
        m_sum = static_cast<uint16_t>(m_sum + m_pair);
        return DecodeStatus::InProgress;
    }

    DecodeStatus Command(uint8_t c) {
        if (c == ',' || c == '.') {
            if (m_digits == 0)
                return DecodeStatus::Malformed;
            m_phase = Phase::Idle;
            if (m_command == 'A') {
                m_address = m_value;
                return DecodeStatus::InProgress;
            }
            return m_value == m_sum ? DecodeStatus::InProgress : DecodeStatus::Malformed;
        }
        const int digit = HexValue(c);
        if (digit < 0 || ++m_digits > kMaxCommandDigits)
            return DecodeStatus::Malformed;
        m_value = m_value << 4 | static_cast<uint32_t>(digit);
        return DecodeStatus::InProgress;
    }

    Phase m_phase = Phase::BeforeStx;
    int m_high = 0;
    uint8_t m_pair = 0;
    char m_command = 0;
    uint32_t m_value = 0;
    int m_digits = 0;
    int64_t m_address = 0;
    uint16_t m_sum = 0;
};

}  // namespace

std::unique_ptr<FormatDecoder> MakeAsciiHexDecoder(std::vector<uint8_t>& ram,
                                                   const RamWindow& window) {
    return std::make_unique<CAsciiHexDecoder>(ram, window);
}

std::vector<uint8_t> EncodeAsciiHex(const std::vector<uint8_t>& ram, const CWindowMap& map) {
    const int64_t first = map.FileAddress(map.Begin());
    if (!map.FileAddressesWithin(int64_t{0xFFFFFFFF}))
        return {};
    std::string out(1, static_cast<char>(kStx));
    out += "$A";
    AppendHex(out, map.Length() > 0 ? static_cast<uint64_t>(first) : 0, first > 0xFFFF ? 8 : 4);
    out += ",\r\n";
    uint16_t sum = 0;
    for (int64_t ramAddress = map.Begin(); ramAddress < map.End(); ++ramAddress) {
        const uint8_t value = ram[static_cast<size_t>(ramAddress)];
        sum = static_cast<uint16_t>(sum + value);
        AppendHex(out, value, 2);
        const bool lineEnds = (ramAddress - map.Begin()) % kBytesPerLine == kBytesPerLine - 1;
        out += lineEnds && ramAddress + 1 < map.End() ? "\r\n" : " ";
    }
    out.push_back(static_cast<char>(kEtx));
    out += "$S";
    AppendHex(out, sum, 4);
    out += ",\r\n";
    return {out.begin(), out.end()};
}

}  // namespace sim::formats
