#include "batch/BatchProcessor.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/ModelTable.h"
#include "app/SessionDocument.h"
#include "batch/BatchFileDlg.h"
#include "catalogue/BitModes.h"
#include "catalogue/CommandFrame.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/ExitStatus.h"
#include "common/SettingsStore.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "operations/DeviceOperations.h"
#include "resources/CommandIds.h"
#include "resources/SettingsKeys.h"
#include "resources/StringTable.h"
#include "serialisation/DownloadRecord.h"
#include "serialisation/SerialNumberRun.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferProgressDlg.h"

using namespace batch;

namespace {

constexpr uint32_t kEditPromptMs = 60000;

std::string Format(const char* format, unsigned long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

bool SameCodeIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

}  // namespace

CBatchProcessor::CBatchProcessor(CApplication& app, CSystem& system)
    : m_app(app),
      m_system(system),
      m_frame(app.MainFrame()),
      m_document(app.Document()),
      m_ui(app.MainFrame().UserInterface()) {}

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

void CBatchProcessor::Report(const std::string& text) {
    m_document.AddText(text);
    m_ui.RefreshViews();
}

int CBatchProcessor::Box(const std::string& text, int icon, int defaultButton) {
    // Nobody to ask and no answer given: a box's default would retry a failure
    // that nothing changes, so the run stops instead.
    return m_ui.MessageBox(text, "", MsgButtons::AbortRetryIgnore, static_cast<MsgIcon>(icon),
                           abortWhenUnanswered ? 0 : defaultButton);
}

void CBatchProcessor::Fail() {
    m_failed = true;
}

void CBatchProcessor::CheckStatus(const std::string& text) {
    if (m_frame.lastStatus == kSuccess) {
        m_answer = kContinue;
        return;
    }
    Fail();
    m_answer = Box(text, static_cast<int>(MsgIcon::None), 1);
}

void CBatchProcessor::ErrorBox(const std::string& text) {
    Fail();
    m_answer = Box(text, static_cast<int>(MsgIcon::None), 1);
}

void CBatchProcessor::QuestionBox(const std::string& text) {
    Fail();
    m_answer = Box(text, static_cast<int>(MsgIcon::Question), 0);
}

void CBatchProcessor::Skip(const std::string& why) {
    m_lineRefused = true;
    m_refusal = why;
}

void CBatchProcessor::ResetTransfer() {
    m_receiveStart = m_receiveSize = m_receiveStop = -1;
    m_receiveOffset = 0;
    m_sendStart = m_sendSize = m_sendStop = -1;
    m_sendOffset = 0;
}

const char* CBatchProcessor::SendTransferWindow(uint32_t start, uint32_t end, uint32_t offset) {
    CProgrammerLink& link = m_frame.Link();
    if ((m_frame.lastStatus = link.SendRamStart(&m_ui, HexText(start))) != kSuccess)
        return "RAM Start";
    if ((m_frame.lastStatus = link.SendRamStop(&m_ui, HexText(end))) != kSuccess)
        return "file size";
    if ((m_frame.lastStatus = link.SendOffset(&m_ui, HexText(offset))) != kSuccess)
        return "file offset";
    return nullptr;
}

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

bool CBatchProcessor::Hex(size_t& pos, int width, std::string& out) {
    const std::optional<std::string> field = ParseHexField(m_line, pos, width);
    if (!field) {
        Skip("an argument has more than " + std::to_string(width) + " hexadecimal digits");
        return false;
    }
    out = *field;
    return true;
}

void CBatchProcessor::Run(const std::string& path) {
    m_path = path;
    m_summary = {};
    std::ifstream file(path, std::ios::binary);
    struct stat info {};
    if (!file || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        m_ui.MessageBox("Error - batch file could not be opened.", "", MsgButtons::Ok,
                        MsgIcon::None);
        return;
    }
    m_summary.opened = true;
    Report("Starting batch process file '" + path + "' ...");
    m_prompt = {kDefaultPromptPrefix, kDefaultPromptSuffix, true};
    ResetTransfer();
    std::string raw;
    m_lineNumber = 0;
    while (std::getline(file, raw)) {
        ++m_lineNumber;
        if (m_ui.InterruptRequested()) {
            m_ui.Beep(BeepKind::Simple);
            Report("... User aborted batch process file '" + path + "'");
            m_summary.aborted = true;
            return;
        }
        const CBatchLine line = ParseLine(raw, !file.eof());
        RunLine(line);
        if (m_summary.aborted) {
            Report("... Aborted batch process file '" + path + "'");
            return;
        }
    }
    if (file.bad()) {
        Skip("the file could not be read to its end");
        ++m_summary.skippedLines;
        if (onSkippedLine)
            onSkippedLine(m_lineNumber, "", m_refusal);
    }
    m_summary.finished = true;
    Report("... Finished batch process file '" + path + "'");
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
            for (m_repetition = 1; m_repetition <= line.repeat && !m_lineRefused;) {
                int retries = 0;
                for (;;) {
                    m_answer = kContinue;
                    if (line.prompt) {
                        const std::string text =
                            m_prompt.numbered
                                ? m_prompt.prefix + std::to_string(m_repetition) + m_prompt.suffix
                                : m_prompt.prefix + m_prompt.suffix;
                        if (m_ui.MessageBox(text, "", MsgButtons::OkCancel, MsgIcon::Information) !=
                            IDOK) {
                            m_summary.aborted = true;
                            return;
                        }
                    }
                    RunCommand(line);
                    if (m_answer == kRetry && maxRetries >= 0 && retries >= maxRetries)
                        m_answer = kAbort;
                    if (m_answer == kAbort) {
                        m_summary.aborted = true;
                        return;
                    }
                    if (m_answer != kRetry)
                        break;
                    ++retries;
                }
                m_ui.RefreshViews();
                ++m_repetition;
            }
            break;
    }
    if (m_lineRefused) {
        ++m_summary.skippedLines;
        std::string shown = line.text;
        while (!shown.empty() && shown.back() == '\n')
            shown.pop_back();
        Report("Line " + std::to_string(m_lineNumber) + " not run: " + m_refusal);
        if (onSkippedLine)
            onSkippedLine(m_lineNumber, shown, m_refusal);
    }
}

