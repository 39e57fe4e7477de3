#include "link/SerialLink.h"

#include <algorithm>
#include <cstring>

#include "common/UserInterface.h"
#include "link/ReplyCollector.h"

CSerialLink::CSerialLink(CSystem& system, int portNumber, const std::string& devicePath)
    : CProgrammerLink(system, "COM", portNumber),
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
    if (m_awaitingResponse || !m_port.Usable() || !CtsOn())
        return -1;
    std::memcpy(m_transmitBuffer, bytes, std::min(count, kTransmitSize));
    // Bytes the queue could not take would be lost without a word: the command
    // fails instead.
    if (static_cast<size_t>(m_channel.WriteBlock(bytes, count)) != count)
        return -1;
    m_awaitingResponse = 1;
    return 0;
}

int CSerialLink::WriteChar(uint8_t byte) {
    if (!CtsOn())
        return kSerialTransmitFull;
    return m_channel.WriteByte(byte);
}

int CSerialLink::WaitResponse(CUserInterface* window, uint32_t timeoutMs) {
    CBusyCursor busy(window);
    CReplyCollector collector(m_response, kResponseSize);
    m_channel.WaitIdle(kSettleMs, window);
    for (;;) {
        const int byte = m_channel.ReadByte(timeoutMs, window);
        if (byte < 0 || collector.Take(static_cast<uint8_t>(byte)))
            break;
    }
    return EndReply(collector);
}

bool CSerialLink::ReadBlock(CUserInterface* window, size_t minimum, size_t count,
                            uint32_t timeoutMs) {
    CBusyCursor busy(window);
    m_channel.WaitIdle(kSettleMs, window);
    return EndBlock(m_channel.ReadBlock(reinterpret_cast<uint8_t*>(m_response),
                                        std::min(count, kResponseSize - 1), timeoutMs, window),
                    minimum);
}

int CSerialLink::PurgeReceive() {
    return m_channel.PurgeReceive();
}

void CSerialLink::PurgeTransmit() {
    m_channel.PurgeTransmit();
}
