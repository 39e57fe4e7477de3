#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/LineStatus.h"
#include "link/PortSettings.h"

class CSerialPort;
class CSystem;
class CUserInterface;

// A port as a channel with time-outs. Every wait sleeps in poll() with a
// deadline; nothing spins. For a person's interface that needs idle calls (a
// window that must keep painting) the wait is sliced so that they come at least
// every 30 ms; one that needs none (a terminal) sleeps in one poll() to the
// deadline, beside its interrupt descriptor, so that an interrupt ends the wait
// at once. A wait also ends at once when the port's peer hangs up.
//
// Bytes are read from the port as many as are there, one read() per wake-up,
// and served from a buffer: a reply costs a few system calls, not two a byte.
class CPortChannel {
public:
    static constexpr uint32_t kIdleIntervalMs = 30;
    static constexpr size_t kInputBufferSize = 4096;

    // Creates the settings (9600 N 8 1) and the line status (no handshake)
    // unless the port already failed.
    CPortChannel(CSerialPort& port, CSystem& system);
    ~CPortChannel();
    CPortChannel(const CPortChannel&) = delete;
    CPortChannel& operator=(const CPortChannel&) = delete;

    // The next byte, kSerialTimeout after timeoutMs of silence, or another
    // negative code when the port is unusable.
    int ReadByte(uint32_t timeoutMs, CUserInterface* window);
    int WriteByte(uint8_t byte, CUserInterface* window = nullptr);
    // The number of bytes the port accepted.
    int WriteBlock(const uint8_t* bytes, size_t count);
    // Up to count bytes within timeoutMs for the whole block; buffer must take
    // count + 1, as it is NUL-terminated. The number read.
    size_t ReadBlock(uint8_t* buffer, size_t count, uint32_t timeoutMs, CUserInterface* window);
    void WaitIdle(uint32_t milliseconds, CUserInterface* window);
    // Drops what the port holds and what was read from it but not yet served.
    int PurgeReceive();
    int PurgeTransmit();
    int SetQueueSizes(uint16_t receive, uint16_t xoffLimit, uint16_t transmit);
    // Received and not yet served, in the port and in the buffer.
    int BytesWaiting();
    // The port's failure (cleared once read, except a port that cannot be used,
    // which keeps failing), else 0 with the line-error flags.
    int TakeErrors(uint32_t& flags);

    CPortSettings* Settings() { return m_settings.get(); }
    CLineStatus* LineStatus() { return m_lineStatus.get(); }
    void SetInterCharacterDelay(uint32_t milliseconds) { m_interCharacterDelay = milliseconds; }

private:
    // Waits up to the deadline (or one idle slice) for input: 1, 0, negative,
    // or kWaitInterrupted.
    int WaitInput(uint32_t start, uint32_t timeoutMs, CUserInterface* window);
    void IdleIfDue(CUserInterface* window);
    // One read() of whatever the port holds into the empty buffer: the number
    // read, 0 for none, or negative when the port failed.
    int Fill();
    size_t Buffered() const { return m_inputEnd - m_inputNext; }

    CSerialPort& m_port;
    CSystem& m_system;
    uint32_t m_interCharacterDelay = 0;
    uint32_t m_lastIdle = 0;
    std::unique_ptr<CPortSettings> m_settings;
    std::unique_ptr<CLineStatus> m_lineStatus;
    uint8_t m_input[kInputBufferSize] = {};
    size_t m_inputNext = 0;
    size_t m_inputEnd = 0;
    bool m_readBeforeWait = true;
};
