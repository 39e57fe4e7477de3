#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "batch/BatchSyntax.h"
#include "common/CommandRouter.h"
#include "resources/MessageIds.h"

class CDeviceOperations;
class CMainFrame;
class CApplication;
class CSessionDocument;
class CSystem;
class CUserInterface;

// How a run went, for the exit status of the front ends.
struct CBatchSummary {
    bool opened = false;
    bool finished = false;   // the last line was reached
    bool aborted = false;    // Abort, Cancel in a prompt, or Escape
    int commands = 0;        // command repetitions run
    int failedCommands = 0;  // commands that failed and were ignored or retried
    int skippedLines = 0;    // unknown, refused or unreadable lines
};

// The batch interpreter: one object per run over the application's window,
// document and catalogue. Every command reaches the same operation as its menu
// command; only the batch's own sequences (transfers, RAM edit, fills, options)
// talk to the link here.
class CBatchProcessor {
public:
    CBatchProcessor(CApplication& app, CSystem& system);

    void Run(const std::string& path);
    const CBatchSummary& Summary() const { return m_summary; }
    // The run's status from the one exit-status table (without the link's own).
    int ExitStatus() const;

    // Retries of one repetition before it counts as Abort; negative: no limit.
    // A run without a person sets it, so that "--answer retry" cannot loop.
    int maxRetries = -1;
    // Abort/Retry/Ignore boxes offer Abort as their default: for a run without
    // a person and without an answer chosen for it.
    bool abortWhenUnanswered = false;
    // A line that could not run: its number, its text and why (for standard error).
    std::function<void(int lineNumber, const std::string& line, const std::string& why)>
        onSkippedLine;

    // Answers of the boxes, as the interpreter stores them.
    enum Answer { kContinue = 0, kAbort = 3, kRetry = 4, kIgnore = 5 };

private:
    void RunLine(const batch::CBatchLine& line);
    bool RunCommand(const batch::CBatchLine& line);  // false: the line was refused
    void Dispatch(std::string_view word, size_t argument);
    void ResetTransfer();

    // Common operations.
    void Report(const std::string& text);
    void CheckStatus(const std::string& text);
    void ErrorBox(const std::string& text);
    void QuestionBox(const std::string& text);
    int Box(const std::string& text, int icon, int defaultButton);
    void Fail();  // the command failed; the answer decides
    void Skip(const std::string& why);

    // Commands.
    void DeviceOperation(char letter);
    void SelectDevice(size_t pos);
    void MemoryCheck(char letter);
    void Limits(size_t pos);
    void Fill(size_t pos);
    void FillUnprogrammed();
    void EditMemory(size_t pos);
    void TransferParameter(bool receive, char letter, size_t pos);
    void ReceiveFile(size_t pos);
    void SendFile(size_t pos);
    void DataFile(size_t pos);
    void PreCheck(size_t pos);
    void BitMode(size_t pos);
    void SecurityFuse(size_t pos);
    void Serialisation(std::string_view word, size_t pos);
    void Local();
    void Reconnect();
    void DisplayMessage(size_t pos);
    bool Hex(size_t& pos, int width, std::string& out);
    void SetRangeAfterTransfer();
    bool IsPld() const;
    // The RAM window and offset of a batch transfer, in the batch's order: the
    // name of the setting the programmer refused ("RAM Start", "file size",
    // "file offset"), or null when it took all three.
    const char* SendTransferWindow(uint32_t start, uint32_t end, uint32_t offset);
    bool IsProm() const;
    uint32_t RamSize();
    void SerialisationChanged(bool enabled);

    CApplication& m_app;
    CSystem& m_system;
    CMainFrame& m_frame;
    CSessionDocument& m_document;
    CUserInterface& m_ui;

    std::string m_path;
    std::string m_line;
    int m_lineNumber = 0;
    int m_answer = kContinue;
    bool m_failed = false;       // the command now running failed
    bool m_lineRefused = false;  // the line was not run (counted once)
    std::string m_refusal;
    uint32_t m_repetition = 1;
    batch::CPromptDefinition m_prompt;
    int32_t m_receiveStart = -1, m_receiveSize = -1, m_receiveStop = -1;
    uint32_t m_receiveOffset = 0;
    int32_t m_sendStart = -1, m_sendSize = -1, m_sendStop = -1;
    uint32_t m_sendOffset = 0;
    uint16_t m_failedSockets = 0;
    CBatchSummary m_summary;
};

// Batch Processing (2036): the file dialog, then the run.
void RegisterBatchCommands(CCommandRouter& router, CApplication& app, CSystem& system);
