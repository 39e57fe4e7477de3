// JEDEC fuse maps. RAM holds one fuse per byte, 0 or 1 (the encoder writes
// any non-zero byte as 1); fuse n sits at RAM address n minus the offset.
// Accepted fields: QF (fuse count, before any fuse field), F (default state),
// L (fuse lists), C (fuse checksum); K (hex fuse lists) is refused, every
// other field is skipped. The transmission checksum after ETX is required,
// "0000" standing for one not computed. Nothing reaches RAM before the
// checksums have been verified.
#include <string>

#include "sim/formats/FormatSupport.h"

namespace sim::formats {
namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kFieldEnd = '*';
constexpr int kFusesPerLine = 64;
// Blanks are not stored and do not count. The longest useful text is that of QF, an F and ten
// digits, which makes 11.
constexpr size_t kMaxFieldText = 16;
// Must differ from 0 and 1, as it marks both a fuse that no list has set and a default that no F
// field has given.
constexpr int8_t kUnset = -1;

// A state machine fed one byte at a time: Step keeps the transmission sum, Parse picks the handler
// by m_phase. Fuse lists fill m_fuses, and Commit merges them with the default and the old RAM
// contents once the fourth checksum digit is in.
class CJedecDecoder final : public CByteDecoder {
public:
    // m_fuses has one entry for each byte of the window, index 0 being m_map.Begin(). The base
    // class sets up m_map first, so its length can be used here.
    CJedecDecoder(std::vector<uint8_t>& ram, const RamWindow& window)
        : CByteDecoder(ram, window), m_fuses(static_cast<size_t>(m_map.Length()), kUnset) {}

    // Without ETX and its checksum the map cannot be trusted.
    DecodeStatus Finish() override {
        // Only an unfinished decode is turned into an error; a status already reached, good or
        // bad, is kept.
        if (m_status == DecodeStatus::InProgress)
            m_status = DecodeStatus::Malformed;
        return m_status;
    }

private:
    // The path is BeforeStx, DesignNote, then BetweenFields, to which every field returns at its
    // '*', and at last TransmissionSum. Q, F and C gather their text in Field; L goes through
    // FuseNumber to FuseBits.
    enum class Phase {
        BeforeStx,
        DesignNote,
        BetweenFields,
        Field,
        SkipField,
        FuseNumber,
        FuseBits,
        TransmissionSum
    };

    DecodeStatus Step(uint8_t c) override {
        // The byte is added before Parse can change the phase, so ETX is still counted while the
        // four digits after it are not. The sum wraps at 16 bits and leaves out the top bit of
        // each byte, as the encoder does.
        if (m_phase != Phase::BeforeStx && m_phase != Phase::TransmissionSum)
            m_transmissionSum = static_cast<uint16_t>(m_transmissionSum + (c & 0x7F));
        return Parse(c);
    }

    DecodeStatus Parse(uint8_t c) {
        switch (m_phase) {
            case Phase::BeforeStx:
                if (c == kStx) {
                    // Step passes over this byte because the phase is still BeforeStx, so the sum
                    // starts with STX already in it. Anything ahead of STX is ignored.
                    m_transmissionSum = kStx;
                    m_phase = Phase::DesignNote;
                }
                return DecodeStatus::InProgress;
            case Phase::DesignNote:
                if (c == kEtx)
                    return DecodeStatus::Malformed;
                if (c == kFieldEnd)
                    m_phase = Phase::BetweenFields;
                return DecodeStatus::InProgress;
            case Phase::BetweenFields:
                return StartField(c);
            case Phase::Field:
                if (c == kFieldEnd)
                    return EndField();
                // ETX inside a field means its '*' is missing. Once 16 characters are held,
                // nothing but '*' is accepted.
                if (c == kEtx || m_text.size() == kMaxFieldText)
                    return DecodeStatus::Malformed;
                // Dropping blanks lets "QF 100" read the same as "QF100".
                if (!IsLineSpace(c))
                    m_text.push_back(static_cast<char>(c));
                return DecodeStatus::InProgress;
            case Phase::SkipField:
                if (c == kEtx)
                    return DecodeStatus::Malformed;
                if (c == kFieldEnd)
                    m_phase = Phase::BetweenFields;
                return DecodeStatus::InProgress;
            case Phase::FuseNumber:
                return FuseNumber(c);
            case Phase::FuseBits:
                return FuseBit(c);
            case Phase::TransmissionSum:
                return TransmissionDigit(c);
        }
        return DecodeStatus::Malformed;
    }

