#include "link/Transport.h"

#include "link/SerialPort.h"

CTransport::CTransport(const char* portKind, int portNumber)
    : m_portName(std::string(portKind) + std::to_string(portNumber + 1)) {}

CTransport::~CTransport() = default;

uint32_t CTransport::SetBaudRate(uint32_t rate) {
    m_baudRate = rate;
    return GetBaudRate();
}
uint32_t CTransport::GetBaudRate() {
    return m_baudRate;
}
int CTransport::SetDataBits(int bits) {
    m_dataBits = bits;
    return 0;
}
int CTransport::GetDataBits() {
    return m_dataBits;
}
char CTransport::SetParity(char letter) {
    m_parity = letter;
    return GetParity();
}
char CTransport::GetParity() {
    return m_parity;
}
int CTransport::SetStopBits(int bits) {
    m_stopBits = bits;
    return 0;
}
int CTransport::GetStopBits() {
    return m_stopBits;
}
int CTransport::SetHandshake(int, int) {
    return 0;
}

int CTransport::Write(const uint8_t*, size_t) {
    return 0;
}
int CTransport::WriteChar(uint8_t) {
    return 0;
}
void CTransport::BeginRead(CUserInterface*, uint32_t) {}
int CTransport::ReadByte(CUserInterface*, uint32_t) {
    return kSerialTimeout;
}
size_t CTransport::ReadBlock(CUserInterface*, uint8_t* buffer, size_t, uint32_t) {
    buffer[0] = 0;
    return 0;
}
int CTransport::CollectReply(CUserInterface*, uint32_t, char*, size_t, size_t&) {
    return kCollectByBytes;
}
int CTransport::PurgeReceive() {
    return 0;
}
void CTransport::PurgeTransmit() {}

int CTransport::CheckConnection(uint32_t& flags) {
    flags = 0;
    return 0;
}
std::string CTransport::LastError() const {
    return {};
}

// A link that was never opened sends nothing, and says so.
long CTransport::WriteSome(const uint8_t*, size_t) {
    return -1;
}
long CTransport::ReadSome(CUserInterface* window, uint8_t* buffer, size_t count,
                          uint32_t timeoutMs) {
    if (count == 0)
        return 0;
    const int byte = ReadByte(window, timeoutMs);
    if (byte == kSerialTimeout)
        return 0;
    if (byte < 0)
        return byte;
    buffer[0] = static_cast<uint8_t>(byte);
    return 1;
}
