#pragma once

#include <memory>

#include "link/ProtocolTrace.h"
#include "link/Transport.h"

// The tap of the protocol trace: a transport around the real one that passes
// every operation on and shows the trace every byte that went out or came in.
// It is the only place the trace is fed from, so nothing in the link or in a
// transport has to remember to log.
class CTracingTransport : public CTransport {
public:
    CTracingTransport(std::unique_ptr<CTransport> inner, CProtocolTrace& trace);
    ~CTracingTransport() override;

    CTransport& Inner() { return *m_inner; }
    CProtocolTrace& Trace() { return m_trace; }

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
    int CollectReply(CUserInterface* window, uint32_t timeoutMs, char* buffer, size_t size,
                     size_t& length) override;
    int PurgeReceive() override;
    int DiscardStale() override;
    void PurgeTransmit() override;

    int CheckConnection(uint32_t& flags) override;
    std::string LastError() const override;

    int SendData(const uint8_t* bytes, size_t count) override;
    uint16_t ReadTransferByte(int mode) override;
    StatusCode ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                             const CReceiveRequest& request) override;

private:
    // The fields callers read and write on the transport itself (trailer, line
    // settings) are the inner transport's: copied in before and out after each
    // operation passed on.
    void FieldsIn();
    void FieldsOut();

    std::unique_ptr<CTransport> m_inner;
    CProtocolTrace& m_trace;
};
