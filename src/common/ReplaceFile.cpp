#include "common/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/FileNames.h"

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

// path with every symbolic link at its end followed; the last name may not
// exist (a dangling link names the file to create). 0 or the errno.
int FollowLinks(const std::string& path, std::string& final) {
    final = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(final.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode))
            return 0;
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = ::readlink(final.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) >= link.size())
            return ENAMETOOLONG;
        const std::string to(link.data(), static_cast<size_t>(n));
        final = to.front() == '/' ? to : DirectoryOf(final) + "/" + to;
    }
    return ELOOP;
}

bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The bytes of from into the open descriptor to, then synced. 0 or the errno.
int CopyInto(const std::string& from, int to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(to, buffer, static_cast<size_t>(n))) {
            error = errno;
            break;
        }
    }
    ::close(in);
    if (error == 0 && ::fsync(to) != 0)
        error = errno;
    return error;
}

// finished renamed to path; across file systems by way of a copy beside path,
// so that path never holds half a file.
int MoveInto(const std::string& finished, const std::string& path, mode_t mode) {
    if (::rename(finished.c_str(), path.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    const size_t slash = path.rfind('/');
    std::string beside = DirectoryOf(path) + "/." +
                         path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(beside.data());
    if (fd < 0)
        return errno;
    int error = CopyInto(finished, fd);
    if (error == 0 && ::fchmod(fd, mode) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(beside.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(beside.c_str());
        return error;
    }
    ::unlink(finished.c_str());
    return 0;
}

int RewriteInPlace(const std::string& finished, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    int error = CopyInto(finished, fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        ::unlink(finished.c_str());
    return error;
}

}  // namespace

CReplacePlan PlanReplace(const std::string& target) {
    CReplacePlan plan;
    if (const int error = FollowLinks(target, plan.path); error != 0) {
        plan.kind = CReplacePlan::Kind::Refused;
        plan.error = error;
        plan.reason = "'" + target + "' cannot be followed to a file";
        return plan;
    }
    struct stat info {};
    if (::stat(plan.path.c_str(), &info) != 0) {
        plan.kind = CReplacePlan::Kind::Create;
        return plan;
    }
    if (!S_ISREG(info.st_mode)) {
        // A device node or a FIFO would take the data as a stream only while
        // something reads it, and a directory not at all: none of them is the
        // file a received upload is meant to become.
        plan.kind = CReplacePlan::Kind::Refused;
        plan.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        plan.reason = "'" + plan.path + "' is " + FileKindName(info.st_mode) +
                      ", not a regular file: nothing is written to it";
        return plan;
    }
    plan.kind = info.st_nlink > 1 ? CReplacePlan::Kind::InPlace : CReplacePlan::Kind::Rename;
    return plan;
}

int ReplaceFile(const std::string& finished, const std::string& target) {
    const CReplacePlan plan = PlanReplace(target);
    int error = 0;
    switch (plan.kind) {
        case CReplacePlan::Kind::Refused:
            return plan.error;
        case CReplacePlan::Kind::Create: {
            struct stat info {};
            if (::stat(finished.c_str(), &info) != 0)
                return errno;
            error = MoveInto(finished, plan.path, info.st_mode & 07777);
            break;
        }
        case CReplacePlan::Kind::Rename:
        case CReplacePlan::Kind::InPlace: {
            struct stat old {};
            if (::stat(plan.path.c_str(), &old) != 0)
                return errno;
            // A rename keeps the owner only when the new file can be given it;
            // where it cannot, the old file is rewritten and keeps it that way.
            bool inPlace = plan.kind == CReplacePlan::Kind::InPlace;
            if (!inPlace) {
                struct stat mine {};
                if (::stat(finished.c_str(), &mine) != 0)
                    return errno;
                if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
                    ::chown(finished.c_str(), old.st_uid, old.st_gid) != 0)
                    inPlace = true;
                // After the chown, which clears set-id bits.
                if (!inPlace && ::chmod(finished.c_str(), old.st_mode & 07777) != 0)
                    return errno;
            }
            error = inPlace ? RewriteInPlace(finished, plan.path)
                            : MoveInto(finished, plan.path, old.st_mode & 07777);
            break;
        }
    }
    if (error == 0)
        SyncDirectory(DirectoryOf(plan.path));
    return error;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
