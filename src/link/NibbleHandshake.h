#pragma once

#include <cstdint>

class CPortRegisters;
class CSystem;
class CUserInterface;

// The register-level handshakes of a programmer on a parallel port: bytes to it
// with the compatibility-mode strobe, bytes from it in IEEE 1284 reverse nibble
// mode, negotiated and terminated as that standard describes.
class CNibbleHandshake {
public:
    static constexpr int kTimedOut = -802;
    static constexpr uint32_t kDefaultByteTimeoutMs = 9000;

    CNibbleHandshake(CPortRegisters& registers, CSystem& system);

    // Milliseconds allowed for the first step of each byte (and for a
    // negotiation inside a read).
    void SetByteTimeout(uint32_t milliseconds) { m_byteTimeoutMs = milliseconds; }
    uint32_t ByteTimeout() const { return m_byteTimeoutMs; }
    // The person's interface whose idle hook runs during long waits, and whose
    // interrupt ends them; may be null.
    void SetWindow(CUserInterface* window) { m_window = window; }

    bool NegotiateNibbleMode(uint32_t timeoutMs);
    int TerminateNibbleMode();
    // 0–255, or kTimedOut.
    int ReadNibbleByte();
    // 0, or kTimedOut.
    int WriteStrobedByte(uint8_t byte);

    bool InNibbleMode() const { return m_nibbleMode; }
    // The last operation ended because the status lines read as nothing
    // connected (nAck, PError, Select and nFault high with Busy, the floating
    // lines of an empty port) through kNoPeripheralMs of its waiting: the
    // programmer went, and the wait gave up rather than sit out its time-out.
    // A silent programmer never shows it: idle it holds PError low.
    static constexpr uint32_t kNoPeripheralMs = 1000;
    bool PeripheralLost() const { return m_peripheralLost; }

private:
    // Waits until (status & mask) == value; the status read last is left in
    // m_status. False after the time-out, or when the person interrupts.
    bool WaitStatus(uint8_t mask, uint8_t value, uint32_t timeoutMs);
    // Notes a status reading; true once the lines have read empty long enough.
    bool ReadsEmpty(uint8_t status, uint64_t nowUs);
    // An operation starts: the empty reading is measured within it.
    void StartOperation();
    bool Negotiate(uint32_t timeoutMs);
    static uint8_t Nibble(uint8_t status);

    CPortRegisters& m_registers;
    CSystem& m_system;
    CUserInterface* m_window = nullptr;
    uint32_t m_byteTimeoutMs = kDefaultByteTimeoutMs;
    bool m_nibbleMode = false;
    uint8_t m_status = 0;
    // Since when the lines have read as an empty port.
    bool m_readingEmpty = false;
    uint64_t m_emptySinceUs = 0;
    bool m_peripheralLost = false;
};
