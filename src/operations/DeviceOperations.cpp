/*
 * Carries out the commands for the device in the programmer, from programming and verifying to
 * checksums, limits and fuses. A device operation enters a command frame, passes Admit, makes its
 * link call through RunDeviceOperation and then records the outcome in the log, lastStatus and,
 * for programming and verifying, the statistics. A wait cut short sets replyOutstanding in the
 * shared state, and the next admitted command takes that reply before sending anything. Limits and
 * fuses enter the context only once the programmer has accepted or reported them. Within one
 * command, m_abandoned stops further work.
 */
#include "operations/DeviceOperations.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <optional>

#include "catalogue/BitModes.h"
#include "catalogue/CommandFrame.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/MemoryLimits.h"
#include "catalogue/ResponseLog.h"
#include "catalogue/ResultDlg.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceNumberDlg.h"
#include "operations/LimitsDlg.h"
#include "operations/ProgramChecksDlg.h"
#include "operations/SecurityFuseDlg.h"
#include "operations/StatisticsDlg.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

namespace {

constexpr uint16_t kLowEightSockets = 0xFF;

// The person's interface for one device operation, watching whether the wait
// ended because the person stopped it or because the run's time-out passed.
class CWatchedInterface : public CUserInterface {
public:
    // The time-out is split for timerfd, so 2500 ms becomes 2 s and 500,000,000 ns, counted from
    // now. m_deadline is kept as well, because the descriptor only wakes the sleeper and
    // InterruptRequested still decides by the clock. A failed system call is not fatal: m_woken
    // stays false and the time-out is found by looking at the clock.
    CWatchedInterface(CUserInterface& inner, uint32_t timeoutMs)
        : m_inner(inner),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {
        // The time-out wakes the wait as the person's interrupt does: a timer
        // beside the person's descriptor in one epoll set, which the wait polls
        // as its interrupt. A terminal's wait then sleeps to whichever comes
        // first instead of waking every 30 ms to look at the clock.
        m_timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        // An epoll descriptor can itself be polled and turns readable when a member does, so one
        // descriptor stands for both the timer and the person.
        m_wake = ::epoll_create1(EPOLL_CLOEXEC);
        itimerspec at{};
        at.it_value.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        at.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0)
            at.it_value.tv_nsec = 1;  // zero would disarm it
        epoll_event event{};
        event.events = EPOLLIN;
        // A negative value means the person's interface has no descriptor; the timer alone is then
        // enough for m_woken.
        const int person = m_inner.InterruptDescriptor();
        // The chain checks both descriptors before using them, and m_woken becomes true only if
        // every step worked.
        m_woken = m_timer >= 0 && m_wake >= 0 && ::timerfd_settime(m_timer, 0, &at, nullptr) == 0 &&
                  ::epoll_ctl(m_wake, EPOLL_CTL_ADD, m_timer, &event) == 0 &&
                  (person < 0 || ::epoll_ctl(m_wake, EPOLL_CTL_ADD, person, &event) == 0);
    }
    ~CWatchedInterface() override {
        if (m_wake >= 0)
            ::close(m_wake);
        if (m_timer >= 0)
            ::close(m_timer);
    }
    CWatchedInterface(const CWatchedInterface&) = delete;
    CWatchedInterface& operator=(const CWatchedInterface&) = delete;

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton) override {
        return m_inner.MessageBox(text, caption, buttons, icon, defaultButton);
    }
    void Beep(BeepKind kind) override { m_inner.Beep(kind); }
    void BeginBusy() override { m_inner.BeginBusy(); }
    void EndBusy() override { m_inner.EndBusy(); }
    void ShowWaitBox(const CWaitBox& box) override { m_inner.ShowWaitBox(box); }
    void HideWaitBox() override { m_inner.HideWaitBox(); }
    void ShowProgress(ProgressMode mode) override { m_inner.ShowProgress(mode); }
    void SetProgress(int value) override { m_inner.SetProgress(value); }
    bool ProgressCancelRequested() override { return m_inner.ProgressCancelRequested(); }
    void HideProgress() override { m_inner.HideProgress(); }
    void RefreshViews() override { m_inner.RefreshViews(); }
    int RunModal(CDialog& dialog) override { return m_inner.RunModal(dialog); }
    void Idle() override { m_inner.Idle(); }
    // The person is asked before the clock, so when both apply at one call only m_interrupted is
    // set, and the stop counts as the person's.
    bool InterruptRequested() override {
        if (m_inner.InterruptRequested()) {
            m_interrupted = true;
            return true;
        }
        if (std::chrono::steady_clock::now() >= m_deadline) {
            m_timedOut = true;
            return true;
        }
        return false;
    }
    // A set that was only half built might not wake the wait at the deadline, so without m_woken
    // the person's own descriptor is used.
    int InterruptDescriptor() override { return m_woken ? m_wake : m_inner.InterruptDescriptor(); }
    // Without the timer the time-out is noticed only by looking at the clock.
    bool NeedsIdleSlices() override { return !m_woken || m_inner.NeedsIdleSlices(); }
    bool HasPerson() override { return m_inner.HasPerson(); }

    // Why a wait ended early: both stay so once they are, so asking after the
    // wait tells even a wait that ended on the descriptor alone.
    bool Interrupted() {
        InterruptRequested();
        return m_interrupted;
    }
    bool TimedOut() {
        InterruptRequested();
        return m_timedOut;
    }

