#include "testing/ScriptedTransport.h"

#include <algorithm>
#include <cstring>

#include "link/SerialPort.h"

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

CScriptedTransport::CScriptedTransport() : CTransport("COM", 0) {}

void CScriptedTransport::Expect(const std::string& command, const std::string& reply) {
    m_steps.push_back({command, reply, false});
}

void CScriptedTransport::ExpectNoReply(const std::string& command) {
    m_steps.push_back({command, std::nullopt, false});
}

void CScriptedTransport::ExpectWriteFailure(const std::string& command) {
    m_steps.push_back({command, std::nullopt, true});
}

int CScriptedTransport::Write(const uint8_t* bytes, size_t count) {
    const std::string text(reinterpret_cast<const char*>(bytes), count);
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
    written.push_back(text);
    if (step.reply)
        m_input += *step.reply;
    return 0;
}

void CScriptedTransport::BeginRead(CUserInterface*, uint32_t timeoutMs) {
    waits.push_back(timeoutMs);
}

int CScriptedTransport::ReadByte(CUserInterface*, uint32_t) {
    if (m_read >= m_input.size()) {
        m_input.clear();
        m_read = 0;
        return kSerialTimeout;  // silence after what was sent: the wait times out
    }
    return static_cast<uint8_t>(m_input[m_read++]);
}

size_t CScriptedTransport::ReadBlock(CUserInterface*, uint8_t* buffer, size_t count, uint32_t) {
    const size_t n = std::min(count, m_input.size() - m_read);
    std::memcpy(buffer, m_input.data() + m_read, n);
    m_read += n;
    buffer[n] = 0;
    return n;
}

int CScriptedTransport::PurgeReceive() {
    ++purges;
    m_input.clear();
    m_read = 0;
    return 0;
}

int CScriptedTransport::CheckConnection(uint32_t& flags) {
    flags = 0;
    return connectionError;
}

long CScriptedTransport::WriteSome(const uint8_t* bytes, size_t count) {
    // Data the script expects as a step of its own is answered like a command.
    if (!m_steps.empty() &&
        m_steps.front().command == std::string(reinterpret_cast<const char*>(bytes), count))
        return Write(bytes, count) == 0 ? static_cast<long>(count) : -1;
    sentBlocks.push_back(count);
    if (refuseBlocksFrom >= 0 && static_cast<int>(sentBlocks.size()) > refuseBlocksFrom)
        return -801;
    sentData.append(reinterpret_cast<const char*>(bytes), count);
    return static_cast<long>(count);
}
