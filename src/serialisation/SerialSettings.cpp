/*
 * Turns serial numbers between the text a person types, the value that is counted and the bytes
 * that are stored, and loads and saves the settings behind them. The next value stays text
 * throughout: it is checked against storage type and width before it is encoded, and becomes a
 * number only to be advanced. Type and width together decide how many digits fit, so changing
 * either can make a stored value unacceptable. Reading repairs lengths and types but leaves a bad
 * next value for the check to refuse.
 */
#include "serialisation/SerialSettings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "common/SettingsStore.h"

namespace {

constexpr const char* kSection = "Serialisation";
constexpr const char* kEnable = "Enable";
constexpr const char* kDataLength = "DataLength";
constexpr const char* kStartAddress = "StartAddress";
constexpr const char* kStorage = "Storage";
constexpr const char* kSocketType = "SocketType";
constexpr const char* kSocketNumber = "SocketNumber";
constexpr const char* kNextValue = "NextValue";
constexpr const char* kNone = "NONE";

// Empty text counts as no number, which is how an empty next value ends up refused in
// NextValueProblem and ValueOf.
bool AllDigits(const std::string& text, bool hex) {
    if (text.empty())
        return false;
    for (const char c : text) {
        // The character classification functions are undefined for negative values, which a plain
        // char above 127 can be.
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(hex ? std::isxdigit(u) : std::isdigit(u)))
            return false;
    }
    return true;
}

// An address key as the store keeps it: eight hexadecimal digits, or "NONE".
std::optional<uint32_t> AddressKey(const std::string& text) {
    // At most eight digits are accepted, so the result of strtoul always fits 32 bits.
    if (text == kNone || !AllDigits(text, true) || text.size() > 8)
        return std::nullopt;
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "0012" becomes "12" and "000" becomes "0", but empty text stays empty so that it is still
// refused later instead of turning into zero.
std::string WithoutLeadingZeros(const std::string& text) {
    const size_t first = text.find_first_not_of('0');
    if (first == std::string::npos)
        return text.empty() ? text : "0";
    return text.substr(first);
}

}  // namespace

// The width is checked before the text because the digit limit is computed from it. With BCD and 2
// bytes, "12345" is too long since only 4 digits fit, and "12A4" fits but fails the digit test.
std::string CSerialSettings::NextValueProblem(SerialStorage storage, unsigned bytesUsed,
                                              const std::string& text) {
    if (bytesUsed > MaxBytes(storage))
        return "Maximum Data Length is set for 8 digits";
    if (bytesUsed == 0)
        return "Minimum Data Length is set for 1 digit";
    if (text.size() > DigitsFor(storage, bytesUsed)) {
        char message[64];
        std::snprintf(message, sizeof message, "Next Value Greater\nThan %u bytes", bytesUsed);
        return message;
    }
    if (!AllDigits(text, !IsDecimal(storage))) {
        switch (storage) {
            case SerialStorage::AsciiDecimal:
                return "Enter Next Value In Decimal";
            case SerialStorage::Bcd:
                return "Enter Next Value In BCD";
            case SerialStorage::AsciiHex:
            case SerialStorage::Hex:
                break;
        }
        return "Enter Next Value In Hex";
    }
    return {};
}

std::string CSerialSettings::Problem() const {
    std::string problem = NextValueProblem(storage, bytesUsed, nextValue);
    // One of the messages carries a line break, while callers here expect a single line.
    for (char& c : problem)
        if (c == '\n')
            c = ' ';
    return problem;
}

std::optional<uint64_t> CSerialSettings::ValueOf(SerialStorage storage, const std::string& text) {
    const bool hex = !IsDecimal(storage);
    // Only significant digits count towards the limit of eight, so "0000000012" is accepted as 12.
    // The width in use is not considered here.
    if (!AllDigits(text, hex) || WithoutLeadingZeros(text).size() > 8)
        return std::nullopt;
    return std::strtoull(text.c_str(), nullptr, hex ? 16 : 10);
}

std::string CSerialSettings::TextOf(SerialStorage storage, uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, IsDecimal(storage) ? "%llu" : "%llX",
                  static_cast<unsigned long long>(value));
    return text;
}

uint64_t CSerialSettings::Largest(SerialStorage storage, unsigned bytesUsed) {
    // Capping the width keeps the product at 16 to the power of 8 or below, well inside 64 bits.
    // Three ASCII decimal bytes give 999, two BCD bytes 9999.
    const unsigned digits =
        DigitsFor(storage, bytesUsed > MaxBytes(storage) ? MaxBytes(storage) : bytesUsed);
    uint64_t largest = 1;
    for (unsigned i = 0; i < digits; ++i)
        largest *= IsDecimal(storage) ? 10 : 16;
    return largest - 1;
}

std::vector<uint8_t> CSerialSettings::Encode(const std::string& text) const {
    if (!NextValueProblem(storage, bytesUsed, text).empty())
        return {};
    std::vector<uint8_t> bytes(bytesUsed, IsAscii(storage) ? '0' : 0);
    if (IsAscii(storage)) {
        // Cannot underflow, because the check above refused text longer than bytesUsed for the
        // ASCII types. "42" in 4 bytes is stored as the characters "0042".
        const size_t pad = bytesUsed - text.size();
        for (size_t i = 0; i < text.size(); ++i)
            bytes[pad + i] = static_cast<uint8_t>(text[i]);
        return bytes;
    }
    // BCD and Hex: the digits are nibbles either way, so the text read as
    // hexadecimal is exactly the packed value.
    uint64_t packed = std::strtoull(text.c_str(), nullptr, 16);
    // Fills from the last byte backwards, so the most significant byte comes first and unused
    // leading bytes become zero. BCD "123" in 2 bytes gives 01 23.
    for (size_t i = bytesUsed; i-- > 0;) {
        bytes[i] = static_cast<uint8_t>(packed & 0xFF);
        packed >>= 8;
    }
    return bytes;
}

