/*
 * Carries out Send and Receive between a PC file and the programmer's RAM. The menu commands
 * collect a request through the file dialog in OnTransferFile, while SendFile and ReceiveFile take
 * a finished one; both ways meet in RunSend and RunReceive, which expect the caller to hold a
 * command frame. These check the file first, then set the format and, unless the device is a PLD,
 * the RAM range and offset, and only then move data through DownloadFile or Upload. After a failed
 * exchange RecoverLink settles the link, and the outcome is kept in the environment's lastStatus.
 */
#include "transfer/TransferCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "catalogue/CommandFrame.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/ResponseLog.h"
#include "catalogue/ResultDlg.h"
#include "common/FileNames.h"
#include "common/ReplaceFile.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "operations/DeviceOperations.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "transfer/FileOptionsDlg.h"
#include "transfer/TransferProgressDlg.h"

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Upper-case digits without prefix or padding: 0x1F000 becomes "1F000". The cast matches %lX,
// since uint32_t need not be unsigned long.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
    return text;
}

// Why the file open as fd (whose status fills status) cannot be sent, or empty.
// Only a regular file is data: a directory or a device read after "I" would
// leave the programmer waiting in download mode.
std::string SendRefusal(int fd, const std::string& path, struct stat& status) {
    // Asks the open descriptor rather than the path, so the answer is about the very file that was
    // opened even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0)
        return CTransferCommands::FileOpenMessage(errno, path);
    if (!S_ISREG(status.st_mode))
        return "'" + path + "' is " + FileKindName(status.st_mode) +
               ", not a regular file: nothing is sent.";
    return {};
}

// A transfer needs a format the programmer and the device both take; told
// when there is none.
bool FormatChosen(CUserInterface& ui, const CTransferRequest& request) {
    if (!request.formatCode.empty())
        return true;
    ui.MessageBox("No Valid IO Formats", "", MsgButtons::Ok, MsgIcon::None);
    return false;
}

// Owns a descriptor and closes it on whichever return path is taken. A negative value is accepted,
// so the result of open can be passed in unchecked and tested with Get(). Copying is deleted
// because two owners would close the same number twice.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

CTransferCommands::CTransferCommands(const CDeviceEnvironment& environment, CSystem& system)
    : m_env(environment), m_system(system) {}

// Pass the error saved directly after the failing call, since a later library call may overwrite
// errno. Codes outside the listed groups are reported by number.
std::string CTransferCommands::FileOpenMessage(int error, const std::string& path) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "File " + path + " could not be found.";
        case EMFILE:
        case ENFILE:
            return "Error, too many open files.";
        case EACCES:
        case EPERM:
        case EROFS:
            return "Access to file " + path + " denied.";
        case EBUSY:
        case ETXTBSY:
            return "Share violation, load SHARE.EXE.";
        default:
            return "File " + path + " could not be opened\nError " + std::to_string(error) + ".";
    }
}

// False when no device is selected, so RAM range and offset are then sent as for a memory device.
bool CTransferCommands::IsPld() const {
    const CDevice* device = m_env.context.currentDevice;
    return device && device->kind == DeviceKind::Pld;
}

uint32_t CTransferCommands::RamSize() {
    return CDeviceSelection(m_env).GetProgrammerRamSize();
}

void CTransferCommands::RecoverLink() {
    CProgrammerLink& link = m_env.link;
    // The wait comes before the purge, since a reply still on its way would otherwise arrive after
    // it and be taken for the next command's answer. With no reply outstanding there is no delay.
    // The status of the wait is dropped because the caller already has a failure to report.
    if (link.AwaitingReply())
        link.WaitResponse(&m_env.ui, kRecoverWaitMs);
    link.PurgeReceive();
}

