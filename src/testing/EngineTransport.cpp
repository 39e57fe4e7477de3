#include "testing/EngineTransport.h"

#include <algorithm>

#include "sim/Engine.h"

int CEngineTransport::Write(const uint8_t* bytes, size_t count) {
    if (m_engine.HungUp())
        return -1;
    m_engine.Receive(bytes, count, m_now);
    written.emplace_back(reinterpret_cast<const char*>(bytes), count);
    return 0;
}

long CEngineTransport::WriteSome(const uint8_t* bytes, size_t count) {
    if (failSendData || m_engine.HungUp())
        return -801;
    m_engine.Receive(bytes, count, m_now);
    sentData.insert(sentData.end(), bytes, bytes + count);
    return static_cast<long>(count);
}

bool CEngineTransport::Fill(uint32_t timeoutMs) {
    const uint64_t deadline = m_now + timeoutMs;
    for (;;) {
        const std::vector<uint8_t> due = m_engine.Poll(m_now);
        if (!due.empty()) {
            m_pending.insert(m_pending.end(), due.begin(), due.end());
            return true;
        }
        const uint64_t next = m_engine.NextEventMs();
        if (next == UINT64_MAX || next > deadline) {
            m_now = deadline;
            return false;
        }
        m_now = std::max(m_now, next);
    }
}

int CEngineTransport::ReadByte(CUserInterface*, uint32_t timeoutMs) {
    if (m_pending.empty() && !Fill(timeoutMs))
        return -1;
    const uint8_t byte = m_pending.front();
    m_pending.pop_front();
    return byte;
}

size_t CEngineTransport::ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                                   uint32_t timeoutMs) {
    size_t n = 0;
    while (n < count) {
        const int byte = ReadByte(window, timeoutMs);
        if (byte < 0)
            break;
        buffer[n++] = static_cast<uint8_t>(byte);
    }
    return n;
}

int CEngineTransport::PurgeReceive() {
    const std::vector<uint8_t> due = m_engine.Poll(m_now);
    (void)due;
    m_pending.clear();
    return 0;
}

int CEngineTransport::CheckConnection(uint32_t& flags) {
    flags = 0;
    return m_engine.HungUp() ? -801 : 0;
}