private:
    CUserInterface& m_inner;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_interrupted = false;
    bool m_timedOut = false;
    int m_timer = -1;
    int m_wake = -1;
    bool m_woken = false;
};

bool NamesSockets(StatusCode status) {
    switch (status) {
        case kProgramFail:
        case kVerifyFail:
        case kSecurityFuseFail:
        case kElectronicIdFail:
        case kIllegalBitPattern:
        case kDeviceNotEmpty:
        case kDeviceConnectionError:
        case kDeviceReversed:
        case kWrongDevice:
            return true;
        default:
            return false;
    }
}

// Counts sockets in the low eight bits only: 0x010F gives 4, because bit 8 is cut off.
uint32_t Bits(uint16_t mask) {
    return static_cast<uint32_t>(std::popcount(static_cast<unsigned>(mask & kLowEightSockets)));
}

// Groups count from 0 but are shown from 1. Of two groups, each is a pair, so group 1 reads
// "Socket 2,4"; of four, group 2 reads "Socket 3".
std::string GroupLine(int group, int groups, const std::string& figure) {
    if (groups == 1)
        return figure;
    if (groups == 2)
        return FormatText(group == 0 ? "Socket 1,3 %s" : "Socket 2,4 %s", figure.c_str());
    return FormatText("Socket %d %s", group + 1, figure.c_str());
}

// The please-wait box of a command, closed where the command says or at its end.
class CWaitWindowScope {
public:
    // The caption is kept as a bare pointer for SetStatus to show again, so it must outlive the
    // scope; the commands here pass string literals.
    CWaitWindowScope(CUserInterface& ui, int templateId, const char* caption, const char* status)
        : m_ui(ui), m_templateId(templateId), m_caption(caption) {
        m_ui.ShowWaitBox({templateId, caption, status});
        m_open = true;
    }
    // The window's text changes with the step it waits for.
    void SetStatus(const char* status) {
        if (!m_open)
            return;
        m_ui.HideWaitBox();
        m_ui.ShowWaitBox({m_templateId, m_caption, status});
    }
    ~CWaitWindowScope() { Close(); }
    CWaitWindowScope(const CWaitWindowScope&) = delete;
    CWaitWindowScope& operator=(const CWaitWindowScope&) = delete;
    // Can be called repeatedly: m_open turns the destructor's later call into nothing. Commands
    // close early where a result box follows, so that the two do not overlap.
    void Close() {
        if (m_open)
            m_ui.HideWaitBox();
        m_open = false;
    }

private:
    CUserInterface& m_ui;
    int m_templateId;
    const char* m_caption;
    bool m_open = false;
};

}  // namespace

CDeviceOperations::CDeviceOperations(const COperationsEnvironment& environment)
    : m_env(environment) {}

void CDeviceOperations::AddText(const std::string& text) {
    Log().AddText(text);
}

bool CDeviceOperations::IsPld() const {
    return Context().currentDevice && Context().currentDevice->kind == DeviceKind::Pld;
}

bool CDeviceOperations::IsProm() const {
    return Context().currentDevice && Context().currentDevice->kind == DeviceKind::Prom;
}

std::string CDeviceOperations::RefusalReason() const {
    if (!Context().currentDevice)
        return "No device is selected.";
    // A selection the programmer never answered names a device it may not hold;
    // programming then would use whatever it holds.
    if (!Context().deviceSelected)
        return "The programmer has not confirmed the selected device. Select the device again.";
    return {};
}

// The gate behind the command frame. It refuses without a confirmed device, and also when the
// person stops the wait for an earlier reply. Both cases are reported here, so a caller simply
// returns.
bool CDeviceOperations::Admit() {
    const std::string reason = RefusalReason();
    if (!reason.empty()) {
        Ui().Beep(BeepKind::Default);
        AddText("Error: " + reason);
        return false;
    }
    // Before this command sends anything (limits included): every command is
    // purged of stale input first, so the abandoned operation's reply must be
    // taken now or it would be thrown away and waited for in vain.
    if (!AwaitOutstandingReply()) {
        ReportAbandoned();
        return false;
    }
    return true;
}

// --- waiting for the programmer ------------------------------------------------------

