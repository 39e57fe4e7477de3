/*
 * Copies successive parts of one fixed buffer; once it is used up, reads return 0.
 */
#include "testing/StreamTransport.h"

#include <algorithm>
#include <cstring>

long CStreamTransport::Read(CUserInterface*, uint8_t* buffer, size_t count, uint32_t) {
    const size_t n = std::min(count, m_size - m_used);
    std::memcpy(buffer, m_data + m_used, n);
    m_used += n;
    return static_cast<long>(n);
}
