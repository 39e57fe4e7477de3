/*
 * Serves both kinds of read from one byte stream through a shared position.
 */
#include "testing/StreamTransport.h"

#include <algorithm>
#include <cstring>

#include "link/SerialPort.h"

int CStreamTransport::ReadByte(CUserInterface*, uint32_t) {
    return m_used < m_size ? m_data[m_used++] : kSerialTimeout;
}

size_t CStreamTransport::ReadBlock(CUserInterface*, uint8_t* buffer, size_t count, uint32_t) {
    const size_t n = std::min(count, m_size - m_used);
    std::memcpy(buffer, m_data + m_used, n);
    m_used += n;
    // The terminator follows the data, so buffer needs count + 1 bytes.
    buffer[n] = 0;
    return n;
}