// Opens and checks the file, starts the download, streams it in pieces and lets the programmer's
// final answer decide the status. byteCount is set once the file checks pass and is left alone if
// they fail; it holds the file size at opening, not a running count.
StatusCode CTransferCommands::DownloadFile(const std::string& path, CTransferProgressDlg* progress,
                                           uint64_t& byteCount, bool pauseAfterCommand) {
    CProgrammerLink& link = m_env.link;
    // The file first: once the download command is out the programmer waits for data. A FIFO
    // must not hold the open until something writes into it.
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.Get() < 0) {
        m_env.log.AddText(FileOpenMessage(errno, path));
        return kCommError;
    }
    // These early returns need no RecoverLink, as this method has sent nothing yet.
    if (const std::string refusal = SendRefusal(file.Get(), path, status); !refusal.empty()) {
        m_env.log.AddText(refusal);
        return kCommError;
    }
    byteCount = static_cast<uint64_t>(status.st_size);

    if (link.BeginDownload(&m_env.ui) != kSuccess) {
        RecoverLink();
        return kCommError;
    }
    // Some models need time after the command before data may follow; the caller passes that fact
    // in.
    if (pauseAfterCommand)
        m_system.Sleep(kDownloadCommandPauseMs);

    // The piece size also sets how often progress is shown and Cancel is noticed: once per 2048
    // bytes at most.
    uint8_t piece[kPieceSize];
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(file.Get(), piece, sizeof piece);
        // A signal interrupted the read before data arrived; nothing is lost, so it is simply
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_env.log.AddText("Error: cannot read '" + path + "': " + std::strerror(errno));
            // The programmer is already in download mode here, so the link has to be settled
            // before returning.
            RecoverLink();
            return kCommError;
        }
        if (n == 0)
            break;
        total += static_cast<uint64_t>(n);
        if (link.DownloadData(piece, static_cast<size_t>(n)) != 0) {
            RecoverLink();
            return kCommError;
        }
        if (!progress)
            continue;
        // Updated after the piece has gone out: the first piece of an 8192-byte file reports 2048
        // of 8192.
        progress->SetProgress(CTransferProgressDlg::Percent(total, byteCount));
        // Cancel is tested after the last piece too, so a late one still returns
        // kFileDownloadAborted even though all data went out. AbandonDownload then takes the place
        // of EndDownload.
        if (progress->CancelRequested()) {
            progress->SetStatus("Terminating Download");
            // The programmer ends the download itself once the data stop; a
            // programmer that does not is probed rather than waited on all day.
            link.AbandonDownload(&m_env.ui, kCancelWaitMs);
            return kFileDownloadAborted;
        }
    }
    return link.EndDownload(&m_env.ui, kFinalWaitMs);
}

// The frame lasts until RunSend has returned. RunSend takes none itself, because OnTransferFile
// calls it with a frame already held.
StatusCode CTransferCommands::SendFile(const CTransferRequest& request) {
    CCommandFrame frame(m_env.busy, m_env.lastStatus, m_env.ui);
    if (!frame.Entered())
        return kOperationInProgress;
    return RunSend(request, BaseName(request.path));
}

StatusCode CTransferCommands::ReceiveFile(const CTransferRequest& request) {
    CCommandFrame frame(m_env.busy, m_env.lastStatus, m_env.ui);
    if (!frame.Entered())
        return kOperationInProgress;
    return RunReceive(request, BaseName(request.path));
}

void CTransferCommands::OnSendFile() {
    OnTransferFile(CFileOptionsDlg::Mode::Download);
}

void CTransferCommands::OnReceiveFile() {
    OnTransferFile(CFileOptionsDlg::Mode::Upload);
}

