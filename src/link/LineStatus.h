#pragma once

#include <cstdint>

class CSerialPort;

// Handshake selection and the state of the lines of a port. The selectors found
// at creation are put back at destruction.
class CLineStatus {
public:
    explicit CLineStatus(CSerialPort& port);
    ~CLineStatus();
    CLineStatus(const CLineStatus&) = delete;
    CLineStatus& operator=(const CLineStatus&) = delete;

    int SetHandshake(int inputSelector, int outputSelector);
    // Reads the line state bytes afresh (clearing the port's accumulated errors).
    void Refresh();

    bool Cts() const;
    bool Cd() const;
    // The error flags of the last Refresh (kErrorParity...).
    uint32_t ErrorFlags() const;
    const uint8_t* State() const { return m_state; }

private:
    // 0 off, 1 on, 2 unknown, as packed by the port.
    int Line(int byte, int slot) const { return (m_state[byte] >> (2 * slot)) & 3; }

    CSerialPort& m_port;
    int m_foundInput = 0;
    int m_foundOutput = 0;
    int m_input = 0;
    int m_output = 0;
    uint8_t m_state[4] = {};
};
