#include "link/ReceiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/ReplaceFile.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

CReceiveFile::~CReceiveFile() {
    if (m_fd >= 0)
        Abandon();
}

int CReceiveFile::Open(const std::string& path) {
    // Past a file size limit write() must fail with EFBIG, to be reported, rather
    // than the signal ending the program with the upload half done.
    static const bool ignoringSizeSignal = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignoringSizeSignal;
    m_path = path;
    m_bytes = 0;
    m_error = 0;
    m_partialPath.clear();
    if (path.empty() || path.back() == '/')
        return ENOENT;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode))
            return EISDIR;
        // The rename would replace a file the person may not write: refuse as
        // opening it for writing would.
        if (::access(path.c_str(), W_OK) != 0)
            return errno;
        m_targetExisted = true;
        // The rename brings in the temporary file's own mode, so the target's permission bits are
        // saved to be copied onto it.
        m_targetMode = target.st_mode & 07777;
    } else if (errno != ENOENT) {
        // Only ENOENT, meaning a new file, lets the open go on.
        return errno;
    }
    const std::string directory = DirectoryOf(path);
    const std::string base =
        path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // The same directory means the same file system, which rename requires. "/tmp/a.hex" gives
    // "/tmp/.a.hex.XXXXXX".
    std::string pattern = directory + "/." + base + ".XXXXXX";
    // mkstemp writes the chosen name into its argument, hence a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkstemp(name.data());
    if (m_fd < 0)
        return errno;
    m_tempPath = name.data();
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    if (m_targetExisted) {
        ::fchmod(m_fd, m_targetMode);
    } else {
        // mkstemp makes 0600; a received file gets the mode any new file gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
    m_buffer.reserve(kBufferSize);
    return 0;
}

bool CReceiveFile::Write(const uint8_t* bytes, size_t count) {
    if (m_fd < 0 || m_error != 0)
        return false;
    m_bytes += count;
    while (count > 0) {
        // Never 0 here, because a full buffer is flushed at once. With 65000 bytes held and 1000
        // arriving, 536 fill the buffer and 464 start the next one.
        const size_t room = kBufferSize - m_buffer.size();
        const size_t take = count < room ? count : room;
        m_buffer.insert(m_buffer.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (m_buffer.size() == kBufferSize && !Flush())
            return false;
    }
    return true;
}

bool CReceiveFile::Flush() {
    size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk instead
            // of looping for ever.
            m_error = n < 0 ? errno : ENOSPC;
            // What reached the disk is still counted as kept, not what was lost.
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(done));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_buffer.clear();
    return true;
}

bool CReceiveFile::Commit() {
    if (m_fd < 0)
        return false;
    if (m_error == 0 && !Flush())
        return false;
    if (m_error == 0 && ::fsync(m_fd) != 0)
        m_error = errno;
    if (m_error != 0)
        return false;
    if (::close(m_fd) != 0) {
        m_fd = -1;
        m_error = errno;
        return false;
    }
    m_fd = -1;
    if (const int error = ReplaceFile(m_tempPath, m_path); error != 0) {
        // The whole upload stays, for Abandon to keep beside the target.
        m_error = error;
        return false;
    }
    m_tempPath.clear();
    SyncDirectory(DirectoryOf(m_path));
    return true;
}

void CReceiveFile::Abandon() {
    if (m_fd >= 0) {
        if (m_error == 0)
            Flush();
        ::close(m_fd);
        m_fd = -1;
    }
    // Empty after a successful Commit or an earlier Abandon, so a repeated call changes nothing.
    if (m_tempPath.empty())
        return;
    struct stat kept {};
    if (::stat(m_tempPath.c_str(), &kept) == 0 && kept.st_size > 0) {
        const std::string partial = m_path + ".partial";
        if (::rename(m_tempPath.c_str(), partial.c_str()) == 0) {
            m_partialPath = partial;
            m_tempPath.clear();
            return;
        }
    }
    ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}
