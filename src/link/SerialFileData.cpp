// The file-data streams of the serial transport: downloads paced for the
// programmer's receive buffer, uploads written to a file up to their closing
// status reply.
#include <cctype>
#include <cstring>
#include <string>

#include "common/System.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "link/SerialLink.h"
#include "resources/StringTable.h"

namespace {

constexpr unsigned kCmdUpload = 9039;
constexpr uint32_t kTransferByteTimeoutMs = 10000;
// The programmer's receive buffer keeps up with 501 bytes, then needs 100 ms.
constexpr uint32_t kPacingBurst = 501;
constexpr uint32_t kPacingPauseMs = 100;
constexpr uint32_t kRetryIntervalMs = 500;
// A programmer that takes no byte for this long is not coming back: the send
// fails instead of retrying for ever.
constexpr uint32_t kSendRetryLimitMs = 10000;
// How long a closing sequence inside a binary stream must be followed by
// silence before it counts as the end: the programmer sends nothing after it.
constexpr uint32_t kBinaryTrailerQuietMs = 300;
constexpr uint64_t kProgressUnit = 1024;

constexpr uint16_t kTransferTimeout = 0xFFFF;  // -1
constexpr uint16_t kTransferTrailer = 0xFFFE;  // -2

const char kLongTrailer[] = "\r\n00\r\n>";
constexpr size_t kLongTrailerLength = 7;

bool IsHexDigit(uint8_t c) {
    return std::isxdigit(c) != 0;
}

// "\r\nXX\r\n>" with a status other than 00: the programmer refused the upload
// (or ended it early) and said why.
bool IsFailureTrailer(const uint8_t* window) {
    return window[0] == '\r' && window[1] == '\n' && IsHexDigit(window[2]) &&
           IsHexDigit(window[3]) && window[4] == '\r' && window[5] == '\n' && window[6] == '>' &&
           !(window[2] == '0' && window[3] == '0');
}

uint32_t HexPair(const uint8_t* digits) {
    const auto value = [](uint8_t c) -> uint32_t {
        return std::isdigit(c) ? c - '0' : static_cast<uint32_t>(std::toupper(c) - 'A' + 10);
    };
    return value(digits[0]) * 16 + value(digits[1]);
}

std::string WriteFailureLine(const CReceiveFile& file) {
    return "Error: cannot write '" + file.Path() + "': " + std::strerror(file.WriteError());
}

}  // namespace

bool CSerialLink::TakeTransferByte(uint8_t byte) {
    const size_t length = static_cast<size_t>(m_trailerLength);
    if (length == 0 || length >= sizeof m_trailerWindow)
        return false;
    std::memmove(m_trailerWindow, m_trailerWindow + 1, length - 1);
    m_trailerWindow[length - 1] = byte;
    m_trailerWindow[length] = 0;
    return std::memcmp(m_trailerWindow, m_trailer, length) == 0;
}

uint16_t CSerialLink::ReadTransferByte(int mode) {
    if (mode == 0) {
        std::memset(m_trailerWindow, 0, sizeof m_trailerWindow);
        return 0;
    }
    const int byte = m_channel.ReadByte(kTransferByteTimeoutMs, m_transferWindow);
    if (byte < 0)
        return kTransferTimeout;
    return TakeTransferByte(static_cast<uint8_t>(byte)) ? kTransferTrailer
                                                        : static_cast<uint16_t>(byte);
}

int CSerialLink::SendData(const uint8_t* bytes, size_t count) {
    size_t sent = 0;
    uint32_t lastProgress = m_system.GetTickCount();
    while (sent < count) {
        // Whole bursts go to the port at once: one write per burst, not per byte,
        // with the pacing unchanged.
        const size_t chunk = std::min<size_t>(count - sent, kPacingBurst - m_sentSincePause);
        int accepted = 0;
        if (CtsOn()) {
            accepted = m_channel.WriteBlock(bytes + sent, chunk);
            if (accepted < 0)
                return accepted;
        }
        if (accepted > 0) {
            sent += static_cast<size_t>(accepted);
            m_sentSincePause += static_cast<uint32_t>(accepted);
            lastProgress = m_system.GetTickCount();
            if (m_sentSincePause >= kPacingBurst) {
                m_channel.WaitIdle(kPacingPauseMs, m_transferWindow);
                m_sentSincePause = 0;
            }
        }
        if (static_cast<size_t>(accepted) < chunk) {
            if (!m_port.Usable())
                return kSerialGeneralError;
            // A full queue is the flow control doing its job, not a port fault.
            m_port.ClearLastError();
            if (m_system.GetTickCount() - lastProgress >= kSendRetryLimitMs)
                return kSerialTransmitFull;
            m_channel.WaitIdle(kRetryIntervalMs, m_transferWindow);
        }
    }
    return 0;
}

