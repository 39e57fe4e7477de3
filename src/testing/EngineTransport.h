#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "link/Transport.h"

namespace sim {
class CEngine;
}

// The simulator's engine in the test's own process as a transport, on a clock of
// its own that jumps to the engine's next event: the protocol above is the real
// one, the RAM and the sockets can be looked at after every step, and a 24-hour
// device operation takes no time.
class CEngineTransport : public CTransport {
public:
    explicit CEngineTransport(sim::CEngine& engine) : m_engine(engine) {}

    // A command line, or file data while the engine takes a download.
    long Write(const uint8_t* bytes, size_t count) override;
    long Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs) override;
    void Purge(Queue queue) override;
    int CheckConnection(uint32_t& flags) override;

    std::vector<std::string> written;  // every command line, as sent
    std::vector<uint8_t> sentData;     // every file-data byte
    bool failSendData = false;         // file data is refused, as by a full line

private:
    // Moves what the engine says by now into m_pending; false when it has
    // nothing more to say within timeoutMs.
    bool Fill(uint32_t timeoutMs);

    sim::CEngine& m_engine;
    std::deque<uint8_t> m_pending;
    uint64_t m_now = 0;
};
