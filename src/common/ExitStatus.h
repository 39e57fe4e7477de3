#pragma once

// The exit statuses of all three programs: one table, so that a line station's
// script reads the same number from the window, the batch runner and the
// simulator. When several apply, the one that ended the run wins; a run that went
// to its end reports the worst of kExitDeviceFailed and kExitBatchLines, in that
// order.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,         // any other failure
    kExitNoProgrammer = 2,    // no programmer, port unusable or line lost
    kExitNotSupported = 3,    // model not supported or no usable data file
    kExitDeviceFailed = 4,    // program, verify, empty, vector, fuse, ID… failed
    kExitAborted = 5,         // aborted by the operator or the programmer
    kExitBatchLines = 6,      // batch file unreadable or lines that could not run
    kExitUpdateFailed = 7,    // the programmer update failed
    kExitSerialsPending = 8,  // serial numbers of an interrupted run await a decision
    kExitUsage = 64,          // wrong usage
    kExitHangUp = 129,        // SIGHUP
    kExitInterrupted = 130,   // SIGINT
    kExitBrokenPipe = 141,    // standard output closed (SIGPIPE)
    kExitTerminated = 143,    // SIGTERM
};

// The status of a run ended by a signal, as a shell reports it: 128 + the number.
constexpr int ExitStatusOfSignal(int signalNumber) {
    return 128 + signalNumber;
}
