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
    // The pause before the reply is read.
    static constexpr uint32_t kSettleMs = 1;
    // Some 60 bytes at 115200 baud, well inside the receive queue at any rate.
    static constexpr uint32_t kStreamGatherMs = 5;

    // portNumber 0 is COM1; devicePath is where that port is on this machine.
    CSerialLink(CSystem& system, int portNumber, const std::string& devicePath);
    ~CSerialLink() override;

    uint32_t SetBaudRate(uint32_t rate) override;
    uint32_t GetBaudRate() override;
    int SetDataBits(int bits) override;
    int GetDataBits() override;
    char SetParity(char letter) override;
    char GetParity() override;
    int SetStopBits(int bits) override;
    int GetStopBits() override;
    int SetHandshake(int inputSelector, int outputSelector) override;

    int Write(const uint8_t* bytes, size_t count) override;
    int WriteChar(uint8_t byte) override;
    void BeginRead(CUserInterface* window, uint32_t timeoutMs) override;
    int ReadByte(CUserInterface* window, uint32_t timeoutMs) override;
    size_t ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                     uint32_t timeoutMs) override;
    int PurgeReceive() override;
    void PurgeTransmit() override;

    long WriteSome(const uint8_t* bytes, size_t count) override;
    long ReadSome(CUserInterface* window, uint8_t* buffer, size_t count,
                  uint32_t timeoutMs) override;
    Wire Kind() const override { return Wire::Serial; }

    int CheckConnection(uint32_t& flags) override;
    std::string LastError() const override;

    CPosixSerialPort& Port() { return m_port; }
    CPortChannel& Channel() { return m_channel; }

private:
    bool CtsOn();

    CPosixSerialPort m_port;
    CPortChannel m_channel;
    CPortSettings* m_settings;
    CLineStatus* m_lineStatus;
};
