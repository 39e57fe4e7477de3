#include "link/TracingTransport.h"

#include <cstring>

CTracingTransport::CTracingTransport(std::unique_ptr<CTransport> inner, CProtocolTrace& trace)
    : m_inner(std::move(inner)), m_trace(trace) {
    m_portName = m_inner->PortName();
}

CTracingTransport::~CTracingTransport() {
    m_trace.EndBurst();
}

int CTracingTransport::Write(const uint8_t* bytes, size_t count) {
    const int result = m_inner->Write(bytes, count);
    // A command is one burst of its own, shown before its reply is waited for.
    if (result == 0)
        m_trace.Sent(bytes, count);
    m_trace.EndBurst();
    return result;
}

int CTracingTransport::WriteChar(uint8_t byte) {
    const int result = m_inner->WriteChar(byte);
    // Bytes written one at a time in quick succession join one burst.
    if (result == 0)
        m_trace.Sent(&byte, 1);
    return result;
}

long CTracingTransport::WriteSome(const uint8_t* bytes, size_t count) {
    const long accepted = m_inner->WriteSome(bytes, count);
    // Download data as it goes: pieces close together join one burst, and a
    // pause of the pacing shows as the gap it is.
    if (accepted > 0)
        m_trace.Sent(bytes, static_cast<size_t>(accepted));
    return accepted;
}

void CTracingTransport::BeginRead(CUserInterface* window, uint32_t timeoutMs) {
    m_trace.EndBurst();
    m_inner->BeginRead(window, timeoutMs);
}

int CTracingTransport::ReadByte(CUserInterface* window, uint32_t timeoutMs) {
    const int result = m_inner->ReadByte(window, timeoutMs);
    if (result >= 0) {
        const uint8_t byte = static_cast<uint8_t>(result);
        m_trace.Received(&byte, 1);
    }
    // The prompt ends a reply: the reader stops here and may not come back for
    // hours, so the line is written now. A wait that ended without a byte ends
    // the burst as well.
    if (result < 0 || result == '>')
        m_trace.EndBurst();
    return result;
}

long CTracingTransport::ReadSome(CUserInterface* window, uint8_t* buffer, size_t count,
                                 uint32_t timeoutMs) {
    const long n = m_inner->ReadSome(window, buffer, count, timeoutMs);
    // Upload data the moment it arrives, so that a trace shows where a
    // transfer stalled.
    if (n > 0)
        m_trace.Received(buffer, static_cast<size_t>(n));
    // A piece that ends in a prompt may be the upload's last: its line is
    // written now, as a reply's is.
    if (n <= 0 || buffer[n - 1] == '>')
        m_trace.EndBurst();
    return n;
}

int CTracingTransport::CollectReply(CUserInterface* window, uint32_t timeoutMs, char* buffer,
                                    size_t size, size_t& length) {
    const int result = m_inner->CollectReply(window, timeoutMs, buffer, size, length);
    if (result != kCollectByBytes) {
        m_trace.Received(reinterpret_cast<const uint8_t*>(buffer), strnlen(buffer, size));
        m_trace.EndBurst();
    }
    return result;
}

size_t CTracingTransport::ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                                    uint32_t timeoutMs) {
    const size_t n = m_inner->ReadBlock(window, buffer, count, timeoutMs);
    m_trace.Received(buffer, n);
    m_trace.EndBurst();
    return n;
}

int CTracingTransport::PurgeReceive() {
    m_trace.EndBurst();
    return m_inner->PurgeReceive();
}

int CTracingTransport::DiscardStale() {
    m_trace.EndBurst();
    return m_inner->DiscardStale();
}

void CTracingTransport::PurgeTransmit() {
    m_trace.EndBurst();
    m_inner->PurgeTransmit();
}
