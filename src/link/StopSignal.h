#pragma once

// After a stop signal (SIGINT, SIGTERM, SIGHUP) nothing more goes to the
// programmer except the return to local mode: the front ends' signal handlers
// raise this, and every link refuses every other command from then on. Raise is
// safe inside a signal handler.
class CStopSignal {
public:
    static void Raise() noexcept;
    static bool Raised() noexcept;
    // For a process that goes on after handling the stop (tests).
    static void Clear() noexcept;
};
