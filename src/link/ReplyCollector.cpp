#include "link/ReplyCollector.h"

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
