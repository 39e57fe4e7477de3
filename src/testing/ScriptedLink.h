#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "link/ProgrammerLink.h"

// A programmer for unit tests that answers from a script: each step names the
// command text the program must send next and what the programmer does about it
// (reply with bytes, stay silent, or the write fails). Replies are stored by the
// same collection rule as the serial transport; bytes past a reply's prompt stay
// waiting as unread input, as they would on a port. A command the script does not
// expect is refused and recorded in protocolErrors, which every test checks.
class CScriptedLink : public CProgrammerLink {
public:
    explicit CScriptedLink(CSystem& system);

    // The next Write must be exactly command; reply becomes waiting input.
    void Expect(const std::string& command, const std::string& reply);
    // The next Write must be exactly command; the programmer stays silent.
    void ExpectNoReply(const std::string& command);
    // The next Write must be exactly command, and it fails.
    void ExpectWriteFailure(const std::string& command);

    size_t StepsLeft() const { return m_steps.size(); }

    int Write(const uint8_t* bytes, size_t count) override;
    int WaitResponse(CUserInterface* window, uint32_t timeoutMs) override;
    bool ReadBlock(CUserInterface* window, size_t minimum, size_t count,
                   uint32_t timeoutMs) override;
    int PurgeReceive() override;

    std::vector<std::string> written;  // every Write that was accepted, in order
    std::vector<uint32_t> waits;       // the time-out of every WaitResponse and ReadBlock
    std::vector<std::string> protocolErrors;
    int purges = 0;

private:
    struct Step {
        std::string command;
        std::optional<std::string> reply;
        bool writeFails = false;
    };
    std::deque<Step> m_steps;
    std::string m_input;  // received and not yet read
};