    DecodeStatus StartField(uint8_t c) {
        if (IsLineSpace(c))
            return DecodeStatus::InProgress;
        // Between fields is the one place where ETX closes the map; inside the design note or a
        // field it is an error.
        if (c == kEtx) {
            m_expectedSum = 0;
            m_sumDigits = 0;
            m_phase = Phase::TransmissionSum;
            return DecodeStatus::InProgress;
        }
        // The letter is kept apart from the text, so "QF100" leaves 'Q' here and "F100" in m_text
        // for EndField.
        m_field = static_cast<char>(c);
        m_text.clear();
        switch (c) {
            case 'Q':
            case 'F':
            case 'C':
                m_phase = Phase::Field;
                return DecodeStatus::InProgress;
            case 'L':
                // FuseBit tests each fuse number against m_fuseCount, so a list cannot be read
                // before the count is known.
                if (!m_haveCount)
                    return DecodeStatus::Malformed;
                m_phase = Phase::FuseNumber;
                return DecodeStatus::InProgress;
            case 'K':
                return DecodeStatus::Malformed;
            default:
                if (c < 'A' || c > 'Z')
                    return DecodeStatus::Malformed;
                m_phase = Phase::SkipField;
                return DecodeStatus::InProgress;
        }
    }

    static bool ParseDecimal(const std::string& text, uint64_t& value) {
        // Ten digits reach at most 9999999999, which a 64-bit value holds easily, so the loop
        // cannot overflow and the 32-bit limit can be tested at the end.
        if (text.empty() || text.size() > 10)
            return false;
        value = 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return value <= 0xFFFFFFFF;
    }

    DecodeStatus EndField() {
        m_phase = Phase::BetweenFields;
        if (m_field == 'Q') {
            // Other Q fields are passed over: "QP24" arrives here as "P24" and changes nothing.
            if (m_text.empty() || m_text[0] != 'F')
                return DecodeStatus::InProgress;
            // A second QF is refused, since fuses may already have been checked against the first.
            // The flag is set after a successful parse, so a bad number does not count as a count.
            if (m_haveCount || !ParseDecimal(m_text.substr(1), m_fuseCount))
                return DecodeStatus::Malformed;
            m_haveCount = true;
            return DecodeStatus::InProgress;
        }
        if (!m_haveCount)
            return DecodeStatus::Malformed;
        if (m_field == 'F') {
            if (m_text != "0" && m_text != "1")
                return DecodeStatus::Malformed;
            // A default applies to fuses 0 up to the count, so that whole range has to lie in the
            // window. Without an F field, FuseBit checks just the fuses that are listed.
            if (m_fuseCount > 0 && !m_map.Holds(0, static_cast<int64_t>(m_fuseCount)))
                return DecodeStatus::OutOfRange;
            m_default = static_cast<int8_t>(m_text[0] - '0');
            return DecodeStatus::InProgress;
        }
        // The fuse checksum: four hex digits at most.
        if (m_text.empty() || m_text.size() > 4)
            return DecodeStatus::Malformed;
        uint32_t value = 0;
        for (char c : m_text) {
            const int digit = HexValue(static_cast<uint8_t>(c));
            if (digit < 0)
                return DecodeStatus::Malformed;
            value = value << 4 | static_cast<uint32_t>(digit);
        }
        // Kept signed so that -1 can mean no C field was seen, while a checksum of 0 is a real
        // value to compare.
        m_fuseChecksum = static_cast<int32_t>(value);
        return DecodeStatus::InProgress;
    }

    DecodeStatus FuseNumber(uint8_t c) {
        if (c >= '0' && c <= '9') {
            if (m_text.size() == 10)
                return DecodeStatus::Malformed;
            m_text.push_back(static_cast<char>(c));
            return DecodeStatus::InProgress;
        }
        // The first character that is not a digit ends the number and must be a blank or '*'.
        // "L0100*" is accepted as a list with no fuses; "L*" fails because ParseDecimal refuses
        // empty text.
        if (!IsLineSpace(c) && c != kFieldEnd)
            return DecodeStatus::Malformed;
        uint64_t first = 0;
        if (!ParseDecimal(m_text, first))
            return DecodeStatus::Malformed;
        m_nextFuse = first;
        m_phase = c == kFieldEnd ? Phase::BetweenFields : Phase::FuseBits;
        return DecodeStatus::InProgress;
    }

    DecodeStatus FuseBit(uint8_t c) {
        if (IsLineSpace(c))
            return DecodeStatus::InProgress;
        if (c == kFieldEnd) {
            m_phase = Phase::BetweenFields;
            return DecodeStatus::InProgress;
        }
        if (c != '0' && c != '1')
            return DecodeStatus::Malformed;
        // A fuse at or past the declared count contradicts the file itself and is malformed; one
        // below the count but outside the window is merely out of range. A fuse listed twice keeps
        // the later value.
        if (m_nextFuse >= m_fuseCount)
            return DecodeStatus::Malformed;
        const auto fuse = static_cast<int64_t>(m_nextFuse++);
        if (!m_map.Holds(fuse, 1))
            return DecodeStatus::OutOfRange;
        m_fuses[static_cast<size_t>(m_map.RamAddress(fuse) - m_map.Begin())] =
            static_cast<int8_t>(c - '0');
        return DecodeStatus::InProgress;
    }

    DecodeStatus TransmissionDigit(uint8_t c) {
        const int digit = HexValue(c);
        if (digit < 0)
            return DecodeStatus::Malformed;
        // Four hex digits fill the 16 bits exactly, first digit highest. The fourth one leads
        // straight to Commit.
        m_expectedSum = static_cast<uint16_t>(m_expectedSum << 4 | digit);
        if (++m_sumDigits < 4)
            return DecodeStatus::InProgress;
        if (m_expectedSum != 0 && m_expectedSum != m_transmissionSum)
            return DecodeStatus::Malformed;
        return Commit();
    }

