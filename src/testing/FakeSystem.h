#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/System.h"

// Time that passes only when the code under test sleeps (or the test advances
// it), so that rules like "pause 2000 ms" cost nothing.
class CFakeSystem : public CSystem {
public:
    uint32_t GetTickCount() override { return now += tickStep; }
    void Sleep(uint32_t milliseconds) override {
        sleeps.push_back(milliseconds);
        now += milliseconds;
    }
    // The same time as GetTickCount, finer: each reading moves it on by
    // microStep, carrying into the millisecond count.
    uint64_t MonotonicMicroseconds() override {
        AdvanceMicroseconds(microStep);
        return static_cast<uint64_t>(now) * 1000u + subMicroseconds;
    }
    void SleepMicroseconds(uint32_t microseconds) override { AdvanceMicroseconds(microseconds); }
    std::optional<uint64_t> FreeDiskSpace(const std::string&) override { return freeSpace; }
    std::string CreateTempFile(const std::string& prefix) override;
    void Beep(uint32_t frequency, uint32_t duration) override {
        speakerBeeps.push_back({frequency, duration});
    }

    uint32_t now = 0;
    uint32_t tickStep = 1;  // each reading of the clock moves it on by this much
    uint32_t microStep = 1;
    uint32_t subMicroseconds = 0;
    std::vector<uint32_t> sleeps;
    std::optional<uint64_t> freeSpace = 100ull * 1024 * 1024;
    std::vector<std::pair<uint32_t, uint32_t>> speakerBeeps;
    std::vector<std::string> tempFiles;

private:
    void AdvanceMicroseconds(uint64_t microseconds) {
        const uint64_t total = subMicroseconds + microseconds;
        now += static_cast<uint32_t>(total / 1000u);
        subMicroseconds = static_cast<uint32_t>(total % 1000u);
    }
};
