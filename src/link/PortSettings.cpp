/*
 * Keeps the wanted line settings in fields and sends all four to the port on every change, so one
 * setter never disturbs what another has set.
 */
#include "link/PortSettings.h"

#include "link/SerialPort.h"

CPortSettings::CPortSettings(CSerialPort& port) : m_port(port) {
    // Has to come before ApplyAll(), which overwrites the line with the defaults, or the
    // destructor would restore those instead.
    m_port.GetLine(m_foundBaudRate, m_foundParity, m_foundDataBits, m_foundStopBits);
    ApplyAll();
}

CPortSettings::~CPortSettings() {
    m_port.SetLine(m_foundBaudRate, m_foundParity, m_foundDataBits, m_foundStopBits);
}

int CPortSettings::ApplyAll() {
    return m_port.SetLine(m_baudRate, m_parity, m_dataBits, m_stopBits);
}

namespace {
template <typename T>
int Change(T& field, T value, int (CPortSettings::*apply)(), CPortSettings& settings) {
    // The field takes the new value first because apply reads the fields; on refusal it reverts,
    // so a rejected rate at 9600 leaves BaudRate() at 9600.
    const T previous = field;
    field = value;
    const int result = (settings.*apply)();
    if (result != kSerialOk)
        field = previous;
    return result;
}
}  // namespace

int CPortSettings::SetBaudRate(uint32_t rate) {
    return Change(m_baudRate, rate, &CPortSettings::ApplyAll, *this);
}

int CPortSettings::SetParity(char letter) {
    return Change(m_parity, letter, &CPortSettings::ApplyAll, *this) == kSerialOk ? m_parity : 255;
}

int CPortSettings::SetDataBits(int bits) {
    return Change(m_dataBits, bits, &CPortSettings::ApplyAll, *this);
}

int CPortSettings::SetStopBits(int bits) {
    return Change(m_stopBits, bits, &CPortSettings::ApplyAll, *this);
}
