#pragma once

#include <memory>

#include "link/ProtocolTrace.h"
#include "link/Transport.h"

// The tap of the protocol trace: a transport around the real one that passes
// every operation on and shows the trace every burst at the moment it went out
// or came in, the data of downloads and uploads included. It is the only place
// the trace is fed from, so nothing in the link or in a transport has to
// remember to log.
class CTracingTransport : public CTransport {
public:
    CTracingTransport(std::unique_ptr<CTransport> inner, CProtocolTrace& trace);
    ~CTracingTransport() override;

    CTransport& Inner() { return *m_inner; }
    CProtocolTrace& Trace() { return m_trace; }

    uint32_t SetBaudRate(uint32_t rate) override { return m_inner->SetBaudRate(rate); }
    uint32_t GetBaudRate() override { return m_inner->GetBaudRate(); }
    int SetDataBits(int bits) override { return m_inner->SetDataBits(bits); }
    int GetDataBits() override { return m_inner->GetDataBits(); }
    char SetParity(char letter) override { return m_inner->SetParity(letter); }
    char GetParity() override { return m_inner->GetParity(); }
    int SetStopBits(int bits) override { return m_inner->SetStopBits(bits); }
    int GetStopBits() override { return m_inner->GetStopBits(); }
    int SetHandshake(int inputSelector, int outputSelector) override {
        return m_inner->SetHandshake(inputSelector, outputSelector);
    }

    int Write(const uint8_t* bytes, size_t count) override;
    int WriteChar(uint8_t byte) override;
    long WriteSome(const uint8_t* bytes, size_t count) override;
    void BeginRead(CUserInterface* window, uint32_t timeoutMs) override;
    int ReadByte(CUserInterface* window, uint32_t timeoutMs) override;
    size_t ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                     uint32_t timeoutMs) override;
    long ReadSome(CUserInterface* window, uint8_t* buffer, size_t count,
                  uint32_t timeoutMs) override;
    int CollectReply(CUserInterface* window, uint32_t timeoutMs, char* buffer, size_t size,
                     size_t& length) override;
    int PurgeReceive() override;
    int DiscardStale() override;
    void PurgeTransmit() override;

    int CheckConnection(uint32_t& flags) override { return m_inner->CheckConnection(flags); }
    std::string LastError() const override { return m_inner->LastError(); }
    Wire Kind() const override { return m_inner->Kind(); }

private:
    std::unique_ptr<CTransport> m_inner;
    CProtocolTrace& m_trace;
};