// Both menu commands: the file dialog with its File Options panel, then the
// transfer it describes.
void CTransferCommands::OnTransferFile(CFileOptionsDlg::Mode mode) {
    // Taken before the dialog opens, so it also covers the RAM size query and the time the dialog
    // is on screen.
    CCommandFrame frame(m_env.busy, m_env.lastStatus, m_env.ui);
    if (!frame.Entered())
        return;
    CTransferRequest request;
    // The dialog works on this copy. The document's own limits stay as they were and are what the
    // run methods send back to the programmer afterwards.
    request.limits = m_env.context.limits;
    CIoFormatTable* formats = m_env.context.ioFormats;
    if (!formats)
        return;
    // The dialog keeps a reference to request.limits, so request must outlive it; the range sent
    // later is read from that same object.
    CFileOptionsDlg dialog(mode, m_env.context.currentDevice, *formats, request.limits, RamSize());
    if (m_env.ui.RunModal(dialog) != IDOK)
        return;
    request.formatCode = CIoFormatTable::CodeForName(dialog.formatName);
    request.path = dialog.path;
    request.offsetText = dialog.resultOffset;
    m_env.ui.RefreshViews();
    if (mode == CFileOptionsDlg::Mode::Download)
        RunSend(request, dialog.FileName());
    else
        RunReceive(request, dialog.FileName());
}

