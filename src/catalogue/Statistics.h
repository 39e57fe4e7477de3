#pragma once

#include <cstdint>

// The device counts of Program and Verify for the current device type. The main
// frame keeps one for its whole life; selecting another device type starts them over.
class CStatistics {
public:
    static constexpr int kCounterCount = 8;

    void AddProgramPassed(uint32_t n);
    void AddProgramFailed(uint32_t n);
    void AddPreProgFailed(uint32_t n);
    void AddVerifyPassed(uint32_t n);
    void AddVerifyFailed(uint32_t n);
    void AddVectorFailed();
    void ResetStatistics();

    // The counters in the dialog's order: program handled, passed, failed, failed
    // pre-program, failed vector test, verify handled, passed, failed.
    uint32_t& Counter(int index);

    uint32_t programmedHandled = 0;
    uint32_t programmedPassed = 0;
    uint32_t programmedFailed = 0;
    uint32_t failedPreProgram = 0;
    uint32_t failedVectorTest = 0;
    uint32_t verifyHandled = 0;
    uint32_t verifyPassed = 0;
    uint32_t verifyFailed = 0;

private:
    // n devices more with this outcome, each also counted as handled.
    static void Count(uint32_t& outcome, uint32_t& handled, uint32_t n);
};
