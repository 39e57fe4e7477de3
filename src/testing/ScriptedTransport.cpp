/*
 * Plays a programmer from a queue of steps, so a test can check what the protocol sends. Write
 * compares each call with the front step and, on a match, removes it and adds its reply to
 * m_input, which Read hands out and Purge empties. After a download or update command, writes that
 * do not match the front step are taken as file data.
 */
#include "testing/ScriptedTransport.h"

#include <algorithm>
#include <cstring>

#include "link/WireCommands.h"
#include "resources/StringTable.h"

namespace {
std::string Printable(const std::string& text) {
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127: byte 0xE9 prints as \xE9.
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

long CScriptedTransport::Write(const uint8_t* bytes, size_t count) {
    m_reading = false;
    const std::string text(reinterpret_cast<const char*>(bytes), count);
    if (m_takesData && (m_steps.empty() || m_steps.front().command != text)) {
        sentBlocks.push_back(count);
        // The block is counted before the test, so with refuseBlocksFrom at 1 the first block
        // makes the size 1 and passes, and the second makes it 2 and is refused.
        if (refuseBlocksFrom >= 0 && static_cast<int>(sentBlocks.size()) > refuseBlocksFrom)
            return -801;
        sentData += text;
        return static_cast<long>(count);
    }
    // A mismatch leaves the step in the queue, so the script still waits for the same command.
    if (m_steps.empty() || m_steps.front().command != text) {
        protocolErrors.push_back(
            "unexpected command \"" + Printable(text) + "\"" +
            (m_steps.empty() ? std::string(", script ended")
                             : ", expected \"" + Printable(m_steps.front().command) + "\""));
        return -1;
    }
    // Copied because pop_front destroys the original, and the reply is needed afterwards.
    const Step step = m_steps.front();
    m_steps.pop_front();
    if (step.writeFails)
        return -1;
    written.push_back(text);
    // The download and update commands are followed by raw data, not commands.
    m_takesData = text == LoadString(kWireDownload) || text == LoadString(kWireUpdate) + "\r";
    if (step.reply)
        m_input += *step.reply;
    return static_cast<long>(count);
}

long CScriptedTransport::Read(CUserInterface*, uint8_t* buffer, size_t count, uint32_t timeoutMs) {
    if (!m_reading)
        waits.push_back(timeoutMs);
    // Stays set until the next Write or Purge, so further reads of the same reply add nothing to
    // waits.
    m_reading = true;
    if (m_read >= m_input.size()) {
        m_input.clear();
        m_read = 0;
        return 0;  // silence after what was sent: the wait times out
    }
    const size_t n = std::min(count, m_input.size() - m_read);
    std::memcpy(buffer, m_input.data() + m_read, n);
    m_read += n;
    return static_cast<long>(n);
}

void CScriptedTransport::Purge(Queue) {
    m_reading = false;
    ++purges;
    m_input.clear();
    m_read = 0;
}

int CScriptedTransport::CheckConnection(uint32_t& flags) {
    flags = 0;
    return connectionError;
}