bool CDeviceOperations::AwaitOutstandingReply() {
    // The result is false only when the person cut this wait short. replyOutstanding then stays
    // set, and the next command waits for the same reply again.
    COperationsState& state = m_env.state;
    if (!state.replyOutstanding)
        return true;
    AddText("Waiting for the programmer to finish the abandoned operation");
    Ui().RefreshViews();
    // The deadline is a fresh one: the full deviceTimeoutMs counts from now, not from the start of
    // the abandoned operation.
    CWatchedInterface watch(Ui(), state.deviceTimeoutMs);
    const int arrived = Link().WaitResponse(&watch, state.deviceTimeoutMs);
    // A reply that did arrive wins over a stop made at the same moment, since nothing is
    // outstanding any more.
    if (arrived != 1 && watch.Interrupted()) {
        m_abandoned = true;
        return false;
    }
    // Either the reply came, or none came within the operation's own time: the
    // programmer is free again, and a straggler is dropped before the next command.
    state.replyOutstanding = false;
    if (arrived == 1) {
        const StatusCode status = Link().DecodeStatus();
        if (status == kSuccess)
            AddText("The abandoned operation has ended");
        else
            Log().AddMessage(status, " (the abandoned operation)");
    }
    return true;
}

StatusCode CDeviceOperations::RunDeviceOperation(
    const std::function<StatusCode(CUserInterface*)>& operation) {
    // On false, m_abandoned is already set, so the caller's usual test for it covers this exit
    // too.
    if (!AwaitOutstandingReply())
        return kCommandAborted;
    // The operation has to wait through the watcher it is handed, not through Ui(), or the
    // deadline could not wake it.
    CWatchedInterface watch(Ui(), m_env.state.deviceTimeoutMs);
    const StatusCode status = operation(&watch);
    // Only kCommError can stand for a wait that was cut short; any other status is passed on with
    // nothing left due.
    if (status != kCommError)
        return status;
    if (watch.Interrupted()) {
        m_abandoned = true;
        m_env.state.replyOutstanding = true;
        return kCommandAborted;
    }
    // A time-out stays kCommError for the caller to report, but its reply may still come, so the
    // next command must wait for it. A communication error with neither cause leaves nothing
    // outstanding.
    if (watch.TimedOut())
        m_env.state.replyOutstanding = true;
    return status;
}

void CDeviceOperations::ReportAbandoned() {
    // Not a device result: nothing is counted, and no result box interrupts a
    // person who has just chosen to stop.
    m_env.device.lastStatus = kCommandAborted;
    AddText(
        "Operation abandoned - the programmer may still be working; the next command waits "
        "for its reply");
    Ui().RefreshViews();
}

// --- sockets and devices -------------------------------------------------------------

int CDeviceOperations::SelectSocket(int n) {
    // n counts from 0, and socketBase shifts it to the number sent: n = 2 with a base of 1 goes
    // out as 3.
    const StatusCode status = Link().SendSocket(&Ui(), n + m_env.socketBase);
    if (status == kSuccess)
        return 1;
    if (status == kCommError)
        AddText("Error: SelectSocket Comm Error");
    else
        Log().AddMessage(status);
    return 0;
}

int CDeviceOperations::DevicesPerWord() const {
    const CDevice* device = Context().currentDevice;
    // The width is the divisor further down, so 0 has to leave here.
    if (!device || device->dataWidth == 0)
        return 1;
    // The single-socket word modes: a word of 2 or 4 bytes holds as many devices
    // as their data width fits. A 32-bit device in a 32-bit mode is one device,
    // so nobody is asked for a second one that does not exist.
    if (device->bitMode < 9174 || device->bitMode > 9180)
        return 1;
    // A 4-byte mode gives 32 / 16 = 2 for 16-bit devices and 32 / 8 = 4 for 8-bit ones. A device
    // wider than the word gives 0, which is raised to 1.
    const int perWord = BitModeBytesPerAddress(device->bitMode) * 8 / device->dataWidth;
    return perWord > 1 ? perWord : 1;
}

// Returns 0 only when the person cancels the dialog; 1 means go on, whether or not anything was
// asked. Where the width and mode qualify, a socket number is sent even for a single device per
// word, and it is then 0.
int CDeviceOperations::PromptDeviceNumber() {
    const CDevice* device = Context().currentDevice;
    if (!device)
        return 1;
    const uint16_t mode = device->bitMode;
    // A 16-bit device in mode 9175, for example, fits neither rule and returns without a dialog or
    // a socket command.
    const bool narrow = device->dataWidth == 8 && (mode == 9174 || mode == 9175 || mode == 9178);
    const bool wide =
        (device->dataWidth == 16 || device->dataWidth == 32) && mode >= 9176 && mode <= 9180;
    if (!narrow && !wide)
        return 1;
    int chosen = 0;
    const int devices = DevicesPerWord();
    if (devices > 1) {
        CDeviceNumberDlg dialog(devices == 4);
        if (Ui().RunModal(dialog) != IDOK)
            return 0;
        chosen = dialog.chosen;
    }
    SelectSocket(chosen);
    return 1;
}

// Moves to the next device of the word and wraps round, so of four devices lane 3 is followed by
// 0. With one device per word the lane returns to 0, and no value from another mode lingers.
void CDeviceOperations::AdvanceLane() {
    const int devices = DevicesPerWord();
    int& lane = Context().deviceLane;
    lane = devices > 1 ? (lane + 1) % devices : 0;
}

// A programmer that is not Multi() is not asked: its one socket is bit 0. The last command's
// record is written only when the mask is known, and on false the caller must not rely on mask.
bool CDeviceOperations::OccupiedMask(uint16_t& mask) {
    if (!Multi())
        mask = 1;
    const bool known = !Multi() || Link().ReadOccupiedSockets(&Ui(), mask);
    if (known)
        Context().lastCommand.occupiedSockets = mask;
    return known;
}

