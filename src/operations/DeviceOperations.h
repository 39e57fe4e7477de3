#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "catalogue/CommandFrame.h"
#include "catalogue/DeviceSelection.h"
#include "common/CommandRouter.h"
#include "resources/MessageIds.h"

class CMemoryLimits;

// What outlives one command: a device operation the person gave up on may still
// be running in the programmer, and the longest a device operation is waited for.
struct COperationsState {
    static constexpr uint32_t kDeviceTimeoutMs = 86400000;

    // The reply of an abandoned device operation has not arrived yet; the next
    // device command waits for it (at most the abandoned operation's own time-out)
    // before it sends anything into a programmer that is still busy.
    bool replyOutstanding = false;
    // How long a device operation is waited for; a headless run may shorten it.
    uint32_t deviceTimeoutMs = kDeviceTimeoutMs;
};

// What the programming command's answer says of the numbers the download put
// into the sockets. Once the command was sent, a device may carry them unless the
// programmer proved it programmed nothing: an unknown outcome counts as used.
enum class ProgramOutcome {
    Passed,         // every occupied socket passed, and the mask says which
    MayCarry,       // failed while programming, or the outcome is unknown
    NotProgrammed,  // refused before programming began
};

// Where serialisation joins the programming cycle. Without it (null, or
// serialisation off) Program runs its path without serial numbers.
class CSerialisationHooks {
public:
    virtual ~CSerialisationHooks() = default;
    // Before anything is sent: the numbers of this word reserved in the station
    // journal. False ends Program (the hook has told the person why).
    virtual bool Reserve() = 0;
    // The serial-number records into the programmer's RAM; false after a refusal.
    virtual bool DownloadSerialNumber() = 0;
    // The socket of this lane ("Insert Device %d" where a word spans devices);
    // -1 when the person cancelled.
    virtual int ChooseLane() = 0;
    // After the programming command, the lane already advanced on a pass: commits
    // the word's numbers and advances the next value once the word is complete or
    // a device may carry them; gives them back only when nothing carries them.
    virtual void AfterProgram(ProgramOutcome outcome) = 0;
    // Program stopped before its programming command: the numbers go back.
    virtual void Abort() = 0;
    // The person gave up waiting for the programming command's reply: the device
    // may carry the numbers, so they count as used rather than risk issuing one
    // twice.
    virtual void Abandoned() = 0;
};

// The document's RAM start, RAM stop and device start to the programmer, stopping
// at the first refusal: the one way every command puts its window back.
StatusCode SendLimits(CProgrammerLink& link, CUserInterface* ui, const CMemoryLimits& limits);
// The same with a refusal told in the response window by its own status;
// ApplyLimits gives it as 1 when all three were taken, else 0.
StatusCode SetLimits(const CDeviceEnvironment& env, const CMemoryLimits& limits);
int ApplyLimits(const CDeviceEnvironment& env, const CMemoryLimits& limits);
// The document's security fuse state as the programmer reports it after a
// command that may have changed it. A failed read tells nothing about the
// fuses: the state stays as it was, and the failure is told.
void ReadFuseState(const CDeviceEnvironment& env);

// Everything the device operations work with, lent by the main window.
struct COperationsEnvironment {
    CDeviceEnvironment device;
    int socketBase = 0;  // added to a socket number before it is sent
    int& preCheckMask;   // the model's offered pre-program checks
    COperationsState& state;
    CSerialisationHooks* serialisation = nullptr;
};

// The programming cycle (Program, Load, Verify, Empty Check, Vector Test), the
// memory checks (Checksum, C.R.C., Open Link Count) and the device parameters
// (Limits, Security Fuse, Pre/Post Checks, EPROM Emulation) over one link and
// document. Each device command runs in the command frame and leaves its result
// in lastStatus.
class CDeviceOperations {
public:
    explicit CDeviceOperations(const COperationsEnvironment& environment);

    // Commands 2007 to 2011.
    void OnProgram();
    void OnLoad();
    void OnVerify();
    void OnEmptyCheck();
    void OnVectorTest();
    // Commands 2012, 2014, 2013.
    void OnChecksum();
    void OnCrc();
    void OnLinkCount();
    // Commands 2016, 2004, 2003, 2034.
    void OnLimits();
    void OnSecurityFuse();
    void OnProgramChecks();
    void OnEmulation();

