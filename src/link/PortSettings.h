#pragma once

#include <cstdint>

class CSerialPort;

// The line settings of a port, each change applied at once; a value the port
// refuses puts the previous one back. What was found at creation is put back at
// destruction.
class CPortSettings {
public:
    explicit CPortSettings(CSerialPort& port);
    ~CPortSettings();
    CPortSettings(const CPortSettings&) = delete;
    CPortSettings& operator=(const CPortSettings&) = delete;

    int SetBaudRate(uint32_t rate);
    // The letter now in force, or 255 when the port refused it.
    int SetParity(char letter);
    int SetDataBits(int bits);
    int SetStopBits(int bits);

    uint32_t BaudRate() const { return m_baudRate; }
    char Parity() const { return m_parity; }
    int DataBits() const { return m_dataBits; }
    int StopBits() const { return m_stopBits; }

private:
    int ApplyAll();

    CSerialPort& m_port;
    uint32_t m_baudRate = 1200;
    char m_parity = 'N';
    int m_dataBits = 8;
    int m_stopBits = 1;
    uint32_t m_foundBaudRate = 0;
    char m_foundParity = 'N';
    int m_foundDataBits = 8;
    int m_foundStopBits = 1;
};
