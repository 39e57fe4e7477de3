#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/Transport.h"

class CReceiveFile;
class CSystem;
struct CReceiveRequest;

// The end of an upload on both parallel transports: every received byte goes
// through here, the last six are held back until it is clear they are not the
// start of the closing status reply, so no byte of it reaches the file however
// the bytes were split into pieces, and a closing reply whose status is not 00
// is told apart from the one that ends a good upload.
class CUploadTrailer {
public:
    enum class Seen { Data, Complete, Failed };

    CUploadTrailer(CReceiveFile& file, const CReceiveRequest& request);
    Seen Take(uint8_t byte);
    // The data bytes received so far (held ones included).
    uint64_t DataBytes() const { return m_received > kLength ? m_received - kLength : 0; }
    uint64_t Received() const { return m_received; }
    // The programmer's status in a failing closing reply, as a message number.
    StatusCode FailureStatus() const;
    // False once a file write failed.
    bool Written() const { return !m_writeFailed; }

    static constexpr size_t kLength = 7;

private:
    CReceiveFile& m_file;
    const CReceiveRequest& m_request;
    uint8_t m_window[kLength] = {};
    uint64_t m_received = 0;
    bool m_writeFailed = false;
};

// Ends an upload: commits the file or abandons it with the line that says why.
StatusCode FinishUpload(CReceiveFile& file, CUploadTrailer& trailer, CUploadTrailer::Seen seen);

// The parallel port through the operating system's printer device (/dev/lpN, or
// the simulator's pseudo-terminal standing in for it): opened exclusively,
// every read and write bounded by a poll() deadline, replies read in pieces and
// complete when the text ends in the status reply CR LF d d CR LF ">". Reverse
// reads are the printer driver's IEEE 1284 support.
class CParallelFileLink : public CTransport {
public:
    static constexpr size_t kPieceSize = 1024;
    static constexpr uint32_t kReadSliceMs = 50;
    static constexpr uint32_t kWriteTimeoutMs = 2000;
    static constexpr uint32_t kProbeTimeoutMs = 1000;
    static constexpr uint32_t kUploadPieceTimeoutMs = 60000;
    static constexpr int kNotOpen = -801;

    // portNumber 0 is LPT1.
    CParallelFileLink(CSystem& system, int portNumber, const std::string& devicePath);
    ~CParallelFileLink() override;

    int Write(const uint8_t* bytes, size_t count) override;
    int WriteChar(uint8_t byte) override;
    int ReadByte(CUserInterface* window, uint32_t timeoutMs) override;
    size_t ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                     uint32_t timeoutMs) override;
    int CollectReply(CUserInterface* window, uint32_t timeoutMs, char* buffer, size_t size,
                     size_t& length) override;
    int PurgeReceive() override;
    void PurgeTransmit() override;

    int SendData(const uint8_t* bytes, size_t count) override;
    uint16_t ReadTransferByte(int mode) override;
    StatusCode ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                             const CReceiveRequest& request) override;

    // -801 when the device did not open or no programmer answers the probe.
    int CheckConnection(uint32_t& flags) override;
    std::string LastError() const override;

    bool Opened() const { return m_fd >= 0; }

private:
    // Reads what is there into buffer, waiting until deadlineMs (a tick count)
    // at the most; the number read, 0 at the deadline, -1 when the device failed.
    long ReadSome(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t startMs,
                  uint32_t timeoutMs);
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
