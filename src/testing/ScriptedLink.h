#pragma once

#include <string>

#include "link/ProgrammerLink.h"
#include "testing/ScriptedTransport.h"

// The real protocol over a scripted programmer: what a test scripts, checks and
// reads through here is the transport's, so a test drives the same reply
// collection and guards as the product.
class CScriptedLink : public CProgrammerLink {
public:
    explicit CScriptedLink(CSystem& system);

    CScriptedTransport& Script() { return m_script; }

    void Expect(const std::string& command, const std::string& reply) {
        m_script.Expect(command, reply);
    }
    void ExpectNoReply(const std::string& command) { m_script.ExpectNoReply(command); }
    void ExpectWriteFailure(const std::string& command) { m_script.ExpectWriteFailure(command); }
    size_t StepsLeft() const { return m_script.StepsLeft(); }

private:
    CScriptedLink(CSystem& system, CScriptedTransport* script);

    // Owned by the link; bound before the references below.
    CScriptedTransport& m_script;

public:
    std::vector<std::string>& written;
    std::vector<uint32_t>& waits;
    std::vector<std::string>& protocolErrors;
    int& purges;
};