// A single socket is reported as failed without asking the programmer, so this may be called only
// after a failure.
bool CDeviceOperations::FailedMask(uint16_t& mask) {
    if (!Multi())
        mask = 1;
    const bool known = !Multi() || Link().ReadFailedSockets(&Ui(), mask);
    if (known)
        Context().lastCommand.failedSockets = mask;
    return known;
}

// Gathers the figures of a command: "A1" followed by "B2" is stored as "A1; B2". A failed query
// adds nothing.
void CDeviceOperations::NoteChecksum(StatusCode status, const std::string& figure) {
    if (status != kSuccess)
        return;
    std::string& checksum = Context().lastCommand.checksum;
    checksum += (checksum.empty() ? "" : "; ") + figure;
}

// Builds the text after a failure message: mask 0x05 gives " - Socket(s) 1, 3". A PLD or a single
// socket gets a lone space and costs no query. The mask read here is kept for CountAfterFailure,
// so the message and the statistics rest on the same reading.
std::string CDeviceOperations::SocketSuffix() {
    if (!Multi() || IsPld())
        return " ";
    uint16_t failed = 0;
    m_failedRead = true;
    m_failedKnown = FailedMask(failed);
    m_failedSockets = failed;
    if (!m_failedKnown)
        return " - Socket(s) unknown";
    if ((failed & kLowEightSockets) == 0)
        return " ";
    std::string suffix = " - Socket(s) ";
    bool first = true;
    for (int bit = 0; bit < 8; ++bit) {
        if (!((failed >> bit) & 1))
            continue;
        suffix += (first ? "" : ", ") + std::to_string(bit + 1);
        first = false;
    }
    return suffix;
}

// Splits the occupied sockets into passed and failed: occupied 0x0F with failed 0x05 gives 2 and
// 2. If only the occupied mask is unknown, 0x05 stands in for it, giving 0 passed and 2 failed. If
// only the failed mask is unknown, all 4 count as failed. If both are, every socket counts as
// failed; for 4 sockets the mask is (1 << 4) - 1 = 0x0F.
CDeviceOperations::CDeviceCount CDeviceOperations::CountAfterFailure(bool occupiedKnown,
                                                                     uint16_t occupied) {
    // SocketSuffix reads no mask for a PLD or a single socket, so it is fetched here in those
    // cases.
    if (!m_failedRead) {
        m_failedRead = true;
        m_failedKnown = FailedMask(m_failedSockets);
    }
    uint16_t failed = m_failedSockets;
    // What cannot be read is not a pass: without the occupied sockets only the
    // failed ones count, and without the failed sockets every device failed.
    if (!occupiedKnown)
        occupied = m_failedKnown ? failed : static_cast<uint16_t>((1u << SocketCount()) - 1);
    if (!m_failedKnown)
        failed = occupied;
    if (!occupiedKnown || !m_failedKnown)
        AddText("Error: Socket Mask Comm Error");
    return {Bits(occupied & static_cast<uint16_t>(~failed)), Bits(occupied & failed)};
}

// The suffix comes ready-made because finding it can take an exchange with the programmer, which
// has to be over before the result box opens. It is dropped for statuses that name no sockets.
void CDeviceOperations::ReportFailure(StatusCode status, unsigned caption,
                                      const std::string& suffix) {
    ShowResult(Ui(), status, caption);
    Log().AddMessage(status, NamesSockets(status) ? suffix : std::string());
}

// --- limits --------------------------------------------------------------------------

StatusCode SendLimits(CProgrammerLink& link, CUserInterface* ui, const CMemoryLimits& limits) {
    // Each value goes out only if the one before was accepted, so a refusal can leave a new RAM
    // start beside the old stop.
    StatusCode status = link.SendRamStart(ui, limits.RamStart());
    if (status == kSuccess)
        status = link.SendRamStop(ui, limits.RamStop());
    if (status == kSuccess)
        status = link.SendDeviceStart(ui, limits.DeviceStart());
    return status;
}

int CDeviceOperations::ApplyLimits(const CMemoryLimits& limits) {
    const StatusCode status = SendLimits(Link(), &Ui(), limits);
    if (status != kSuccess) {
        Log().AddMessage(status);
        return 0;
    }
    return 1;
}

bool CDeviceOperations::ApplyDocumentLimits() {
    // A transfer or a partly refused Limits command may have left its own RAM
    // window on the programmer; the device is programmed from the document's.
    return !IsProm() || ApplyLimits(Context().limits) == 1;
}

// --- the programming cycle -----------------------------------------------------------

