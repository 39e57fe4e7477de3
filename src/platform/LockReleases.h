#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// The releases of a station file's write lock, counted in a small file beside it
// that every program on the file maps: a program waiting for the lock sleeps in
// the kernel until the count moves, where it would otherwise poll the lock in
// short sleeps, each one time it finds the lock free late. Only a wake-up: the
// lock itself is SQLite's, so a program that never counts (another tool on the
// file) still takes its turn, found by the wait's time limit.
class CLockReleases {
public:
    // Null when the file cannot be made or mapped: waiting then polls.
    static std::unique_ptr<CLockReleases> Open(const std::string& path);
    ~CLockReleases();
    CLockReleases(const CLockReleases&) = delete;
    CLockReleases& operator=(const CLockReleases&) = delete;

    uint32_t Count() const { return m_count->load(); }
    // Until the count is no longer seen, or at most limit.
    void WaitPast(uint32_t seen, std::chrono::microseconds limit) const;
    // One release more; every waiter wakes to try for the lock.
    void Count1();

private:
    explicit CLockReleases(std::atomic<uint32_t>* count) : m_count(count) {}
    std::atomic<uint32_t>* m_count;
};
