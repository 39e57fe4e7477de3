#include "testing/ScriptedLink.h"

#include <algorithm>
#include <cstring>

#include "common/UserInterface.h"
#include "link/ReplyCollector.h"

namespace {
std::string Printable(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 32 || c > 126) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
}  // namespace

CScriptedLink::CScriptedLink(CSystem& system) : CProgrammerLink(system, "COM", 0) {}

void CScriptedLink::Expect(const std::string& command, const std::string& reply) {
    m_steps.push_back({command, reply, false});
}

void CScriptedLink::ExpectNoReply(const std::string& command) {
    m_steps.push_back({command, std::nullopt, false});
}

void CScriptedLink::ExpectWriteFailure(const std::string& command) {
    m_steps.push_back({command, std::nullopt, true});
}

int CScriptedLink::Write(const uint8_t* bytes, size_t count) {
    const std::string text(reinterpret_cast<const char*>(bytes), count);
    if (m_awaitingResponse)
        return -1;
    if (m_steps.empty() || m_steps.front().command != text) {
        protocolErrors.push_back(
            "unexpected command \"" + Printable(text) + "\"" +
            (m_steps.empty() ? std::string(", script ended")
                             : ", expected \"" + Printable(m_steps.front().command) + "\""));
        return -1;
    }
    const Step step = m_steps.front();
    m_steps.pop_front();
    if (step.writeFails)
        return -1;
    std::memcpy(m_transmitBuffer, bytes, std::min(count, kTransmitSize));
    written.push_back(text);
    if (step.reply)
        m_input += *step.reply;
    m_awaitingResponse = 1;
    return 0;
}

int CScriptedLink::WaitResponse(CUserInterface* window, uint32_t timeoutMs) {
    CBusyCursor busy(window);
    waits.push_back(timeoutMs);
    CReplyCollector collector(m_response, kResponseSize);
    size_t used = 0;
    while (used < m_input.size() && !collector.Take(static_cast<uint8_t>(m_input[used])))
        ++used;
    if (collector.Complete())
        m_input.erase(0, used + 1);
    else
        m_input.clear();  // silence after these: the wait times out
    return EndReply(collector);
}

bool CScriptedLink::ReadBlock(CUserInterface* window, size_t minimum, size_t count,
                              uint32_t timeoutMs) {
    CBusyCursor busy(window);
    waits.push_back(timeoutMs);
    const size_t n = std::min({count, m_input.size(), kResponseSize - 1});
    std::memcpy(m_response, m_input.data(), n);
    m_input.erase(0, n);
    return EndBlock(n, minimum);
}

int CScriptedLink::PurgeReceive() {
    ++purges;
    m_input.clear();
    return 0;
}
