#pragma once

#include "link/PortRegisters.h"
#include "sim/Ieee1284Peripheral.h"

class CSystem;

// The simulator's IEEE 1284 peripheral behind the register interface, on the
// test's clock.
class CSimulatedPortRegisters : public CPortRegisters {
public:
    CSimulatedPortRegisters(sim::CIeee1284Peripheral& peripheral, CSystem& system)
        : m_peripheral(peripheral), m_system(system) {}

    uint8_t ReadStatus() override;
    void WriteControl(uint8_t value) override;
    void WriteData(uint8_t value) override;

private:
    sim::CIeee1284Peripheral& m_peripheral;
    CSystem& m_system;
};
