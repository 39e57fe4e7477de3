/*
 * Turns a serial port whose reads return at once into a channel with deadlines. Each timed read
 * notes its start tick, takes what the port already holds, and sleeps in WaitInput for the time
 * left, looping until data, the deadline, a failure or an interrupt. ReadByte serves single bytes
 * from m_input, which Fill loads in bulk; ReadBlock empties that same buffer first and then reads
 * straight into the caller's memory, so the two can be mixed without losing or reordering bytes.
 */
#include "link/PortChannel.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

#include "common/System.h"
#include "common/UserInterface.h"
#include "link/SerialPort.h"

CPortChannel::CPortChannel(CSerialPort& port, CSystem& system)
    : m_port(port), m_system(system), m_lastIdle(system.GetTickCount()) {
    // A port that has already failed leaves both helpers null, so Settings() and LineStatus() can
    // return null and callers have to check.
    if (m_port.LastError() != kSerialOk)
        return;
    m_settings = std::make_unique<CPortSettings>(m_port);
    m_settings->SetBaudRate(9600);
    m_lineStatus = std::make_unique<CLineStatus>(m_port);
    m_lineStatus->SetHandshake(kHandshakeNone, kHandshakeNone);
}

// The line status and the settings put back what they found, in that order,
// before the port is closed by its owner.
CPortChannel::~CPortChannel() {
    m_lineStatus.reset();
    m_settings.reset();
}

void CPortChannel::IdleIfDue(CUserInterface* window) {
    // Unsigned subtraction keeps the interval right when the tick counter wraps: from 0xFFFFFFF0
    // to 0x10 is 32 ms, so the call is due.
    const uint32_t now = m_system.GetTickCount();
    if (now - m_lastIdle < kIdleIntervalMs)
        return;
    // Stamped before Idle() runs, so a wait started from within Idle() does not find itself due
    // again at once.
    m_lastIdle = now;
    if (window)
        window->Idle();
}

namespace {
// A terminal has nothing to do while it waits: it sleeps to the deadline.
bool NeedsSlices(CUserInterface* window) {
    return window && window->NeedsIdleSlices();
}
int InterruptDescriptorOf(CUserInterface* window) {
    return window ? window->InterruptDescriptor() : -1;
}
}  // namespace

// A result of 0 means the deadline or merely the end of a slice, so callers loop and check the
// time themselves. With a 100 ms limit and slicing, 10 ms elapsed gives a 30 ms wait, 80 ms
// elapsed gives 20.
int CPortChannel::WaitInput(uint32_t start, uint32_t timeoutMs, CUserInterface* window) {
    const uint32_t elapsed = m_system.GetTickCount() - start;
    if (elapsed >= timeoutMs)
        return 0;
    const bool sliced = NeedsSlices(window);
    const uint32_t left = timeoutMs - elapsed;
    const uint32_t wait = sliced ? std::min(left, kIdleIntervalMs) : left;
    // Clamped because a larger value would turn negative as an int, which poll() takes as no time
    // limit.
    const int ready = m_port.WaitReadable(static_cast<int>(std::min<uint32_t>(wait, INT_MAX)),
                                          InterruptDescriptorOf(window));
    if (sliced)
        IdleIfDue(window);
    return ready;
}

int CPortChannel::Fill() {
    // Unserved bytes would be lost here, so call this only when Buffered() is 0; after a failed or
    // empty read the buffer stays validly empty.
    m_inputNext = m_inputEnd = 0;
    const int n = m_port.Read(m_input, sizeof m_input);
    if (n > 0)
        m_inputEnd = static_cast<size_t>(n);
    return n;
}

int CPortChannel::ReadByte(uint32_t timeoutMs, CUserInterface* window) {
    const uint32_t start = m_system.GetTickCount();
    for (;;) {
        if (Buffered() > 0)
            return m_input[m_inputNext++];
        // Once a read has taken all there was, the next byte is still on the line:
        // asking again before the poll would only draw an EAGAIN.
        if (m_readBeforeWait) {
            const int n = Fill();
            if (n < 0)
                return n;
            if (n > 0) {
                // A full 4096-byte read may have left more in the port, so the next round reads
                // again before waiting; a shorter one goes to the poll first.
                m_readBeforeWait = static_cast<size_t>(n) == sizeof m_input;
                continue;
            }
        }
        m_readBeforeWait = true;
        if (m_system.GetTickCount() - start >= timeoutMs)
            return kSerialTimeout;
        const int ready = WaitInput(start, timeoutMs, window);
        if (ready < 0)
            return m_port.LastError();
        // A person who stops the run must not sit out a day-long device time-out.
        if (ready == kWaitInterrupted || (window && window->InterruptRequested()))
            return kSerialTimeout;
    }
}

