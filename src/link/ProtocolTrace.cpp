/*
 * Turns the bytes passing over the link into a readable log of timestamped lines, written to a
 * file and handed to listeners. Add gathers bytes into a pending burst; a change of direction, a
 * long enough silence or a full line ends it, and it is then formatted and emitted. No timer runs
 * here, so the last burst waits for the next Add, an EndBurst call or destruction. Listeners get
 * their lines with or without an open file.
 */
#include "link/ProtocolTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

CProtocolTrace::CProtocolTrace(std::function<uint64_t()> clockUs) : m_clock(std::move(clockUs)) {}

CProtocolTrace::~CProtocolTrace() {
    // Must come before the close, or the last burst would miss the file. It also calls the
    // listeners, so whatever they refer to must still exist here.
    EndBurst();
    if (m_fd >= 0)
        ::close(m_fd);
}

uint64_t CProtocolTrace::MonotonicMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds, rounded down: 2 s and 5,999 ns give 2,000,005.
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

const char* CProtocolTrace::Heading() {
    return "# Vantor 95 protocol trace: microseconds of the monotonic clock, "
           "-> sent to the programmer, <- received from it";
}

bool CProtocolTrace::OpenFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "Cannot write the protocol trace " + path + ": " + std::strerror(errno);
        return false;
    }
    // The old file is given up only once the new one is open, so a failed open leaves a running
    // trace untouched.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_path = path;
    m_fileError.clear();
    const std::string heading = std::string(Heading()) + '\n';
    if (::write(m_fd, heading.data(), heading.size()) != static_cast<ssize_t>(heading.size())) {
        error = "Cannot write the protocol trace " + path + ": " + std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

void CProtocolTrace::AddListener(std::function<void(const std::string&)> listener) {
    m_listeners.push_back(std::move(listener));
}

std::string CProtocolTrace::FormatLine(uint64_t timeUs, bool sent, const uint8_t* bytes,
                                       size_t count) {
    char head[40];
    std::snprintf(head, sizeof head, "%13llu %s ", static_cast<unsigned long long>(timeUs),
                  sent ? "->" : "<-");
    std::string line = head;
    line.reserve(line.size() + count * 2);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == '\r') {
            line += "\\r";
        } else if (b == '\n') {
            line += "\\n";
        } else if (b == '\\') {
            line += "\\\\";
        } else if (b > 0x20 && b < 0x7F) {
            // A space is kept only inside a line; a final one becomes \x20 so that it can be seen.
            line += static_cast<char>(b);
        } else if (b == ' ' && i + 1 < count) {
            line += ' ';
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            line += hex;
        }
    }
    return line;
}

void CProtocolTrace::Add(bool sent, const uint8_t* bytes, size_t count) {
    if (count == 0)
        return;
    const uint64_t now = m_clock();
    if (!m_pending.empty() && (sent != m_pendingSent || now - m_pendingLastUs > kBurstGapUs))
        EndBurst();
    if (m_pending.empty()) {
        m_pendingSent = sent;
        m_pendingStartUs = now;
    }
    m_pendingLastUs = now;
    while (count > 0) {
        // Never zero, because a burst that reaches kBytesPerLine is ended at once.
        const size_t room = kBytesPerLine - m_pending.size();
        const size_t take = count < room ? count : room;
        m_pending.insert(m_pending.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (m_pending.size() == kBytesPerLine) {
            EndBurst();
            // Bytes left over from this call start the next line with the same direction and time.
            m_pendingSent = sent;
            m_pendingStartUs = now;
        }
    }
}

void CProtocolTrace::EndBurst() {
    if (m_pending.empty())
        return;
    const std::string line =
        FormatLine(m_pendingStartUs, m_pendingSent, m_pending.data(), m_pending.size());
    // Emptied before Emit, so a listener that calls EndBurst does not send the same line twice.
    m_pending.clear();
    Emit(line);
}

void CProtocolTrace::Emit(const std::string& line) {
    if (m_fd >= 0) {
        // One write per line: a trace of a program that then crashed still holds
        // every line up to the crash.
        const std::string text = line + '\n';
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(m_fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The message is built before the close, which could change errno; a write of zero
                // bytes sets none, hence EIO.
                m_fileError = "The protocol trace " + m_path + " could not be written on (" +
                              std::strerror(n < 0 ? errno : EIO) + "); it ends here";
                ::close(m_fd);
                m_fd = -1;
                if (onFileError)
                    onFileError(m_fileError);
                break;
            }
            written += static_cast<size_t>(n);
        }
    }
    for (const auto& listener : m_listeners)
        listener(line);
}