bool CBatchProcessor::RunCommand(const CBatchLine& line) {
    const size_t start = line.command;
    std::string word;
    for (size_t i = start; i < m_line.size() && i < start + 4; ++i)
        word += Upper(m_line[i]);
    m_failed = false;
    m_failedSockets = 0;
    CRunEvent event;
    event.kind = CRunEvent::Kind::CommandStart;
    event.batchLine = m_lineNumber;
    size_t end = start;
    while (end < m_line.size() && !IsBlank(m_line[end]) && m_line[end] != '"')
        ++end;
    event.name = m_line.substr(start, std::max<size_t>(end - start, m_line[start] == '"'));
    for (char& c : event.name)
        c = Upper(c);
    m_frame.events.Emit(event);
    ++m_summary.commands;
    m_frame.lastStatus = kSuccess;
    Dispatch(word, start);
    event.kind = CRunEvent::Kind::CommandEnd;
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
    return !m_lineRefused;
}

void CBatchProcessor::Dispatch(std::string_view word, size_t start) {
    const char a = word.size() > 0 ? word[0] : '\0';
    const char b = word.size() > 1 ? word[1] : '\0';
    const char c = word.size() > 2 ? word[2] : '\0';
    const char d = word.size() > 3 ? word[3] : '\0';
    auto unknown = [&] {
        Report("unknown cmd - '" + m_line.substr(start) + "'");
        Skip("unknown command");
    };
    auto needsDevice = [&] {
        if (m_document.context.deviceSelected && m_document.context.currentDevice)
            return true;
        // OK goes on with the next line, Cancel ends the run: a retry could
        // not select a device while the run holds the window.
        const int pressed = m_ui.MessageBox("Command not enabled yet,\nselect device first.", "",
                                            MsgButtons::OkCancel, MsgIcon::Warning);
        m_answer = pressed == IDOK ? kIgnore : kAbort;
        Skip("no device is selected");
        return false;
    };
    if (a == '"')
        return DisplayMessage(start + 1);
    if (a == 'Z') {
        if (b == '0')
            return Local();
        if (b == '1')
            return Reconnect();
        return unknown();
    }
    if (a == 'O' && b == 'P')
        return PreCheck(start + 2);
    if (a != 'D' && a != 'F' && a != 'M' && a != 'O')
        return unknown();
    if (a == 'O' && b != 'D' && b != 'L' && b != 'M' && b != 'S')
        return unknown();
    if (!needsDevice())
        return;
    switch (a) {
        case 'D':
            if (b == 'S')
                return SelectDevice(start + 2);
            if (b == 'E' || b == 'L' || b == 'P' || b == 'T' || b == 'V')
                return DeviceOperation(b);
            return unknown();
        case 'F':
            if (b != 'R' && b != 'S')
                return unknown();
            if (c == 'F' || c == 'R' || c == 'S' || c == 'P' || c == 'O')
                return TransferParameter(b == 'R', c, start + 3);
            return b == 'R' ? ReceiveFile(start + 2) : SendFile(start + 2);
        case 'M':
            if (b == 'C' || b == 'H' || b == 'O')
                return MemoryCheck(b);
            if (b == 'L')
                return Limits(start + 2);
            if (b == 'E') {
                if (c == 'F')
                    return Fill(start + 3);
                if (c == 'U')
                    return FillUnprogrammed();
                return EditMemory(start + 2);
            }
            return unknown();
        case 'O':
            if (b == 'D')
                return DataFile(start + 2);
            if (b == 'M')
                return BitMode(start + 2);
            if (b == 'S')
                return SecurityFuse(start + 2);
            return Serialisation(word, start);
        default:
            return unknown();
    }
    (void)d;
}

// --- device commands -----------------------------------------------------------

