#include "platform/LockReleases.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace {

// The file's one page; the count is its first word, zero in a new file.
constexpr size_t kPageBytes = 4096;

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* limit) {
    // Not FUTEX_PRIVATE_FLAG: the waiters are other processes on the same page.
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, limit, nullptr, 0);
}

}  // namespace

static_assert(std::atomic<uint32_t>::is_always_lock_free &&
                  sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "the count is a plain word in the shared page");

std::unique_ptr<CLockReleases> CLockReleases::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // Grown, never cut: a file grown by two programs at once is the same page of
    // zeros, and a count another program is waiting on is never reset.
    const bool sized =
        ::fstat(fd, &info) == 0 && (info.st_size >= static_cast<off_t>(kPageBytes) ||
                                    ::ftruncate(fd, static_cast<off_t>(kPageBytes)) == 0);
    void* page =
        sized ? ::mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (page == MAP_FAILED)
        return nullptr;
    return std::unique_ptr<CLockReleases>(
        new CLockReleases(static_cast<std::atomic<uint32_t>*>(page)));
}

CLockReleases::~CLockReleases() {
    ::munmap(m_count, kPageBytes);
}

void CLockReleases::WaitPast(uint32_t seen, std::chrono::microseconds limit) const {
    const timespec wait{static_cast<time_t>(limit.count() / 1000000),
                        static_cast<long>(limit.count() % 1000000 * 1000)};
    // Returns at once when the count has moved since it was seen, so a release
    // between the look and the wait is not slept through.
    Futex(m_count, FUTEX_WAIT, seen, &wait);
}

void CLockReleases::Count1() {
    m_count->fetch_add(1);
    Futex(m_count, FUTEX_WAKE, INT_MAX, nullptr);
}
