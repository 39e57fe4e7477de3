#include "batch/BatchProcessor.h"

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "batch/BatchFileDlg.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "common/EventStream.h"
#include "common/ExitStatus.h"
#include "common/UserInterface.h"
#include "resources/CommandIds.h"
#include "resources/MenuTable.h"
#include "resources/StringTable.h"

using namespace batch;

CBatchProcessor::CBatchProcessor(CApplication& app, CSystem& system)
    : m_app(app),
      m_system(system),
      m_frame(app.MainFrame()),
      m_document(app.Document()),
      m_ui(app.MainFrame().UserInterface()) {}

// The order of the tests is the order of precedence. A run with two failed commands and one
// skipped line gives kExitDeviceFailed, and an aborted run gives kExitAborted whatever else was
// counted.
int CBatchProcessor::ExitStatus() const {
    if (!m_summary.opened)
        return kExitBatchLines;
    if (m_summary.aborted)
        return kExitAborted;
    if (m_summary.failedCommands > 0)
        return kExitDeviceFailed;
    if (m_summary.skippedLines > 0)
        return kExitBatchLines;
    return kExitSuccess;
}

// --- common operations ----------------------------------------------------------

void CBatchProcessor::Report(const std::string& text) {
    m_document.AddText(text);
    m_ui.RefreshViews();
}

// The result is stored unchanged in m_answer, so the button numbers the box returns must be the
// same values as kAbort, kRetry and kIgnore.
int CBatchProcessor::Box(const std::string& text, int icon, int defaultButton) {
    // Nobody to ask and no answer given: a box's default would retry a failure
    // that nothing changes, so the run stops instead.
    return m_ui.MessageBox(text, "", MsgButtons::AbortRetryIgnore, static_cast<MsgIcon>(icon),
                           abortWhenUnanswered ? 0 : defaultButton);
}

// Marks the command now running. RunCommand clears the flag before the dispatch and reads it
// afterwards for the end event and the failure count.
void CBatchProcessor::Fail() {
    m_failed = true;
}

// Turns the frame's last status into an answer, so the status must be set before the call. Success
// overwrites an earlier answer with kContinue; a method that has raised a box and then does more
// work therefore keeps the answer aside.
void CBatchProcessor::CheckStatus(const std::string& text) {
    if (m_frame.lastStatus == kSuccess) {
        m_answer = kContinue;
        return;
    }
    Fail();
    m_answer = Box(text, static_cast<int>(MsgIcon::None), 1);
}

// For failures found here rather than reported by the programmer. The last status is not looked at
// or changed, so the end event can say "not ok" while its status is still kSuccess.
void CBatchProcessor::ErrorBox(const std::string& text) {
    Fail();
    m_answer = Box(text, static_cast<int>(MsgIcon::None), 1);
}

// Like ErrorBox, but with the question icon and another default button; it serves files and
// devices that were not found.
void CBatchProcessor::QuestionBox(const std::string& text) {
    Fail();
    m_answer = Box(text, static_cast<int>(MsgIcon::Question), 0);
}

// Refuses the line without a box and without marking the command as failed. RunLine sees the flag,
// ends the repetitions and reports the reason, so a method that calls this has only to return.
void CBatchProcessor::Skip(const std::string& why) {
    m_lineRefused = true;
    m_refusal = why;
}

void CBatchProcessor::KeepingAnswer(const std::function<void()>& action) {
    const int answer = m_answer;
    const bool failed = m_failed;
    action();
    m_answer = answer;
    m_failed = failed;
}

bool CBatchProcessor::Hex(size_t& pos, int width, std::string& out) {
    std::string why;
    const std::optional<std::string> field = ReadHexArgument(m_line, pos, width, why);
    if (!field) {
        Skip("an argument " + why);
        return false;
    }
    out = *field;
    return true;
}

// False also when there is no device, so it can be asked before a selection. For a PLD the callers
// leave out the RAM window and the device limits.
bool CBatchProcessor::IsPld() const {
    const CDevice* device = m_document.context.currentDevice;
    return device && device->kind == DeviceKind::Pld;
}

bool CBatchProcessor::IsProm() const {
    const CDevice* device = m_document.context.currentDevice;
    return device && device->kind == DeviceKind::Prom;
}

uint32_t CBatchProcessor::RamSize() {
    return m_frame.DeviceSelection().GetProgrammerRamSize();
}