void CDeviceOperations::OnProgram() {
    CDeviceContext& context = Context();
    StatusCode& lastStatus = m_env.device.lastStatus;
    bool passed = false;
    {
        // The inner block ends this frame before OnChecksum enters its own on the same busy flag.
        // The wait box is declared after the frame, so an early return closes the box first.
        CCommandFrame frame(m_env.device.busy, lastStatus, Ui());
        if (!frame.Entered() || !Admit())
            return;
        CDevice& device = *context.currentDevice;
        CWaitWindowScope wait(Ui(), WaitDlg::kProgramming, "Programming", "Programming Device");
        if (!ApplyDocumentLimits()) {
            wait.Close();
            lastStatus = kIllegalAddress;
            ReportFailure(kIllegalAddress, kCaptionProgrammingError, " ");
            return;
        }
        const bool serialised = context.serialisationEnabled && m_env.serialisation;
        if (device.kind != DeviceKind::Pld) {
            if (serialised) {
                // The records go down before the device of the word is chosen.
                if (!m_env.serialisation->Reserve())
                    return;
                // Once Reserve has succeeded, each way out tells the serialiser: Abort before the
                // run, Abandoned after a stop, AfterProgram otherwise.
                wait.SetStatus("Sending Serial Data...");
                if (!m_env.serialisation->DownloadSerialNumber()) {
                    Ui().MessageBox("Programming cycle aborted - Failed to set serialisaton data!",
                                    "", MsgButtons::Ok, MsgIcon::None);
                    m_env.serialisation->Abort();
                    return;
                }
                const int lane = m_env.serialisation->ChooseLane();
                if (lane < 0) {
                    m_env.serialisation->Abort();
                    return;
                }
                wait.SetStatus("Programming Device...");
                SelectSocket(lane);
            } else if (!PromptDeviceNumber()) {
                return;
            }
        }
        // Sent ahead of each run, kPreCheckNone included, so that the run goes by the document's
        // present choice.
        Link().SendPreCheck(&Ui(), context.preCheck);
        const int withCheck = context.preCheck != kPreCheckNone ? 1 : 0;
        StatusCode status = RunDeviceOperation(
            [this, withCheck](CUserInterface* ui) { return Link().ProgramDevice(ui, withCheck); });
        lastStatus = status;
        // Serialisation joins here too: the mode goes back after the serial data.
        if (serialised &&
            (device.kind == DeviceKind::Prom || (device.kind == DeviceKind::Other && Multi()))) {
            CDeviceSelection(m_env.device).SendBitMode(device.bitMode);
        }
        wait.Close();
        Ui().RefreshViews();
        // Tested before the masks are read, because OccupiedMask could send a new query while the
        // programmer still owes a reply.
        if (m_abandoned) {
            if (serialised)
                m_env.serialisation->Abandoned();
            ReportAbandoned();
            return;
        }

        uint16_t occupied = 0;
        const bool occupiedKnown = OccupiedMask(occupied);
        if (status != kSuccess) {
            const std::string suffix = SocketSuffix();
            ShowResult(Ui(), status, kCaptionProgrammingError);
            Log().AddMessage(status, NamesSockets(status) ? suffix : std::string());
            const CDeviceCount count = CountAfterFailure(occupiedKnown, occupied);
            const uint32_t devicesFailed = count.failed;
            const uint32_t devicesPassed = count.passed;
            // With four sockets occupied and one failed, kProgramFail counts 3 passed and 1
            // failed, while kDeviceNotEmpty passes only the 1 to AddPreProgFailed.
            // kTestVectorsFail counts the 3 as passed and adds one vector failure for the whole
            // run. Statuses not listed, such as kCommError, count nothing.
            switch (status) {
                case kProgramFail:
                case kSecurityFuseFail:
                    m_env.device.statistics.AddProgramPassed(devicesPassed);
                    m_env.device.statistics.AddProgramFailed(devicesFailed);
                    break;
                case kTestVectorsFail:
                    m_env.device.statistics.AddProgramPassed(devicesPassed);
                    m_env.device.statistics.AddVectorFailed();
                    break;
                case kIllegalBitPattern:
                case kDeviceNotEmpty:
                    m_env.device.statistics.AddPreProgFailed(devicesFailed);
                    break;
                default:
                    break;
            }
        } else if (!occupiedKnown) {
            // The programmer passed the run but cannot say for which sockets:
            // nothing can be counted, and the run is not reported as a pass.
            lastStatus = kCommError;
            AddText("Error: Socket Mask Comm Error");
            ShowResult(Ui(), kCommError, kCaptionProgrammingError);
            Log().AddMessage(kCommError);
        } else {
            // Only a confirmed pass moves on to the next device of the word; after a failure the
            // lane stays for another try.
            AdvanceLane();
            Log().AddMessage(kProgramPass);
            // A pass for which the programmer reports no occupied socket still counts as one
            // device.
            uint32_t devices = Bits(occupied);
            if (devices == 0)
                devices = 1;
            m_env.device.statistics.AddProgramPassed(devices);
            passed = true;
        }
        if (serialised)
            m_env.serialisation->AfterProgram(passed);
        Ui().RefreshViews();
    }
    // After a failed run the checksum would overwrite its status with its own.
    if (passed && context.postCheck == kPostCheckChecksum)
        OnChecksum();
}

