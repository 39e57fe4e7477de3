#include "link/ParallelFileLink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/System.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "resources/StringTable.h"

namespace {

constexpr int kWriteCharFailed = -805;
constexpr uint32_t kIdleSliceMs = 30;
// A device that keeps sending is drained for this long at the most: the
// programmer's own output never lasts that long once nothing asks for it.
constexpr uint32_t kPurgeLimitMs = 2000;
constexpr size_t kPurgePiece = 8192;
constexpr int kProbeTries = 4;

bool IsHex(uint8_t c) {
    return std::isxdigit(c) != 0;
}

// CR LF d d CR LF ">" at the end of the text.
bool EndsInStatus(const uint8_t* text, size_t length) {
    if (length < 7)
        return false;
    const uint8_t* end = text + length - 7;
    return end[0] == '\r' && end[1] == '\n' && IsHex(end[2]) && IsHex(end[3]) && end[4] == '\r' &&
           end[5] == '\n' && end[6] == '>';
}

uint32_t HexDigit(uint8_t c) {
    return std::isdigit(c) ? c - '0' : static_cast<uint32_t>(std::toupper(c) - 'A' + 10);
}

}  // namespace

// --- the printer device ----------------------------------------------------------------

CParallelFileLink::CParallelFileLink(CSystem& system, int portNumber, const std::string& devicePath)
    : CTransport("LPT", portNumber), m_system(system), m_path(devicePath) {
    m_fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        const int cause = errno;
        m_error = m_portName + " (" + devicePath + "): " + std::strerror(cause);
        if (cause == EACCES)
            m_error +=
                " (parallel ports belong to the group lp: sudo usermod -aG lp \"$USER\", then log "
                "in again)";
        return;
    }
    // Exclusive: a second program on the same port would take half of each reply.
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = m_portName + " (" + devicePath + "): the port is in use by another program";
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_isTerminal = isatty(m_fd) != 0;
    if (m_isTerminal) {
        // The simulator's stand-in for the printer device is a pseudo-terminal:
        // raw, so that it passes bytes as a printer port does.
        ioctl(m_fd, TIOCEXCL);
        termios mode{};
        if (tcgetattr(m_fd, &mode) == 0) {
            cfmakeraw(&mode);
            tcsetattr(m_fd, TCSANOW, &mode);
        }
    }
    PurgeReceive();
}

CParallelFileLink::~CParallelFileLink() {
    if (m_fd < 0)
        return;
    // As on the serial port: the exclusive mode outlives this descriptor.
    if (m_isTerminal)
        ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
}

std::string CParallelFileLink::LastError() const {
    if (!m_error.empty())
        return m_error;
    if (m_probed && !m_answered)
        return m_portName + " (" + m_path + "): no programmer answers on the printer device";
    return {};
}

long CParallelFileLink::ReadFrom(CUserInterface* window, uint8_t* buffer, size_t count,
                                 uint32_t startMs, uint32_t timeoutMs) {
    if (m_fd < 0)
        return -1;
    uint32_t pause = 1;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, count);
        if (n > 0)
            return n;
        // End of file is a hang-up on the pseudo-terminal; the printer driver
        // gives it when the peripheral has nothing to send.
        if ((n == 0 && m_isTerminal) || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            Lost();
            return -1;
        }
        const uint32_t elapsed = m_system.GetTickCount() - startMs;
        if (elapsed >= timeoutMs)
            return 0;
        if (window) {
            window->Idle();
            if (window->InterruptRequested())
                return 0;
        }
        const uint32_t slice = std::min({timeoutMs - elapsed, kReadSliceMs, kIdleSliceMs});
        pollfd entry{m_fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(slice));
        if (ready > 0 && (entry.revents & POLLIN) == 0 && (entry.revents & (POLLHUP | POLLERR))) {
            Lost();
            return -1;
        }
        // The printer driver has no poll of its own and reports itself always
        // ready: a read that then finds nothing waits a little before the next.
        if (ready > 0 && (entry.revents & POLLIN)) {
            const ssize_t again = ::read(m_fd, buffer, count);
            if (again > 0)
                return again;
            if ((again == 0 && m_isTerminal) || (again < 0 && errno != EAGAIN && errno != EINTR)) {
                Lost();
                return -1;
            }
            m_system.Sleep(pause);
            pause = std::min<uint32_t>(pause * 2, 8);
        }
    }
}

