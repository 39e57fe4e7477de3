#pragma once

#include <termios.h>

#include <string>

#include "link/SerialPort.h"

// A serial port on a Linux terminal device. Opened exclusively (TIOCEXCL and an
// flock, so that neither this program nor another can open it a second time),
// raw, non-blocking. A pseudo-terminal serves too: it has no modem lines, so CTS,
// DSR and CD read as on, and it ignores the baud rate.
class CPosixSerialPort : public CSerialPort {
public:
    CPosixSerialPort(int portNumber, std::string devicePath, uint16_t receiveQueueSize,
                     uint16_t transmitQueueSize);
    ~CPosixSerialPort() override;

    void RefreshModemStatus() override;
    int Open() override;
    int Close() override;
    int ReadQueueStatus(CQueueStatus& status) override;
    int SetQueueSizes(uint16_t receive, uint16_t xoffLimit, uint16_t transmit) override;
    int SetHandshake(int inputSelector, int outputSelector) override;
    void GetHandshake(int& inputSelector, int& outputSelector) const override;
    int SetBreak(int state) override;
    int LineControl(int line, int value) override;
    int SetLine(uint32_t baudRate, char parity, int dataBits, int stopBits) override;
    int GetLine(uint32_t& baudRate, char& parity, int& dataBits, int& stopBits) override;
    int ReadLineState(uint8_t state[4]) override;
    int Write(const uint8_t* bytes, size_t count) override;
    int TransmitPriority(uint8_t byte) override;
    int ReadByte() override;
    int Read(uint8_t* buffer, size_t count) override;
    int Purge(int direction, size_t count) override;
    int ModemLine(int which) override;
    int BytesWaiting() override;
    int WaitReadable(int timeoutMs, int interruptFd) override;
    bool Usable() const override { return m_fd >= 0 && !m_hungUp; }
    std::string Reason() const override { return m_reason; }

    const std::string& DevicePath() const { return m_devicePath; }
    // The XON and XOFF limits as SetQueueSizes left them.
    uint16_t XonLimit() const { return m_xonLimit; }
    uint16_t XoffLimit() const { return m_xoffLimit; }

    // Puts the line settings into a terminal record: 0 or the result code of
    // the value refused. A pseudo-terminal takes only 8 data bits without parity.
    static int ComposeLine(termios& settings, uint32_t baudRate, char parity, int dataBits,
                           int stopBits);
    // The one-line reason for a failed open of devicePath (errno value).
    static std::string OpenFailureReason(int error, const std::string& devicePath,
                                         const std::string& portName);

private:
    int OpenHandle();
    int Apply(const termios& settings);
    int TranslateError(int error);
    void AccumulateErrors();
    void SetModemLine(int bit, bool on);
    int QueryLine(int line);
    bool HangUp();

    std::string m_devicePath;
    std::string m_portName;  // "COM%d" for the texts
    termios m_settings{};    // the line settings as last applied
    termios m_found{};       // as found when opened, put back on close
    int m_fd = -1;
    bool m_opened = false;  // holds the process's open-table entry
    bool m_hungUp = false;
    int m_inputSelector = kHandshakeNone;
    int m_outputSelector = kHandshakeNone;
    int m_rtsState = 1;
    int m_dtrState = 1;
    int m_breakState = 0;
    uint32_t m_lineErrors = 0;
    uint8_t m_modemStatus = 0;
    bool m_haveErrorCounts = false;
    int m_errorCounts[5] = {};  // frame, overrun, parity, break, buffer overrun
    uint16_t m_receiveQueueSize;
    uint16_t m_transmitQueueSize;
    uint16_t m_xonLimit = 0;
    uint16_t m_xoffLimit = 128;
    std::string m_reason;
};