// -1 means "not given", which keeps a start address of 0 distinct from none. The offsets need no
// such mark, since 0 is what is sent when none was given.
void CBatchProcessor::ResetTransfer() {
    m_receiveStart = m_receiveSize = m_receiveStop = -1;
    m_receiveOffset = 0;
    m_sendStart = m_sendSize = m_sendStop = -1;
    m_sendOffset = 0;
}

void CBatchProcessor::SkipLine(int lineNumber, const std::string& text, const std::string& why) {
    ++m_summary.skippedLines;
    if (onSkippedLine)
        onSkippedLine(lineNumber, ShownText(text), ShownText(why));
}

// --- the run loop ---------------------------------------------------------------

void CBatchProcessor::Run(const std::string& path) {
    m_path = path;
    m_summary = {};
    m_stopped = false;
    CBatchFileReader file(path);
    if (!file.Problem().empty()) {
        m_ui.MessageBox("Error - batch file could not be opened.", "", MsgButtons::Ok,
                        MsgIcon::None);
        return;
    }
    m_summary.opened = true;
    struct CEscapeHold {
        CUserInterface& ui;
        explicit CEscapeHold(CUserInterface& i) : ui(i) { ui.HoldEscape(true); }
        ~CEscapeHold() { ui.HoldEscape(false); }
    } hold(m_ui);
    Report("Starting batch process file '" + path + "' ...");
    m_prompt = {kDefaultPromptPrefix, kDefaultPromptSuffix, true};
    ResetTransfer();
    std::string raw;
    bool hadNewline = false;
    m_lineNumber = 0;
    while (file.Next(raw, hadNewline)) {
        ++m_lineNumber;
        if (StopRequested())
            return;
        RunLine(ParseLine(raw, hadNewline));
        if (m_summary.aborted) {
            if (!m_stopped)
                Report("... Aborted batch process file '" + path + "'");
            return;
        }
    }
    if (!file.Problem().empty())
        SkipLine(m_lineNumber, "", "the file could not be read to its end: " + file.Problem());
    m_summary.finished = true;
    Report("... Finished batch process file '" + path + "'");
}

bool CBatchProcessor::StopRequested() {
    if (!m_ui.TakeHeldEscape() && !m_ui.InterruptRequested())
        return false;
    m_ui.Beep(BeepKind::Simple);
    Report("... User aborted batch process file '" + m_path + "'");
    m_summary.aborted = true;
    m_stopped = true;
    return true;
}

void CBatchProcessor::RunLine(const CBatchLine& line) {
    m_lineRefused = false;
    switch (line.kind) {
        case CBatchLine::Kind::Empty:
            return;
        case CBatchLine::Kind::PromptDefinition:
            m_prompt = ParsePromptDefinition(line.text);
            return;
        case CBatchLine::Kind::Error:
            Skip(line.error);
            break;
        case CBatchLine::Kind::Command:
            m_line = line.text;
            RunRepetitions(line);
            break;
    }
    if (m_lineRefused) {
        std::string shown = line.text;
        while (!shown.empty() && shown.back() == '\n')
            shown.pop_back();
        Report("Line " + std::to_string(m_lineNumber) + " not run: " + m_refusal);
        SkipLine(m_lineNumber, shown, m_refusal);
    }
}

// A signal or Escape is looked for before every repetition and every retry, not
// only between lines: "1000000 MH" or a retried failure would otherwise outlast
// any request to stop.
void CBatchProcessor::RunRepetitions(const CBatchLine& line) {
    for (m_repetition = 1; m_repetition <= line.repeat && !m_lineRefused; ++m_repetition) {
        if (m_repetition > 1 && StopRequested())
            return;
        if (!RunRepetition(line))
            return;
        m_ui.RefreshViews();
    }
}

bool CBatchProcessor::RunRepetition(const CBatchLine& line) {
    for (int retries = 0;; ++retries) {
        if (retries > 0 && StopRequested())
            return false;
        m_answer = kContinue;
        if (line.prompt && !PromptForDevice()) {
            m_summary.aborted = true;
            return false;
        }
        RunCommand(line);
        if (m_answer == kRetry && maxRetries >= 0 && retries >= maxRetries)
            m_answer = kAbort;
        if (m_answer == kAbort) {
            m_summary.aborted = true;
            return false;
        }
        if (m_answer != kRetry)
            return true;
    }
}

