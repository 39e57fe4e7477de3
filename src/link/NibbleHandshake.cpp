#include "link/NibbleHandshake.h"

#include <algorithm>

#include "common/System.h"
#include "common/UserInterface.h"
#include "link/PortRegisters.h"

namespace {

constexpr uint8_t kStatusAck = 0x40;
constexpr uint8_t kStatusNotBusy = 0x80;
// The later steps of a byte follow the first within this.
constexpr uint32_t kStepTimeoutMs = 500;
constexpr uint32_t kNegotiationTimeoutMs = 50;

// A byte's handshake normally completes within microseconds: spin that long,
// then sleep between reads with a growing pause, so that a wait of hours for a
// device operation costs almost no processor time.
constexpr uint64_t kSpinMicroseconds = 300;
constexpr uint32_t kFirstPauseMicroseconds = 20;
constexpr uint32_t kLongestPauseMicroseconds = 1000;
// A wait that has already lasted this long is a device operation, not a byte:
// its pauses may grow further, since noticing its end a few milliseconds late
// costs nothing, while a thousand wake-ups a second cost a few per cent of a core.
constexpr uint64_t kLongWaitMicroseconds = 1000000;
constexpr uint32_t kLongWaitPauseMicroseconds = 10000;
constexpr uint64_t kIdleIntervalMicroseconds = 30000;
// The reserved bits aside, an empty port's status lines.
constexpr uint8_t kSignalLines = 0xF8;
constexpr uint8_t kNoPeripheralLines = 0x78;

}  // namespace

CNibbleHandshake::CNibbleHandshake(CPortRegisters& registers, CSystem& system)
    : m_registers(registers), m_system(system) {}

uint8_t CNibbleHandshake::Nibble(uint8_t status) {
    uint8_t nibble = static_cast<uint8_t>((status >> 3) & 0x07);
    if ((status & kStatusNotBusy) == 0)
        nibble |= 0x08;
    return nibble;
}

bool CNibbleHandshake::WaitStatus(uint8_t mask, uint8_t value, uint32_t timeoutMs) {
    const uint64_t start = m_system.MonotonicMicroseconds();
    const uint64_t deadline = start + uint64_t{timeoutMs} * 1000u;
    uint64_t nextIdle = start + kIdleIntervalMicroseconds;
    uint32_t pause = 0;
    for (;;) {
        m_status = m_registers.ReadStatus();
        if ((m_status & mask) == value)
            return true;
        const uint64_t now = m_system.MonotonicMicroseconds();
        if (now >= deadline || ReadsEmpty(m_status, now))
            return false;
        if (m_window && now >= nextIdle) {
            m_window->Idle();
            if (m_window->InterruptRequested())
                return false;
            nextIdle = now + kIdleIntervalMicroseconds;
        }
        if (now - start >= kSpinMicroseconds) {
            const uint32_t longest = now - start >= kLongWaitMicroseconds
                                         ? kLongWaitPauseMicroseconds
                                         : kLongestPauseMicroseconds;
            pause = pause == 0 ? kFirstPauseMicroseconds : std::min(pause * 2, longest);
            m_system.SleepMicroseconds(
                static_cast<uint32_t>(std::min<uint64_t>(pause, deadline - now)));
        }
    }
}

bool CNibbleHandshake::ReadsEmpty(uint8_t status, uint64_t nowUs) {
    // A byte's nibble can show the same lines for a moment; only a reading
    // that lasts is an empty port.
    if ((status & kSignalLines) != kNoPeripheralLines) {
        m_readingEmpty = false;
        return false;
    }
    if (!m_readingEmpty)
        m_emptySinceUs = nowUs;
    m_readingEmpty = true;
    if (nowUs - m_emptySinceUs >= uint64_t{kNoPeripheralMs} * 1000u)
        m_peripheralLost = true;
    return m_peripheralLost;
}

void CNibbleHandshake::StartOperation() {
    m_readingEmpty = false;
    m_peripheralLost = false;
}

bool CNibbleHandshake::NegotiateNibbleMode(uint32_t timeoutMs) {
    StartOperation();
    return Negotiate(timeoutMs);
}

bool CNibbleHandshake::Negotiate(uint32_t timeoutMs) {
    m_registers.WriteControl(0x08);
    m_registers.WriteData(0x00);  // the extensibility request for nibble mode
    m_registers.WriteControl(0x02);
    // nAck low with PError, Select and nFault high.
    if (!WaitStatus(0x78, 0x38, timeoutMs))
        return false;
    m_registers.WriteControl(0x03);
    m_registers.WriteControl(0x00);
    // nAck high with PError low.
    if (!WaitStatus(0x60, 0x40, timeoutMs))
        return false;
    m_nibbleMode = true;
    return true;
}

int CNibbleHandshake::TerminateNibbleMode() {
    // Whatever happens below, the channel's state is no longer known: the next
    // read negotiates again rather than trusting a half-closed channel.
    m_nibbleMode = false;
    m_registers.WriteControl(0x08);
    if (!WaitStatus(kStatusAck, 0x00, kStepTimeoutMs))
        return kTimedOut;
    m_registers.WriteControl(0x0A);
    if (!WaitStatus(kStatusAck, kStatusAck, kStepTimeoutMs))
        return kTimedOut;
    m_registers.WriteControl(0x08);
    return 0;
}

int CNibbleHandshake::ReadNibbleByte() {
    StartOperation();
    if (!m_nibbleMode) {
        const uint64_t deadline =
            m_system.MonotonicMicroseconds() + uint64_t{m_byteTimeoutMs} * 1000u;
        while (!Negotiate(kNegotiationTimeoutMs)) {
            TerminateNibbleMode();
            if (m_system.MonotonicMicroseconds() >= deadline || m_peripheralLost ||
                (m_window && m_window->InterruptRequested()))
                return kTimedOut;
        }
    }
    m_registers.WriteControl(0x02);  // ready for data
    if (!WaitStatus(kStatusAck, 0x00, m_byteTimeoutMs))
        return kTimedOut;
    const uint8_t low = Nibble(m_status);
    m_registers.WriteControl(0x00);
    if (!WaitStatus(kStatusAck, kStatusAck, kStepTimeoutMs)) {
        m_registers.WriteData(1);
        return kTimedOut;
    }
    m_registers.WriteControl(0x02);
    if (!WaitStatus(kStatusAck, 0x00, kStepTimeoutMs)) {
        m_registers.WriteData(1);
        return kTimedOut;
    }
    const uint8_t high = Nibble(m_status);
    m_registers.WriteControl(0x00);
    // Until nAck is up again the lines may still show this byte's high nibble,
    // which the next read would take for its low one.
    if (!WaitStatus(kStatusAck, kStatusAck, kStepTimeoutMs))
        return kTimedOut;
    return high * 16 + low;
}

int CNibbleHandshake::WriteStrobedByte(uint8_t byte) {
    StartOperation();
    if (m_nibbleMode && TerminateNibbleMode() != 0)
        return kTimedOut;
    if (!WaitStatus(kStatusNotBusy, kStatusNotBusy, m_byteTimeoutMs))
        return kTimedOut;
    m_registers.WriteData(byte);
    m_registers.WriteControl(0x09);
    m_registers.WriteControl(0x08);
    if (!WaitStatus(kStatusAck, kStatusAck, m_byteTimeoutMs))
        return kTimedOut;
    return 0;
}
