// The batch file transfers and the RAM areas they use. The upload and the
// download themselves are the transfer feature's, as for the menu and
// vantor-batch --send and --receive; only the area set before them is the batch's.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "batch/BatchProcessor.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "common/UserInterface.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "operations/DeviceOperations.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferProgressDlg.h"

using namespace batch;

namespace {

// Each caller must pass a format with exactly one conversion for an unsigned long. With "%.6lX"
// the value 0x1F00 becomes "001F00"; text beyond 63 characters is cut.
std::string Format(const std::string& format, unsigned long value) {
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

// No leading zeros, unlike the texts Format makes for messages: 0x01FF goes to the programmer as
// "1FF".
std::string HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The last address of an area from its start and the batch's size or stop
// (either unset, -1); fallback when both are.
uint32_t AreaEnd(uint32_t start, int32_t size, int32_t stop, uint32_t fallback) {
    // A size wins over a stop. The end is inclusive, hence the - 1: start 0x100 with size 0x80
    // gives 0x17F. A stop is an absolute address, whatever the start.
    if (size >= 0)
        return start + static_cast<uint32_t>(size) - 1;
    return stop >= 0 ? static_cast<uint32_t>(stop) : fallback;
}

}  // namespace

void CBatchProcessor::TransferParameter(const Command& command, size_t pos) {
    const bool receive = command.word[1] == 'R';
    const char letter = command.word[2];
    // The format number is decimal, so it is handled before the hexadecimal field below. Sending
    // and receiving share one current format, and a refused number leaves it as it was.
    if (letter == 'F') {
        CIoFormatTable* formats = m_document.context.ioFormats;
        const unsigned number = ReadFormatNumber(m_line, pos);
        if (number >= CIoFormatTable::kCount || !formats)
            return ErrorBox(receive ? "Receive file I/O format\nnot recognised"
                                    : "Send file I/O format\nnot recognised");
        formats->currentIndex = number;
        return Report(std::string(formats->CurrentName()) + " i/o format selected");
    }
    std::string field;
    // Six digits reach at most 0xFFFFFF, which an int32_t holds as a positive value, so -1 stays
    // free to mean "unset". The offset may have eight digits and is therefore kept unsigned.
    if (!Hex(pos, letter == 'O' ? 8 : 6, field))
        return;
    const uint32_t value = HexValue(field);
    const std::string what = receive ? "Receive" : "Send";
    int32_t& start = receive ? m_receiveStart : m_sendStart;
    int32_t& size = receive ? m_receiveSize : m_sendSize;
    int32_t& stop = receive ? m_receiveStop : m_sendStop;
    uint32_t& offset = receive ? m_receiveOffset : m_sendOffset;
    switch (letter) {
        case 'R':
            start = static_cast<int32_t>(value);
            return Report(Format(what + " file RAM Start = %.6lX hex", value));
        case 'S':
            size = static_cast<int32_t>(value);
            // Size and stop exclude each other and the later command wins: size 100 followed by
            // stop 1FF leaves the size at -1 and the stop at 0x1FF.
            stop = -1;
            return Report(Format(what + " file size = %.6lX hex", value));
        case 'P':
            stop = static_cast<int32_t>(value);
            size = -1;
            return Report(Format(what + " file RAM Stop = %.6lX hex", value));
        default:
            offset = value;
            return Report(Format(what + " file offset = %.8lX hex", value));
    }
}

// The path may be used only when this returns true; otherwise the reason has been shown and the
// caller just returns.
bool CBatchProcessor::ReadFileName(size_t pos, std::string& path) {
    switch (ReadQuotedName(m_line, pos, path)) {
        case QuotedName::NoOpeningQuote:
            ErrorBox("Filename must be within \"quotes\"");
            return false;
        case QuotedName::NotClosed:
            ErrorBox("Filename must be closed with quote\"");
            return false;
        case QuotedName::Ok:
            break;
    }
    return true;
}

// Sends the current format's code to the programmer and hands it back, because the upload needs it
// again. On false the failure is already reported, and the caller only releases what it holds.
bool CBatchProcessor::SetTransferFormat(const char* what, std::string& code) {
    CIoFormatTable* formats = m_document.context.ioFormats;
    code = formats ? formats->CurrentCode() : "";
    if ((m_frame.lastStatus = m_frame.Link().SendIoFormat(&m_ui, code)) == kSuccess)
        return true;
    Report(std::string(what) + " file failure - Error Setting IO Format");
    CheckStatus("Invalid IO Format selected");
    return false;
}

// Returns null when all three values were accepted, otherwise the label of the first that failed,
// for the caller's message; the ones after it are not sent. The labels are literals, so nothing is
// freed.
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

void CBatchProcessor::SetRangeAfterTransfer() {
    // ReceiveFile and SendFile send no window for a PLD, so there is nothing to put back.
    if (IsPld())
        return;
    KeepingAnswer([&] {
        // The transfer replaced the start, stop and offset in the programmer; the device's limits
        // and a zero offset go back so that the batch's area does not carry over.
        m_frame.DeviceOperations().ApplyLimits(m_document.context.limits);
        m_frame.Link().SendOffset(&m_ui, "0");
    });
}

void CBatchProcessor::ReceiveFile(const Command&, size_t pos) {
    std::string path;
    if (!ReadFileName(pos, path))
        return;
    CReceiveFile file;
    // Opened before anything is sent to the programmer, so a bad path changes nothing there. Once
    // the file is open, each failing return has to call Abandon first.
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
    std::string formatCode;
    if (!SetTransferFormat("Receive", formatCode))
        return file.Abandon();
    uint64_t areaBytes = 0;
    if (!IsPld()) {
        // The device's last RAM address, not one past it: the programmer sends
        // the stop address's byte too.
        const CMemoryLimits& limits = m_document.context.limits;
        // Worked out in 64 bits so that a large RAM stop does not wrap. A stop of 0xFFFF with two
        // devices per set gives 0x20000 bytes and a default end of 0x1FFFF; the max below keeps a
        // product of 0 from wrapping at the - 1.
        const uint64_t deviceBytes =
            (uint64_t{limits.RamStop()} + 1) * static_cast<uint64_t>(limits.DevicesPerSet());
        const uint32_t start = m_receiveStart >= 0 ? static_cast<uint32_t>(m_receiveStart) : 0;
        const uint32_t end = AreaEnd(start, m_receiveSize, m_receiveStop,
                                     static_cast<uint32_t>(std::max<uint64_t>(deviceBytes, 1) - 1));
        if (const char* what = SendTransferWindow(start, end, m_receiveOffset)) {
            file.Abandon();
            Report(std::string("Receive file failure - Error Setting ") + what);
            return CheckStatus(std::string("Error Setting ") + what);
        }
        // Both ends count: 0x100 to 0x1FF is 256 bytes. An end below the start gives 0, the value
        // a PLD also passes to Upload.
        areaBytes = end >= start ? uint64_t{end} - start + 1 : 0;
    }
    const StatusCode result =
        m_frame.TransferCommands(m_system).Upload(file, formatCode, areaBytes);
    // Runs before the result is looked at, so a failed upload also gets the limits back.
    // lastStatus is set from the result only afterwards, so the transfer's own status is the one
    // that stands.
    SetRangeAfterTransfer();
    if (result != kSuccess) {
        file.Abandon();
        m_frame.lastStatus = result;
        CheckStatus("Failed to receive file correctly");
        return Report("Failed to receive file correctly");
    }
    Report("Received " + std::to_string(file.Bytes()) + " bytes into '" + path + "'");
}

void CBatchProcessor::SendFile(const Command&, size_t pos) {
    std::string path;
    if (!ReadFileName(pos, path))
        return;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory or device
    // node is answered like a missing file.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Report("Send file does not exist");
        return QuestionBox("Send file does not exist");
    }
    if (info.st_size == 0) {
        Report("Send file Is Empty");
        return QuestionBox("Send file Is Empty");
    }
    std::string formatCode;
    if (!SetTransferFormat("Send", formatCode))
        return;
    if (!IsPld()) {
        const uint32_t start = m_sendStart >= 0 ? static_cast<uint32_t>(m_sendStart) : 0;
        const uint32_t end = AreaEnd(start, m_sendSize, m_sendStop, RamSize());
        if (const char* what = SendTransferWindow(start, end, m_sendOffset)) {
            Report(std::string("Send file failure - Error Setting ") + what);
            return CheckStatus(std::string("Error Setting ") + what);
        }
    }
    uint64_t bytes = 0;
    StatusCode result;
    {
        // The block destroys the progress dialog before a failure is shown.
        CTransferProgressDlg progress(m_ui, ProgressMode::Send);
        // The same pause as the menu's send: decided by the model, not by the
        // identity a programmer happens to report.
        result = m_frame.TransferCommands(m_system).DownloadFile(
            path, &progress, bytes, m_frame.programmerInfo.pausesAfterDownloadCommand);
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
