/*
 * Gives each wire its default behaviour: the settings are recorded before the port may refuse
 * them, and bytes sent go nowhere.
 */
#include "link/Transport.h"

// Port numbers count from 0 here but from 1 in names: "COM" with 0 becomes "COM1".
CTransport::CTransport(const char* portKind, int portNumber)
    : m_portName(std::string(portKind) + std::to_string(portNumber + 1)) {}

CTransport::~CTransport() = default;

int CTransport::Configure(const CLineSettings& settings) {
    m_asked = settings;
    return ApplySettings(settings);
}

int CTransport::ApplySettings(const CLineSettings&) {
    return 0;
}

// Writes to a link that was never opened vanish; no answer ever comes.
long CTransport::Write(const uint8_t*, size_t count) {
    return static_cast<long>(count);
}

long CTransport::Read(CUserInterface*, uint8_t*, size_t, uint32_t) {
    return 0;
}

void CTransport::Purge(Queue) {}

int CTransport::CheckConnection(uint32_t& flags) {
    flags = 0;
    return 0;
}