    // Fuses the file leaves unset take the default, or keep what RAM holds.
    DecodeStatus Commit() {
        std::vector<uint8_t> image(m_ram.begin() + m_map.Begin(), m_ram.begin() + m_map.End());
        uint32_t checksum = 0;
        for (size_t i = 0; i < image.size(); ++i) {
            const int64_t fuse = m_map.FileAddress(m_map.Begin() + static_cast<int64_t>(i));
            // Bytes in the window whose fuse number is negative or past the count belong to no
            // fuse: they keep their RAM value and stay out of the checksum.
            const bool inMap = fuse >= 0 && static_cast<uint64_t>(fuse) < m_fuseCount;
            if (m_fuses[i] != kUnset)
                image[i] = static_cast<uint8_t>(m_fuses[i]);
            else if (inMap && m_default != kUnset)
                image[i] = static_cast<uint8_t>(m_default);
            // The fuse checksum treats fuses as packed eight to a byte, lowest number in bit 0,
            // and adds up the bytes: fuses 0, 3 and 8 set give 1 + 8 + 1 = 10.
            if (inMap && image[i] != 0)
                checksum += 1u << (fuse % 8);
        }
        if (m_fuseChecksum >= 0 && static_cast<uint32_t>(m_fuseChecksum) != checksum % 0x10000)
            return DecodeStatus::Malformed;
        // Reached after both checksums have passed, so a mismatch returns with the old contents in
        // place.
        std::copy(image.begin(), image.end(), m_ram.begin() + m_map.Begin());
        return DecodeStatus::Complete;
    }

    std::vector<int8_t> m_fuses;
    Phase m_phase = Phase::BeforeStx;
    char m_field = 0;
    std::string m_text;
    bool m_haveCount = false;
    uint64_t m_fuseCount = 0;
    uint64_t m_nextFuse = 0;
    int8_t m_default = kUnset;
    int32_t m_fuseChecksum = -1;
    uint16_t m_transmissionSum = 0;
    uint16_t m_expectedSum = 0;
    int m_sumDigits = 0;
};

}  // namespace

std::unique_ptr<FormatDecoder> MakeJedecDecoder(std::vector<uint8_t>& ram,
                                                const RamWindow& window) {
    return std::make_unique<CJedecDecoder>(ram, window);
}

std::vector<uint8_t> EncodeJedec(const std::vector<uint8_t>& ram, const CWindowMap& map) {
    // The count is one past the highest fuse number, not the number of bytes: a window at fuses
    // 100 to 199 gives QF200. The decoder would refuse its fuses with a smaller count.
    const int64_t count = map.Length() > 0 ? map.FileAddress(map.End() - 1) + 1 : 0;
    // QF, one past the last fuse, must fit in 32 bits.
    if (!map.FileAddressesWithin(int64_t{0xFFFFFFFE}))
        return {};
    std::string out(1, static_cast<char>(kStx));
    // The '*' right after STX ends an empty design note, without which the decoder would take QF
    // for part of the note.
    out += "*\r\nQF" + std::to_string(count) + "*\r\n";
    uint32_t checksum = 0;
    for (int64_t ramAddress = map.Begin(); ramAddress < map.End(); ++ramAddress) {
        const int64_t fuse = map.FileAddress(ramAddress);
        // Lines are counted from the window's start, not from multiples of 64 in the fuse number,
        // so a window at fuse 100 starts lines at 100, 164 and so on.
        if ((ramAddress - map.Begin()) % kFusesPerLine == 0) {
            std::string number = std::to_string(fuse);
            // Appended piece by piece: a chain of + from a literal draws a false
            // -Wrestrict from gcc 12 at -O3.
            out += 'L';
            // Pads to five digits, so fuse 64 becomes L00064; longer numbers stay as they are.
            out.append(number.size() < 5 ? 5 - number.size() : 0, '0');
            out += number;
            out += ' ';
        }
        const bool blown = ram[static_cast<size_t>(ramAddress)] != 0;
        out.push_back(blown ? '1' : '0');
        // Same weights as in Commit, so both sides get the same sum.
        if (blown)
            checksum += 1u << (fuse % 8);
        // Ends a full line, and also the last one when it is shorter than 64 fuses.
        if ((ramAddress - map.Begin()) % kFusesPerLine == kFusesPerLine - 1 ||
            ramAddress + 1 == map.End())
            out += "*\r\n";
    }
    out += "C";
    AppendHex(out, checksum % 0x10000, 4);
    out += "*\r\n";
    out.push_back(static_cast<char>(kEtx));
    // The text already runs from STX to ETX, the span the decoder adds up, so the sum has to be
    // taken after ETX is appended and before its own digits are.
    uint16_t sum = 0;
    for (char c : out)
        sum = static_cast<uint16_t>(sum + (static_cast<uint8_t>(c) & 0x7F));
    AppendHex(out, sum, 4);
    return {out.begin(), out.end()};
}

}  // namespace sim::formats
