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
#include "link/ReplyCollector.h"
#include "resources/StringTable.h"

namespace {

constexpr uint32_t kIdleSliceMs = 30;
// A device that keeps sending is drained for this long at the most: the
// programmer's own output never lasts that long once nothing asks for it.
constexpr uint32_t kPurgeLimitMs = 2000;
constexpr size_t kPurgePiece = 8192;
constexpr int kProbeTries = 4;

// The device's part of a reply, at most: one longer without its status
// ending is not a reply of this programmer.
constexpr size_t kProbeReplySize = 1024;

}  // namespace

// --- the printer device ----------------------------------------------------------------

CParallelFileLink::CParallelFileLink(CSystem& system, int portNumber, const std::string& devicePath)
    : CTransport("LPT", portNumber), m_system(system), m_path(devicePath) {
    m_fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        const int cause = errno;
        m_error = PortName() + " (" + devicePath + "): " + std::strerror(cause);
        if (cause == EACCES)
            m_error +=
                " (parallel ports belong to the group lp: sudo usermod -aG lp \"$USER\", then log "
                "in again)";
        return;
    }
    // Exclusive: a second program on the same port would take half of each reply.
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = PortName() + " (" + devicePath + "): the port is in use by another program";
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
    Purge(Queue::Receive);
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
        return PortName() + " (" + m_path + "): no programmer answers on the printer device";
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
            m_system.Sleep(1);  // see ReadFrom: the printer driver is always "ready"
    }
    return true;
}

long CParallelFileLink::Write(const uint8_t* bytes, size_t count) {
    return WriteAll(bytes, count, kWriteTimeoutMs) ? static_cast<long>(count) : kNotOpen;
}

long CParallelFileLink::Read(CUserInterface* window, uint8_t* buffer, size_t count,
                             uint32_t timeoutMs) {
    return ReadFrom(window, buffer, count, m_system.GetTickCount(), timeoutMs);
}

void CParallelFileLink::Purge(Queue queue) {
    if (m_fd < 0)
        return;
    if (m_isTerminal)
        tcflush(m_fd, queue == Queue::Both ? TCIOFLUSH : TCIFLUSH);
    uint8_t piece[kPurgePiece];
    const uint32_t start = m_system.GetTickCount();
    while (m_system.GetTickCount() - start < kPurgeLimitMs) {
        const ssize_t n = ::read(m_fd, piece, sizeof piece);
        if (n <= 0)
            break;
    }
}

void CParallelFileLink::Lost() {
    if (m_error.empty())
        m_error = PortName() + " (" + m_path +
                  ") hung up: the device was unplugged or its other end closed; reopen the port";
}

bool CParallelFileLink::Probe() {
    uint8_t reply[kProbeReplySize];
    for (int attempt = 0; attempt < kProbeTries; ++attempt) {
        Purge(Queue::Receive);
        const uint8_t cr = '\r';
        if (Write(&cr, 1) != 1)
            continue;
        const uint32_t start = m_system.GetTickCount();
        size_t length = 0;
        while (length < sizeof reply && !EndsInStatusReply(reply, length)) {
            const long n =
                ReadFrom(nullptr, reply + length, sizeof reply - length, start, kProbeTimeoutMs);
            if (n <= 0)
                break;
            length += static_cast<size_t>(n);
        }
        if (!EndsInStatusReply(reply, length))
            continue;
        // An empty command line draws a code the status table does not know.
        const StatusCode status = CProgrammerLink::StatusMessage(StatusReplyCode(reply, length));
        return status == kCommError || status == kNotSupported;
    }
    return false;
}

int CParallelFileLink::CheckConnection(uint32_t& flags) {
    flags = 0;
    if (m_fd < 0)
        return kNotOpen;
    // The probe runs once per object and its result is kept, so later calls send nothing and
    // repeat the first answer.
    if (!m_probed) {
        m_probed = true;
        m_answered = Probe();
    }
    return m_answered ? 0 : kNotOpen;
}
