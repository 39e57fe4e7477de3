#include "link/TracingTransport.h"

CTracingTransport::CTracingTransport(std::unique_ptr<CTransport> inner, CProtocolTrace& trace)
    : m_inner(std::move(inner)), m_trace(trace) {
    SetPortName(m_inner->PortName());
}

CTracingTransport::~CTracingTransport() {
    m_trace.EndBurst();
}

long CTracingTransport::Write(const uint8_t* bytes, size_t count) {
    const long accepted = m_inner->Write(bytes, count);
    // Pieces close together join one burst (a download's data), and a pause
    // of the pacing shows as the gap it is. A command ends in CR: it is a
    // line of its own, apart from the data that may follow it.
    if (accepted > 0) {
        m_trace.Sent(bytes, static_cast<size_t>(accepted));
        if (static_cast<size_t>(accepted) == count && bytes[count - 1] == '\r')
            m_trace.EndBurst();
    }
    m_sending = true;
    return accepted;
}

long CTracingTransport::Read(CUserInterface* window, uint8_t* buffer, size_t count,
                             uint32_t timeoutMs) {
    // What went out is shown before the wait for its answer.
    if (m_sending)
        m_trace.EndBurst();
    m_sending = false;
    const long n = m_inner->Read(window, buffer, count, timeoutMs);
    // Bytes the moment they arrive, so that a trace shows where a transfer
    // stalled.
    if (n > 0)
        m_trace.Received(buffer, static_cast<size_t>(n));
    // The prompt ends a reply: the reader stops here and may not come back for
    // hours, so the line is written now. A wait that ended without a byte ends
    // the burst as well.
    if (n <= 0 || buffer[n - 1] == '>')
        m_trace.EndBurst();
    return n;
}

void CTracingTransport::Purge(Queue queue) {
    m_trace.EndBurst();
    m_inner->Purge(queue);
}
