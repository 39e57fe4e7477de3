#pragma once

#include <string>

#include "link/PortChannel.h"
#include "link/PosixSerialPort.h"
#include "link/ProgrammerLink.h"

// The programmer link on a serial port. It owns the port (and so the device)
// from construction to destruction; a port that failed to open makes every
// operation fail, and CheckConnection and LastError say why.
class CSerialLink : public CProgrammerLink {
public:
    static constexpr uint16_t kReceiveQueueSize = 4096;
    static constexpr uint16_t kOpenTransmitQueueSize = 2048;
    static constexpr uint16_t kXoffLimit = 1024;
    static constexpr uint16_t kTransmitQueueSize = 1024;
    // The pause before the reply is read.
    static constexpr uint32_t kSettleMs = 1;

    // portNumber 0 is COM1; devicePath is where that port is on this machine.
    CSerialLink(CSystem& system, int portNumber, const std::string& devicePath);
    ~CSerialLink() override;

    uint32_t SetBaudRate(uint32_t rate) override;
    uint32_t GetBaudRate() override;
    int SetDataBits(int bits) override;
    int GetDataBits() override;
    int WaitResponse(CUserInterface* window, uint32_t timeoutMs) override;
    bool ReadBlock(CUserInterface* window, size_t minimum, size_t count,
                   uint32_t timeoutMs) override;
    int CheckConnection(uint32_t& flags) override;
    char SetParity(char letter) override;
    char GetParity() override;
    int WriteChar(uint8_t byte) override;
    int PurgeReceive() override;
    int Write(const uint8_t* bytes, size_t count) override;
    int SetHandshake(int inputSelector, int outputSelector) override;
    uint16_t ReadTransferByte(int mode) override;
    int SendData(const uint8_t* bytes, size_t count) override;
    StatusCode ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                             const CReceiveRequest& request) override;
    int SetStopBits(int bits) override;
    int GetStopBits() override;
    void PurgeTransmit() override;
    std::string LastError() const override;

    CPosixSerialPort& Port() { return m_port; }
    CPortChannel& Channel() { return m_channel; }

private:
    bool CtsOn();
    // Puts a received byte into the trailer window; true when it completed the trailer.
    bool TakeTransferByte(uint8_t byte);

    // Bytes sent since the last pacing pause, across SendData calls.
    uint32_t m_sentSincePause = 0;
    // The person's interface during an upload, for ReadTransferByte's idle calls.
    CUserInterface* m_transferWindow = nullptr;

    CPosixSerialPort m_port;
    CPortChannel m_channel;
    CPortSettings* m_settings;
    CLineStatus* m_lineStatus;
};
