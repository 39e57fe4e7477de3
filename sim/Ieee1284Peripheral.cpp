/*
 * Plays the device end of a parallel port, turning register writes into handshake steps and
 * carrying bytes to and from a CPeer. WriteControl moves the phase on; its answers go through
 * SetStatus into a queue of timed status changes, from which ReadStatus takes the one in force.
 * Replies come from the peer's Poll into m_reverse and leave as two nibbles per byte. Times are
 * the caller's microseconds, cut to milliseconds for the peer. The data register must be written
 * before the control write that uses it.
 */
#include "sim/Ieee1284Peripheral.h"

#include <algorithm>

#include "sim/Engine.h"

namespace sim {

namespace {

constexpr uint8_t kStrobe = 0x01;
constexpr uint8_t kAutoFeed = 0x02;
constexpr uint8_t kSelectIn = 0x08;
constexpr uint8_t kAck = 0x40;
constexpr uint8_t kNotBusy = 0x80;
// The peripheral answers a nibble-mode request with nAck low and PError, Select
// and nFault high.
constexpr uint8_t kNegotiationAnswer = 0xB8;
// Reverse channel open: nAck high, PError low, Select low (nibble mode accepted).
constexpr uint8_t kNibbleIdle = 0xC0;
// How long nAck stays low after a strobed byte.
constexpr uint64_t kAckPulseUs = 5;

}  // namespace

CIeee1284Peripheral::CIeee1284Peripheral(CPeer& engine) : m_engine(engine) {}

void CIeee1284Peripheral::SetFault(Fault fault, uint64_t delayUs) {
    m_fault = fault;
    m_delayUs = fault == Fault::Slow ? delayUs : 0;
}

bool CIeee1284Peripheral::InNibbleMode() const {
    return m_phase != Phase::Compatibility && m_phase != Phase::NegotiationRequested &&
           m_phase != Phase::NegotiationStrobed;
}

void CIeee1284Peripheral::Violation(const std::string& what) {
    m_violations.push_back(what);
}

void CIeee1284Peripheral::SetStatus(uint8_t status, uint64_t nowUs) {
    // Never earlier than the last queued change, so the queue stays in time order when the delay
    // shrinks: after a change due at 1100, one made at 200 without delay also waits until 1100.
    // CurrentStatus leaves at least one entry, so back() is valid.
    const uint64_t at = std::max(nowUs + m_delayUs, m_changes.back().atUs);
    m_changes.push_back({at, status});
}

uint8_t CIeee1284Peripheral::CurrentStatus(uint64_t nowUs) {
    while (m_changes.size() > 1 && m_changes[1].atUs <= nowUs)
        m_changes.pop_front();
    uint8_t status = m_changes.front().status;
    // Masked on reading only, so the queue keeps the real nAck level for when the fault is lifted.
    if (m_fault == Fault::StuckAck)
        status &= static_cast<uint8_t>(~kAck);
    return status;
}

// Nibble bits 0 to 2 become status bits 3 to 5. Nibble 5 with nAck low gives 0x08 + 0x20 + 0x80 =
// 0xA8.
uint8_t CIeee1284Peripheral::NibbleStatus(uint8_t nibble, bool ackLow) {
    uint8_t status = static_cast<uint8_t>(((nibble & 1) << 3) | (((nibble >> 1) & 1) << 4) |
                                          (((nibble >> 2) & 1) << 5));
    if ((nibble & 8) == 0)
        status |= kNotBusy;  // the Busy line carries the top bit, inverted by the port
    if (!ackLow)
        status |= kAck;
    return status;
}

void CIeee1284Peripheral::Collect(uint64_t nowUs) {
    const std::vector<uint8_t> due = m_engine.Poll(nowUs / 1000);
    m_reverse.insert(m_reverse.end(), due.begin(), due.end());
}

void CIeee1284Peripheral::PresentIfReady(uint64_t nowUs) {
    if (m_phase != Phase::NibbleIdle || !m_hostReady || m_reverse.empty())
        return;
    m_currentByte = m_reverse.front();
    m_reverse.pop_front();
    SetStatus(NibbleStatus(m_currentByte & 0x0F, true), nowUs);
    m_phase = Phase::LowPresented;
}

uint8_t CIeee1284Peripheral::ReadStatus(uint64_t nowUs) {
    if (m_fault == Fault::NoPeripheral)
        return kNoPeripheralStatus;
    Collect(nowUs);
    PresentIfReady(nowUs);
    return CurrentStatus(nowUs);
}

void CIeee1284Peripheral::WriteData(uint8_t value, uint64_t nowUs) {
    (void)nowUs;
    m_data = value;
}

void CIeee1284Peripheral::WriteControl(uint8_t value, uint64_t nowUs) {
    // Strobe edges come from comparing old and new values. The new one is stored even with no
    // peripheral, so edges are right once that fault is lifted.
    const uint8_t old = m_control;
    m_control = value;
    if (m_fault == Fault::NoPeripheral)
        return;
    Collect(nowUs);
    const bool strobeRises = (old & kStrobe) == 0 && (value & kStrobe) != 0;
    const bool strobeFalls = (old & kStrobe) != 0 && (value & kStrobe) == 0;

    switch (m_phase) {
        case Phase::Compatibility:
            if (strobeRises && (CurrentStatus(nowUs) & kNotBusy) == 0)
                Violation("strobe while busy");
            // The byte is taken on the trailing edge of strobe. Status goes to 0x18 (busy, nAck
            // low) and returns to 0xD8 after 5 us, so a strobe rising 3 us after that edge counts
            // as a violation.
            if (strobeFalls && (value & kSelectIn) != 0) {
                m_received.push_back(m_data);
                m_engine.Receive(&m_data, 1, nowUs / 1000);
                SetStatus(kIdleStatus & static_cast<uint8_t>(~(kNotBusy | kAck)), nowUs);
                SetStatus(kIdleStatus, nowUs + kAckPulseUs);
            } else if (value == kAutoFeed && (old & kSelectIn) != 0) {
                // In IEEE 1284 negotiation the data byte names the wanted mode, and 0x00 is nibble
                // mode. Any other value leaves phase and status as they were.
                if (m_data != 0x00) {
                    Violation("request for a mode other than nibble mode");
                    return;
                }
                m_phase = Phase::NegotiationRequested;
                SetStatus(kNegotiationAnswer, nowUs);
            }
            return;
        case Phase::NegotiationRequested:
            if (value == (kAutoFeed | kStrobe)) {
                m_phase = Phase::NegotiationStrobed;
            } else if (value == kSelectIn) {
                m_phase = Phase::TerminationRequested;
                SetStatus(kNegotiationAnswer, nowUs);
            }
            return;
        case Phase::NegotiationStrobed:
            if (value == 0x00) {
                m_phase = Phase::NibbleIdle;
                m_hostReady = false;
                SetStatus(kNibbleIdle, nowUs);
            }
            return;
        case Phase::TerminationRequested:
            if (value == (kSelectIn | kAutoFeed)) {
                m_phase = Phase::TerminationAcknowledged;
                SetStatus(kIdleStatus, nowUs);
            }
            return;
        case Phase::TerminationAcknowledged:
            if (value == kSelectIn)
                m_phase = Phase::Compatibility;
            return;
        case Phase::NibbleIdle:
        case Phase::LowPresented:
        case Phase::LowAcknowledged:
        case Phase::HighPresented:
            break;
    }

    // Reverse channel open.
    if (strobeRises)
        Violation("strobe in nibble mode");
    // Checked before the nibble steps, so the host can leave from any of them, even after a
    // mid-byte stop. Replies still in m_reverse wait for the next negotiation.
    if ((value & kSelectIn) != 0) {
        // The host leaves nibble mode: nAck low until it acknowledges with auto-feed.
        m_phase = Phase::TerminationRequested;
        m_hostReady = false;
        SetStatus(kNibbleIdle & static_cast<uint8_t>(~kAck), nowUs);
        return;
    }
    const bool ready = (value & kAutoFeed) != 0;
    // One byte takes four auto-feed changes. For 0x4A, set shows 0x10 (low nibble A, nAck low),
    // clear 0x50, set 0xA0 (high nibble 4), clear 0xC0. If no byte is waiting when the host gets
    // ready, a later ReadStatus presents it.
    if (m_phase == Phase::NibbleIdle) {
        m_hostReady = ready;
        PresentIfReady(nowUs);
    } else if (m_phase == Phase::LowPresented && !ready) {
        m_phase = Phase::LowAcknowledged;
        SetStatus(NibbleStatus(m_currentByte & 0x0F, false), nowUs);
        if (m_fault == Fault::StopsMidByte)
            m_stoppedMidByte = true;
    } else if (m_phase == Phase::LowAcknowledged && ready) {
        if (m_stoppedMidByte)
            return;
        m_phase = Phase::HighPresented;
        SetStatus(NibbleStatus(static_cast<uint8_t>(m_currentByte >> 4), true), nowUs);
    } else if (m_phase == Phase::HighPresented && !ready) {
        m_phase = Phase::NibbleIdle;
        m_hostReady = false;
        SetStatus(kNibbleIdle, nowUs);
    }
}

}  // namespace sim