// The local checks come first and return lastStatus as it stands, without touching the link. After
// that come the settings, the download, and the return to the document's limits.
StatusCode CTransferCommands::RunSend(const CTransferRequest& request,
                                      const std::string& fileName) {
    CUserInterface& ui = m_env.ui;
    CProgrammerLink& link = m_env.link;
    if (!FormatChosen(ui, request))
        return m_env.lastStatus;
    struct stat status {};
    // Only a missing file is answered here. Other stat errors fall through to the probe, whose
    // open supplies the errno for the message.
    if (::stat(request.path.c_str(), &status) != 0 && errno == ENOENT) {
        ui.Beep(BeepKind::Default);
        ui.MessageBox("The File '" + request.path + "' Does Not Exist", "File Open Error",
                      MsgButtons::Ok, MsgIcon::Information);
        return m_env.lastStatus;
    }
    // A file that exists but cannot be read is told apart before anything is sent.
    {
        // The probe closes at the end of this block and DownloadFile opens the file again.
        // SendRefusal refills status from the descriptor, so the size used below belongs to the
        // file that was opened.
        CFileDescriptor probe(::open(request.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        const std::string refusal = probe.Get() < 0
                                        ? FileOpenMessage(errno, request.path)
                                        : SendRefusal(probe.Get(), request.path, status);
        if (!refusal.empty()) {
            ui.Beep(BeepKind::Default);
            ui.MessageBox(refusal, "File Open Error", MsgButtons::Ok, MsgIcon::Information);
            return m_env.lastStatus;
        }
    }
    // DownloadFile has no such test: it would begin and end a download with no data between.
    if (status.st_size == 0) {
        ui.Beep(BeepKind::Default);
        ui.MessageBox("The File '" + request.path + "' Is Empty", "File DownLoad Error",
                      MsgButtons::Ok, MsgIcon::Information);
        return m_env.lastStatus;
    }

    // Recorded once the local checks have passed, so a transfer that fails later leaves these
    // values behind as well.
    m_env.context.lastCommand.sentPath = request.path;
    m_env.context.lastCommand.sentSize = static_cast<uint64_t>(status.st_size);
    uint64_t byteCount = 0;
    StatusCode result;
    {
        // Held in an optional so that the error paths can close the box early with reset();
        // otherwise it closes at the end of this block.
        std::optional<CTransferProgressDlg> progress(std::in_place, ui, ProgressMode::Send);
        if (link.SendIoFormat(&ui, request.formatCode) != kSuccess) {
            m_env.log.AddText("File download fail.");
            RecoverLink();
            m_env.lastStatus = kCommError;
            // No progress box beside the one that says why nothing was sent.
            progress.reset();
            ui.MessageBox("Invalid IO Format", "", MsgButtons::Ok, MsgIcon::None);
            return m_env.lastStatus;
        }
        if (!IsPld()) {
            // All three settings are tried even after one fails, so each refusal gets its own
            // message. RunReceive instead stops at the first.
            bool failed = false;
            if (link.SendRamStart(&ui, request.limits.RamStartText()) != kSuccess) {
                ui.MessageBox("Error Setting RAM start", "", MsgButtons::Ok, MsgIcon::None);
                failed = true;
            }
            if (link.SendRamStop(&ui, request.limits.RamStopText()) != kSuccess) {
                ui.MessageBox("Error Setting RAM stop", "", MsgButtons::Ok, MsgIcon::None);
                failed = true;
            }
            if (link.SendOffset(&ui, request.offsetText) != kSuccess) {
                ui.MessageBox("Error Setting OffSet", "", MsgButtons::Ok, MsgIcon::None);
                failed = true;
            }
            if (failed) {
                progress.reset();
                m_env.log.AddText("File Download Error.");
                RecoverLink();
                // The single statuses were not kept, so one general code stands for whichever
                // settings failed.
                m_env.lastStatus = kFileDownloadError;
                ui.RefreshViews();
                return m_env.lastStatus;
            }
        }
        result = DownloadFile(request.path, &*progress, byteCount,
                              m_env.facts.pausesAfterDownloadCommand);
        m_env.lastStatus = result;
    }
    // The box closes before the result is told, so that no progress shows beside it.
    if (result == kSuccess) {
        m_env.log.AddText(std::to_string(byteCount) + " Bytes From '" + fileName +
                          "' Sent Correctly");
    } else {
        m_env.log.AddMessage(result);
        ShowResult(ui, result, kCaptionTransferError);
    }
    // The transfer used the request's range and offset; the document's limits and offset 0 are now
    // put back. This also happens after a cancelled download, but not after kCommError, when
    // further exchanges have little chance.
    if (result != kCommError && !IsPld()) {
        ApplyLimits(m_env, m_env.context.limits);
        link.SendOffset(&ui, "0");
    }
    ui.RefreshViews();
    ReadFuseState(m_env);
    return result;
}

// Settles the file side first and asks the programmer afterwards, so a path that cannot be written
// costs no exchange. The document's limits are put back only on success; a failure logs that they
// were not reset.
StatusCode CTransferCommands::RunReceive(const CTransferRequest& request,
                                         const std::string& fileName) {
    CUserInterface& ui = m_env.ui;
    CProgrammerLink& link = m_env.link;
    if (!FormatChosen(ui, request))
        return m_env.lastStatus;
    // A name that cannot become the received file is refused before anything
    // is asked of the programmer.
    if (const CReplacePlan plan = PlanReplace(request.path);
        plan.kind == CReplacePlan::Kind::Refused) {
        ui.MessageBox(plan.reason + ".", "", MsgButtons::Ok, MsgIcon::None);
        return m_env.lastStatus;
    }
    CReceiveFile file;
    // Open returns an errno value, with 0 for success, which FileOpenMessage turns into text.
    if (const int error = file.Open(request.path); error != 0) {
        ui.MessageBox(FileOpenMessage(error, request.path), "", MsgButtons::Ok, MsgIcon::None);
        return m_env.lastStatus;
    }
    if (const StatusCode status = link.SendIoFormat(&ui, request.formatCode); status != kSuccess) {
        m_env.log.AddText("SetIOFormats: Error Setting IO Format");
        // The link is settled before the message box opens, so it is not left with a pending reply
        // while the box waits for an answer. Unlike RunSend, the link's own status is kept.
        RecoverLink();
        m_env.lastStatus = status;
        ui.MessageBox("Invalid IO Format", "", MsgButtons::Ok, MsgIcon::None);
        return m_env.lastStatus;
    }
    if (!IsPld()) {
        // Sent in this order, and the first refusal ends the receive; the label completes its log
        // line. The lambdas capture by reference, so the table must not outlive this call.
        const struct {
            const char* what;
            std::function<StatusCode()> send;
        } steps[] = {
            {"RAM start", [&] { return link.SendRamStart(&ui, Hex(request.limits.RamStart())); }},
            {"RAM stop", [&] { return link.SendRamStop(&ui, Hex(request.limits.RamStop())); }},
            {"offset", [&] { return link.SendOffset(&ui, request.offsetText); }},
        };
        for (const auto& step : steps) {
            const StatusCode status = step.send();
            if (status == kSuccess)
                continue;
            m_env.log.AddText(std::string("File upload not started: the programmer refused the ") +
                              step.what + ": " + LoadString(status));
            RecoverLink();
            m_env.lastStatus = status;
            ui.RefreshViews();
            return m_env.lastStatus;
        }
    }

    // Both ends count: 0x100 to 0x1FF is 0x1FF - 0x100 + 1 = 256 bytes. The 64-bit type matters
    // for 0 to FFFFFFFF, whose 4294967296 bytes would wrap to 0 in 32 bits. A stop below the start
    // gives 0, meaning unknown.
    const uint64_t areaBytes =
        request.limits.RamStop() >= request.limits.RamStart()
            ? uint64_t{request.limits.RamStop()} - request.limits.RamStart() + 1
            : 0;
    const StatusCode result = Upload(file, request.formatCode, areaBytes);
    m_env.lastStatus = result;
    if (result == kSuccess) {
        // The line names the format written: the same extension can mean
        // several, and the person should not have to guess which one it was.
        std::string format = request.formatCode;
        // If no table entry has this code, the line shows the code itself.
        for (size_t i = 0; i < CIoFormatTable::kCount; ++i) {
            if (request.formatCode == CIoFormatTable::Code(i))
                format = CIoFormatTable::Name(i);
        }
        m_env.log.AddText("Saved " + std::to_string(file.Bytes()) + " Bytes In File '" + fileName +
                          "' as " + format);
        if (!IsPld()) {
            ApplyLimits(m_env, m_env.context.limits);
            link.SendOffset(&ui, "0");
        }
    } else {
        m_env.log.AddText(file.FailureLine());
        // Logged only when partial data were kept, so that the person can find them and knows the
        // target was not replaced.
        if (!file.PartialPath().empty())
            m_env.log.AddText("The data received are kept in '" + file.PartialPath() +
                              "'; the file '" + request.path + "' is unchanged.");
        m_env.log.AddText("Default ram limits not reset.");
    }
    ui.RefreshViews();
    return result;
}

StatusCode CTransferCommands::Upload(CReceiveFile& file, const std::string& formatCode,
                                     uint64_t areaBytes) {
    CUserInterface& ui = m_env.ui;
    CReceiveRequest receive;
    receive.shortTrailer = m_env.facts.hasShortUploadTrailer;
    receive.binary = CIoFormatTable::IsBinary(formatCode);
    // Only a counted format is given the expected size from the RAM area; for the others areaBytes
    // is ignored and expectedBytes keeps its default.
    if (CIoFormatTable::IsCounted(formatCode))
        receive.expectedBytes = areaBytes;
    receive.progress = &ui;
    StatusCode result;
    {
        // The inner block closes the progress box before RecoverLink, which may wait up to three
        // seconds.
        CTransferProgressDlg progress(ui, ProgressMode::Receive);
        result = m_env.link.ReceiveToFile(&ui, file, receive);
    }
    if (result != kSuccess)
        RecoverLink();
    return result;
}

void RegisterTransferCommands(CCommandRouter& router,
                              const std::function<CTransferCommands()>& commands) {
    // The factory is copied into each handler, so the handlers do not depend on the caller's
    // object. The CTransferCommands it returns is a temporary that lives until its command has
    // finished.
    router.SetCommand(kCmdSendFile, [commands] { commands().OnSendFile(); });
    router.SetCommand(kCmdReceiveFile, [commands] { commands().OnReceiveFile(); });
}
