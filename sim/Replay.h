// A recorded protocol trace served back: the program's side of the trace is
// what the replay expects to receive, in order, and the programmer's side is
// what it answers, with the pauses of the recording. A user's trace of a
// misbehaving programmer thus becomes a peer a test can run the program against.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/Peer.h"

namespace sim {

struct TraceBurst {
    bool sent = false;  // by the program; else received from the programmer
    uint64_t timeUs = 0;
    std::vector<uint8_t> bytes;
};

// Reads the trace text of the program's --trace: lines "TIME -> BYTES" (sent)
// and "TIME <- BYTES" (received), bytes printable as they are, "\\" for a
// backslash, "\r", "\n" and "\xHH" for the others; "#" lines and blank lines
// are comments. False with the line number and the reason on anything else.
bool ParseTrace(const std::string& text, std::vector<TraceBurst>& bursts, std::string& error);
bool LoadTrace(const std::string& path, std::vector<TraceBurst>& bursts, std::string& error);

class CReplayPeer : public CPeer {
public:
    // report receives one line for each thing a person should know: the program
    // sent something else than the recording (the replay then falls silent, as
    // the recording has no answer to it) and the end of the recording.
    CReplayPeer(std::vector<TraceBurst> bursts, std::function<void(const std::string&)> report);

    void Receive(const uint8_t* data, size_t n, uint64_t nowMs) override;
    std::vector<uint8_t> Poll(uint64_t nowMs) override;
    uint64_t NextEventMs() const override;
    bool HungUp() const override { return false; }

    // True once the program sent something the recording did not.
    bool Diverged() const { return m_diverged; }
    // The recorded bursts answered so far.
    size_t Position() const { return m_next; }

private:
    struct Due {
        uint64_t atMs;
        std::vector<uint8_t> bytes;
    };
    // Queues the received bursts from m_next on, timed from the sent burst
    // before them (or from the start), up to the next sent burst.
    void QueueReplies(uint64_t nowMs);

    std::vector<TraceBurst> m_bursts;
    std::function<void(const std::string&)> m_report;
    size_t m_next = 0;     // the next burst to expect or to answer
    size_t m_matched = 0;  // bytes of the expected sent burst already received
    bool m_started = false;
    bool m_diverged = false;
    bool m_endReported = false;
    std::deque<Due> m_due;
};

}  // namespace sim