void CBatchProcessor::DeviceOperation(char letter) {
    struct Row {
        char letter;
        const char* line;
        const char* check;
    };
    static const Row kRows[] = {
        {'E', " when empty checking device", "Device empty check error"},
        {'L', " when loading device", "Device load error"},
        {'P', " when programming device", "Device program error"},
        {'T', " when vector testing device", "Device vector test error"},
        {'V', " when verifying device", "Device verify error"},
    };
    CDeviceOperations operations = m_frame.DeviceOperations();
    switch (letter) {
        case 'E':
            operations.OnEmptyCheck();
            break;
        case 'L':
            operations.OnLoad();
            break;
        case 'P':
            operations.OnProgram();
            break;
        case 'T':
            operations.OnVectorTest();
            break;
        default:
            operations.OnVerify();
            break;
    }
    m_failedSockets = operations.FailedSockets();
    for (const Row& row : kRows) {
        if (row.letter != letter)
            continue;
        if (m_frame.lastStatus != kSuccess)
            Report(row.line);
        CheckStatus(row.check);
    }
}

void CBatchProcessor::SelectDevice(size_t pos) {
    std::string code;
    if (!Hex(pos, 6, code))
        return;
    CDeviceContext& context = m_document.context;
    CManufacturerList& catalogue = m_app.catalogue;
    CManufacturer* foundManufacturer = nullptr;
    CDevice* found = nullptr;
    for (size_t m = 0; m < catalogue.size() && !found; ++m)
        for (CDevice* device : catalogue[m]->Devices())
            if (SameCodeIgnoringCase(device->Code(), code)) {
                foundManufacturer = catalogue[m];
                found = device;
                break;
            }
    if (found) {
        context.previousManufacturer = context.currentManufacturer;
        context.previousDevice = context.currentDevice;
        context.currentManufacturer = foundManufacturer;
        context.currentDevice = found;
        m_frame.lastStatus = kOperationInProgress;
        m_frame.DeviceSelection().SelectDeviceOnProgrammer(code);
        CheckStatus("Device selection error");
    } else {
        QuestionBox("Device selection not found in data file.");
    }
    ResetTransfer();
}

void CBatchProcessor::MemoryCheck(char letter) {
    CDeviceOperations operations = m_frame.DeviceOperations();
    if (letter == 'H') {
        operations.OnChecksum();
        return CheckStatus("Memory check sum error");
    }
    if (letter == 'C') {
        if (IsPld()) {
            Report("CRC not applicable for PLD devices");
            return ErrorBox("CRC error,\nnot applicable for PLD devices");
        }
        operations.OnCrc();
        return CheckStatus("Memory CRC error");
    }
    if (!IsPld()) {
        Report("Link count only applicable for PLD devices");
        return ErrorBox("Link count error,\nonly applicable for PLD devices");
    }
    operations.OnLinkCount();
    CheckStatus("Memory open link count error");
}

void CBatchProcessor::Limits(size_t pos) {
    std::string ramStart, deviceStart, deviceStop;
    if (!Hex(pos, 6, ramStart) || !Hex(pos, 6, deviceStart) || !Hex(pos, 6, deviceStop))
        return;
    CDeviceContext& context = m_document.context;
    const CDevice* device = context.currentDevice;
    CMemoryLimits copy = context.limits;
    copy.SetRamStartText(ramStart);
    copy.SetDeviceStartText(deviceStart);
    copy.SetDeviceStopText(deviceStop);
    const uint32_t w = static_cast<uint32_t>(std::max(1, BitModeBytesPerAddress(device->bitMode)));
    const uint32_t top = device->topAddress;
    std::string error;
    if (copy.RamStart() % w != 0)
        error = "Set Ram Start error: Address Must Be on word boundry";
    else if (copy.DeviceStop() > top)
        error = "Set Device Stop error: Must be less than device size";
    else if (copy.DeviceStop() < copy.DeviceStart())
        error = "Set Device Stop error: Must be greater than device start";
    else if (uint64_t{RamSize()} < uint64_t{top} * w + copy.RamStart() + 1)
        error = "Set Device Stop error: Not enough RAM in the programmer";
    else
        context.limits = copy;
    if (!error.empty())
        ErrorBox(error);
    const int answer = m_answer;
    const bool failed = m_failed;
    Report("Memory limit Ram Start = " + ramStart + " hex");
    Report("Memory limit Device Start = " + deviceStart + " hex");
    Report("Memory limit Device Stop = " + deviceStop + " hex");
    m_frame.DeviceOperations().ApplyLimits(context.limits);
    m_answer = answer;
    m_failed = failed;
}

void CBatchProcessor::Fill(size_t pos) {
    std::string start, stop, value;
    if (!Hex(pos, 6, start) || !Hex(pos, 6, stop) || !Hex(pos, 2, value))
        return;
    CProgrammerLink& link = m_frame.Link();
    if (HexValue(stop) > RamSize()) {
        Report("Fill memory fail: ram stop > fitted ram");
        return ErrorBox("Fill memory failure,\nRam stop greater tha fitted programmer ram");
    }
    if (HexValue(stop) < HexValue(start)) {
        Report("Fill memory fail: Ram start > Ram Stop");
        return ErrorBox("Fill memory failure,\nRam stop lies below Ram start");
    }
    if (link.SendRamStart(&m_ui, HexText(HexValue(start))) != kSuccess) {
        Report("Fill memory fail: failed to set ram start");
        return ErrorBox("Fill memory failure,\nfailed to set ram start");
    }
    if (link.SendRamStop(&m_ui, HexText(HexValue(stop))) != kSuccess) {
        Report("Fill memory fail: failed to set ram stop");
        return ErrorBox("Fill memory failure,\nfailed to set ram stop");
    }
    CWaitBoxGuard wait(m_ui, {6017, "Fill Ram", "Updating programmer"});
    m_frame.lastStatus = link.Fill(&m_ui, value);
    if (m_frame.lastStatus != kSuccess) {
        Report("Fill memory command failed");
        ErrorBox("Fill memory command failed");
    } else {
        Report("set " + start + " - " + stop + " to " + value + " hex");
    }
    if (!IsPld()) {
        const int answer = m_answer;
        m_frame.DeviceOperations().ApplyLimits(m_document.context.limits);
        m_answer = answer;
    }
}

