// What a host serves on a line: bytes and time in, bytes out. The simulated
// programmer is one; the replay of a recorded trace is another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class CPeer {
public:
    virtual ~CPeer() = default;
    // Bytes that arrived at `nowMs`. Times never go backwards.
    virtual void Receive(const uint8_t* data, size_t n, uint64_t nowMs) = 0;
    // The bytes due for the line by `nowMs`.
    virtual std::vector<uint8_t> Poll(uint64_t nowMs) = 0;
    // When Poll next has something to do without new input; UINT64_MAX for never.
    virtual uint64_t NextEventMs() const = 0;
    // The line was dropped; nothing more comes.
    virtual bool HungUp() const = 0;
    // The host must leave the line's input unread for now.
    virtual bool Stalled() const { return false; }
};

}  // namespace sim
