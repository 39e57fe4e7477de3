#pragma once

#include <cstdint>

// The three registers of a PC parallel port as the host drives them: the
// handshakes of the register-level transport are written against this, so that
// they run on ppdev and, in the tests, on a simulated peripheral.
class CPortRegisters {
public:
    virtual ~CPortRegisters() = default;
    virtual uint8_t ReadStatus() = 0;
    virtual void WriteControl(uint8_t value) = 0;
    virtual void WriteData(uint8_t value) = 0;
};