void CBatchProcessor::FillUnprogrammed() {
    CWaitBoxGuard wait(m_ui, {6017, "Fill Ram", "Updating programmer"});
    m_frame.lastStatus = m_frame.Link().FillUnprogrammed(&m_ui);
    if (m_frame.lastStatus != kSuccess) {
        Report("Fill unprogrammed state failed");
        return ErrorBox("Fill unprogrammed state command failed");
    }
    Report("Ram set to unprogrammed state");
}

void CBatchProcessor::EditMemory(size_t pos) {
    if (IsPld()) {
        Report("Edit not applicable for PLD devices");
        return ErrorBox("Edit failure,\nnot applicable for PLD devices");
    }
    std::string address;
    if (!Hex(pos, 6, address))
        return;
    pos = SkipBlanks(m_line, pos);
    std::string data;
    while (pos < m_line.size() && IsHexDigit(m_line[pos]) && data.size() < kLineRoom)
        data += Upper(m_line[pos++]);
    if (data.empty()) {
        Report("Edit fail: No edit data found");
        return Skip("no edit data");
    }
    if (data.size() % 2 != 0) {
        Report("Edit fail: Data must end on byte boundry");
        return Skip("edit data with an odd number of digits");
    }
    CProgrammerLink& link = m_frame.Link();
    if ((m_frame.lastStatus = link.SendIoFormat(&m_ui, "A")) != kSuccess)
        return CheckStatus("Edit data failed - error setting ioformat");
    if ((m_frame.lastStatus = link.SendRamStart(&m_ui, "0")) != kSuccess)
        return CheckStatus("Edit data failed - error setting ram start");
    if ((m_frame.lastStatus = link.SendRamStop(&m_ui, HexText(RamSize()))) != kSuccess)
        return CheckStatus("Edit data failed - error setting ram stop");
    Report("Sending edit data to programmer...");
    const std::string command = "I\r";
    if (link.Write(reinterpret_cast<const uint8_t*>(command.data()), command.size()) < 0) {
        Report("Edit fail: Data could not be sent to programmer");
        return ErrorBox("Edit failure,\nData could not be sent to programmer");
    }
    // The records follow at once, without waiting for a prompt.
    link.m_awaitingResponse = 0;
    std::vector<uint8_t> records = CDownloadRecord::Data(address, data);
    const std::vector<uint8_t> end = CDownloadRecord::End();
    records.insert(records.end(), end.begin(), end.end());
    const int sent = link.SendData(records.data(), records.size());
    if (link.WaitResponse(&m_ui, kEditPromptMs) != 1 || sent != 0) {
        Report("Edit fail: Data was not sent correctly");
        return ErrorBox("Edit failure,\nData was not sent correctly");
    }
    m_frame.lastStatus = link.DecodeStatus();
    CheckStatus("Edit file Error");
    const int answer = m_answer;
    m_frame.DeviceOperations().ApplyLimits(m_document.context.limits);
    link.SendOffset(&m_ui, "0");
    m_answer = answer;
    Report("Ram edit complete");
}

void CBatchProcessor::TransferParameter(bool receive, char letter, size_t pos) {
    CIoFormatTable* formats = m_document.context.ioFormats;
    if (letter == 'F') {
        pos = SkipBlanks(m_line, pos);
        unsigned number = 0;
        for (int digits = 0;
             digits < 3 && pos < m_line.size() && m_line[pos] >= '0' && m_line[pos] <= '9';
             ++digits)
            number = number * 10 + static_cast<unsigned>(m_line[pos++] - '0');
        if (number > 20 || !formats)
            return ErrorBox(receive ? "Receive file I/O format\nnot recognised"
                                    : "Send file I/O format\nnot recognised");
        formats->currentIndex = number;
        return Report(std::string(formats->CurrentName()) + " i/o format selected");
    }
    std::string field;
    if (!Hex(pos, letter == 'O' ? 8 : 6, field))
        return;
    const uint32_t value = HexValue(field);
    const char* what = receive ? "Receive" : "Send";
    int32_t& start = receive ? m_receiveStart : m_sendStart;
    int32_t& size = receive ? m_receiveSize : m_sendSize;
    int32_t& stop = receive ? m_receiveStop : m_sendStop;
    uint32_t& offset = receive ? m_receiveOffset : m_sendOffset;
    switch (letter) {
        case 'R':
            start = static_cast<int32_t>(value);
            return Report(
                Format((std::string(what) + " file RAM Start = %.6lX hex").c_str(), value));
        case 'S':
            size = static_cast<int32_t>(value);
            stop = -1;
            return Report(Format((std::string(what) + " file size = %.6lX hex").c_str(), value));
        case 'P':
            stop = static_cast<int32_t>(value);
            size = -1;
            return Report(
                Format((std::string(what) + " file RAM Stop = %.6lX hex").c_str(), value));
        default:
            offset = value;
            return Report(Format((std::string(what) + " file offset = %.8lX hex").c_str(), value));
    }
}