void CDeviceOperations::OnLoad() {
    CDeviceContext& context = Context();
    StatusCode& lastStatus = m_env.device.lastStatus;
    CCommandFrame frame(m_env.device.busy, lastStatus, Ui());
    if (!frame.Entered() || !Admit())
        return;
    if (IsProm()) {
        if (!ApplyLimits(context.limits)) {
            lastStatus = kIllegalAddress;
            ShowResult(Ui(), kIllegalAddress, kCaptionLoadError);
            return;
        }
        if (!PromptDeviceNumber())
            return;
        Ui().RefreshViews();
    }
    CWaitWindowScope wait(Ui(), WaitDlg::kLoad, "Load Device", "Loading Device");
    const StatusCode status =
        RunDeviceOperation([this](CUserInterface* ui) { return Link().LoadDevice(ui); });
    lastStatus = status;
    Ui().RefreshViews();
    if (m_abandoned) {
        wait.Close();
        ReportAbandoned();
        return;
    }
    if (status != kSuccess) {
        const std::string suffix = SocketSuffix();
        wait.Close();
        ReportFailure(status, kCaptionLoadError, suffix);
        Ui().RefreshViews();
        return;
    }

    // A single socket has one figure, and so has a PLD however many sockets there are; otherwise
    // each socket group is selected and asked in turn.
    if (IsPld() || !Multi()) {
        std::string figure;
        const StatusCode checksum = Link().QueryChecksum(&Ui(), figure);
        NoteChecksum(checksum, figure);
        wait.Close();
        if (checksum != kSuccess) {
            // The device is in RAM, but its figure is not known: not a clean pass.
            lastStatus = checksum;
            Log().AddMessage(checksum);
        } else {
            AddText("Load Complete, " + figure);
        }
    } else {
        const int groups = SocketGroupCount(context.currentDevice->bitMode);
        for (int group = 0; group < groups; ++group) {
            SelectSocket(group);
            std::string figure;
            const StatusCode checksum = Link().QueryChecksum(&Ui(), figure);
            NoteChecksum(checksum, figure);
            // A failed group does not end the loop, so the other figures still reach the log. A
            // later success does not write lastStatus, which therefore keeps the latest failure.
            // ReadPerGroup instead stops at the first one.
            if (checksum != kSuccess) {
                lastStatus = checksum;
                Log().AddMessage(checksum);
                continue;
            }
            if (groups == 1) {
                AddText("Load Complete, " + figure);
            } else {
                if (group == 0)
                    AddText("Load Complete");
                AddText(GroupLine(group, groups, figure));
            }
        }
        wait.Close();
    }

    // The document follows the fuses the master device had, and only when they
    // could be read: a failed query tells nothing about what the programmer holds.
    uint32_t fuses = 0;
    if (Link().QueryFuses(&Ui(), fuses) == kSuccess) {
        context.fusesEnabled = fuses != 0 ? 1 : 0;
        context.fuseMask = fuses;
    } else {
        AddText("Error: Security Fuse Read Comm Error");
    }
    Ui().RefreshViews();
}

void CDeviceOperations::OnVerify() {
    StatusCode& lastStatus = m_env.device.lastStatus;
    CCommandFrame frame(m_env.device.busy, lastStatus, Ui());
    if (!frame.Entered() || !Admit())
        return;
    CWaitWindowScope wait(Ui(), WaitDlg::kVerify, "Device Verification", "Verifying Device");
    if (!ApplyDocumentLimits()) {
        wait.Close();
        lastStatus = kIllegalAddress;
        ReportFailure(kIllegalAddress, kCaptionError, " ");
        return;
    }
    if (!IsPld() && !PromptDeviceNumber()) {
        wait.Close();
        Ui().RefreshViews();
        return;
    }
    StatusCode status =
        RunDeviceOperation([this](CUserInterface* ui) { return Link().VerifyDevice(ui); });
    lastStatus = status;
    wait.Close();
    if (m_abandoned) {
        ReportAbandoned();
        return;
    }
    uint16_t occupied = 0;
    const bool occupiedKnown = OccupiedMask(occupied);
    if (status != kSuccess) {
        const std::string suffix = SocketSuffix();
        ReportFailure(status, kCaptionError, suffix);
        // Only kVerifyFail enters the statistics: occupied 0x03 with failed 0x02 counts 1 failed
        // and 1 passed. Other failures are reported but not counted.
        if (status == kVerifyFail) {
            const CDeviceCount count = CountAfterFailure(occupiedKnown, occupied);
            m_env.device.statistics.AddVerifyFailed(count.failed);
            m_env.device.statistics.AddVerifyPassed(count.passed);
        }
    } else if (!occupiedKnown) {
        lastStatus = kCommError;
        AddText("Error: Socket Mask Comm Error");
        ReportFailure(kCommError, kCaptionError, " ");
    } else {
        uint32_t devices = Bits(occupied);
        if (devices == 0)
            devices = 1;
        m_env.device.statistics.AddVerifyPassed(devices);
        Log().AddMessage(kVerifyPass);
    }
    Ui().RefreshViews();
}

