#pragma once

#include <memory>
#include <string>

#include "link/ProgrammerLink.h"
#include "link/SerialLink.h"

// The protocol over a serial transport on a device path, made in one step as
// the main window makes it, with the serial side still in reach.
class CSerialTestLink : public CProgrammerLink {
public:
    CSerialTestLink(CSystem& system, int portNumber, const std::string& devicePath)
        : CSerialTestLink(system, new CSerialLink(system, portNumber, devicePath)) {}

    CSerialLink& Serial() { return m_serial; }
    CPosixSerialPort& Port() { return m_serial.Port(); }
    CPortChannel& Channel() { return m_serial.Channel(); }

private:
    CSerialTestLink(CSystem& system, CSerialLink* serial)
        : CProgrammerLink(system, std::unique_ptr<CTransport>(serial)), m_serial(*serial) {}

    CSerialLink& m_serial;
};