// Padding zeros are lost in the new text and come back in Encode. With two ASCII decimal bytes
// "09" becomes "10", and "99" returns false.
bool CSerialSettings::AdvanceSerialNumber() {
    const std::optional<uint64_t> value = ValueOf(storage, nextValue);
    if (!value || *value >= Largest(storage, bytesUsed))
        return false;
    nextValue = TextOf(storage, *value + 1);
    return true;
}

// Two ASCII decimal bytes at 1000 and 1001 hexadecimal give "ascii-dec/2/00001000,00001001". Any
// change to this format gives the same set-up a different range name.
std::string CSerialSettings::RangeName() const {
    std::string name = StorageName(storage);
    name += '/' + std::to_string(bytesUsed);
    for (unsigned k = 0; k < bytesUsed && k < kDigits; ++k) {
        char address[12];
        std::snprintf(address, sizeof address, "%c%08X", k == 0 ? '/' : ',',
                      static_cast<unsigned>(digitAddress[k]));
        name += address;
    }
    return name;
}

void CSerialSettings::Read(CSettingsStore& store, int& enabled) {
    enabled = store.GetInt(kSection, kEnable, 0) != 0 ? 1 : 0;
    // A negative stored length turns into a huge unsigned number and is therefore cut to kDigits
    // on the next line.
    const unsigned length = static_cast<unsigned>(store.GetInt(kSection, kDataLength, 1));
    bytesUsed = length > kDigits ? kDigits : length == 0 ? 1 : length;

    for (uint32_t& address : digitAddress)
        address = 0;
    if (const auto start = AddressKey(store.GetString(kSection, kStartAddress, kNone))) {
        // The stored start address belongs to the last digit: 1003 hexadecimal with 4 bytes gives
        // 1000 to 1003.
        for (unsigned k = 0; k < bytesUsed; ++k)
            digitAddress[k] = *start - bytesUsed + 1 + k;
    }
    // Runs after the start address so that an individual digit address overrides the derived one;
    // a missing or malformed key leaves the derived value.
    for (unsigned k = 0; k < kDigits; ++k) {
        const std::string key = "Adr" + std::to_string(k);
        if (const auto address = AddressKey(store.GetString(kSection, key, kNone)))
            digitAddress[k] = *address;
    }

    const int type = store.GetInt(kSection, kStorage, 0);
    storage =
        type >= 1 && type <= 3 ? static_cast<SerialStorage>(type) : SerialStorage::AsciiDecimal;
    const int socketType = store.GetInt(kSection, kSocketType, 0);
    placement = socketType == 1   ? SerialPlacement::Unique
                : socketType == 2 ? SerialPlacement::OneSocket
                                  : SerialPlacement::Same;
    socketNumber = std::atoi(store.GetString(kSection, kSocketNumber, "1").c_str());

    // BCD and Hex hold at most 32 bits; the batch commands cut the length the
    // same way when the type is chosen.
    if (bytesUsed > MaxBytes(storage))
        bytesUsed = MaxBytes(storage);
    // Case and leading zeros do not change the number. Anything else wrong with
    // the stored value is kept as it is and refused where it would be issued:
    // correcting a serial number by guessing would issue one nobody chose.
    nextValue = WithoutLeadingZeros(Upper(store.GetString(kSection, kNextValue, "0")));
}

void CSerialSettings::Write(CSettingsStore& store, int enabled) const {
    store.WriteInt(kSection, kEnable, enabled ? 1 : 0);
    store.WriteInt(kSection, kDataLength, static_cast<int>(bytesUsed));
    // All eight addresses are written, even those beyond bytesUsed, so the next Read takes each
    // from its own key and not from the start address.
    for (unsigned k = 0; k < kDigits; ++k) {
        char address[12];
        std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(digitAddress[k]));
        store.WriteString(kSection, "Adr" + std::to_string(k), address);
    }
    store.WriteInt(kSection, kStorage, static_cast<int>(storage));
    store.WriteInt(kSection, kSocketType, static_cast<int>(placement));
    if (placement == SerialPlacement::OneSocket)
        store.WriteString(kSection, kSocketNumber, std::to_string(socketNumber));
    store.WriteString(kSection, kNextValue, nextValue);
}

// These strings become part of RangeName and are matched by StorageFromName, so renaming one
// changes the range names built from it.
const char* StorageName(SerialStorage storage) {
    switch (storage) {
        case SerialStorage::AsciiDecimal:
            return "ascii-dec";
        case SerialStorage::AsciiHex:
            return "ascii-hex";
        case SerialStorage::Bcd:
            return "bcd";
        case SerialStorage::Hex:
            break;
    }
    return "hex";
}

std::optional<SerialStorage> StorageFromName(const std::string& name) {
    // Comparing with StorageName keeps both directions in step, but a new storage type must be
    // added to this list to be found. The match is case-sensitive.
    for (const SerialStorage storage : {SerialStorage::AsciiDecimal, SerialStorage::AsciiHex,
                                        SerialStorage::Bcd, SerialStorage::Hex})
        if (name == StorageName(storage))
            return storage;
    return std::nullopt;
}
