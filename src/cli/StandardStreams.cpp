/*
 * Turns standard input into a named file that can be reopened, and feeds a file's content to a
 * caller's writer. Take makes a private directory, copies descriptor 0 into a file there and
 * leaves its name in m_path; the destructor removes both, so the object has to outlive every use
 * of the path. CopyFileTo goes the other way, in pieces of up to 64 KiB.
 */
#include "cli/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool IsStandardStream(const std::string& path) {
    return path == "-";
}

CStandardInputFile::~CStandardInputFile() {
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        ::rmdir(m_directory.c_str());
    }
}

bool CStandardInputFile::Take(std::string& error) {
    // A directory of its own, so that the file is called what it is: the
    // response lines name it ("... From 'stdin' Sent Correctly").
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot keep standard input in " + pattern + ": " + std::strerror(errno);
        return false;
    }
    m_directory = pattern;
    // From here on m_path tells the destructor to clean up, so a copy that fails half way is
    // removed too.
    m_path = m_directory + "/stdin";
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot keep standard input in " + m_path + ": " + std::strerror(errno);
        ::rmdir(m_directory.c_str());
        // The directory is gone already; an empty m_path keeps the destructor from removing
        // anything.
        m_path.clear();
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::string("cannot read standard input: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        // write may take fewer bytes than offered: of 65536 with 40000 taken, the next round
        // offers the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(fd, buffer + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                error = "cannot keep standard input in " + m_path + ": " + std::strerror(errno);
                ::close(fd);
                return false;
            }
            done += written;
        }
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) {
        error = "cannot keep standard input in " + m_path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CopyFileTo(const std::string& path, const std::function<bool(const std::string&)>& write,
                std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    bool written = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = "cannot read " + path + ": " + std::strerror(errno);
        if (n <= 0)
            break;
        if (!write(std::string(buffer, static_cast<size_t>(n)))) {
            written = false;
            break;
        }
    }
    ::close(fd);
    // error doubles as the sign of a failed read, so it must be empty on entry: older text would
    // turn a full copy into false.
    return written && error.empty();
}