void CDeviceOperations::OnEmptyCheck() {
    StatusCode& lastStatus = m_env.device.lastStatus;
    CCommandFrame frame(m_env.device.busy, lastStatus, Ui());
    if (!frame.Entered() || !Admit())
        return;
    const StatusCode status =
        RunDeviceOperation([this](CUserInterface* ui) { return Link().EmptyCheck(ui); });
    lastStatus = status;
    if (m_abandoned) {
        ReportAbandoned();
        return;
    }
    // The condition spares the programmer a query about sockets when the message would not show
    // them.
    if (status != kSuccess)
        ReportFailure(status, kCaptionError, NamesSockets(status) ? SocketSuffix() : " ");
    else
        Log().AddMessage(kEmptyCheckPass);
    Ui().RefreshViews();
}

void CDeviceOperations::OnVectorTest() {
    StatusCode& lastStatus = m_env.device.lastStatus;
    CCommandFrame frame(m_env.device.busy, lastStatus, Ui());
    if (!frame.Entered() || !Admit())
        return;
    StatusCode status =
        RunDeviceOperation([this](CUserInterface* ui) { return Link().VectorTest(ui); });
    // lastStatus is not written yet, because the status may be reinterpreted below; on this exit
    // ReportAbandoned sets it.
    if (m_abandoned) {
        ReportAbandoned();
        return;
    }
    if (status != kSuccess) {
        // The meaning of a refusal depends on the programmer. From a PLD-only one, kNotSupported
        // is taken as a device without test vectors; where the facts say that refusals look like
        // communication errors, kCommError becomes kNotSupported. At most one of the two rules
        // applies.
        if (m_env.device.facts.pldOnly && status == kNotSupported)
            status = kNoTestVectors;
        else if (m_env.device.facts.vectorTestRefusedAsCommError && status == kCommError)
            status = kNotSupported;
        lastStatus = status;
        ShowResult(Ui(), status, kCaptionError);
        Log().AddMessage(status);
    } else {
        lastStatus = status;
        Log().AddMessage(kTestVectorPass);
    }
    Ui().RefreshViews();
}

// --- memory checks -------------------------------------------------------------------

StatusCode CDeviceOperations::ReadFigure(bool crc, std::string& text) {
    // Only a checksum goes into the last command's record as well; a C.R.C. is just handed back.
    if (!crc) {
        const StatusCode status = RunDeviceOperation(
            [this, &text](CUserInterface* ui) { return Link().QueryChecksum(ui, text); });
        NoteChecksum(status, text);
        return status;
    }
    return RunDeviceOperation(
        [this, &text](CUserInterface* ui) { return Link().QueryCrc(ui, text); });
}

void CDeviceOperations::ReadPerGroup(bool crc) {
    const int groups = SocketGroupCount(Context().currentDevice->bitMode);
    for (int group = 0; group < groups; ++group) {
        SelectSocket(group);
        std::string figure;
        const StatusCode status = ReadFigure(crc, figure);
        // Written for each group, so it ends as the status of the last group read, which is the
        // failing one when the loop stops early.
        m_env.device.lastStatus = status;
        if (m_abandoned)
            return;
        if (status != kSuccess) {
            Log().AddMessage(status);
            return;
        }
        AddText(GroupLine(group, groups, figure));
    }
}

void CDeviceOperations::OnChecksum() {
    MemoryCheck(false);
}

void CDeviceOperations::OnCrc() {
    MemoryCheck(true);
}

// Checksum and C.R.C. differ in their figure and their box; a PLD's checksum is
// one figure whatever the sockets.
void CDeviceOperations::MemoryCheck(bool crc) {
    StatusCode& lastStatus = m_env.device.lastStatus;
    CCommandFrame frame(m_env.device.busy, lastStatus, Ui());
    if (!frame.Entered() || !Admit())
        return;
    if (!IsPld() && !PromptDeviceNumber())
        return;
    if (crc)
        Ui().RefreshViews();
    CWaitWindowScope wait(Ui(), crc ? WaitDlg::kCrc : WaitDlg::kChecksum,
                          crc ? "Memory CRC" : "Memory Check Sum",
                          crc ? "Calculating CRC" : "Calculating Check Sum");
    // The C.R.C. of a PLD on several sockets is still read per group; only its checksum is one
    // figure.
    if (!Multi() || (!crc && IsPld())) {
        std::string figure;
        const StatusCode status = ReadFigure(crc, figure);
        lastStatus = status;
        if (!m_abandoned) {
            if (status != kSuccess)
                Log().AddMessage(status);
            else
                AddText(figure);
        }
    } else {
        ReadPerGroup(crc);
    }
    wait.Close();
    if (m_abandoned)
        ReportAbandoned();
    Ui().RefreshViews();
}

void CDeviceOperations::OnLinkCount() {
    StatusCode& lastStatus = m_env.device.lastStatus;
    CCommandFrame frame(m_env.device.busy, lastStatus, Ui());
    if (!frame.Entered() || !Admit())
        return;
    Ui().RefreshViews();
    CWaitWindowScope wait(Ui(), WaitDlg::kCrc, "Open Link Count", "Calculating Open Link Count");
    std::string figure;
    const StatusCode status = RunDeviceOperation(
        [this, &figure](CUserInterface* ui) { return Link().QueryLinkCount(ui, figure); });
    lastStatus = status;
    wait.Close();
    if (m_abandoned) {
        ReportAbandoned();
        return;
    }
    if (status != kSuccess)
        Log().AddMessage(status);
    else
        AddText(figure);
    Ui().RefreshViews();
}

