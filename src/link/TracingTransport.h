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

    CLineSettings Settings() const override { return m_inner->Settings(); }
    long Write(const uint8_t* bytes, size_t count) override;
    long Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs) override;
    void Purge(Queue queue) override;

    int CheckConnection(uint32_t& flags) override { return m_inner->CheckConnection(flags); }
    std::string LastError() const override { return m_inner->LastError(); }
    Wire Kind() const override { return m_inner->Kind(); }

protected:
    int ApplySettings(const CLineSettings& settings) override {
        return m_inner->Configure(settings);
    }

private:
    std::unique_ptr<CTransport> m_inner;
    CProtocolTrace& m_trace;
    // The last operation was a write.
    bool m_sending = false;
};
