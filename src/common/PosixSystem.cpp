/*
 * Implements the system services with POSIX calls. Both clocks read CLOCK_MONOTONIC, so setting
 * the wall clock doesn't disturb measured intervals.
 */
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "common/System.h"

uint32_t CPosixSystem::GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000;
    // Truncation makes the count wrap after about 49.7 days; unsigned subtraction of two readings
    // still gives the elapsed time across one wrap.
    return static_cast<uint32_t>(ms);
}

void CPosixSystem::Sleep(uint32_t milliseconds) {
    // tv_nsec must stay below one second, hence the split: 2500 ms becomes 2 s and 500000000 ns.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remainder in left, so the loop
    // sleeps only what is missing.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint64_t CPosixSystem::MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void CPosixSystem::SleepMicroseconds(uint32_t microseconds) {
    timespec left{static_cast<time_t>(microseconds / 1000000),
                  static_cast<long>(microseconds % 1000000) * 1000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::optional<uint64_t> CPosixSystem::FreeDiskSpace(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.empty() ? "." : path.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string CPosixSystem::CreateTempFile(const std::string& prefix) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + "XXXXXX";
    // mkstemp replaces the Xs in place, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return {};
    // Only the descriptor is closed; the file stays, and removing it is up to the caller.
    close(fd);
    return name.data();
}

void CPosixSystem::Beep(uint32_t, uint32_t) {
    // A desktop without a speaker device has only the terminal bell.
    std::fputc('\a', stderr);
    std::fflush(stderr);
}
