/*
 * Keeps one process-wide flag in an atomic without a lock, so a signal handler can set it at any
 * moment.
 */
#include "link/StopSignal.h"

#include <atomic>

namespace {

std::atomic<bool> g_raised{false};
static_assert(std::atomic<bool>::is_always_lock_free, "raised from a signal handler");

}  // namespace

void CStopSignal::Raise() noexcept {
    g_raised.store(true);
}

bool CStopSignal::Raised() noexcept {
    return g_raised.load();
}

void CStopSignal::Clear() noexcept {
    g_raised.store(false);
}
