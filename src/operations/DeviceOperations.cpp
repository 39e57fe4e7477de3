#include "operations/DeviceOperations.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <bit>
#include <chrono>

#include "catalogue/BitModes.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/ResponseLog.h"
#include "catalogue/ResultDlg.h"
#include "common/ForwardingUserInterface.h"
#include "common/HexText.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceNumberDlg.h"
#include "operations/DeviceOperationSteps.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

using device_operations::NamesSockets;
using device_operations::SocketsIn;

namespace {

constexpr uint16_t kLowEightSockets = 0xFF;

// The person's interface for one device operation, watching whether the wait
// ended because the person stopped it or because the run's time-out passed.
class CWatchedInterface : public CForwardingUserInterface {
public:
    CWatchedInterface(CUserInterface& inner, uint32_t timeoutMs)
        : CForwardingUserInterface(inner),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {
        // The time-out wakes the wait as the person's interrupt does: a timer
        // beside the person's descriptor in one epoll set, which the wait polls
        // as its interrupt. A terminal's wait then sleeps to whichever comes
        // first instead of waking every 30 ms to look at the clock.
        m_timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        m_wake = ::epoll_create1(EPOLL_CLOEXEC);
        itimerspec at{};
        at.it_value.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        at.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0)
            at.it_value.tv_nsec = 1;  // zero would disarm it
        epoll_event event{};
        event.events = EPOLLIN;
        const int person = m_inner.InterruptDescriptor();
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
    std::chrono::steady_clock::time_point m_deadline;
    bool m_interrupted = false;
    bool m_timedOut = false;
    int m_timer = -1;
    int m_wake = -1;
    bool m_woken = false;
};

// The value of a figure the link read ("Checksum = 1173" gives "1173").
std::string FigureValue(const std::string& figure) {
    const size_t equals = figure.find(" = ");
    return equals == std::string::npos ? figure : figure.substr(equals + 3);
}

}  // namespace

namespace device_operations {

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

uint32_t SocketsIn(uint16_t mask) {
    return static_cast<uint32_t>(std::popcount(static_cast<unsigned>(mask & kLowEightSockets)));
}

std::string GroupLine(int group, int groups, const std::string& figure) {
    if (groups == 1)
        return figure;
    if (groups == 2)
        return FormatText(group == 0 ? "Socket 1,3 %s" : "Socket 2,4 %s", figure.c_str());
    return FormatText("Socket %d %s", group + 1, figure.c_str());
}

}  // namespace device_operations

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
    COperationsState& state = m_env.state;
    if (!state.replyOutstanding)
        return true;
    AddText("Waiting for the programmer to finish the abandoned operation");
    Ui().RefreshViews();
    CWatchedInterface watch(Ui(), state.deviceTimeoutMs);
    const int arrived = Link().WaitResponse(&watch, state.deviceTimeoutMs);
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
    if (!AwaitOutstandingReply())
        return kCommandAborted;
    CWatchedInterface watch(Ui(), m_env.state.deviceTimeoutMs);
    const StatusCode status = operation(&watch);
    if (status != kCommError)
        return status;
    if (watch.Interrupted()) {
        m_abandoned = true;
        m_env.state.replyOutstanding = true;
        return kCommandAborted;
    }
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
    const int devices = device ? DevicesInWord(device->dataWidth, device->bitMode) : 0;
    return devices > 1 ? devices : 1;
}

int CDeviceOperations::PromptDeviceNumber() {
    const CDevice* device = Context().currentDevice;
    if (!device)
        return 1;
    const int devices = DevicesInWord(device->dataWidth, device->bitMode);
    if (devices == 0)
        return 1;
    int chosen = 0;
    if (devices > 1) {
        CDeviceNumberDlg dialog(devices == 4);
        if (Ui().RunModal(dialog) != IDOK)
            return 0;
        chosen = dialog.chosen;
    }
    SelectSocket(chosen);
    return 1;
}

void CDeviceOperations::AdvanceLane() {
    const int devices = DevicesPerWord();
    int& lane = Context().deviceLane;
    lane = devices > 1 ? (lane + 1) % devices : 0;
}

bool CDeviceOperations::OccupiedMask(uint16_t& mask) {
    if (!Multi())
        mask = 1;
    const bool known = !Multi() || Link().ReadOccupiedSockets(&Ui(), mask);
    if (known)
        Context().lastCommand.occupiedSockets = mask;
    return known;
}

bool CDeviceOperations::FailedMask(uint16_t& mask) {
    if (!Multi())
        mask = 1;
    const bool known = !Multi() || Link().ReadFailedSockets(&Ui(), mask);
    if (known)
        Context().lastCommand.failedSockets = mask;
    return known;
}

void CDeviceOperations::NoteChecksum(StatusCode status, const std::string& figure) {
    if (status != kSuccess)
        return;
    std::string& checksum = Context().lastCommand.checksum;
    checksum += (checksum.empty() ? "" : "; ") + FigureValue(figure);
}

StatusCode CDeviceOperations::ReadChecksumValue(uint32_t& value) {
    std::string figure;
    const StatusCode status = Link().QueryChecksum(&Ui(), figure);
    if (status == kSuccess)
        value = HexTextValue(FigureValue(figure));
    return status;
}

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

CDeviceOperations::CDeviceCount CDeviceOperations::CountAfterFailure(bool occupiedKnown,
                                                                     uint16_t occupied) {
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
    return {SocketsIn(occupied & static_cast<uint16_t>(~failed)), SocketsIn(occupied & failed)};
}

void CDeviceOperations::ReportFailure(StatusCode status, unsigned caption,
                                      const std::string& suffix) {
    const std::string named = NamesSockets(status) ? suffix : std::string();
    ShowResult(Ui(), status, caption, named);
    Log().AddMessage(status, named);
}

void RegisterOperationCommands(CCommandRouter& router,
                               const std::function<CDeviceOperations()>& operations) {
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
        router.SetCommand(entry.command, [operations, handler] {
            CDeviceOperations ops = operations();
            (ops.*handler)();
        });
    }
}
