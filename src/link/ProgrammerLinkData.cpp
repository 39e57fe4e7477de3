// The bytes of the link on the wire: the units every transaction is made of
// (a command written, a reply collected by the wire's rule, a block read), and
// the two file-data transactions, the download and the upload.
#include <algorithm>
#include <cstring>

#include "common/System.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "link/ReplyCollector.h"
#include "link/SerialPort.h"
#include "link/StopSignal.h"
#include "link/UploadFraming.h"
#include "link/WireCommands.h"
#include "resources/StringTable.h"

namespace {

constexpr uint32_t kDownloadSettleMs = 2000;
constexpr uint32_t kUploadSettleMs = 100;
constexpr uint32_t kUploadTimeout = 10000;
// Serial downloads: the programmer's receive buffer keeps up with 501 bytes,
// then needs 100 ms; a byte flow control holds back is tried again every 500 ms,
// and a programmer that takes none for 10 s is not coming back.
constexpr uint32_t kPacingBurst = 501;
constexpr uint32_t kPacingPauseMs = 100;
constexpr uint32_t kRetryIntervalMs = 500;
constexpr uint32_t kSendRetryLimitMs = 10000;
// How long a closing reply inside binary data must be followed by silence
// before it counts as the end: the programmer sends nothing after it.
constexpr uint32_t kBinaryClosingQuietMs = 300;
constexpr uint64_t kProgressUnit = 1024;
constexpr size_t kUploadPiece = 1024;
// Replies: the register port's programmer may set the prompt's top bit; a
// peripheral that streams this many bytes without a prompt is not answering.
constexpr uint8_t kHighPrompt = 187;
constexpr size_t kRegisterReplyLimit = 65536;
// Over the printer device a reply is at most one piece of the device: a longer
// text without its status ending is not a reply of this programmer.
constexpr size_t kPrinterReplyLimit = 1024;
// A byte waiting behind a reply on the register port shows within this.
constexpr uint32_t kQuickLookMs = 2;

}  // namespace

// --- the units of a transaction ----------------------------------------------------

int CProgrammerLink::WriteCommand(const uint8_t* bytes, size_t count) {
    if (m_transport->Write(bytes, count) != static_cast<long>(count))
        return -1;
    m_lastSent.assign(reinterpret_cast<const char*>(bytes), count);
    m_awaitingResponse = true;
    return 0;
}

int CProgrammerLink::WaitResponse(CUserInterface* window, uint32_t timeoutMs) {
    const int whole = Collect(window, timeoutMs);
    // A wait the person cut short leaves the programmer working: its reply is
    // still to come. One that was read, or a silence sat out, settles it.
    m_replyOutstanding = whole != 1 && window && window->InterruptRequested();
    if (!m_replyOutstanding)
        m_refusal.clear();
    return whole;
}

int CProgrammerLink::Collect(CUserInterface* window, uint32_t timeoutMs) {
    CBusyCursor busy(window);
    if (m_transport->Kind() == CTransport::Wire::PrinterDevice)
        return CollectStatusEnded(window, timeoutMs);
    CReplyCollector collector(m_response, kResponseSize);
    // The register port's programmer may end a reply with the prompt's top bit
    // set; a peripheral that streams without a prompt is not answering.
    const bool registers = m_transport->Kind() == CTransport::Wire::Registers;
    if (registers)
        collector.AlsoEndOn(kHighPrompt);
    for (size_t taken = 0; !registers || taken < kRegisterReplyLimit; ++taken) {
        uint8_t byte = 0;
        if (m_transport->Read(window, &byte, 1, timeoutMs) != 1 || collector.Take(byte))
            break;
    }
    return EndReply(collector);
}

int CProgrammerLink::CollectStatusEnded(CUserInterface* window, uint32_t timeoutMs) {
    std::memset(m_response, 0, kResponseSize);
    auto* text = reinterpret_cast<uint8_t*>(m_response);
    const size_t limit = std::min(kPrinterReplyLimit, kResponseSize - 1);
    const uint32_t start = m_system.GetTickCount();
    size_t length = 0;
    bool whole = false;
    for (uint32_t left = timeoutMs; !whole && length < limit;) {
        const long n = m_transport->Read(window, text + length, limit - length, left);
        if (n <= 0)
            break;
        length += static_cast<size_t>(n);
        whole = EndsInStatusReply(text, length);
        const uint32_t elapsed = m_system.GetTickCount() - start;
        if (elapsed >= timeoutMs)
            break;
        left = timeoutMs - elapsed;
    }
    m_awaitingResponse = false;
    m_replyArrived = whole;
    m_replyOverflowed = false;
    m_replyEndedClean = whole;
    if (!whole)
        return 0;
    m_responseLength = static_cast<uint16_t>(length);
    return 1;
}

int CProgrammerLink::EndReply(const CReplyCollector& collector) {
    m_awaitingResponse = false;
    m_replyArrived = collector.Complete();
    m_replyOverflowed = collector.Complete() && collector.Overflowed();
    m_replyEndedClean = collector.Complete();
    if (!collector.Complete() || collector.Overflowed())
        return 0;
    m_responseLength = static_cast<uint16_t>(collector.Length());
    return 1;
}