void CBatchProcessor::SetRangeAfterTransfer() {
    if (IsPld())
        return;
    const int answer = m_answer;
    m_frame.DeviceOperations().ApplyLimits(m_document.context.limits);
    m_frame.Link().SendOffset(&m_ui, "0");
    m_answer = answer;
}

void CBatchProcessor::ReceiveFile(size_t pos) {
    std::string path;
    switch (ReadQuotedName(m_line, pos, path)) {
        case QuotedName::NoOpeningQuote:
            return ErrorBox("Filename must be within \"quotes\"");
        case QuotedName::NotClosed:
            return ErrorBox("Filename must be closed with quote\"");
        case QuotedName::Ok:
            break;
    }
    CReceiveFile file;
    if (const int error = file.Open(path); error != 0) {
        std::string text;
        if (error == ENOENT || error == ENOTDIR)
            text = "Receive file " + path + " could not be found.";
        else if (error == EMFILE || error == ENFILE)
            text = "Error, too many open files.";
        else if (error == EACCES || error == EPERM || error == EROFS)
            text = "Access to Receive file " + path + " denied.";
        else
            text = "Receive file " + path + " could not be opened\nError " + std::to_string(error) +
                   ".";
        return QuestionBox(text);
    }
    CProgrammerLink& link = m_frame.Link();
    CIoFormatTable* formats = m_document.context.ioFormats;
    const std::string formatCode = formats ? formats->CurrentCode() : "";
    if ((m_frame.lastStatus = link.SendIoFormat(&m_ui, formatCode)) != kSuccess) {
        Report("Receive file failure - Error Setting IO Format");
        file.Abandon();
        return CheckStatus("Invalid IO Format selected");
    }
    uint32_t start = 0, end = 0;
    if (!IsPld()) {
        const CMemoryLimits& limits = m_document.context.limits;
        start = m_receiveStart >= 0 ? static_cast<uint32_t>(m_receiveStart) : 0;
        end = m_receiveSize >= 0 ? start + static_cast<uint32_t>(m_receiveSize) - 1
              : m_receiveStop >= 0
                  ? static_cast<uint32_t>(m_receiveStop)
                  : (limits.RamStop() + 1) * static_cast<uint32_t>(limits.DevicesPerSet());
        if (const char* what = SendTransferWindow(start, end, m_receiveOffset)) {
            file.Abandon();
            Report(std::string("Receive file failure - Error Setting ") + what);
            return CheckStatus(std::string("Error Setting ") + what);
        }
    }
    CReceiveRequest request;
    request.shortTrailer = m_frame.programmerInfo.modelName == "KV20A";
    request.binary = formatCode == "A" || formatCode == "D";
    if (formatCode == "D" && end >= start && !IsPld())
        request.expectedBytes = uint64_t{end} - start + 1;
    StatusCode result;
    {
        CTransferProgressDlg progress(m_ui, ProgressMode::Receive);
        request.progress = &m_ui;
        result = link.ReceiveToFile(&m_ui, file, request);
    }
    SetRangeAfterTransfer();
    if (result != kSuccess) {
        file.Abandon();
        m_frame.lastStatus = result;
        CheckStatus("Failed to receive file correctly");
        const int answer = m_answer;
        Report("Failed to receive file correctly");
        m_answer = answer;
        return;
    }
    Report("Received " + std::to_string(file.Bytes()) + " bytes into '" + path + "'");
}

void CBatchProcessor::SendFile(size_t pos) {
    std::string path;
    switch (ReadQuotedName(m_line, pos, path)) {
        case QuotedName::NoOpeningQuote:
            return ErrorBox("Filename must be within \"quotes\"");
        case QuotedName::NotClosed:
            return ErrorBox("Filename must be closed with quote\"");
        case QuotedName::Ok:
            break;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Report("Send file does not exist");
        return QuestionBox("Send file does not exist");
    }
    if (info.st_size == 0) {
        Report("Send file Is Empty");
        return QuestionBox("Send file Is Empty");
    }
    CProgrammerLink& link = m_frame.Link();
    CIoFormatTable* formats = m_document.context.ioFormats;
    const std::string formatCode = formats ? formats->CurrentCode() : "";
    if ((m_frame.lastStatus = link.SendIoFormat(&m_ui, formatCode)) != kSuccess) {
        Report("Send file failure - Error Setting IO Format");
        return CheckStatus("Invalid IO Format selected");
    }
    if (!IsPld()) {
        const uint32_t start = m_sendStart >= 0 ? static_cast<uint32_t>(m_sendStart) : 0;
        const uint32_t end = m_sendSize >= 0   ? start + static_cast<uint32_t>(m_sendSize) - 1
                             : m_sendStop >= 0 ? static_cast<uint32_t>(m_sendStop)
                                               : RamSize();
        if (const char* what = SendTransferWindow(start, end, m_sendOffset)) {
            Report(std::string("Send file failure - Error Setting ") + what);
            return CheckStatus(std::string("Error Setting ") + what);
        }
    }
    uint64_t bytes = 0;
    StatusCode result;
    {
        CTransferProgressDlg progress(m_ui, ProgressMode::Send);
        // The same pause as the menu's send: decided by the model, not by the
        // identity a programmer happens to report.
        result = m_frame.TransferCommands(m_system).DownloadFile(
            path, &progress, bytes, m_frame.programmerInfo.modelName == "KV20A");
    }
    if (result != kSuccess) {
        m_document.AddMessage(result);
        m_ui.RefreshViews();
        m_frame.lastStatus = result;
        return CheckStatus("Failed to send file correctly");
    }
    Report("Sent " + std::to_string(info.st_size) + " bytes From '" + path + "' correctly");
    SetRangeAfterTransfer();
}

