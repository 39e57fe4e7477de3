#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Operating-system services the core uses, behind one seam so that a test never
// waits two real seconds because a rule says "pause 2000 ms".
class CSystem {
public:
    virtual ~CSystem() = default;

    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
    virtual uint32_t GetTickCount() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    // A finer clock and sleep for the register handshakes of a parallel port,
    // whose steps take microseconds.
    virtual uint64_t MonotonicMicroseconds() = 0;
    virtual void SleepMicroseconds(uint32_t microseconds) = 0;
    // Free bytes available to this user on the file system holding path.
    virtual std::optional<uint64_t> FreeDiskSpace(const std::string& path) = 0;
    // Creates a new, empty, uniquely named file in the temporary directory and
    // returns its path; empty on failure.
    virtual std::string CreateTempFile(const std::string& prefix) = 0;
    // The speaker beep (frequency in Hz, duration in ms).
    virtual void Beep(uint32_t frequency, uint32_t duration) = 0;
};

// The real services.
class CPosixSystem : public CSystem {
public:
    uint32_t GetTickCount() override;
    void Sleep(uint32_t milliseconds) override;
    uint64_t MonotonicMicroseconds() override;
    void SleepMicroseconds(uint32_t microseconds) override;
    std::optional<uint64_t> FreeDiskSpace(const std::string& path) override;
    std::string CreateTempFile(const std::string& prefix) override;
    void Beep(uint32_t frequency, uint32_t duration) override;
};
