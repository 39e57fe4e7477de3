#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "batch/BatchCommandTable.h"
#include "batch/BatchSyntax.h"
#include "common/CommandRouter.h"
#include "resources/MessageIds.h"

class CDeviceOperations;
struct CRunEvent;
class CMainFrame;
class CApplication;
class CSessionDocument;
class CSystem;
class CUserInterface;

// How a run went, for the exit status of the front ends.
struct CBatchSummary {
    bool opened = false;
    bool finished = false;   // the last line was reached
    bool aborted = false;    // Abort, Cancel in a prompt, Escape or a signal
    int commands = 0;        // command repetitions run
    int failedCommands = 0;  // commands that failed and were ignored or retried
    int skippedLines = 0;    // unknown, refused or unreadable lines
};

// The batch interpreter: one object per run over the application's window,
// document and catalogue. Every command reaches the same operation as its menu
// command; only the batch's own sequences (RAM areas, RAM edit, fills, options)
// talk to the link here. The commands are the rows of batch::BatchCommands().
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
    // A line that could not run: its number, its text and why (for standard
    // error), control bytes shown escaped.
    std::function<void(int lineNumber, const std::string& line, const std::string& why)>
        onSkippedLine;

    // Answers of the boxes, as the interpreter stores them.
    enum Answer { kContinue = 0, kAbort = 3, kRetry = 4, kIgnore = 5 };

private:
    friend std::span<const batch::CBatchCommand> batch::BatchCommands();
    using Command = batch::CBatchCommand;

    // The run loop (BatchProcessor.cpp).
    void RunLine(const batch::CBatchLine& line);
    void RunRepetitions(const batch::CBatchLine& line);
    bool RunRepetition(const batch::CBatchLine& line);  // false: the run ends
    bool PromptForDevice();
    bool StopRequested();  // Escape or a signal: the run ends here
    void RunCommand(const batch::CBatchLine& line);
    void EmitCommandEnd(CRunEvent& event);
    void Dispatch(size_t start);
    bool DeviceSelectedOrRefused();
    void ResetTransfer();
    void SkipLine(int lineNumber, const std::string& text, const std::string& why);

    // Common operations.
    void Report(const std::string& text);
    void CheckStatus(const std::string& text);
    void ErrorBox(const std::string& text);
    void QuestionBox(const std::string& text);
    int Box(const std::string& text, int icon, int defaultButton);
    void Fail();  // the command failed; the answer decides
    void Skip(const std::string& why);
    // Runs what must not change the command's answer (restoring the RAM window).
    void KeepingAnswer(const std::function<void()>& action);
    bool Hex(size_t& pos, int width, std::string& out);
    bool IsPld() const;
    bool IsProm() const;
    uint32_t RamSize();

    // Device, memory and link commands (BatchDeviceCommands.cpp).
    void DeviceOperation(const Command& command, size_t pos);
    void SelectDevice(const Command& command, size_t pos);
    void MemoryCheck(const Command& command, size_t pos);
    void Limits(const Command& command, size_t pos);
    void Fill(const Command& command, size_t pos);
    void FillUnprogrammed(const Command& command, size_t pos);
    void EditMemory(const Command& command, size_t pos);
    bool DownloadEditRecords(const std::string& address, const std::string& data);
    void Local(const Command& command, size_t pos);
    void Reconnect(const Command& command, size_t pos);
    void DisplayMessage(const Command& command, size_t pos);

    // File transfers (BatchTransferCommands.cpp).
    void TransferParameter(const Command& command, size_t pos);
    void ReceiveFile(const Command& command, size_t pos);
    void SendFile(const Command& command, size_t pos);
    bool ReadFileName(size_t pos, std::string& path);
    bool SetTransferFormat(const char* what, std::string& code);
    // The RAM window and offset of a batch transfer, in the batch's order: the
    // name of the setting the programmer refused ("RAM Start", "file size",
    // "file offset"), or null when it took all three.
    const char* SendTransferWindow(uint32_t start, uint32_t end, uint32_t offset);
    void SetRangeAfterTransfer();

    // Option commands (BatchOptionCommands.cpp).
    void DataFile(const Command& command, size_t pos);
    bool SwitchDataFile(const std::string& directory, const std::string& filePath);
    void PreCheck(const Command& command, size_t pos);
    void BitMode(const Command& command, size_t pos);
    void SecurityFuse(const Command& command, size_t pos);

    // Serialisation commands (BatchSerialisationCommands.cpp).
    void SerialisationSwitch(const Command& command, size_t pos);
    void SerialStorageType(const Command& command, size_t pos);
    void SerialBytesUsed(const Command& command, size_t pos);
    void SerialNextValue(const Command& command, size_t pos);
    void SerialDigitAddress(const Command& command, size_t pos);
    void SerialEndian(const Command& command, size_t pos);
    void SerialSocketPlacement(const Command& command, size_t pos);
    bool RefusedOnPld();
    void SerialisationChanged(bool enabled);
    uint32_t LastDeviceByte() const;
    int DigitAfter(size_t pos) const;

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
    bool m_stopped = false;      // Escape or a signal ended the run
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
