#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSettingsStore;

enum class SerialStorage : int { AsciiDecimal = 0, AsciiHex = 1, Bcd = 2, Hex = 3 };
enum class SerialPlacement : int { Same = 0, Unique = 1, OneSocket = 2 };

// What the serial number is and where it goes. The same object is edited by the
// Serialisation dialog, the batch commands and the headless options; only the
// advance after a passing run changes its next value on its own.
class CSerialSettings {
public:
    static constexpr unsigned kDigits = 8;

    SerialStorage storage = SerialStorage::AsciiDecimal;
    SerialPlacement placement = SerialPlacement::Same;
    int socketNumber = 1;
    unsigned bytesUsed = 1;
    std::string nextValue = "0";
    uint32_t digitAddress[kDigits] = {};

    static bool IsDecimal(SerialStorage storage) {
        return storage == SerialStorage::AsciiDecimal || storage == SerialStorage::Bcd;
    }
    static bool IsAscii(SerialStorage storage) {
        return storage == SerialStorage::AsciiDecimal || storage == SerialStorage::AsciiHex;
    }
    // 8 for the ASCII types, 4 for BCD and Hex.
    static unsigned MaxBytes(SerialStorage storage) { return IsAscii(storage) ? 8 : 4; }
    // How many digits bytes bytes hold in a storage type.
    static unsigned DigitsFor(SerialStorage storage, unsigned bytes) {
        return IsAscii(storage) ? bytes : 2 * bytes;
    }
    unsigned MaxDigits() const { return DigitsFor(storage, bytesUsed); }

    // The first reason, in the dialog's words, why text cannot be the next value
    // of this type and width; empty when it can. Stricter than the dialog for BCD:
    // an empty value is refused, since it would encode as a number nobody chose.
    static std::string NextValueProblem(SerialStorage storage, unsigned bytesUsed,
                                        const std::string& text);
    // The stored settings break no invariant the download relies on; empty, or
    // the reason in one line.
    std::string Problem() const;

    // The value of a next-value text of this type; nullopt when the text is not
    // a number of the type.
    static std::optional<uint64_t> ValueOf(SerialStorage storage, const std::string& text);
    // The text of a number as the type prints it ("%lu" or "%lX").
    static std::string TextOf(SerialStorage storage, uint64_t value);
    // The largest number the type and width hold.
    static uint64_t Largest(SerialStorage storage, unsigned bytesUsed);

    // The bytes of text as stored, most significant first (bytesUsed of them);
    // empty when text does not fit or is no number of the type, so nothing that
    // breaks the invariants is ever encoded.
    std::vector<uint8_t> Encode(const std::string& text) const;

    // nextValue becomes the next number. False, with nextValue unchanged, at the
    // end of the range: the next number no longer fits the bytes used, and
    // wrapping to 0 would issue numbers again.
    bool AdvanceSerialNumber();

    // The name under which the station journal keeps the numbers of this set-up:
    // storage type, width and the digit addresses in use, so two set-ups share
    // numbers only when they write the same digits to the same places.
    std::string RangeName() const;

    // Section "Serialisation". Read corrects what can be corrected without
    // changing which number is issued (see Problem for what it leaves refused).
    void Read(CSettingsStore& store, int& enabled);
    void Write(CSettingsStore& store, int enabled) const;
};

// Storage type names of the headless options and of the journal: "ascii-dec",
// "ascii-hex", "bcd", "hex".
const char* StorageName(SerialStorage storage);
std::optional<SerialStorage> StorageFromName(const std::string& name);
