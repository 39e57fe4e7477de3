// The simulated programmer as a PC parallel port's three registers see it: a
// state machine that drives the status lines from the host's control and data
// writes — compatibility-mode strobe and busy for bytes to the programmer, the
// IEEE 1284 nibble-mode negotiation, reverse transfer and termination for bytes
// from it — fed by the same protocol engine that serves the pseudo-terminal.
//
// Register values are the host's view: control bit 0 strobe, bit 1 auto-feed,
// bit 3 select-in; status bit 3 nFault, 4 Select, 5 PError, 6 nAck, 7 not-Busy.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sim {

class CPeer;

class CIeee1284Peripheral {
public:
    enum class Fault {
        None,
        NoPeripheral,  // nothing on the cable: status floats at 0x7F, writes vanish
        StuckAck,      // nAck never rises
        Slow,          // every status change takes delayUs to appear
        StopsMidByte,  // after the low nibble of a reply byte, the high one never comes
    };

    // Usually the simulated programmer (CEngine); any peer will do.
    explicit CIeee1284Peripheral(CPeer& engine);

    void SetFault(Fault fault, uint64_t delayUs = 0);

    uint8_t ReadStatus(uint64_t nowUs);
    void WriteControl(uint8_t value, uint64_t nowUs);
    void WriteData(uint8_t value, uint64_t nowUs);

    bool InNibbleMode() const;
    // Bytes the engine received through strobes, in order.
    const std::vector<uint8_t>& Received() const { return m_received; }
    // Handshake rules the host broke ("strobe while busy", …); a test expects none.
    const std::vector<std::string>& Violations() const { return m_violations; }

    // The idle status of compatibility mode: not busy, nAck high, no paper error,
    // selected, no fault.
    static constexpr uint8_t kIdleStatus = 0xD8;
    static constexpr uint8_t kNoPeripheralStatus = 0x7F;

private:
    enum class Phase {
        Compatibility,
        NegotiationRequested,  // host asked for nibble mode; we answered 0x38 on 0x78
        NegotiationStrobed,    // host pulsed strobe; waiting for its release
        NibbleIdle,            // reverse channel open, host not yet ready
        LowPresented,          // low nibble on the lines, nAck low
        LowAcknowledged,       // host took it, nAck high again
        HighPresented,
        TerminationRequested,  // host dropped 1284 Active; nAck low
        TerminationAcknowledged,
    };

    void SetStatus(uint8_t status, uint64_t nowUs);
    uint8_t CurrentStatus(uint64_t nowUs);
    // Moves engine output due by now into the reverse queue.
    void Collect(uint64_t nowUs);
    // In nibble mode with the host ready: presents the next low nibble if a byte
    // is waiting.
    void PresentIfReady(uint64_t nowUs);
    static uint8_t NibbleStatus(uint8_t nibble, bool ackLow);
    void Violation(const std::string& what);

    CPeer& m_engine;
    Fault m_fault = Fault::None;
    uint64_t m_delayUs = 0;

    Phase m_phase = Phase::Compatibility;
    uint8_t m_control = 0x08;
    uint8_t m_data = 0;
    bool m_hostReady = false;  // nibble mode: auto-feed set (HostBusy low)
    // Status changes in time order; the front is the one in force.
    struct Change {
        uint64_t atUs;
        uint8_t status;
    };
    std::deque<Change> m_changes{{0, kIdleStatus}};
    uint64_t m_busyUntilUs = 0;

    std::deque<uint8_t> m_reverse;  // reply bytes not yet sent back
    uint8_t m_currentByte = 0;
    bool m_stoppedMidByte = false;
    std::vector<uint8_t> m_received;
    std::vector<std::string> m_violations;
};

}  // namespace sim
