#include "link/SerialLink.h"

CSerialLink::CSerialLink(CSystem& system, int portNumber, const std::string& devicePath)
    : CTransport("COM", portNumber),
      m_port(portNumber, devicePath, kReceiveQueueSize, kOpenTransmitQueueSize),
      m_channel(m_port, system),
      m_settings(m_channel.Settings()),
      m_lineStatus(m_channel.LineStatus()) {
    if (!m_settings)
        return;
    m_channel.SetQueueSizes(kReceiveQueueSize, kXoffLimit, 0);
    m_channel.SetQueueSizes(0, 0, kTransmitQueueSize);
}

CSerialLink::~CSerialLink() = default;

uint32_t CSerialLink::SetBaudRate(uint32_t rate) {
    m_baudRate = rate;
    if (m_settings)
        m_settings->SetBaudRate(rate);
    return GetBaudRate();
}

uint32_t CSerialLink::GetBaudRate() {
    return m_settings ? m_settings->BaudRate() : m_baudRate;
}

int CSerialLink::SetDataBits(int bits) {
    m_dataBits = bits;
    return m_settings ? m_settings->SetDataBits(bits) : 0;
}

int CSerialLink::GetDataBits() {
    return m_settings ? m_settings->DataBits() : m_dataBits;
}

char CSerialLink::SetParity(char letter) {
    m_parity = letter;
    if (m_settings)
        m_settings->SetParity(letter);
    return GetParity();
}

char CSerialLink::GetParity() {
    return m_settings ? m_settings->Parity() : m_parity;
}

int CSerialLink::SetStopBits(int bits) {
    m_stopBits = bits;
    return m_settings ? m_settings->SetStopBits(bits) : 0;
}

int CSerialLink::GetStopBits() {
    return m_settings ? m_settings->StopBits() : m_stopBits;
}

int CSerialLink::SetHandshake(int inputSelector, int outputSelector) {
    return m_lineStatus ? m_lineStatus->SetHandshake(inputSelector, outputSelector)
                        : m_port.LastError();
}

int CSerialLink::CheckConnection(uint32_t& flags) {
    return m_channel.TakeErrors(flags);
}

std::string CSerialLink::LastError() const {
    return m_port.Reason();
}

bool CSerialLink::CtsOn() {
    if (!m_lineStatus)
        return false;
    m_lineStatus->Refresh();
    return m_lineStatus->Cts();
}

int CSerialLink::Write(const uint8_t* bytes, size_t count) {
    if (!m_port.Usable() || !CtsOn())
        return -1;
    // Bytes the queue could not take would be lost without a word: the command
    // fails instead.
    return static_cast<size_t>(m_channel.WriteBlock(bytes, count)) == count ? 0 : -1;
}

int CSerialLink::WriteChar(uint8_t byte) {
    if (!CtsOn())
        return kSerialTransmitFull;
    return m_channel.WriteByte(byte);
}

void CSerialLink::BeginRead(CUserInterface* window, uint32_t) {
    m_channel.WaitIdle(kSettleMs, window);
}

int CSerialLink::ReadByte(CUserInterface* window, uint32_t timeoutMs) {
    return m_channel.ReadByte(timeoutMs, window);
}

size_t CSerialLink::ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                              uint32_t timeoutMs) {
    return m_channel.ReadBlock(buffer, count, timeoutMs, window);
}

int CSerialLink::PurgeReceive() {
    return m_channel.PurgeReceive();
}

void CSerialLink::PurgeTransmit() {
    m_channel.PurgeTransmit();
}

long CSerialLink::WriteSome(const uint8_t* bytes, size_t count) {
    if (!m_port.Usable())
        return kSerialGeneralError;
    // While the programmer holds CTS off nothing goes out: the link tries again.
    if (!CtsOn())
        return 0;
    const int accepted = m_channel.WriteBlock(bytes, count);
    if (accepted < 0)
        return accepted;
    if (static_cast<size_t>(accepted) < count) {
        if (!m_port.Usable())
            return kSerialGeneralError;
        // A full queue is the flow control doing its job, not a port fault.
        m_port.ClearLastError();
    }
    return accepted;
}

long CSerialLink::ReadSome(CUserInterface* window, uint8_t* buffer, size_t count,
                           uint32_t timeoutMs) {
    if (count == 0)
        return 0;
    // A stream arrives at the line rate: let it gather between wake-ups.
    m_channel.SetGatherMs(kStreamGatherMs);
    const int first = m_channel.ReadByte(timeoutMs, window);
    long got = 0;
    if (first >= 0) {
        buffer[got++] = static_cast<uint8_t>(first);
        while (static_cast<size_t>(got) < count) {
            const int next = m_channel.ReadByte(0, window);
            if (next < 0)
                break;
            buffer[got++] = static_cast<uint8_t>(next);
        }
    }
    m_channel.SetGatherMs(0);
    if (got > 0)
        return got;
    return first == kSerialTimeout || m_port.Usable() ? 0 : first;
}