bool CProgrammerLink::ReadBlock(CUserInterface* window, size_t minimum, size_t count,
                                uint32_t timeoutMs) {
    CBusyCursor busy(window);
    m_replyEndedClean = false;
    auto* buffer = reinterpret_cast<uint8_t*>(m_response);
    const size_t wanted = std::min(count, kResponseSize - 1);
    const uint32_t start = m_system.GetTickCount();
    size_t n = 0;
    for (uint32_t left = timeoutMs; n < wanted;) {
        const long got = m_transport->Read(window, buffer + n, wanted - n, left);
        if (got <= 0)
            break;
        n += static_cast<size_t>(got);
        const uint32_t elapsed = m_system.GetTickCount() - start;
        if (elapsed >= timeoutMs)
            break;
        left = timeoutMs - elapsed;
    }
    m_response[n] = '\0';
    m_responseLength = static_cast<uint16_t>(n);
    m_awaitingResponse = false;
    return n >= minimum;
}

void CProgrammerLink::DiscardStale() {
    // The register port's purge drains until a byte's time-out of silence,
    // 100 ms a command: after a reply that ended at its prompt a short look is
    // enough, since a waiting byte shows within microseconds.
    if (m_transport->Kind() == CTransport::Wire::Registers && m_replyEndedClean) {
        m_replyEndedClean = false;
        uint8_t byte = 0;
        if (m_transport->Read(nullptr, &byte, 1, kQuickLookMs) != 1)
            return;
    }
    m_replyEndedClean = false;
    PurgeReceive();
}

// --- file data -------------------------------------------------------------------------

StatusCode CProgrammerLink::DownloadBlock(CUserInterface* window, const uint8_t* bytes,
                                          size_t count) {
    if (BeginDownload(window) != kSuccess)
        return kCommError;
    DownloadData(bytes, count);
    m_system.Sleep(kDownloadSettleMs);
    return EndDownload(window, kQueryTimeoutMs);
}

StatusCode CProgrammerLink::UploadBlock(CUserInterface* window, uint8_t* buffer, size_t count) {
    std::memset(buffer, '$', count);
    CBusyCursor busy(window);
    m_command = LoadString(kWireUpload);
    if (SendCommand(window) < 0)
        return kCommError;
    m_system.Sleep(kUploadSettleMs);
    // The data and the status reply behind it, as much as the reply buffer holds.
    const size_t wanted = std::min(count + kStatusReplyLength, kResponseSize - 1);
    m_responseLength = 0;
    ReadBlock(window, wanted, wanted, kUploadTimeout);
    std::memcpy(buffer, m_response, std::min<size_t>(m_responseLength, count));
    PurgeReceive();
    m_awaitingResponse = false;
    return kSuccess;
}

StatusCode CProgrammerLink::BeginDownload(CUserInterface* window, DownloadStart start) {
    m_downloadShort = false;
    m_sentSincePause = 0;
    if (start == kAlreadyAsked) {
        if (m_awaitingResponse || !MaySend(window))
            return kCommError;
        m_awaitingResponse = true;
        return kSuccess;
    }
    m_command = LoadString(kWireDownload);
    if (SendCommand(window) < 0)
        return kCommError;
    // The data follow at once, without waiting for a prompt; the reply that is
    // awaited is the one after them.
    return kSuccess;
}

int CProgrammerLink::DownloadData(const uint8_t* bytes, size_t count) {
    if (!m_awaitingResponse || CStopSignal::Raised()) {
        m_downloadShort = true;
        return -1;
    }
    // Only the serial programmer needs its data paced; the parallel wires take a
    // byte when the programmer is ready for it.
    const bool paced = m_transport->Kind() == CTransport::Wire::Serial;
    size_t sent = 0;
    uint32_t lastProgress = m_system.GetTickCount();
    while (sent < count) {
        const size_t chunk =
            paced ? std::min<size_t>(count - sent, kPacingBurst - m_sentSincePause) : count - sent;
        const long accepted = m_transport->Write(bytes + sent, chunk);
        if (accepted < 0) {
            m_downloadShort = true;
            return static_cast<int>(accepted);
        }
        if (accepted > 0) {
            sent += static_cast<size_t>(accepted);
            lastProgress = m_system.GetTickCount();
            if (paced) {
                m_sentSincePause += static_cast<uint32_t>(accepted);
                if (m_sentSincePause >= kPacingBurst) {
                    m_system.Sleep(kPacingPauseMs);
                    m_sentSincePause = 0;
                }
            }
        }
        if (static_cast<size_t>(accepted) < chunk) {
            // A full queue is the flow control doing its job, for a while.
            if (m_system.GetTickCount() - lastProgress >= kSendRetryLimitMs) {
                m_downloadShort = true;
                return kSerialTransmitFull;
            }
            m_system.Sleep(kRetryIntervalMs);
        }
    }
    return 0;
}

