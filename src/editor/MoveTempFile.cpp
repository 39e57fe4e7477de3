/*
 * Creates, fills and finally removes a uniquely named temporary file. Create must succeed before
 * Write, because it supplies the descriptor; Close may come at any time. Removal waits for the
 * destructor, so the closed file can still be read through its path.
 */
#include "editor/MoveTempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

bool IsDirectory(const char* path) {
    struct stat info {};
    return path && *path && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string CMoveTempFile::Directory() {
    for (const char* name : {"TMPDIR", "TMP"}) {
        const char* value = std::getenv(name);
        if (IsDirectory(value))
            return value;
    }
    return ".";
}

CMoveTempFile::~CMoveTempFile() {
    Close();
    if (m_created)
        ::unlink(m_path.c_str());
}

bool CMoveTempFile::Create(const std::string& directory) {
    m_path = directory;
    if (m_path.empty() || m_path.back() != '/')
        m_path += '/';
    m_path += "BLKXXXXXX";
    // mkostemp overwrites the six X characters in place, so it needs a writable, terminated copy
    // of the path.
    std::vector<char> name(m_path.begin(), m_path.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    m_path = name.data();
    m_created = true;
    return true;
}

bool CMoveTempFile::Write(const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(m_fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        // A write may take fewer bytes than asked; the loop goes on with the rest.
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool CMoveTempFile::Close() {
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    // Forgotten before closing, so that the destructor cannot close the same number again after a
    // failure.
    m_fd = -1;
    if (::close(fd) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}
