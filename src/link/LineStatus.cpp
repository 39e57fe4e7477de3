/*
 * Holds a serial port's handshake selection for the lifetime of the object and decodes line and
 * error flags from a snapshot that changes only in Refresh.
 */
#include "link/LineStatus.h"

#include "link/SerialPort.h"

CLineStatus::CLineStatus(CSerialPort& port) : m_port(port) {
    m_port.GetHandshake(m_foundInput, m_foundOutput);
    m_input = m_foundInput;
    m_output = m_foundOutput;
    Refresh();
}

CLineStatus::~CLineStatus() {
    m_port.SetHandshake(m_foundInput, m_foundOutput);
}

int CLineStatus::SetHandshake(int inputSelector, int outputSelector) {
    const int result = m_port.SetHandshake(inputSelector, outputSelector);
    // A refused selection leaves the remembered selectors at the last pair the port accepted.
    if (result == kSerialOk) {
        m_input = inputSelector;
        m_output = outputSelector;
    }
    return result;
}

void CLineStatus::Refresh() {
    m_port.ReadLineState(m_state);
}

// Positions in the state bytes: byte 1 holds CTS, RI, CD; byte 2 ends with break
// received; byte 3 holds parity, framing, receive overflow, overrun.
bool CLineStatus::Cts() const {
    return Line(1, 0) == 1;
}
bool CLineStatus::Cd() const {
    return Line(1, 2) == 1;
}

// Unknown (2) counts as not set; 0x11 in byte 3 gives parity and receive overflow, slots 0 and 2.
uint32_t CLineStatus::ErrorFlags() const {
    uint32_t flags = 0;
    if (Line(3, 0) == 1)
        flags |= kErrorParity;
    if (Line(3, 1) == 1)
        flags |= kErrorFraming;
    if (Line(3, 2) == 1)
        flags |= kErrorReceiveOverflow;
    if (Line(3, 3) == 1)
        flags |= kErrorOverrun;
    if (Line(2, 3) == 1)
        flags |= kErrorBreak;
    return flags;
}
