/*
 * Passes each register access to the simulated peripheral together with the current time of
 * m_system, so its timing follows that clock.
 */
#include "testing/SimulatedPortRegisters.h"

#include "common/System.h"

uint8_t CSimulatedPortRegisters::ReadStatus() {
    return m_peripheral.ReadStatus(m_system.MonotonicMicroseconds());
}

void CSimulatedPortRegisters::WriteControl(uint8_t value) {
    m_peripheral.WriteControl(value, m_system.MonotonicMicroseconds());
}

void CSimulatedPortRegisters::WriteData(uint8_t value) {
    m_peripheral.WriteData(value, m_system.MonotonicMicroseconds());
}