bool CParallelFileLink::WriteAll(const uint8_t* bytes, size_t count, uint32_t timeoutMs) {
    if (m_fd < 0)
        return false;
    const uint32_t start = m_system.GetTickCount();
    size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(m_fd, bytes + sent, count - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            Lost();
            return false;
        }
        const uint32_t elapsed = m_system.GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        pollfd entry{m_fd, POLLOUT, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min(timeoutMs - elapsed, kIdleSliceMs)));
        if (ready > 0 && (entry.revents & (POLLERR | POLLHUP)) && !(entry.revents & POLLOUT)) {
            Lost();
            return false;
        }
        if (ready > 0 && (entry.revents & POLLOUT))
            m_system.Sleep(1);  // see ReadSome: the printer driver is always "ready"
    }
    return true;
}

int CParallelFileLink::Write(const uint8_t* bytes, size_t count) {
    return WriteAll(bytes, count, kWriteTimeoutMs) ? 0 : -1;
}

int CParallelFileLink::WriteChar(uint8_t byte) {
    return WriteAll(&byte, 1, kWriteTimeoutMs) ? 0 : kWriteCharFailed;
}

int CParallelFileLink::ReadByte(CUserInterface* window, uint32_t timeoutMs) {
    uint8_t byte = 0;
    const long n = ReadFrom(window, &byte, 1, m_system.GetTickCount(), timeoutMs);
    return n == 1 ? byte : kNotOpen;
}

size_t CParallelFileLink::ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                                    uint32_t timeoutMs) {
    const uint32_t start = m_system.GetTickCount();
    size_t got = 0;
    while (got < count) {
        const long n = ReadFrom(window, buffer + got, count - got, start, timeoutMs);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

int CParallelFileLink::CollectReply(CUserInterface* window, uint32_t timeoutMs, char* buffer,
                                    size_t size, size_t& length) {
    std::memset(buffer, 0, size);
    length = 0;
    auto* text = reinterpret_cast<uint8_t*>(buffer);
    // One reply is at most one piece: a longer text without the status ending
    // is not a reply of this programmer.
    const size_t limit = std::min(kPieceSize, size - 1);
    const uint32_t start = m_system.GetTickCount();
    while (length < limit) {
        const long n = ReadFrom(window, text + length, limit - length, start, timeoutMs);
        if (n <= 0)
            return 0;
        length += static_cast<size_t>(n);
        if (EndsInStatus(text, length))
            return 1;
    }
    return 0;
}

int CParallelFileLink::PurgeReceive() {
    if (m_fd < 0)
        return 0;
    if (m_isTerminal)
        tcflush(m_fd, TCIFLUSH);
    uint8_t piece[kPurgePiece];
    const uint32_t start = m_system.GetTickCount();
    while (m_system.GetTickCount() - start < kPurgeLimitMs) {
        const ssize_t n = ::read(m_fd, piece, sizeof piece);
        if (n <= 0)
            break;
    }
    return 0;
}

void CParallelFileLink::PurgeTransmit() {
    if (m_fd >= 0 && m_isTerminal)
        tcflush(m_fd, TCOFLUSH);
}

long CParallelFileLink::WriteSome(const uint8_t* bytes, size_t count) {
    return WriteAll(bytes, count, kWriteTimeoutMs) ? static_cast<long>(count) : kNotOpen;
}

void CParallelFileLink::Lost() {
    if (m_error.empty())
        m_error = m_portName + " (" + m_path +
                  ") hung up: the device was unplugged or its other end closed; reopen the port";
}

bool CParallelFileLink::Probe() {
    char reply[kPieceSize + 1];
    for (int attempt = 0; attempt < kProbeTries; ++attempt) {
        PurgeReceive();
        const uint8_t cr = '\r';
        if (Write(&cr, 1) != 0)
            continue;
        size_t length = 0;
        if (CollectReply(nullptr, kProbeTimeoutMs, reply, sizeof reply, length) != 1)
            continue;
        // An empty command line draws a code the status table does not know.
        const auto* end = reinterpret_cast<const uint8_t*>(reply + length - 7);
        const StatusCode status =
            CProgrammerLink::StatusMessage(HexDigit(end[2]) * 16 + HexDigit(end[3]));
        return status == kCommError || status == kNotSupported;
    }
    return false;
}

int CParallelFileLink::CheckConnection(uint32_t& flags) {
    flags = 0;
    if (m_fd < 0)
        return kNotOpen;
    if (!m_probed) {
        m_probed = true;
        m_answered = Probe();
    }
    return m_answered ? 0 : kNotOpen;
}

long CParallelFileLink::ReadSome(CUserInterface* window, uint8_t* buffer, size_t count,
                                 uint32_t timeoutMs) {
    return ReadFrom(window, buffer, count, m_system.GetTickCount(), timeoutMs);
}