StatusCode CProgrammerLink::EndDownload(CUserInterface* window, uint32_t timeoutMs) {
    if (!m_awaitingResponse)
        return kCommError;
    const bool answered = WaitResponse(window, timeoutMs) == 1;
    if (!answered) {
        PurgeReceive();
        m_awaitingResponse = false;
    }
    // Data that did not all go out is a failed download whatever the programmer
    // then says of the part it got.
    if (m_downloadShort || !answered)
        return kCommError;
    return DecodeExpectedStatus();
}

void CProgrammerLink::AbandonDownload(CUserInterface* window, uint32_t waitMs) {
    if (!m_awaitingResponse)
        return;
    if (WaitResponse(window, waitMs) == 1)
        return;
    PurgeReceive();
    m_awaitingResponse = false;
    m_replyOutstanding = false;
    if (!CStopSignal::Raised())
        Probe(window);
}

namespace {

// How each wire times an upload and names its failure.
struct CUploadManner {
    uint32_t settleMs;   // after "O\r", before the first byte is looked for
    uint32_t stallMs;    // the longest silence inside an upload
    StatusCode stalled;  // the status of an upload that stalled
    const char* line;    // and its response-window line
};

CUploadManner UploadMannerOf(CTransport::Wire wire) {
    switch (wire) {
        case CTransport::Wire::Registers:
            return {100, 60000, kCommError, "Error: communication failure during file transfer."};
        case CTransport::Wire::PrinterDevice:
            return {0, 60000, kTransferError, nullptr};
        default:
            return {0, 10000, kCommError, "Error: File Transfer Communications Error"};
    }
}

std::string WriteFailureLine(const CReceiveFile& file) {
    return "Error: cannot write '" + file.Path() + "': " + std::strerror(file.WriteError());
}

}  // namespace

StatusCode CProgrammerLink::ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                                          const CReceiveRequest& request) {
    CBusyCursor busy(window);
    m_command = LoadString(kWireUpload);
    const CUploadManner manner = UploadMannerOf(m_transport->Kind());
    const auto fail = [&](StatusCode status, std::string line) {
        file.SetFailureLine(std::move(line));
        file.Abandon();
        return status;
    };
    if (SendCommand(window) < 0)
        return fail(manner.stalled, manner.line ? manner.line : LoadString(kTransferError));
    if (manner.settleMs != 0)
        m_system.Sleep(manner.settleMs);
    const StatusCode status = Upload(window, file, request);
    m_awaitingResponse = false;
    return status;
}

StatusCode CProgrammerLink::Upload(CUserInterface* window, CReceiveFile& file,
                                   const CReceiveRequest& request) {
    const CTransport::Wire wire = m_transport->Kind();
    const CUploadManner manner = UploadMannerOf(wire);
    // The KV20A ends its uploads with the prompt alone, but not over a parallel port.
    const bool parallel =
        wire == CTransport::Wire::PrinterDevice || wire == CTransport::Wire::Registers;
    CUploadFraming framing(file, request, request.shortTrailer && !parallel);
    const auto finish = [&](CUploadFraming::Seen seen) {
        if (!framing.Written()) {
            file.SetFailureLine(WriteFailureLine(file));
            file.Abandon();
            return kTransferError;
        }
        if (seen == CUploadFraming::Seen::Refused) {
            // What arrived is not the file that was asked for, and is not saved
            // as if it were; the refusal's own bytes never reach it.
            const StatusCode status = framing.RefusalStatus();
            file.SetFailureLine("Error: the programmer ended the upload: " + LoadString(status));
            file.Abandon();
            return status;
        }
        if (!file.Commit()) {
            file.SetFailureLine(WriteFailureLine(file));
            file.Abandon();
            return kTransferError;
        }
        return kSuccess;
    };
    uint8_t piece[kUploadPiece];
    bool closingSeen = false;
    for (;;) {
        const long n = m_transport->Read(window, piece, sizeof piece,
                                         closingSeen ? kBinaryClosingQuietMs : manner.stallMs);
        if (n <= 0 && closingSeen)
            return finish(framing.Silence());
        if (n <= 0) {
            framing.KeepHeldBytes();
            file.SetFailureLine(manner.line ? manner.line : LoadString(kTransferError));
            file.Abandon();
            // A wait the person cut short leaves the rest of the upload coming.
            m_replyOutstanding = window && window->InterruptRequested();
            return manner.stalled;
        }
        closingSeen = false;
        for (long i = 0; i < n; ++i) {
            const CUploadFraming::Seen seen = framing.Take(piece[i]);
            if (request.progress && framing.Received() % kProgressUnit == 0) {
                request.progress->SetProgress(static_cast<int>(framing.Received() / kProgressUnit));
                if (window)
                    window->RefreshViews();
            }
            if (seen == CUploadFraming::Seen::Ended || seen == CUploadFraming::Seen::Refused)
                return finish(seen);
            // Bytes behind the closing reply in the same piece make it data.
            closingSeen = seen == CUploadFraming::Seen::EndIfSilent && i == n - 1;
        }
    }
}
