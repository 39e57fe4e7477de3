#include "link/TracingTransport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "link/ReceiveFile.h"
#include "link/WireCommands.h"
#include "resources/StringTable.h"

CTracingTransport::CTracingTransport(std::unique_ptr<CTransport> inner, CProtocolTrace& trace)
    : m_inner(std::move(inner)), m_trace(trace) {
    m_portName = m_inner->PortName();
    FieldsOut();
}

CTracingTransport::~CTracingTransport() {
    m_trace.EndBurst();
}

void CTracingTransport::FieldsIn() {
    std::memcpy(m_inner->m_trailer, m_trailer, sizeof m_trailer);
    m_inner->m_trailerLength = m_trailerLength;
    std::memcpy(m_inner->m_trailerWindow, m_trailerWindow, sizeof m_trailerWindow);
    m_inner->m_baudRate = m_baudRate;
    m_inner->m_parity = m_parity;
    m_inner->m_dataBits = m_dataBits;
    m_inner->m_stopBits = m_stopBits;
}

void CTracingTransport::FieldsOut() {
    std::memcpy(m_trailer, m_inner->m_trailer, sizeof m_trailer);
    m_trailerLength = m_inner->m_trailerLength;
    std::memcpy(m_trailerWindow, m_inner->m_trailerWindow, sizeof m_trailerWindow);
    m_baudRate = m_inner->m_baudRate;
    m_parity = m_inner->m_parity;
    m_dataBits = m_inner->m_dataBits;
    m_stopBits = m_inner->m_stopBits;
}

// Every operation passed on with the shared fields kept equal.
#define VANTOR_PASS(call)              \
    FieldsIn();                        \
    const auto result = m_inner->call; \
    FieldsOut();                       \
    return result

uint32_t CTracingTransport::SetBaudRate(uint32_t rate) {
    VANTOR_PASS(SetBaudRate(rate));
}
uint32_t CTracingTransport::GetBaudRate() {
    VANTOR_PASS(GetBaudRate());
}
int CTracingTransport::SetDataBits(int bits) {
    VANTOR_PASS(SetDataBits(bits));
}
int CTracingTransport::GetDataBits() {
    VANTOR_PASS(GetDataBits());
}
char CTracingTransport::SetParity(char letter) {
    VANTOR_PASS(SetParity(letter));
}
char CTracingTransport::GetParity() {
    VANTOR_PASS(GetParity());
}
int CTracingTransport::SetStopBits(int bits) {
    VANTOR_PASS(SetStopBits(bits));
}
int CTracingTransport::GetStopBits() {
    VANTOR_PASS(GetStopBits());
}
int CTracingTransport::SetHandshake(int inputSelector, int outputSelector) {
    VANTOR_PASS(SetHandshake(inputSelector, outputSelector));
}
int CTracingTransport::CheckConnection(uint32_t& flags) {
    VANTOR_PASS(CheckConnection(flags));
}

#undef VANTOR_PASS

std::string CTracingTransport::LastError() const {
    return m_inner->LastError();
}

int CTracingTransport::Write(const uint8_t* bytes, size_t count) {
    FieldsIn();
    const int result = m_inner->Write(bytes, count);
    FieldsOut();
    // A command is one burst of its own, shown before its reply is waited for.
    if (result == 0)
        m_trace.Sent(bytes, count);
    m_trace.EndBurst();
    return result;
}

int CTracingTransport::WriteChar(uint8_t byte) {
    FieldsIn();
    const int result = m_inner->WriteChar(byte);
    FieldsOut();
    // Bytes written one at a time in quick succession join one burst.
    if (result == 0)
        m_trace.Sent(&byte, 1);
    return result;
}

void CTracingTransport::BeginRead(CUserInterface* window, uint32_t timeoutMs) {
    m_trace.EndBurst();
    FieldsIn();
    m_inner->BeginRead(window, timeoutMs);
    FieldsOut();
}