StatusCode CSerialLink::ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                                      const CReceiveRequest& request) {
    if (request.shortTrailer) {
        std::strcpy(m_trailer, ">");
        m_trailerLength = 1;
    } else {
        std::memcpy(m_trailer, kLongTrailer, kLongTrailerLength + 1);
        m_trailerLength = static_cast<int32_t>(kLongTrailerLength);
    }
    const size_t length = static_cast<size_t>(m_trailerLength);
    ReadTransferByte(0);
    CBusyCursor busy(window);
    m_transferWindow = window;
    struct WindowReset {
        CUserInterface*& window;
        ~WindowReset() { window = nullptr; }
    } windowReset{m_transferWindow};

    const std::string command = LoadString(kCmdUpload);
    if (Write(reinterpret_cast<const uint8_t*>(command.data()), command.size()) != 0) {
        file.SetFailureLine("Error: File Transfer Communications Error");
        file.Abandon();
        return kCommError;
    }

    // The last length - 1 bytes may still be the start of the closing sequence,
    // so they are held back: no byte of it ever reaches the file.
    uint8_t held[sizeof m_trailerWindow] = {};
    size_t heldCount = 0;
    uint64_t received = 0;
    bool writeFailed = false;
    const auto keep = [&](uint8_t byte) {
        if (length > 1 && heldCount < length - 1) {
            held[heldCount++] = byte;
            return;
        }
        uint8_t out = byte;
        if (length > 1) {
            out = held[0];
            std::memmove(held, held + 1, length - 2);
            held[length - 2] = byte;
        }
        if (!writeFailed && !file.Write(&out, 1))
            writeFailed = true;
    };
    // A closing sequence is data when the format says so: before the expected
    // count, or (binary of unknown length) when more bytes follow it at once.
    int pending = -1;
    const auto isEnd = [&]() {
        const uint64_t before = received - length;
        if (request.expectedBytes != 0 && before >= request.expectedBytes)
            return true;
        // Short of the count the RAM range may have been cut to the programmer's
        // RAM: silence after the sequence still ends the upload.
        if (!request.binary)
            return true;
        pending = m_channel.ReadByte(kBinaryTrailerQuietMs, window);
        return pending < 0;
    };

    for (;;) {
        int byte;
        bool completed;
        if (pending >= 0) {
            byte = pending;
            pending = -1;
            completed = TakeTransferByte(static_cast<uint8_t>(byte));
        } else {
            const uint16_t value = ReadTransferByte(1);
            if (value == kTransferTimeout) {
                file.SetFailureLine("Error: File Transfer Communications Error");
                file.Abandon();
                return kCommError;
            }
            completed = value == kTransferTrailer;
            byte = completed ? m_trailerWindow[length - 1] : value;
        }
        ++received;
        if (request.progress && received % kProgressUnit == 0)
            request.progress->SetProgress(static_cast<int>(received / kProgressUnit));
        const bool failed = !completed && length == kLongTrailerLength && received >= length &&
                            IsFailureTrailer(m_trailerWindow);
        if ((completed || failed) && isEnd()) {
            if (writeFailed) {
                file.SetFailureLine(WriteFailureLine(file));
                file.Abandon();
                return kTransferError;
            }
            if (failed) {
                const StatusCode status =
                    CProgrammerLink::StatusMessage(HexPair(m_trailerWindow + 2));
                file.SetFailureLine("Error: the programmer ended the upload: " +
                                    LoadString(status));
                file.Abandon();
                return status == kSuccess ? kCommError : status;
            }
            if (!file.Commit()) {
                file.SetFailureLine(WriteFailureLine(file));
                file.Abandon();
                return kTransferError;
            }
            return kSuccess;
        }
        keep(static_cast<uint8_t>(byte));
    }
}
