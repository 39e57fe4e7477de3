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

int CSerialLink::ApplySettings(const CLineSettings& settings) {
    if (!m_settings)
        return m_port.LastError();
    // Every value is tried, so that one refused does not hold back the others.
    int first = 0;
    const auto keep = [&first](int result) {
        if (first == 0 && result != 0)
            first = result;
    };
    keep(m_settings->SetBaudRate(settings.baudRate));
    if (m_settings->SetParity(settings.parity) != settings.parity)
        keep(kSerialBadParity);
    keep(m_settings->SetDataBits(settings.dataBits));
    keep(m_settings->SetStopBits(settings.stopBits));
    keep(m_lineStatus->SetHandshake(settings.handshakeInput, settings.handshakeOutput));
    return first;
}

CLineSettings CSerialLink::Settings() const {
    CLineSettings now = AskedSettings();
    if (m_settings) {
        now.baudRate = m_settings->BaudRate();
        now.parity = m_settings->Parity();
        now.dataBits = m_settings->DataBits();
        now.stopBits = m_settings->StopBits();
    }
    return now;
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
    // Refreshed first so that the decision rests on the line's present state.
    m_lineStatus->Refresh();
    return m_lineStatus->Cts();
}

long CSerialLink::Write(const uint8_t* bytes, size_t count) {
    m_wroteSinceRead = true;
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

long CSerialLink::Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs) {
    if (count == 0)
        return 0;
    if (m_wroteSinceRead) {
        m_wroteSinceRead = false;
        m_channel.WaitIdle(kSettleMs, window);
    }
    // A stream arrives at the line rate: let it gather between wake-ups.
    if (count > 1)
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

void CSerialLink::Purge(Queue queue) {
    m_channel.PurgeReceive();
    if (queue == Queue::Both)
        m_channel.PurgeTransmit();
}