int CTracingTransport::ReadByte(CUserInterface* window, uint32_t timeoutMs) {
    FieldsIn();
    const int result = m_inner->ReadByte(window, timeoutMs);
    FieldsOut();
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

int CTracingTransport::CollectReply(CUserInterface* window, uint32_t timeoutMs, char* buffer,
                                    size_t size, size_t& length) {
    FieldsIn();
    const int result = m_inner->CollectReply(window, timeoutMs, buffer, size, length);
    FieldsOut();
    if (result != kCollectByBytes) {
        m_trace.Received(reinterpret_cast<const uint8_t*>(buffer), strnlen(buffer, size));
        m_trace.EndBurst();
    }
    return result;
}

size_t CTracingTransport::ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                                    uint32_t timeoutMs) {
    FieldsIn();
    const size_t n = m_inner->ReadBlock(window, buffer, count, timeoutMs);
    FieldsOut();
    m_trace.Received(buffer, n);
    m_trace.EndBurst();
    return n;
}

int CTracingTransport::PurgeReceive() {
    m_trace.EndBurst();
    FieldsIn();
    const int result = m_inner->PurgeReceive();
    FieldsOut();
    return result;
}

int CTracingTransport::DiscardStale() {
    m_trace.EndBurst();
    FieldsIn();
    const int result = m_inner->DiscardStale();
    FieldsOut();
    return result;
}

void CTracingTransport::PurgeTransmit() {
    m_trace.EndBurst();
    FieldsIn();
    m_inner->PurgeTransmit();
    FieldsOut();
}

int CTracingTransport::SendData(const uint8_t* bytes, size_t count) {
    FieldsIn();
    const int result = m_inner->SendData(bytes, count);
    FieldsOut();
    if (result == 0)
        m_trace.Sent(bytes, count);
    m_trace.EndBurst();
    return result;
}

uint16_t CTracingTransport::ReadTransferByte(int mode) {
    FieldsIn();
    const uint16_t value = m_inner->ReadTransferByte(mode);
    FieldsOut();
    if (mode != 1)
        return value;
    if (value <= 0xFF) {
        const uint8_t byte = static_cast<uint8_t>(value);
        m_trace.Received(&byte, 1);
    } else if (value == 0xFFFE && m_trailerLength > 0) {
        // The byte that completed the trailer is the trailer's last one.
        const uint8_t byte = static_cast<uint8_t>(m_trailer[m_trailerLength - 1]);
        m_trace.Received(&byte, 1);
        m_trace.EndBurst();
    } else {
        m_trace.EndBurst();
    }
    return value;
}

StatusCode CTracingTransport::ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                                            const CReceiveRequest& request) {
    // The upload reads its bytes inside the transport, out of this tap's sight.
    // What it sent, what it put into the file (the file itself, or the part
    // kept of a failed upload) and the closing bytes it ended on are traced
    // afterwards, all with the time the upload ended.
    const std::string command = LoadString(kWireUpload);
    m_trace.EndBurst();
    m_trace.Sent(reinterpret_cast<const uint8_t*>(command.data()), command.size());
    m_trace.EndBurst();
    FieldsIn();
    const StatusCode status = m_inner->ReceiveToFile(window, file, request);
    FieldsOut();
    const std::string& kept = status == kSuccess ? file.Path() : file.PartialPath();
    if (!kept.empty()) {
        const int reader = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<uint8_t> chunk(65536);
        uint64_t left = file.Bytes();
        while (reader >= 0 && left > 0) {
            const ssize_t n = ::read(reader, chunk.data(),
                                     static_cast<size_t>(std::min<uint64_t>(left, chunk.size())));
            if (n <= 0)
                break;
            m_trace.Received(chunk.data(), static_cast<size_t>(n));
            left -= static_cast<uint64_t>(n);
        }
        if (reader >= 0)
            ::close(reader);
    }
    // The closing sequence, when one ended the upload, is the last bytes seen.
    const size_t closing = static_cast<size_t>(m_trailerLength);
    if (status != kCommError && closing > 0 && closing <= sizeof m_trailerWindow)
        m_trace.Received(m_trailerWindow, closing);
    m_trace.EndBurst();
    return status;
}