void CBatchProcessor::Local() {
    m_frame.Link().ReturnToLocal(&m_ui, m_frame.programmerInfo.lumen48);
    m_frame.lastStatus = kSuccess;
}

void CBatchProcessor::Reconnect() {
    CProgrammerLink& link = m_frame.Link();
    link.PurgeReceive();
    if (!link.Probe(&m_ui)) {
        m_frame.lastStatus = kCommError;
        return ErrorBox("Port connection failed");
    }
    m_answer = kContinue;
    // A programmer back from local mode has forgotten the device: without it the
    // next device command would run on its default.
    if (m_document.context.deviceSelected && m_document.context.currentDevice) {
        m_frame.lastStatus = kOperationInProgress;
        const std::string code(m_document.context.currentDevice->Code());
        m_frame.DeviceSelection().SelectDeviceOnProgrammer(code);
        CheckStatus("Device selection error");
    }
}

void CBatchProcessor::DisplayMessage(size_t pos) {
    int beeps = 0;
    const std::string text = DecodeDisplayText(std::string_view(m_line).substr(pos), beeps);
    for (int i = 0; i < beeps; ++i)
        m_ui.Beep(BeepKind::Simple);
    if (m_ui.MessageBox(text, "", MsgButtons::OkCancel, MsgIcon::Information) == IDOK)
        Report("User information displayed");
    else
        m_answer = kAbort;
}

// --- option commands ------------------------------------------------------------

void CBatchProcessor::DataFile(size_t pos) {
    pos = SkipBlanks(m_line, pos);
    if (pos >= m_line.size() || m_line[pos] != '"')
        return ErrorBox(".dat name must be within \"quotes\"");
    std::string directory;
    if (ReadQuotedName(m_line, pos, directory) != QuotedName::Ok)
        return ErrorBox(".dat name must be closed with quote\"");
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    CProgrammerInfo& info = m_frame.programmerInfo;
    const std::string found = FindFileIgnoringCase(directory, info.dataFileName);
    const std::string filePath = found.empty() ? directory + info.dataFileName : found;
    if (found.empty() || !std::ifstream(filePath)) {
        Report("Data file \"" + filePath + "\" not found");
        return QuestionBox("Data file not found.");
    }
    const std::string previousDirectory = info.dataDirectory;
    const std::string previousFile = m_app.dataFilePath;
    info.dataDirectory = directory;
    m_app.settings.dataPath = directory;
    m_app.dataFilePath = filePath;
    // Loaded beside the catalogue in use and swapped in only once it loaded: a
    // box of a failing load must not repaint views over freed devices.
    CManufacturerList fresh;
    if (m_app.LoadDeviceList(fresh) != 1) {
        info.dataDirectory = previousDirectory;
        m_app.settings.dataPath = previousDirectory;
        m_app.dataFilePath = previousFile;
        return;
    }
    m_app.Store().WriteString(SettingsKeys::kFiles, SettingsKeys::kDataPath, directory);
    CDeviceContext& context = m_document.context;
    context.SaveSelection(m_app.Store());
    context.currentManufacturer = context.previousManufacturer = nullptr;
    context.currentDevice = context.previousDevice = nullptr;
    m_app.catalogue.Swap(fresh);
    m_frame.lastStatus = kOperationInProgress;
    CDeviceSelection selection = m_frame.DeviceSelection();
    const int restored = selection.RestoreSelection();
    if (selection.QuitRequested()) {
        // The person chose to quit in the selection's own boxes: the run ends
        // with the program, as after the Programmer Data Files command.
        Fail();
        m_answer = kAbort;
        m_frame.SaveAndClose();
        return;
    }
    if (restored == 1)
        Report("selected data file \"" + directory + "\"");
    else
        QuestionBox("Device selection not found in data file.");
}

void CBatchProcessor::PreCheck(size_t pos) {
    pos = SkipBlanks(m_line, pos);
    std::string word;
    while (pos < m_line.size() && ((m_line[pos] >= 'A' && m_line[pos] <= 'Z') ||
                                   (m_line[pos] >= 'a' && m_line[pos] <= 'z')))
        word += Upper(m_line[pos++]);
    int& preCheck = m_document.context.preCheck;
    if (word == "NONE") {
        preCheck = kPreCheckNone;
        Report("Disabled pre-program check");
    } else if (word == "BIT") {
        preCheck = kPreCheckIllegalBit;
        Report("Set Illegal Bit Pattern pre-program check");
    } else if (word == "EMPTY") {
        if (m_frame.programmerInfo.preCheckMask & 4) {
            preCheck = kPreCheckEmpty;
            Report("Set Empty pre-program check");
        } else {
            Report("pre-program empty check not supported by programmer");
        }
    } else {
        Report("Urecognised pre-program check not set");
    }
}