// --- device parameters ---------------------------------------------------------------

StatusCode CDeviceOperations::SetFuses(uint32_t mask) {
    // The status goes back to OnSecurityFuse, which changes the document only on kSuccess; the
    // failure itself is logged here.
    const StatusCode status = Link().SendFuses(&Ui(), mask, m_env.device.facts.pldOnly ? 1 : 0);
    if (status == kCommError)
        AddText("Error:Set Fuse Comm Error");
    else if (status != kSuccess)
        Log().AddMessage(status);
    return status;
}

void CDeviceOperations::OnSecurityFuse() {
    CDeviceContext& context = Context();
    if (!context.currentDevice)
        return;
    CSecurityFuseDlg dialog(*context.currentDevice, context.fusesEnabled != 0, context.fuseMask);
    if (Ui().RunModal(dialog) != IDOK)
        return;
    // The document changes only when the programmer took the fuses, so that it
    // always says what the programmer will program.
    if (dialog.enabled) {
        if (SetFuses(dialog.mask) == kSuccess) {
            // Fuses enabled with an empty mask are stored as disabled, just as OnLoad treats a
            // mask of 0.
            context.fusesEnabled = dialog.mask != 0 ? 1 : 0;
            context.fuseMask = dialog.mask;
        }
    } else if (SetFuses(0) == kSuccess) {
        // fuseMask keeps its value, so the next dialog is given the earlier choice again.
        context.fusesEnabled = 0;
    }
    Ui().RefreshViews();
}

void CDeviceOperations::OnLimits() {
    CDeviceContext& context = Context();
    if (!context.currentDevice)
        return;
    const uint32_t ramTop = CDeviceSelection(m_env.device).GetProgrammerRamSize();
    CLimitsDlg dialog(*context.currentDevice, context.limits, ramTop);
    // The new limits go to the programmer first and become the document's only if all three values
    // were accepted. After a refusal the document keeps the old ones, and the next programming or
    // verifying of a PROM sends those again.
    if (Ui().RunModal(dialog) == IDOK && ApplyLimits(dialog.limits) == 1)
        context.limits = dialog.limits;
    Ui().RefreshViews();
}

void CDeviceOperations::OnProgramChecks() {
    CDeviceContext& context = Context();
    CProgramChecksDlg dialog(m_env.preCheckMask, context.preCheck, context.postCheck);
    // Nothing is sent from here. OnProgram passes the pre-check on before its next run and acts on
    // the post-check after a pass.
    if (Ui().RunModal(dialog) == IDOK) {
        context.preCheck = dialog.preCheck;
        context.postCheck = dialog.postCheck;
    }
    Ui().RefreshViews();
}

void CDeviceOperations::OnEmulation() {
    CDeviceContext& context = Context();
    // State 2 is the one in which emulation is on: it is switched off and becomes 1, and the next
    // command turns 1 back into 2. State 0 stays 0.
    if (context.emulationState == 2) {
        context.emulationState = 1;
        Link().EmulationOff(&Ui());
    } else {
        if (context.emulationState != 0)
            context.emulationState = 2;
        Link().EmulationOn(&Ui());
    }
    Ui().RefreshViews();
}

void RegisterOperationCommands(CCommandRouter& router,
                               std::function<CDeviceOperations()> operations) {
    const struct {
        unsigned command;
        void (CDeviceOperations::*handler)();
    } table[] = {
        {kCmdProgram, &CDeviceOperations::OnProgram},
        {kCmdLoad, &CDeviceOperations::OnLoad},
        {kCmdVerify, &CDeviceOperations::OnVerify},
        {kCmdEmptyCheck, &CDeviceOperations::OnEmptyCheck},
        {kCmdVectorTest, &CDeviceOperations::OnVectorTest},
        {kCmdChecksum, &CDeviceOperations::OnChecksum},
        {kCmdCrc, &CDeviceOperations::OnCrc},
        {kCmdLinkCount, &CDeviceOperations::OnLinkCount},
        {kCmdLimits, &CDeviceOperations::OnLimits},
        {kCmdSecurityFuse, &CDeviceOperations::OnSecurityFuse},
        {kCmdProgramChecks, &CDeviceOperations::OnProgramChecks},
        {kCmdEmulation, &CDeviceOperations::OnEmulation},
    };
    for (const auto& entry : table) {
        const auto handler = entry.handler;
        // The lambda copies operations and handler, since the table is gone by the time a command
        // runs. Each run gets an object from operations(), so m_abandoned and the failed-socket
        // reading need not outlast one command; what must last, such as replyOutstanding, lies in
        // the environment's state.
        router.SetCommand(entry.command, [operations, handler] {
            CDeviceOperations ops = operations();
            (ops.*handler)();
        });
    }
}