int CPortChannel::WriteByte(uint8_t byte, CUserInterface* window) {
    const int result = m_port.WriteByte(byte);
    // The pause follows the byte even when the write failed, and the write's result is what is
    // returned.
    if (m_interCharacterDelay != 0)
        WaitIdle(m_interCharacterDelay, window);
    return result;
}

int CPortChannel::WriteBlock(const uint8_t* bytes, size_t count) {
    return m_port.Write(bytes, count);
}

size_t CPortChannel::ReadBlock(uint8_t* buffer, size_t count, uint32_t timeoutMs,
                               CUserInterface* window) {
    const uint32_t start = m_system.GetTickCount();
    size_t got = std::min(count, Buffered());
    std::memcpy(buffer, m_input + m_inputNext, got);
    m_inputNext += got;
    while (got < count) {
        const int n = m_port.Read(buffer + got, count - got);
        if (n < 0)
            break;
        got += static_cast<size_t>(n);
        // Checked after the read, so even a zero time-out collects what has already arrived.
        if (got >= count || m_system.GetTickCount() - start >= timeoutMs)
            break;
        if (n == 0) {
            const int ready = WaitInput(start, timeoutMs, window);
            // A failure or interrupt only ends the block early: the caller sees a short count, not
            // an error code.
            if (ready < 0 || ready == kWaitInterrupted)
                break;
        }
        if (window && window->InterruptRequested())
            break;
    }
    buffer[got] = 0;
    return got;
}

void CPortChannel::WaitIdle(uint32_t milliseconds, CUserInterface* window) {
    // The steady clock, not the millisecond tick: a 1 ms pause is taken whole,
    // not cut short or doubled by where in a tick it began.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    const bool sliced = NeedsSlices(window);
    pollfd interrupt{InterruptDescriptorOf(window), POLLIN, 0};
    for (;;) {
        // Recomputed each round, so a ppoll() cut short by a signal resumes for the remainder;
        // sliced, 70 ms becomes about 30, 30 and 10.
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        const auto slice =
            sliced ? std::min<Clock::duration>(left, std::chrono::milliseconds(kIdleIntervalMs))
                   : left;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000),
                            static_cast<long>(ns % 1000000000)};
        if (::ppoll(interrupt.fd >= 0 ? &interrupt : nullptr, interrupt.fd >= 0 ? 1 : 0, &wait,
                    nullptr) > 0) {
            return;  // the person asked to stop
        }
        if (sliced)
            IdleIfDue(window);
    }
}

int CPortChannel::PurgeReceive() {
    m_inputNext = m_inputEnd = 0;
    m_readBeforeWait = true;
    return m_port.Purge(0, 0);
}
int CPortChannel::PurgeTransmit() {
    return m_port.Purge(1, 0);
}

int CPortChannel::SetQueueSizes(uint16_t receive, uint16_t xoffLimit, uint16_t transmit) {
    return m_port.SetQueueSizes(receive, xoffLimit, transmit);
}

int CPortChannel::BytesWaiting() {
    return m_port.BytesWaiting() + static_cast<int>(Buffered());
}

int CPortChannel::TakeErrors(uint32_t& flags) {
    flags = 0;
    if (!m_port.Usable())
        return m_port.LastError() != kSerialOk ? m_port.LastError() : kSerialGeneralError;
    // Taken before the clear. A pending error is returned with flags still 0; the line status is
    // refreshed only when there is none.
    const int error = m_port.LastError();
    m_port.ClearLastError();
    if (error != kSerialOk)
        return error;
    if (m_lineStatus) {
        m_lineStatus->Refresh();
        flags = m_lineStatus->ErrorFlags();
    }
    return kSerialOk;
}
