/*
 * Sends text up to its terminating NUL, which is left out.
 */
#include "link/SerialPort.h"

#include <cstring>

int CSerialPort::WriteString(const char* text) {
    return Write(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}
