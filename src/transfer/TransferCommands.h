#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "catalogue/DeviceSelection.h"
#include "catalogue/MemoryLimits.h"
#include "common/CommandRouter.h"
#include "resources/MessageIds.h"
#include "transfer/FileOptionsDlg.h"

class CReceiveFile;
class CSystem;
class CTransferProgressDlg;

// What one Send or Receive moves: the file (its path as typed), the format code,
// and the RAM range and offset on the programmer.
struct CTransferRequest {
    std::string path;
    std::string formatCode;
    // A working copy of the document's limits with the RAM start and stop to use.
    CMemoryLimits limits;
    std::string offsetText = "0";
};

// Send (2018) and Receive (2019): a PC file into the programmer's RAM and a RAM
// area into a PC file, the programmer translating either way. The menus, the
// keypad, the batch file and the headless runner all come here.
class CTransferCommands {
public:
    // The environment's facts decide the model's pause and upload trailer.
    CTransferCommands(const CDeviceEnvironment& environment, CSystem& system);

    // The commands with their file dialogs.
    void OnSendFile();
    void OnReceiveFile();

    // The same after the dialog, inside their own command frame; the status
    // (also in lastStatus), or kOperationInProgress when another command ran.
    StatusCode SendFile(const CTransferRequest& request);
    StatusCode ReceiveFile(const CTransferRequest& request);

    // Streams a file as a download (format, range and offset already set). The
    // file is opened before anything is sent; a failure leaves the link ready
    // for the next command. progress may be null: no display and no cancel.
    StatusCode DownloadFile(const std::string& path, CTransferProgressDlg* progress,
                            uint64_t& byteCount, bool pauseAfterCommand);

    // The upload itself, once format, RAM area and offset are set, into an open
    // file: the one place that decides from the format how the data end.
    // areaBytes: the size of the RAM area asked for, 0 when unknown. A failure
    // leaves the link ready for the next command.
    StatusCode Upload(CReceiveFile& file, const std::string& formatCode, uint64_t areaBytes);

    // The message of a file that cannot be opened or created, by errno.
    static std::string FileOpenMessage(int error, const std::string& path);

    static constexpr uint32_t kPieceSize = 2048;
    static constexpr uint32_t kLimitTimeoutMs = 10000;
    static constexpr uint32_t kFinalWaitMs = 60000;
    // After Cancel the programmer ends its download on its own once the data
    // stop; longer than that, it is probed instead of waited for.
    static constexpr uint32_t kCancelWaitMs = 60000;
    static constexpr uint32_t kRecoverWaitMs = 3000;
    static constexpr uint32_t kDownloadCommandPauseMs = 2000;

private:
    void OnTransferFile(CFileOptionsDlg::Mode mode);
    StatusCode RunSend(const CTransferRequest& request, const std::string& fileName);
    StatusCode RunReceive(const CTransferRequest& request, const std::string& fileName);
    // After a failed exchange: a bounded wait for the prompt, then whatever is
    // left is dropped, so the next command is not refused or answered wrongly.
    void RecoverLink();
    bool IsPld() const;
    uint32_t RamSize();

    CDeviceEnvironment m_env;
    CSystem& m_system;
};

// Send File (2018) and Receive File (2019), each on a command object made afresh
// over the frame's current link and document.
void RegisterTransferCommands(CCommandRouter& router,
                              const std::function<CTransferCommands()>& commands);
