/*
 * Runs the protocol against the simulated engine on a private millisecond clock. Write hands bytes
 * over at the current time without moving it; Read drains m_pending and lets Fill advance the
 * clock only when that queue is empty.
 */
#include "testing/EngineTransport.h"

#include <algorithm>

#include "sim/Engine.h"

long CEngineTransport::Write(const uint8_t* bytes, size_t count) {
    // Asked before Receive, because the bytes themselves can change the engine's state.
    const bool data = m_engine.TakingData();
    if (m_engine.HungUp() || (data && failSendData))
        return -801;
    m_engine.Receive(bytes, count, m_now);
    if (data)
        sentData.insert(sentData.end(), bytes, bytes + count);
    else
        written.emplace_back(reinterpret_cast<const char*>(bytes), count);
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
        // With m_now 100 and timeoutMs 50, an event at 150 is still polled; one at 151 leaves the
        // clock at 150 and the wait fails.
        if (next == UINT64_MAX || next > deadline) {
            m_now = deadline;
            return false;
        }
        m_now = std::max(m_now, next);
    }
}

long CEngineTransport::Read(CUserInterface*, uint8_t* buffer, size_t count, uint32_t timeoutMs) {
    if (m_pending.empty() && !Fill(timeoutMs))
        return m_engine.HungUp() ? -801 : 0;
    long n = 0;
    while (static_cast<size_t>(n) < count && !m_pending.empty()) {
        buffer[n++] = m_pending.front();
        m_pending.pop_front();
    }
    return n;
}

void CEngineTransport::Purge(Queue) {
    // Polling takes out what is due by now, so a later Read cannot receive it.
    const std::vector<uint8_t> due = m_engine.Poll(m_now);
    (void)due;
    m_pending.clear();
}

int CEngineTransport::CheckConnection(uint32_t& flags) {
    flags = 0;
    return m_engine.HungUp() ? -801 : 0;
}
