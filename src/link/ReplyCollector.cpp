#include "link/ReplyCollector.h"

#include <cctype>
#include <cstring>

namespace {
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;
}  // namespace

CReplyCollector::CReplyCollector(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {
    Reset();
}

void CReplyCollector::Reset() {
    std::memset(m_buffer, 0, m_size);
    m_length = 0;
    m_afterCr = false;
    m_complete = false;
    m_overflowed = false;
}

bool CReplyCollector::Take(uint8_t byte) {
    if (m_complete)
        return true;
    if (byte == 0 || byte == kXon || byte == kXoff)
        return false;
    const char c = static_cast<char>(byte);
    if (m_afterCr && c != '\n')
        Store('\n');
    m_afterCr = c == '\r';
    Store(c);
    m_complete = c == kPrompt || byte == m_secondPrompt;
    return m_complete;
}

void CReplyCollector::Store(char c) {
    // Once something was dropped nothing more is stored, so the buffer holds a
    // clean beginning of the reply rather than a patchwork.
    if (m_overflowed || m_length + 1 >= m_size) {
        m_overflowed = true;
        return;
    }
    m_buffer[m_length++] = c;
    m_buffer[m_length] = '\0';
}

namespace {
constexpr size_t kStatusReplyLength = 7;

bool IsHex(uint8_t c) {
    return std::isxdigit(c) != 0;
}

uint32_t HexDigit(uint8_t c) {
    return std::isdigit(c) ? c - '0' : static_cast<uint32_t>(std::toupper(c) - 'A' + 10);
}
}  // namespace

bool EndsInStatusReply(const uint8_t* text, size_t length) {
    if (length < kStatusReplyLength)
        return false;
    const uint8_t* end = text + length - kStatusReplyLength;
    return end[0] == '\r' && end[1] == '\n' && IsHex(end[2]) && IsHex(end[3]) && end[4] == '\r' &&
           end[5] == '\n' && end[6] == '>';
}

uint32_t StatusReplyCode(const uint8_t* text, size_t length) {
    const uint8_t* end = text + length - kStatusReplyLength;
    return HexDigit(end[2]) * 16 + HexDigit(end[3]);
}
