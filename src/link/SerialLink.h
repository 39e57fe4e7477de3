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

    // The file-data streams: downloads paced for the programmer's receive buffer,
    // uploads written to a file up to their closing status reply.
    uint16_t ReadTransferByte(int mode) override;
    int SendData(const uint8_t* bytes, size_t count) override;
    StatusCode ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                             const CReceiveRequest& request) override;

    int CheckConnection(uint32_t& flags) override;
    std::string LastError() const override;

    CPosixSerialPort& Port() { return m_port; }
    CPortChannel& Channel() { return m_channel; }

protected:
    // The clock the file-data streams pace themselves by.
    CSystem& m_system;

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