    // 1 when the programmer took the socket (n from 0), else 0 (reported).
    int SelectSocket(int n);
    // 1 to go on, 0 when the person cancelled the device-number choice.
    int PromptDeviceNumber();
    // " " or " - Socket(s) 1, 3". Unknown failed sockets read as unknown.
    std::string SocketSuffix();
    // RAM start, RAM stop, device start, stopping at the first refusal (reported):
    // its status, 0 when all three were taken.
    StatusCode SetLimits(const CMemoryLimits& limits);
    // SetLimits as 1 when all three were taken, else 0.
    int ApplyLimits(const CMemoryLimits& limits);
    // Sends the fuse mask (a refusal reported). Returns the status.
    StatusCode SetFuses(uint32_t mask);
    // Why mask cannot be programmed: no device, or a fuse the device lacks;
    // empty when it can.
    std::string FuseRefusal(uint32_t mask) const;
    // SetFuses; the document follows only a mask the programmer took.
    StatusCode ApplyFuses(uint32_t mask);
    // Why EPROM emulation cannot be switched now, or empty.
    std::string EmulationRefusal() const;
    // EPROM emulation on or off; sent only when that changes it.
    void SetEmulation(bool on);
    // Why the pre-program check choice (8159 to 8161) cannot be chosen, or empty.
    std::string PreCheckRefusal(int choice) const;
    // The RAM checksum as a number (read without the command frame), for a
    // comparison before programming. Returns the status of the read.
    StatusCode ReadChecksumValue(uint32_t& value);

    // How many devices make one programmer word in the current single-socket
    // mode (1 when no device-number choice is needed).
    int DevicesPerWord() const;
    // Why a device command cannot run now, or empty: no device is selected, or
    // the programmer never confirmed the selected one.
    std::string RefusalReason() const;
    // True when the last device command ended because the person gave it up.
    bool Abandoned() const { return m_abandoned; }
    // The failing sockets of the last failed operation (bits 0 to 7), as read.
    uint16_t FailedSockets() const { return m_failedSockets; }

private:
    CDeviceContext& Context() const { return m_env.device.context; }
    CUserInterface& Ui() const { return m_env.device.ui; }
    CProgrammerLink& Link() const { return m_env.device.link; }
    CResponseLog& Log() const { return m_env.device.log; }
    int SocketCount() const { return m_env.device.facts.socketCount; }
    bool Multi() const { return SocketCount() >= 2; }
    bool IsPld() const;
    bool IsProm() const;

    // The skeleton of every device command: the command frame (busy guard and
    // last status), the admission, and on leaving, after the command's wait
    // window has closed, the report of an operation the person gave up on.
    class CDeviceCommand {
    public:
        explicit CDeviceCommand(CDeviceOperations& operations);
        ~CDeviceCommand();
        CDeviceCommand(const CDeviceCommand&) = delete;
        CDeviceCommand& operator=(const CDeviceCommand&) = delete;
        // False: the command must not run (another one runs, or it was refused).
        bool Admitted() const { return m_admitted; }

    private:
        CDeviceOperations& m_operations;
        CCommandFrame m_frame;
        bool m_admitted;
    };

    // False (reported) when the command must not run.
    bool Admit();
    // Waits for the reply of an abandoned operation; false while it is still out.
    bool AwaitOutstandingReply();
    // A device operation of the link under the time-out and the person's stop.
    StatusCode RunDeviceOperation(const std::function<StatusCode(CUserInterface*)>& operation);
    // The command's device operation: RunDeviceOperation, its status the last status.
    StatusCode Operate(const std::function<StatusCode(CUserInterface*)>& operation);
    // The occupied mask (1 on a single-socket programmer); false when unknown.
    bool OccupiedMask(uint16_t& mask);
    bool FailedMask(uint16_t& mask);
    // A RAM checksum read, for the run log.
    void NoteChecksum(StatusCode status, const std::string& figure);
    // The document's limits, on the programmer before the operation reads them:
    // the status of the first command that was refused or lost, else 0.
    StatusCode ApplyDocumentLimits();
    struct CDeviceCount {
        uint32_t passed;
        uint32_t failed;
    };
    // The devices of a failed run by the masks, the failed one read unless the
    // socket suffix read it already.
    CDeviceCount CountAfterFailure(bool occupiedKnown, uint16_t occupied);
    void ReportFailure(StatusCode status, unsigned caption, const std::string& suffix);
    // The statistics of a failed programming run, by its status.
    void CountProgramFailure(StatusCode status, CDeviceCount count);
    // A run that passed on sockets the programmer could not name.
    void ReportMaskUnknown(unsigned caption);
    void ReportAbandoned();
    void AdvanceLane();
    // Checksum or CRC per socket group; returns after the first failure.
    void ReadPerGroup(bool crc);
    void MemoryCheck(bool crc);
    StatusCode ReadFigure(bool crc, std::string& text);
    void AddText(const std::string& text);

    COperationsEnvironment m_env;
    bool m_abandoned = false;
    uint16_t m_failedSockets = 0;
    bool m_failedRead = false;
    bool m_failedKnown = false;
};

// The commands of the programming cycle, the memory checks and the device
// parameters, each on operations made afresh over the frame's current link.
void RegisterOperationCommands(CCommandRouter& router,
                               const std::function<CDeviceOperations()>& operations);
