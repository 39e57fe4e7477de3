#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "link/Transport.h"

// A programmer for unit tests that answers from a script: each step names the
// command text the program must send next and what the programmer does about it
// (reply with bytes, stay silent, or the write fails). Bytes past a reply's
// prompt stay waiting as unread input, as they would on a port. A command the
// script does not expect is refused and recorded in protocolErrors, which every
// test checks.
class CScriptedTransport : public CTransport {
public:
    CScriptedTransport();

    // The next Write must be exactly command; reply becomes waiting input.
    void Expect(const std::string& command, const std::string& reply);
    // The next Write must be exactly command; the programmer stays silent.
    void ExpectNoReply(const std::string& command);
    // The next Write must be exactly command, and it fails.
    void ExpectWriteFailure(const std::string& command);
    // Bytes that arrive without a command, as a late or unasked answer would.
    void Arrive(const std::string& bytes) { m_input += bytes; }

    size_t StepsLeft() const { return m_steps.size(); }
    // The port the programmer stands on ("COM1", "LPT2").
    void Rename(const std::string& portName) { SetPortName(portName); }

    // A write the next step expects is taken as that step. After the download
    // or the update command, as the programmer does, other writes are file
    // data: kept block by block, and refused from refuseBlocksFrom on.
    long Write(const uint8_t* bytes, size_t count) override;
    long Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs) override;
    void Purge(Queue queue) override;
    int CheckConnection(uint32_t& flags) override;
    std::string LastError() const override { return lastError; }

    std::vector<std::string> written;  // every Write that was accepted, in order
    // The time-out of every reply and block read: of the first read after a
    // write or a purge.
    std::vector<uint32_t> waits;
    std::vector<std::string> protocolErrors;
    int purges = 0;
    std::vector<size_t> sentBlocks;  // the size of every data block, refused ones too
    std::string sentData;            // the file data that went out
    int refuseBlocksFrom = -1;       // index of the first refused block; -1: none
    // What CheckConnection and LastError report.
    int connectionError = 0;
    std::string lastError;

private:
    struct Step {
        std::string command;
        std::optional<std::string> reply;
        bool writeFails = false;
    };
    std::deque<Step> m_steps;
    std::string m_input;  // received; read up to m_read
    size_t m_read = 0;
    bool m_takesData = false;
    bool m_reading = false;
};
