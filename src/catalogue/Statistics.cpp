#include "catalogue/Statistics.h"

uint32_t& CStatistics::Counter(int index) {
    uint32_t* const counters[kCounterCount] = {
        &programmedHandled, &programmedPassed, &programmedFailed, &failedPreProgram,
        &failedVectorTest,  &verifyHandled,    &verifyPassed,     &verifyFailed};
    return *counters[index];
}

void CStatistics::Count(uint32_t& outcome, uint32_t& handled, uint32_t n) {
    outcome += n;
    handled += n;
}

void CStatistics::AddProgramPassed(uint32_t n) {
    Count(programmedPassed, programmedHandled, n);
}

void CStatistics::AddProgramFailed(uint32_t n) {
    Count(programmedFailed, programmedHandled, n);
}

void CStatistics::AddPreProgFailed(uint32_t n) {
    Count(failedPreProgram, programmedHandled, n);
}

void CStatistics::AddVerifyPassed(uint32_t n) {
    Count(verifyPassed, verifyHandled, n);
}

void CStatistics::AddVerifyFailed(uint32_t n) {
    Count(verifyFailed, verifyHandled, n);
}

void CStatistics::AddVectorFailed() {
    ++failedVectorTest;
}

void CStatistics::ResetStatistics() {
    for (int i = 0; i < kCounterCount; ++i)
        Counter(i) = 0;
}