void CBatchProcessor::BitMode(size_t pos) {
    if (!IsProm()) {
        Report("Error, Bit modes only available for PROM devices");
        return ErrorBox("Error, Bit modes only available for PROM devices");
    }
    std::string a, b, w;
    if (!Hex(pos, 1, a) || !Hex(pos, 1, b) || !Hex(pos, 2, w))
        return;
    auto decimal = [](const std::string& digits) {
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const int sets = decimal(a), gangs = decimal(b), width = decimal(w);
    if (sets <= 0 || gangs <= 0 || (width != 8 && width != 16 && width != 32)) {
        Report("Invalid bit mode parameter");
        return ErrorBox("Invalid bit mode parameter");
    }
    char code[8];
    std::snprintf(code, sizeof code, "%02d%02d%02d", sets % 100, gangs % 100, width % 100);
    CProgrammerLink& link = m_frame.Link();
    const StatusCode status = link.SendBitMode(&m_ui, code);
    m_frame.lastStatus = status;
    if (!link.ReplyArrived()) {
        Report("Error setting new bit mode");
        return ErrorBox("Error setting new bit mode");
    }
    if (status != kSuccess) {
        Report("Error, new bit mode not accepted by the programmer");
        return ErrorBox("Error, new bit mode not accepted by the programmer");
    }
    CDeviceContext& context = m_document.context;
    // As the Bit Mode menu command: a new geometry starts at the first device.
    context.deviceLane = 0;
    CDeviceSelection selection = m_frame.DeviceSelection();
    if (context.currentDevice->dataWidth > 8) {
        pos = SkipBlanks(m_line, pos);
        if (pos < m_line.size()) {
            const char letter = Upper(m_line[pos]);
            if (letter == 'E')
                selection.SetLsb(1);
            else if (letter == 'O')
                selection.SetLsb(0);
        }
    }
    selection.ReadDeviceDetails();
    const uint16_t mode = context.currentDevice ? context.currentDevice->bitMode : 0;
    Report("'" + (HasString(mode) ? LoadString(mode) : std::string()) + "' mode set");
}

void CBatchProcessor::SecurityFuse(size_t pos) {
    std::string mask;
    if (!Hex(pos, 8, mask))
        return;
    const uint32_t value = HexValue(mask);
    CDeviceContext& context = m_document.context;
    context.fusesEnabled = value != 0;
    context.fuseMask = value & 0xFFFF;
    m_frame.DeviceOperations().SetFuses(value);
    Report(Format("set security fuse mask = %lX", value));
}

void CBatchProcessor::SerialisationChanged(bool enabled) {
    m_document.context.serialisationEnabled = enabled ? 1 : 0;
    std::string error;
    if (!m_document.serialisation.Persist(m_app.Store(), m_document.context.serialisationEnabled,
                                          error))
        Report("Error: " + error);
}

void CBatchProcessor::Serialisation(std::string_view word, size_t start) {
    CSerialSettings& settings = m_document.serialisation.settings;
    const char c = word.size() > 2 ? word[2] : '\0';
    const char d = word.size() > 3 ? word[3] : '\0';
    auto refusedOnPld = [&] {
        if (!IsPld())
            return false;
        Report("serialisation not applicable for PLDs");
        return true;
    };
    auto decimalNext = [&] {
        const std::string& v = settings.nextValue;
        return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
    };
    auto limitBytes = [&] {
        if (settings.bytesUsed > 4) {
            settings.bytesUsed = 4;
            Report("Limiting serialisation data length to 32 bit number");
        }
    };
    auto digitAfter = [&](size_t pos) -> int {
        pos = SkipBlanks(m_line, pos);
        if (pos < m_line.size() && m_line[pos] >= '0' && m_line[pos] <= '9')
            return m_line[pos] - '0';
        return -1;
    };
    const CDevice* device = m_document.context.currentDevice;
    const uint32_t last = static_cast<uint32_t>(
        (uint64_t{device->dataWidth} / 8) * (uint64_t{device->topAddress} + 1) - 1);
    if (c == '0') {
        SerialisationChanged(false);
        return Report("Serialisation disabled");
    }
    if (c == '1') {
        if (refusedOnPld())
            return;
        SerialisationChanged(true);
        return Report("Serialisation enabled");
    }
    if (c == 'A' && (d == 'D' || d == 'H')) {
        if (refusedOnPld())
            return;
        if (d == 'D' && !decimalNext()) {
            Report("Set ASCII-DEC serialisation mode failed");
            return ErrorBox(
                "set ASCII-DEC serialisation mode failed.\ndefine next value to decimal first.");
        }
        settings.storage = d == 'D' ? SerialStorage::AsciiDecimal : SerialStorage::AsciiHex;
        SerialisationChanged(true);
        return Report(d == 'D' ? "Set ASCII-DEC serialisation mode"
                               : "Set ASCII-HEX serialisation mode");
    }
    if (c == 'B' && (d == 'D' || d == 'H')) {
        if (refusedOnPld())
            return;
        if (d == 'D' && !decimalNext()) {
            Report("Set BCD serialisation mode failed");
            return ErrorBox(
                "set BCD serialisation mode failed.\ndefine next value as decimal first.");
        }
        limitBytes();
        settings.storage = d == 'D' ? SerialStorage::Bcd : SerialStorage::Hex;
        SerialisationChanged(true);
        return Report(d == 'D' ? "Set BCD serialisation mode" : "Set Hex serialisation mode");
    }
    if (c == 'B' && d == 'U') {
        const int n = digitAfter(start + 4);
        if (n < 1 || static_cast<unsigned>(n) > CSerialSettings::MaxBytes(settings.storage)) {
            Report("Failed to set bytes used serialisation mode");
            return ErrorBox("Invalid parameter in\nSet 'Bytes Used' serialisation mode");
        }
        settings.bytesUsed = static_cast<unsigned>(n);
        SerialisationChanged(true);
        return Report("Set serialisation byte count = " + std::to_string(n));
    }
    if (c == 'N' && d == 'V') {
        size_t pos = start + 4;
        std::string field;
        if (!Hex(pos, 8, field))
            return;
        std::string digits = field.substr(std::min(field.find_first_not_of('0'), field.size() - 1));
        if (digits.size() > settings.MaxDigits()) {
            Report("Failed to set new serialisation serial number");
            return ErrorBox("serialisation serial number too big for bytes used");
        }
        // The one setter: it also refuses a number the station journal has
        // already seen programmed, and letters in a decimal type, which would
        // encode as nothing.
        const std::string problem =
            SetNextValue(settings, digits, m_document.serialisation.Journal());
        if (!problem.empty()) {
            Report("Failed to set new serialisation serial number");
            return ErrorBox(problem);
        }
        SerialisationChanged(true);
        return Report("New serialisation number = " + digits);
    }
    if (c == 'C' && (d == 'B' || d == 'L')) {
        const uint32_t a0 = settings.digitAddress[0];
        const uint64_t span = uint64_t{last} + 1;
        for (unsigned k = 0; k < CSerialSettings::kDigits; ++k) {
            const uint64_t step = k % span;
            settings.digitAddress[k] = d == 'B' ? static_cast<uint32_t>((a0 + span - step) % span)
                                                : static_cast<uint32_t>((a0 + step) % span);
        }
        SerialisationChanged(true);
        return Report(d == 'B' ? "Serialisation Big Endian set"
                               : "Serialisation Little Endian set");
    }
    if (c == 'C') {
        size_t pos = SkipBlanks(m_line, start + 3);
        const int n = pos < m_line.size() && m_line[pos] >= '0' && m_line[pos] <= '7'
                          ? m_line[pos] - '0'
                          : -1;
        std::string error;
        std::string field;
        if (n < 0) {
            error = "Invalid serialisation digit address found";
        } else {
            ++pos;
            if (!Hex(pos, 8, field))
                return;
            if (HexValue(field) > last)
                error = "Invalid serialisation digit address\n Address not in device range";
        }
        if (!error.empty()) {
            Report("Failed to set new serialisation digit address");
            return ErrorBox(error);
        }
        settings.digitAddress[n] = HexValue(field);
        SerialisationChanged(true);
        return Report("Serialisation digit" + std::to_string(n) + " = address " + field);
    }
    if (c == 'S' && (d == 'S' || d == 'U' || d == 'O')) {
        if (refusedOnPld())
            return;
        const int sockets = m_frame.programmerInfo.socketCount;
        if (sockets <= 1)
            return Report(std::string("Multi-socketed programmer command OLS") + d + " ignored");
        if (d == 'S') {
            settings.placement = SerialPlacement::Same;
            SerialisationChanged(true);
            return Report("Set All-Socket-Same serialisation mode");
        }
        if (d == 'U') {
            settings.placement = SerialPlacement::Unique;
            SerialisationChanged(true);
            return Report("Set All-Socket-Unique serialisation mode");
        }
        const int n = digitAfter(start + 4);
        if (n < 0) {
            Report("Failed to set Single-Socket serialisation mode");
            return ErrorBox("Invalid parameter in\nSet Single-Socket serialisation mode");
        }
        if (n < 1 || n > sockets) {
            Report("Failed to set Single-Socket serialisation mode");
            return ErrorBox(
                "Single-Socket serialisation mode error:\nInvalid Socket parameter for connected "
                "programer.");
        }
        settings.placement = SerialPlacement::OneSocket;
        settings.socketNumber = n;
        SerialisationChanged(true);
        return Report("Set Socket" + std::to_string(n) + "-only serialisation mode");
    }
    Report("unknown cmd - '" + m_line.substr(start) + "'");
    Skip("unknown command");
}

// --- the menu command -------------------------------------------------------------

void RegisterBatchCommands(CCommandRouter& router, CApplication& app, CSystem& system) {
    router.SetCommand(kCmdBatch, [&app, &system] {
        CBatchFileDlg dialog;
        if (app.MainFrame().UserInterface().RunModal(dialog) != IDOK || dialog.path.empty())
            return;
        CBatchProcessor processor(app, system);
        processor.Run(dialog.path);
    });
}
