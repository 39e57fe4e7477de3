#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/ForwardingUserInterface.h"

class CDeviceOperations;
class CMainFrame;
class CApplication;
struct CDeviceContext;

// The device operations vantor-batch runs after start-up and --select, in the
// order their options were written.
struct CDeviceOperationStep {
    enum class Kind {
        Program,
        Load,
        Verify,
        EmptyCheck,
        VectorTest,
        Checksum,
        Crc,
        LinkCount,
        Limits,
        Fuses,
        PreCheck,
        PostCheck,
        Emulation,
        ExpectChecksum,
    };
    Kind kind;
    std::string option;  // as written, for messages
    std::string value;
};

struct CDeviceOperationOptions {
    std::vector<CDeviceOperationStep> steps;
    uint32_t timeoutMs = 86400000;
};

// The --help lines of these options.
extern const char* const kDeviceOperationsUsage;

// The reason when the options taken together can never take effect (an
// --expect-checksum with no --program after it), else empty.
std::string FinishDeviceOperationOptions(const CDeviceOperationOptions& options);
// 1: arg is one of these options (its value taken from argv[i + 1], i advanced);
// 0: not one of them; -1: wrong usage, problem says why.
int ParseDeviceOperationOption(int argc, const char* const* argv, int& i,
                               CDeviceOperationOptions& options, std::string& problem);

// Runs steps one at a time, keeping what one step sets for the next (an expected
// checksum), so that the steps of other options can run between them.
class CDeviceOperationsRun {
public:
    CDeviceOperationsRun(CApplication& app, const CDeviceOperationOptions& options,
                         std::FILE* errors);
    // The exit status of the step.
    int Step(const CDeviceOperationStep& step);

private:
    CDeviceContext& Context();
    int Fail(const CDeviceOperationStep& step, int status, const std::string& why);
    std::string LastLine();
    int DeviceOperation(const CDeviceOperationStep& step, void (CDeviceOperations::*run)());
    int Limits(const CDeviceOperationStep& step);
    int Fuses(const CDeviceOperationStep& step);
    int Emulation(const CDeviceOperationStep& step);
    bool ChecksumMatches(const CDeviceOperationStep& step, int& status);

    CApplication& m_app;
    CMainFrame& m_frame;
    std::FILE* m_errors;
    bool m_expectChecksum = false;
    uint32_t m_expectedChecksum = 0;
};

// Runs the steps; the first that fails ends the run. Returns the exit status.
int RunDeviceOperations(CApplication& app, const CDeviceOperationOptions& options,
                        std::FILE* errors);

// The terminal person with one status line on standard error while a please-wait
// box would be up: the operation, the sockets and the time it has taken, replaced
// in place. Everything else goes to the person underneath. Without a terminal
// nothing is drawn.
class CStatusLineInterface : public CForwardingUserInterface {
public:
    CStatusLineInterface(CUserInterface& inner, bool terminal);

    // What the line says of the sockets ("socket 1", "sockets 1-8"); empty: nothing.
    std::function<std::string()> sockets;

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton) override;
    void ShowWaitBox(const CWaitBox& box) override;
    void HideWaitBox() override;
    int RunModal(CDialog& dialog) override;
    void Idle() override;
    bool NeedsIdleSlices() override { return m_terminal || m_inner.NeedsIdleSlices(); }

    // The line as drawn last (for tests), empty when none is up.
    const std::string& Line() const { return m_line; }

private:
    void Draw(bool force);
    void Erase();

    bool m_terminal;
    bool m_boxUp = false;
    CWaitBox m_box;
    std::chrono::steady_clock::time_point m_started;
    long m_shownSeconds = -1;
    std::string m_line;
};
