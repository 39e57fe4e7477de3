#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/Transport.h"

class CSystem;

// The parallel port through the operating system's printer device (/dev/lpN, or
// the simulator's pseudo-terminal standing in for it): opened exclusively,
// every read and write bounded by a poll() deadline. Reverse reads are the
// printer driver's IEEE 1284 support. The programmer answers the probe of an
// empty command line before the port counts as connected.
class CParallelFileLink : public CTransport {
public:
    static constexpr uint32_t kReadSliceMs = 50;
    static constexpr uint32_t kWriteTimeoutMs = 2000;
    static constexpr uint32_t kProbeTimeoutMs = 1000;
    static constexpr int kNotOpen = -801;

    // portNumber 0 is LPT1.
    CParallelFileLink(CSystem& system, int portNumber, const std::string& devicePath);
    ~CParallelFileLink() override;

    long Write(const uint8_t* bytes, size_t count) override;
    long Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs) override;
    void Purge(Queue queue) override;
    Wire Kind() const override { return Wire::PrinterDevice; }

    // -801 when the device did not open or no programmer answers the probe.
    int CheckConnection(uint32_t& flags) override;
    std::string LastError() const override;

    bool Opened() const { return m_fd >= 0; }

private:
    // Reads what is there into buffer, waiting until timeoutMs after startMs
    // (a tick count) at the most; the number read, 0 at the deadline, -1 when
    // the device failed.
    long ReadFrom(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t startMs,
                  uint32_t timeoutMs);
    // The device failed under a read or a write: from now on LastError says so.
    void Lost();
    bool WriteAll(const uint8_t* bytes, size_t count, uint32_t timeoutMs);
    bool Probe();

    CSystem& m_system;
    std::string m_path;
    std::string m_error;
    int m_fd = -1;
    bool m_isTerminal = false;
    bool m_probed = false;
    bool m_answered = false;
};
