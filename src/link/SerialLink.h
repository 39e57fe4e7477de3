#pragma once

#include <string>

#include "link/PortChannel.h"
#include "link/PosixSerialPort.h"
#include "link/Transport.h"

class CSystem;

// The serial transport. It owns the port (and so the device) from construction
// to destruction; a port that failed to open makes every operation fail, and
// CheckConnection and LastError say why.
class CSerialLink : public CTransport {
public:
    static constexpr uint16_t kReceiveQueueSize = 4096;
    static constexpr uint16_t kOpenTransmitQueueSize = 2048;
    static constexpr uint16_t kXoffLimit = 1024;
    static constexpr uint16_t kTransmitQueueSize = 1024;
    // The pause before a reply is read.
    static constexpr uint32_t kSettleMs = 1;
    // Some 60 bytes at 115200 baud, well inside the receive queue at any rate.
    static constexpr uint32_t kStreamGatherMs = 5;

    // portNumber 0 is COM1; devicePath is where that port is on this machine.
    CSerialLink(CSystem& system, int portNumber, const std::string& devicePath);
    ~CSerialLink() override;

    CLineSettings Settings() const override;
    long Write(const uint8_t* bytes, size_t count) override;
    long Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs) override;
    void Purge(Queue queue) override;
    int CheckConnection(uint32_t& flags) override;
    std::string LastError() const override;
    Wire Kind() const override { return Wire::Serial; }

    CPosixSerialPort& Port() { return m_port; }
    CPortChannel& Channel() { return m_channel; }

protected:
    int ApplySettings(const CLineSettings& settings) override;

private:
    bool CtsOn();

    CPosixSerialPort m_port;
    CPortChannel m_channel;
    CPortSettings* m_settings;
    CLineStatus* m_lineStatus;
    // The first read after a write gives the line its moment to settle.
    bool m_wroteSinceRead = false;
};
