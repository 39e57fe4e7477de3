// Translation-format codecs of the programmer simulator: decode a received
// file into the programmer RAM, encode the RAM for an upload.
//
// Codes: '0' JEDEC fuse map (one fuse per RAM byte), '4' Intel hex with
// segment records, 'I' Intel hex with linear records, '5' S-records, '9' ASCII
// hex space, 'A' the programmer's binary download records, 'D' binary.
//
// Addresses in hex, S-record and record files are byte addresses whatever the
// data width: a 16-bit device occupies two consecutive RAM bytes per word, so
// the file and the RAM stay in step byte for byte and the width changes
// nothing in the codecs. Binary fills the window from its start and ignores
// the offset; JEDEC fuse numbers are addresses like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

// The part of RAM a transfer touches. An address found in a file, minus
// `offset`, is the RAM address; it must lie in [start, stop].
struct RamWindow {
    uint32_t start;
    uint32_t stop;  // inclusive
    int64_t offset;
};

enum class DecodeStatus { InProgress, Complete, OutOfRange, Malformed };

class FormatDecoder {
public:
    virtual ~FormatDecoder();
    // Complete: the end of the file was seen; what follows an end record or
    // ETX (a line end, a trailing checksum) is ignored. Binary has no end mark:
    // it is Complete when the window is full and OutOfRange on any byte after.
    // OutOfRange and Malformed are final: later calls return the same status
    // without touching RAM. A record is checked whole before any of it is
    // written, so a refused record leaves RAM as the records before it left it.
    virtual DecodeStatus Feed(const uint8_t* data, size_t n) = 0;
    // The sender went silent. A file that stops between records is Complete
    // (tools often leave out the end record); one cut inside a record, or a
    // JEDEC map without ETX and transmission checksum, is Malformed.
    virtual DecodeStatus Finish() = 0;
};

// `ram` is the programmer RAM buffer; a decoder writes only inside the window
// (clipped to the buffer). Returns nullptr for an unsupported code.
std::unique_ptr<FormatDecoder> MakeDecoder(char code, std::vector<uint8_t>& ram,
                                           const RamWindow& window, int dataWidthBits);
// The file a programmer uploads for the window; empty for an unsupported code.
std::vector<uint8_t> Encode(char code, const std::vector<uint8_t>& ram, const RamWindow& window,
                            int dataWidthBits);
bool IsSupportedFormat(char code);

}  // namespace sim
