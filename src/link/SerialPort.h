#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Result codes of the serial layer: 0 or a positive count is success.
inline constexpr int kSerialOk = 0;
inline constexpr int kSerialGeneralError = -801;  // a call of the operating system failed
inline constexpr int kSerialTimeout = -802;       // time-out, or no character available
inline constexpr int kSerialNotSupported = -803;
inline constexpr int kSerialTransmitFull = -805;  // queue full, or CTS off
inline constexpr int kSerialBreakFailed = -827;
inline constexpr int kSerialCloseFailed = -829;
inline constexpr int kSerialBadInputHandshake = -830;
inline constexpr int kSerialBadOutputHandshake = -832;
inline constexpr int kSerialAlreadyOpen = -838;  // already open in this process
inline constexpr int kSerialBadParity = -840;
inline constexpr int kSerialBadStopBits = -841;
inline constexpr int kSerialBadDataBits = -842;

// WaitReadable: the person asked to stop.
inline constexpr int kWaitInterrupted = 2;

// Lines and flags by the numbers the query and handshake operations use.
enum SerialLine : int {
    kLineDtr = 3,
    kLineRts = 4,
    kLineBreak = 7,
    kLineCts = 12,
    kLineDsr = 13,
    kLineRi = 14,
    kLineCd = 15,
    kLineOverrun = 25,
    kLineParityError = 26,
    kLineFramingError = 27,
    kLineBreakReceived = 28,
    kLineReceiveOverflow = 31,
};

// Handshake selectors.
enum SerialHandshake : int {
    kHandshakeNone = 0,
    kHandshakeXonXoff = 1,
    kHandshakeDtr = 3,   // input
    kHandshakeRts = 4,   // input
    kHandshakeCts = 12,  // output
    kHandshakeDsr = 13,  // output; as input selector "not supported"
    kHandshakeOutputUnsupported = 15,
};

// Accumulated line errors, in the bits TakeErrors reports.
enum SerialErrorFlag : uint32_t {
    kErrorParity = 1,
    kErrorFraming = 2,
    kErrorReceiveOverflow = 4,
    kErrorOverrun = 8,
    kErrorBreak = 16,
};

// The modem-status byte.
enum ModemStatusBit : uint8_t {
    kModemCts = 0x10,
    kModemDsr = 0x20,
    kModemRing = 0x40,
    kModemCd = 0x80,
};

struct CQueueStatus {
    size_t bytesWaiting = 0;
    size_t receiveQueueSize = 0;
    size_t bytesQueued = 0;
    size_t transmitQueueSize = 0;
    uint32_t flags = 0;  // 2: transmission held; 1: XOFF sent
};

// A serial port as a byte channel with its own error vocabulary. Nothing here
// knows the programmer's command set.
class CSerialPort {
public:
    explicit CSerialPort(int portNumber) : m_portNumber(portNumber) {}
    virtual ~CSerialPort() = default;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Reads and accumulates the line errors, and reads the modem status.
    virtual void RefreshModemStatus() = 0;
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual int ReadQueueStatus(CQueueStatus& status) = 0;
    virtual int SetQueueSizes(uint16_t receive, uint16_t xoffLimit, uint16_t transmit) = 0;
    virtual int SetHandshake(int inputSelector, int outputSelector) = 0;
    virtual void GetHandshake(int& inputSelector, int& outputSelector) const = 0;
    // 1 sets, 0 clears, -1 queries.
    virtual int SetBreak(int state) = 0;
    // value -1 queries the line; DTR, RTS and break can be set to 0 or 1.
    virtual int LineControl(int line, int value) = 0;
    virtual int SetLine(uint32_t baudRate, char parity, int dataBits, int stopBits) = 0;
    virtual int GetLine(uint32_t& baudRate, char& parity, int& dataBits, int& stopBits) = 0;
    // Two bits per line, then the accumulated errors and modem status are cleared.
    virtual int ReadLineState(uint8_t state[4]) = 0;
    // The number of bytes accepted.
    virtual int Write(const uint8_t* bytes, size_t count) = 0;
    virtual int TransmitPriority(uint8_t byte) = 0;
    // One byte, or kSerialTimeout when none is waiting.
    virtual int ReadByte() = 0;
    virtual int Read(uint8_t* buffer, size_t count) = 0;
    // direction 1 transmit, 0 receive; see the implementation for count.
    virtual int Purge(int direction, size_t count) = 0;
    // 1: DTR as set, 2: RTS as set, otherwise whether that modem-status bit is set.
    virtual int ModemLine(int which) = 0;
    virtual int BytesWaiting() = 0;
    // Waits for input without spinning: 1 when input (or the end of it) is there,
    // 0 after timeoutMs, negative when the port is unusable or its peer hung up,
    // kWaitInterrupted when interruptFd (unless -1) turned readable first.
    virtual int WaitReadable(int timeoutMs, int interruptFd) = 0;
    // False once opening failed or the peer hung up; stays so until reopened.
    virtual bool Usable() const = 0;
    // Why the port is not usable, in one line; empty while it is.
    virtual std::string Reason() const = 0;

    int WriteByte(uint8_t byte) { return Write(&byte, 1) == 1 ? kSerialOk : m_lastError; }
    int WriteString(const char* text);

    int LastError() const { return m_lastError; }
    void ClearLastError() { m_lastError = kSerialOk; }

protected:
    int Fail(int code) {
        m_lastError = code;
        return code;
    }

    const int m_portNumber;
    int m_lastError = kSerialOk;
};
