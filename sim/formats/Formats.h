// Translation-format codecs of the programmer simulator: decode a received
// file into the programmer RAM, encode the RAM for an upload.
//
// Addresses in hex, S-record and record files are byte addresses whatever the
// data width: a 16-bit device occupies two consecutive RAM bytes per word, so
// the file and the RAM stay in step byte for byte.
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
  // Once a call returns anything but InProgress the decoder is settled and
  // every later call returns the same status without touching RAM.
  virtual DecodeStatus Feed(const uint8_t* data, size_t n) = 0;
  // The sender went silent: the end of the stream.
  virtual DecodeStatus Finish() = 0;
};

// `ram` is the programmer RAM buffer; a decoder writes only inside the window
// (clipped to the buffer). Returns nullptr for an unsupported code.
std::unique_ptr<FormatDecoder> MakeDecoder(char code, std::vector<uint8_t>& ram, const RamWindow& window,
                                           int dataWidthBits);
// The file a programmer uploads for the window; empty for an unsupported code.
std::vector<uint8_t> Encode(char code, const std::vector<uint8_t>& ram, const RamWindow& window, int dataWidthBits);
bool IsSupportedFormat(char code);

}  // namespace sim
