/*
 * Slides a seven-byte window over an upload so that a closing reply is still held back when it is
 * recognised. Take writes a byte to the file only once a newer one pushes it out. After a failure,
 * KeepHeldBytes writes what the window still holds.
 */
#include "link/UploadFraming.h"

#include <cctype>
#include <cstring>

#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"

namespace {

bool IsHex(uint8_t c) {
    return std::isxdigit(c) != 0;
}

uint32_t HexDigit(uint8_t c) {
    return std::isdigit(c) ? c - '0' : static_cast<uint32_t>(std::toupper(c) - 'A' + 10);
}

}  // namespace

CUploadFraming::CUploadFraming(CReceiveFile& file, const CReceiveRequest& request, bool promptOnly)
    : m_file(file), m_request(request), m_length(promptOnly ? 1 : kClosingLength) {}

void CUploadFraming::Emit(uint8_t byte) {
    if (!m_writeFailed && !m_file.Write(&byte, 1))
        m_writeFailed = true;
}

// The window fills from its right end, so with a length of 1 only the last slot is compared.
bool CUploadFraming::WindowIs(const char* text) const {
    return std::memcmp(m_window + kClosingLength - m_length, text, m_length) == 0;
}

bool CUploadFraming::WindowIsRefusal() const {
    const uint8_t* w = m_window;
    return m_length == kClosingLength && w[0] == '\r' && w[1] == '\n' && IsHex(w[2]) &&
           IsHex(w[3]) && w[4] == '\r' && w[5] == '\n' && w[6] == '>' &&
           !(w[2] == '0' && w[3] == '0');
}

// Take asks this only once the window is full; earlier the unsigned subtraction would wrap.
uint64_t CUploadFraming::DataBytesBeforeWindow() const {
    return m_received - m_length;
}

CUploadFraming::Seen CUploadFraming::Take(uint8_t byte) {
    // The byte that leaves the window is data for certain.
    if (m_received >= m_length)
        Emit(m_window[kClosingLength - m_length]);
    std::memmove(m_window, m_window + 1, kClosingLength - 1);
    m_window[kClosingLength - 1] = byte;
    ++m_received;
    m_candidate = Seen::Data;
    if (m_received < m_length)
        return Seen::Data;
    const char* closing = m_length == 1 ? ">" : kClosing;
    Seen seen = Seen::Data;
    if (WindowIs(closing))
        seen = Seen::Ended;
    else if (WindowIsRefusal())
        seen = Seen::Refused;
    if (seen == Seen::Data)
        return Seen::Data;
    // Short of the promised count the RAM range may have been cut to the
    // programmer's RAM: silence after the reply still ends the upload.
    if (m_request.expectedBytes != 0 && DataBytesBeforeWindow() >= m_request.expectedBytes)
        return seen;
    if (!m_request.binary)
        return seen;
    m_candidate = seen;
    return Seen::EndIfSilent;
}

void CUploadFraming::KeepHeldBytes() {
    const size_t held = m_received < m_length ? static_cast<size_t>(m_received) : m_length;
    for (size_t i = kClosingLength - held; i < kClosingLength; ++i)
        Emit(m_window[i]);
}

// Reads the window, so call it before another byte is taken: digits "1F" give 1 * 16 + 15 = 31. A
// code that maps to kSuccess becomes kCommError, because a refusal must not pass for success.
StatusCode CUploadFraming::RefusalStatus() const {
    const StatusCode status =
        CProgrammerLink::StatusMessage(HexDigit(m_window[2]) * 16 + HexDigit(m_window[3]));
    return status == kSuccess ? kCommError : status;
}
