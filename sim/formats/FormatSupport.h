// Shared pieces of the translation-format codecs: the window as it maps onto
// the RAM buffer, hex digits, and the factories of the individual formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/formats/Formats.h"

namespace sim::formats {

// The window clipped to the RAM buffer, with the file-to-RAM mapping.
class CWindowMap {
public:
    CWindowMap(size_t ramSize, const RamWindow& window);

    // First RAM address and one past the last; equal when the window is empty.
    int64_t Begin() const { return m_begin; }
    int64_t End() const { return m_end; }
    int64_t Length() const { return m_end - m_begin; }
    int64_t RamAddress(int64_t fileAddress) const { return fileAddress - m_offset; }
    int64_t FileAddress(int64_t ramAddress) const { return ramAddress + m_offset; }
    // Every file address of [fileAddress, fileAddress + count) lands inside the window.
    bool Holds(int64_t fileAddress, int64_t count) const;
    // Every file address of the window lies in [0, highest]; true when it is empty.
    bool FileAddressesWithin(int64_t highest) const;

private:
    int64_t m_begin;
    int64_t m_end;
    int64_t m_offset;
};

// Value 0-15 of a hexadecimal digit of either case, or -1.
int HexValue(uint8_t c);
bool IsLineSpace(uint8_t c);
void AppendHex(std::string& out, uint64_t value, int digits);

// Base of the decoders that take the stream one byte at a time: Step gets each
// byte until it reports anything but InProgress, which then stays.
class CByteDecoder : public FormatDecoder {
public:
    DecodeStatus Feed(const uint8_t* data, size_t n) final;

protected:
    CByteDecoder(std::vector<uint8_t>& ram, const RamWindow& window)
        : m_ram(ram), m_map(ram.size(), window) {}
    virtual DecodeStatus Step(uint8_t c) = 0;

    std::vector<uint8_t>& m_ram;
    CWindowMap m_map;
    DecodeStatus m_status = DecodeStatus::InProgress;
};

// Base of the text formats built from records of hex byte pairs behind a mark
// character (":" or "S"): it gathers one record at a time, checks the digits
// and hands the bytes on. Records may be separated by any white space.
class CHexRecordDecoder : public CByteDecoder {
public:
    DecodeStatus Finish() final;

protected:
    CHexRecordDecoder(std::vector<uint8_t>& ram, const RamWindow& window, uint8_t mark,
                      bool typeFollowsMark);
    // Byte count of the whole record, known from its first byte.
    virtual size_t RecordLength(uint8_t firstByte) const = 0;
    // One record: `type` is the character after the mark (0 when there is none).
    virtual DecodeStatus OnRecord(char type, const std::vector<uint8_t>& bytes) = 0;
    // Writes the record's data at consecutive file addresses, or nothing when any falls outside.
    DecodeStatus Store(int64_t fileAddress, const uint8_t* data, size_t n);

private:
    enum class Phase { Between, Type, Digits };
    DecodeStatus Step(uint8_t c) final;

    uint8_t m_mark;
    bool m_typeFollowsMark;
    Phase m_phase = Phase::Between;
    char m_type = 0;
    int m_highNibble = -1;
    std::vector<uint8_t> m_bytes;
};

std::unique_ptr<FormatDecoder> MakeBinaryDecoder(std::vector<uint8_t>& ram,
                                                 const RamWindow& window);
std::unique_ptr<FormatDecoder> MakeDownloadRecordDecoder(std::vector<uint8_t>& ram,
                                                         const RamWindow& window);
std::unique_ptr<FormatDecoder> MakeIntelHexDecoder(std::vector<uint8_t>& ram,
                                                   const RamWindow& window);
std::unique_ptr<FormatDecoder> MakeSRecordDecoder(std::vector<uint8_t>& ram,
                                                  const RamWindow& window);
std::unique_ptr<FormatDecoder> MakeAsciiHexDecoder(std::vector<uint8_t>& ram,
                                                   const RamWindow& window);
std::unique_ptr<FormatDecoder> MakeJedecDecoder(std::vector<uint8_t>& ram, const RamWindow& window);

// Encoders return an empty vector when a file address of the window cannot be
// written in the format (below 0 or past the format's address range).
std::vector<uint8_t> EncodeBinary(const std::vector<uint8_t>& ram, const CWindowMap& map);
std::vector<uint8_t> EncodeDownloadRecords(const std::vector<uint8_t>& ram, const CWindowMap& map);
std::vector<uint8_t> EncodeIntelHex(const std::vector<uint8_t>& ram, const CWindowMap& map,
                                    bool linear);
std::vector<uint8_t> EncodeSRecords(const std::vector<uint8_t>& ram, const CWindowMap& map);
std::vector<uint8_t> EncodeAsciiHex(const std::vector<uint8_t>& ram, const CWindowMap& map);
std::vector<uint8_t> EncodeJedec(const std::vector<uint8_t>& ram, const CWindowMap& map);

}  // namespace sim::formats