bool CBatchProcessor::PromptForDevice() {
    const std::string text = m_prompt.numbered
                                 ? m_prompt.prefix + std::to_string(m_repetition) + m_prompt.suffix
                                 : m_prompt.prefix + m_prompt.suffix;
    return m_ui.MessageBox(text, "", MsgButtons::OkCancel, MsgIcon::Information) == IDOK;
}

void CBatchProcessor::RunCommand(const CBatchLine& line) {
    const size_t start = line.command;
    m_failed = false;
    m_failedSockets = 0;
    CRunEvent event;
    event.kind = CRunEvent::Kind::CommandStart;
    event.batchLine = m_lineNumber;
    size_t end = start;
    while (end < m_line.size() && !IsBlank(m_line[end]) && m_line[end] != '"')
        ++end;
    // The word as written stays in the text; the name is the menu item's, as the
    // same command run from the menu is named.
    event.text = m_line.substr(start, std::max<size_t>(end - start, m_line[start] == '"'));
    for (char& c : event.text)
        c = Upper(c);
    const Command* command = FindCommand(CommandWord(m_line, start));
    event.command = command ? command->menuCommand : 0;
    event.name = event.command != 0 ? MenuItemName(event.command) : event.text;
    m_frame.events.Emit(event);
    ++m_summary.commands;
    m_frame.lastStatus = kSuccess;
    m_document.context.lastCommand = CCommandRecord();
    Dispatch(start);
    EmitCommandEnd(event);
}

void CBatchProcessor::EmitCommandEnd(CRunEvent& event) {
    const CCommandRecord& record = m_document.context.lastCommand;
    event.kind = CRunEvent::Kind::CommandEnd;
    // What the operation recorded, as the same command's end from the menu or
    // vantor-batch's options carries it.
    event.occupiedSockets = record.occupiedSockets;
    event.imagePath = record.sentPath;
    event.imageSize = record.sentSize;
    event.checksum = record.checksum;
    event.ok = !m_failed && !m_lineRefused;
    event.status = m_failed ? m_frame.lastStatus : kSuccess;
    event.statusText = m_lineRefused ? m_refusal
                                     : (event.status != kSuccess && HasString(event.status)
                                            ? LoadString(event.status)
                                            : std::string());
    event.failedSockets = m_failedSockets;
    event.answer = m_answer == kAbort    ? "abort"
                   : m_answer == kRetry  ? "retry"
                   : m_answer == kIgnore ? "ignore"
                                         : "";
    m_frame.events.Emit(event);
    if (m_failed && m_answer != kAbort)
        ++m_summary.failedCommands;
}

bool CBatchProcessor::DeviceSelectedOrRefused() {
    if (m_document.context.deviceSelected && m_document.context.currentDevice)
        return true;
    // OK goes on with the next line, Cancel ends the run: a retry could not
    // select a device while the run holds the window.
    const int pressed = m_ui.MessageBox("Command not enabled yet,\nselect device first.", "",
                                        MsgButtons::OkCancel, MsgIcon::Warning);
    m_answer = pressed == IDOK ? kIgnore : kAbort;
    Skip("no device is selected");
    return false;
}

void CBatchProcessor::Dispatch(size_t start) {
    const std::string word = CommandWord(m_line, start);
    const Command* command = FindCommand(word);
    if (!command) {
        if (UnknownWordNeedsDevice(word) && !DeviceSelectedOrRefused())
            return;
        Report("unknown cmd - '" + m_line.substr(start) + "'");
        return Skip("unknown command");
    }
    if (command->needsDevice && !DeviceSelectedOrRefused())
        return;
    const size_t argument = start + command->word.size();
    if (const std::string problem = ArgumentProblem(*command, m_line, argument); !problem.empty())
        return Skip(problem);
    (this->*command->handler)(*command, argument);
}

// --- the menu command -------------------------------------------------------------

void RegisterBatchCommands(CCommandRouter& router, CApplication& app, CSystem& system) {
    router.SetCommand(kCmdBatch, [&app, &system] {
        CBatchFileDlg dialog;
        if (app.MainFrame().UserInterface().RunModal(dialog) != IDOK || dialog.path.empty())
            return;
        CBatchProcessor processor(app, system);
        processor.Run(dialog.path);
        // The run's end row, as vantor-batch writes it for a batch file.
        app.MainFrame().EmitRunEnd(processor.ExitStatus());
    });
}
