/*
 * Owns the programmer link and the command table, and carries the session from opening a port to
 * saving the settings at exit. Connect opens the link through OpenLink and probes it; the document
 * then holds a plain pointer to it, which HandLinkToDocument must set again after every reopening.
 * Menu and batch commands go through OnCommand to RunObserved, which reports their start and end
 * as events. The selection, operation and transfer objects are built afresh for each use around
 * the current link, while their lasting state stays in the frame.
 */
#include "app/MainFrame.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/AppExitDlg.h"
#include "app/AppSettings.h"
#include "app/CommsSetupDlg.h"
#include "app/ModelTable.h"
#include "app/RunOptions.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/Manufacturer.h"
#include "common/SettingsStore.h"
#include "common/UserInterface.h"
#include "link/DirectPortLink.h"
#include "link/ParallelFileLink.h"
#include "link/ProgrammerLink.h"
#include "link/SerialLink.h"
#include "link/StopSignal.h"
#include "resources/CommandIds.h"
#include "resources/MenuTable.h"
#include "resources/SettingsKeys.h"
#include "resources/StringTable.h"

namespace {
constexpr int kFirstParallelPort = 4;
}  // namespace

CMainFrame::CMainFrame(CSystem& system, CUserInterface& ui, CSettingsStore& store,
                       CAppSettings& settings, CSessionDocument& document)
    : m_system(system),
      m_ui(ui),
      m_store(store),
      m_settings(settings),
      m_document(document),
      m_link(std::make_unique<CProgrammerLink>(system)) {
    // The three openers are members that OpenLink and OpenParallelLink call, so another transport
    // can be put in their place without touching the opening sequence.
    openSerialPort = [this](int portIndex, const std::string& path) {
        return std::make_unique<CProgrammerLink>(
            m_system, std::make_unique<CSerialLink>(m_system, portIndex, path));
    };
    openPrinterPort = [this](int lpt, const std::string& printer) -> std::unique_ptr<CTransport> {
        return std::make_unique<CParallelFileLink>(m_system, lpt, printer);
    };
    openRegisterPort = [this](int lpt, const std::string& parport,
                              const std::string& fallback) -> std::unique_ptr<CTransport> {
        return std::make_unique<CDirectPortLink>(m_system, lpt, parport, fallback);
    };
    // The window's own commands; every subsystem's are registered beside its
    // rules, from RegisterCommands.
    m_document.AddLineListener([this](const std::string& line) {
        CRunEvent event;
        event.kind = CRunEvent::Kind::Line;
        event.text = line;
        events.Emit(event);
    });
    SetCommand(kCmdCommsSetup, [this] { OnCommsSetupCommand(); });
    SetCommand(kCmdAppExit, [this] { OnClose(); });
    // Run by OnCommsSetupCommand once a programmer has answered on the newly chosen port.
    reconnected = [this] { ReadProgrammerState(); };
    // The editor lives as long as the frame but the link does not, so it gets a function that
    // looks the link up at each use; a reference taken here would dangle after the next OpenLink.
    m_memoryEditor = std::make_unique<CMemoryEditor>(CEditorEnvironment{
        m_ui, m_system, m_document.context, m_documentLog, busy,
        [this]() -> CProgrammerLink& { return *m_link; },
        [this] { return DeviceSelection().GetProgrammerRamSize(); },
        [this](const CMemoryLimits& limits) { return DeviceOperations().ApplyLimits(limits); },
        [this] { SaveSettings(); },
        [this](const std::string& path) {
            uint64_t bytes = 0;
            return TransferCommands(m_system).DownloadFile(path, nullptr, bytes, false);
        },
        [this](unsigned command) { OnCommand(command); },
        [this](unsigned command) { return IsEnabled(command); }});
}

// The document may outlive the frame, so its pointer is cleared before the link is destroyed with
// the members. A pointer to some other link is left alone.
CMainFrame::~CMainFrame() {
    if (m_document.context.link == m_link.get())
        m_document.context.link = nullptr;
}

void CMainFrame::OnCreate() {
    layout = ReadWindowLayout(m_store);
}

// A path bound for this run wins over the one in the settings store.
std::string CMainFrame::DevicePath(int portIndex) {
    const auto bound = m_boundDevices.find(portIndex);
    return bound != m_boundDevices.end() ? bound->second : PortDevicePath(m_store, portIndex);
}

// Changes this run only: the store is not written, and the binding lasts until CommsSetup erases
// or replaces it.
void CMainFrame::BindDevice(int portIndex, const std::string& path) {
    m_boundDevices[portIndex] = path;
}

std::string CMainFrame::ParportDevice(int portIndex) {
    const auto bound = m_boundParports.find(portIndex);
    return bound != m_boundParports.end() ? bound->second : ParportDevicePath(m_store, portIndex);
}

void CMainFrame::BindParportDevice(int portIndex, const std::string& path) {
    m_boundParports[portIndex] = path;
}

// Tries the printer device first and the port's registers second, and returns true at the first
// that passes its check. When both fail, the register link stays in m_link, because callers go on
// to ask it for its state. The lpt number counts from zero, so port index 4 becomes 0.
bool CMainFrame::OpenParallelLink(int portIndex, const std::string& printer) {
    const int lpt = portIndex - kFirstParallelPort;
    std::string parport = ParportDevice(portIndex);
    std::string printerFailure;
    uint32_t flags = 0;
    // A parport device named as the printer device can only be driven at its
    // registers: it goes there at once instead of failing as a printer.
    if (IsParportDevice(printer)) {
        // A parport path already set for this port is kept; the printer path only fills an empty
        // one.
        if (parport.empty())
            parport = printer;
    } else {
        // Every new link starts without the trace, so TapLink follows each creation and comes
        // before the check.
        m_link = std::make_unique<CProgrammerLink>(m_system, openPrinterPort(lpt, printer));
        TapLink();
        if (m_link->CheckConnection(flags) == 0)
            return true;
        // The reason has to be copied out before the reset destroys the link that holds it, and
        // the link has to go before the register transport is opened on the same port.
        printerFailure = m_link->LastError();
        m_link.reset();
    }
    m_link = std::make_unique<CProgrammerLink>(
        m_system, openRegisterPort(lpt, parport, DefaultParportDevice(portIndex)));
    TapLink();
    if (m_link->CheckConnection(flags) == 0)
        return true;
    std::string registersFailure = m_link->LastError();
    if (registersFailure.empty())
        registersFailure = PortName(portIndex) + ": no programmer answers at the registers";
    // Both reasons are kept, as in "first reason; then second reason", so that the person sees why
    // each way failed.
    m_lastOpenError =
        printerFailure.empty() ? registersFailure : printerFailure + "; then " + registersFailure;
    return false;
}

void CMainFrame::SetProtocolTrace(CProtocolTrace* trace) {
    m_trace = trace;
    TapLink();
}

void CMainFrame::TapLink() {
    if (m_trace && m_link)
        m_link->TapTransport(*m_trace);
}

// Replaces the link by one on the given port and applies the line settings; false when the port
// cannot be used. Success says nothing about a programmer answering, which is for Connect to find
// out. On return the document's pointer to the old link is null, and the caller has to hand over
// the new one.
bool CMainFrame::OpenLink(int portIndex) {
    // The document must never hold the link that is about to go.
    if (m_document.context.link == m_link.get())
        m_document.context.link = nullptr;
    // Must come before the flag is cleared and the link destroyed: AnsweredPort reads the port's
    // name and line settings from the live link, and only while the flag is set.
    if (m_linkAnswered)
        m_lastAnsweredPort = AnsweredPort();
    m_linkAnswered = false;
    // The old link goes before the new one is made, so the same port can be opened again without
    // two links holding it.
    m_link.reset();
    m_lastOpenError.clear();
    portIndex = OpenedPort(portIndex);
    m_linkPort = portIndex;
    const std::string path = DevicePath(portIndex);

    if (portIndex >= kFirstParallelPort) {
        if (!OpenParallelLink(portIndex, path))
            return false;
    } else {
        m_link = openSerialPort(portIndex, path);
        TapLink();
        uint32_t flags = 0;
        // Zero means the port can be used. The failed link is kept in m_link rather than reset,
        // since Connect and CommsSetup call it without a null check.
        if (m_link->CheckConnection(flags) != 0) {
            // The transport's reason names the port and the device itself.
            m_lastOpenError = m_link->LastError();
            if (m_lastOpenError.empty())
                m_lastOpenError = PortName(portIndex) + " (" + path + "): the port cannot be used";
            return false;
        }
    }

    // Reached by serial and parallel links alike, and only once the port has passed its check.
    CLineSettings line;
    line.baudRate = m_settings.baudRate;
    line.parity = m_settings.parity;
    line.dataBits = m_settings.dataBits;
    line.stopBits = m_settings.stopBits;
    m_link->Configure(line);
    return true;
}

namespace {

// What the probe got, for the one-line reason: a garbled or endless answer is
// another fault than silence (a wrong baud rate, another device on the port).
std::string ProbeFailure(const CProgrammerLink& link) {
    // Tested first, because an overflowing reply would otherwise be quoted as if it were merely
    // garbled.
    if (link.LastReplyOverflowed())
        return "the answer is longer than any programmer's reply (is another device on the "
               "port?)";
    // At most 24 characters are quoted: a reply of 30 shows its first 24 and then "...".
    const size_t length = std::min<size_t>(link.ResponseLength(), 24);
    if (length == 0)
        return "no programmer answers";
    // A whole status reply other than the one an empty line draws is the late
    // answer to a command of a run that was stopped: the line settings are right.
    const std::string_view reply(link.Response(), link.ResponseLength());
    // Matches optional line ends, two hex digits, a line end and the prompt. For "\r\n40\r\n>" the
    // status starts at 2 and the size is 7, which is 2 + 5. The size is compared before the digits
    // are read, so a short reply is never indexed past its end.
    const size_t status = reply.find_first_not_of("\r\n");
    if (status != std::string_view::npos && reply.size() == status + 5 &&
        std::isxdigit(static_cast<unsigned char>(reply[status])) &&
        std::isxdigit(static_cast<unsigned char>(reply[status + 1])) &&
        reply.substr(status + 2) == "\r\n>")
        return "a stale reply \"" + EscapedField(reply) +
               "\" came first (the late answer to a command of a run that was stopped): run "
               "again once the programmer is idle";
    return "the answer \"" + EscapedField(std::string_view(link.Response(), length)) +
           (link.ResponseLength() > length ? "..." : "") +
           "\" is not a programmer's (check the baud rate and the parity)";
}

}  // namespace

// True only when a programmer answered the probe. On failure m_lastOpenError holds the reason,
// which CommsSetup shows in its dialog.
bool CMainFrame::Connect() {
    const int port = OpenedPort(m_settings.portIndex);
    m_ui.ShowStep("Connecting to " + PortName(port) + " (" + DevicePath(port) + ")");
    OpenLink(m_settings.portIndex);
    // This stands in for OpenLink's result, which is not looked at; it works after a failure too,
    // because OpenLink leaves the failed link in place.
    if (!m_link->Connected())
        return false;
    const bool answered = m_link->ProbeConnection(&m_ui);
    // From here on AnsweredPort describes this link; until a probe succeeds it gives the last port
    // that did answer.
    m_linkAnswered = answered;
    if (!answered && m_lastOpenError.empty())
        m_lastOpenError = m_link->PortName() + " (" + DevicePath(m_settings.portIndex) +
                          "): " + ProbeFailure(*m_link);
    return answered;
}

bool CMainFrame::ReturnsToLocal() const {
    return programmerInfo.returnsToLocalMode;
}

void CMainFrame::LeaveRemoteMode() {
    m_link->LeaveRemoteMode(&m_ui, ReturnsToLocal(), programmerInfo.answersLocalModeOnParallel);
}

// Copies the five port fields one by one, so that whatever else the settings hold stays as it is.
void CMainFrame::SetPortChoice(const CAppSettings& choice) {
    m_settings.portIndex = choice.portIndex;
    m_settings.baudRate = choice.baudRate;
    m_settings.dataBits = choice.dataBits;
    m_settings.stopBits = choice.stopBits;
    m_settings.parity = choice.parity;
}

// The document does not own the link. Any path that calls OpenLink has to end here, or the
// document is left with a null pointer.
void CMainFrame::HandLinkToDocument() {
    m_document.context.link = m_link.get();
}

// Works like a transaction: each attempt changes the settings and bindings, and they are kept only
// when a programmer answers. Cancelling the first dialog touches nothing and leaves the present
// link open. Cancelling after a failed attempt puts everything back and reconnects, and the result
// is false even if that reconnection succeeds.
bool CMainFrame::CommsSetup() {
    // A copy, because SetPortChoice overwrites m_settings at each attempt.
    const CAppSettings saved = m_settings;
    const std::map<int, std::string> savedBindings = m_boundDevices;
    const std::map<int, std::string> savedParports = m_boundParports;
    std::array<std::string, kPortCount> paths;
    for (int port = 0; port < kPortCount; ++port)
        paths[port] = DevicePath(port);

    CCommsSetupDlg dialog(saved, paths, DetectSerialPorts());
    for (int lpt = 0; lpt < CCommsSetupDlg::kParallelPortCount; ++lpt)
        dialog.parportPaths[lpt] = ParportDevice(kFirstParallelPort + lpt);
    // The paths as first shown. Changes are measured against them at every attempt, not against
    // the previous attempt.
    const auto parports = dialog.parportPaths;
    if (!m_link->Connected())
        dialog.lastFailure = m_lastOpenError;
    if (m_ui.RunModal(dialog) != IDOK)
        return false;
    for (;;) {
        SetPortChoice(dialog.choice);
        // A changed path is tried for this attempt only; it is kept once a
        // programmer answers on it.
        m_boundDevices = savedBindings;
        // Only a changed path is bound, so an untouched port keeps reading its path from the
        // store. Because the bindings were just reset, a path tried and then taken back leaves
        // nothing behind.
        for (int port = 0; port < kPortCount; ++port) {
            if (dialog.devicePaths[port] != paths[port])
                m_boundDevices[port] = dialog.devicePaths[port];
        }
        m_boundParports = savedParports;
        for (int lpt = 0; lpt < CCommsSetupDlg::kParallelPortCount; ++lpt) {
            if (dialog.parportPaths[lpt] != parports[lpt])
                m_boundParports[kFirstParallelPort + lpt] = dialog.parportPaths[lpt];
        }
        if (Connect()) {
            // Every changed path is stored, including those of ports other than the one that
            // answered. The binding is then erased, since DevicePath would prefer it to the store.
            for (int lpt = 0; lpt < CCommsSetupDlg::kParallelPortCount; ++lpt) {
                if (dialog.parportPaths[lpt] == parports[lpt])
                    continue;
                SetParportDevicePath(m_store, kFirstParallelPort + lpt, dialog.parportPaths[lpt]);
                m_boundParports.erase(kFirstParallelPort + lpt);
            }
            for (int port = 0; port < kPortCount; ++port) {
                if (dialog.devicePaths[port] == paths[port])
                    continue;
                SetPortDevicePath(m_store, port, dialog.devicePaths[port]);
                m_boundDevices.erase(port);
            }
            HandLinkToDocument();
            return true;
        }
        dialog.lastFailure = m_lastOpenError;
        if (m_ui.RunModal(dialog) != IDOK)
            break;
    }
    // The settings and both binding maps have to be back before Connect, which reads the port and
    // its path from them.
    SetPortChoice(saved);
    m_boundDevices = savedBindings;
    m_boundParports = savedParports;
    Connect();
    // The old link is gone; the document gets the reconnected one, usable or not.
    HandLinkToDocument();
    return false;
}

void CMainFrame::OnCommsSetupCommand() {
    const bool connected = CommsSetup();
    // Takes the place of the "Connecting to" step that Connect showed, whether or not it
    // succeeded.
    m_ui.ShowStep("");
    if (!connected)
        return;
    if (reconnected)
        reconnected();
    // CommsSetup has already handed the link over; this covers a reconnected handler that opens it
    // again.
    HandLinkToDocument();
}

int CMainFrame::IdentifyModel(std::string& dataFileName) {
    // The leading :: picks the free function; without it the name would mean this method.
    return ::IdentifyModel(*m_link, &m_ui, programmerInfo, dataFileName) ? 1 : 0;
}

// Gives the port worth remembering. If COM1 answered and a later try on COM2 did not, OpenLink had
// put COM1 aside in m_lastAnsweredPort, and that is what comes back. Empty when no port has
// answered in this run.
std::optional<CSavedPort> CMainFrame::AnsweredPort() const {
    if (!m_linkAnswered)
        return m_lastAnsweredPort;
    // From the link, not from the application's fields: what the port really runs at.
    CProgrammerLink& link = *m_link;
    CSavedPort port;
    port.portName = link.PortName().empty() ? PortName(m_linkPort) : link.PortName();
    const CLineSettings line = link.LineSettings();
    port.baudRate = line.baudRate;
    port.parity = line.parity;
    port.stopBits = line.stopBits;
    port.dataBits = line.dataBits;
    return port;
}

// Gathers the selection, the options, the port and the layout into one record, writes it to the
// store and then saves the store. The result goes back to the caller as well as to the person.
FlushResult CMainFrame::SaveSettings() {
    CSavedSettings saved;
    const CDeviceContext& context = m_document.context;
    saved.deviceSelected = context.currentDevice != nullptr;
    if (context.currentDevice)
        saved.deviceName = std::string(context.currentDevice->Name());
    if (context.currentManufacturer)
        saved.manufacturerName = context.currentManufacturer->Name();
    // The format is restored just before the device is selected on the
    // programmer; until then the table holds its own first entry, not the
    // person's choice.
    if (context.ioFormats && context.deviceSelected)
        saved.ioFormat = static_cast<int>(context.ioFormats->currentIndex);
    saved.preCheck = context.preCheck;
    saved.postCheck = context.postCheck;
    saved.messageLimit = m_document.MessageLimit();
    saved.highlightLast = m_document.HighlightLast();
    // Empty when no programmer has answered, so a port that was merely tried is not passed on as
    // the saved one.
    saved.port = AnsweredPort();
    saved.layout = layout;
    WriteSettings(m_store, saved);
    // Has to come before Save, so that the recent devices are in the store when it is written out.
    context.SaveRecentDevices(m_store);
    std::string error;
    const FlushResult result = m_store.Save(error);
    // A box appears only when there is a text to show; a read-only store is reported as
    // information, other failures as errors.
    if (result != FlushResult::Written && !error.empty()) {
        m_ui.MessageBox(error, "", MsgButtons::Ok,
                        result == FlushResult::ReadOnly ? MsgIcon::Information : MsgIcon::Error);
    }
    return result;
}

void CMainFrame::Close() {
    if (m_closed)
        return;
    // Set before the window is told to close, so that a call arriving during the closing returns
    // at once.
    m_closed = true;
    m_ui.CloseMainWindow();
}

// Closes the window even when saving failed; the caller learns of it from the result.
FlushResult CMainFrame::SaveAndClose() {
    const FlushResult saved = SaveSettings();
    Close();
    return saved;
}

// False means the person cancelled and the window stays open. The programmer is returned to local
// mode first, while the link is still open.
bool CMainFrame::OnClose() {
    CAppExitDlg dialog(ReturnsToLocal());
    if (m_ui.RunModal(dialog) != IDOK)
        return false;
    if (dialog.returnToLocal)
        LeaveRemoteMode();
    SaveSettings();
    Close();
    return true;
}

void CMainFrame::SetCommand(unsigned number, CommandHandler handler) {
    m_commands[number] = std::move(handler);
}

CCommandAvailability CMainFrame::State(unsigned number) const {
    // Worked out at each call from the current context and link, so nothing has to be refreshed
    // when a device or port changes.
    return CommandState(
        number, AvailabilityInputs(m_document.context, m_link.get(), programmerInfo.updatable));
}

bool CMainFrame::IsEnabled(unsigned number) const {
    // A command without a handler counts as disabled, whatever its state says.
    return m_commands.count(number) != 0 && State(number).enabled && State(number).shown;
}

bool CMainFrame::IsChecked(unsigned number) const {
    return State(number).checked;
}

bool CMainFrame::HasMenuItem(unsigned number) const {
    return State(number).shown;
}

void CMainFrame::OnCommand(unsigned number) {
    // Availability is the toolkit's to apply; a batch line reaches handlers that
    // a menu would show disabled, and they answer it with their own status.
    if (!HasMenuItem(number))
        return;
    const auto handler = m_commands.find(number);
    if (handler == m_commands.end())
        return;
    RunObserved(number, handler->second);
}

// Wraps a command in a CommandStart and a CommandEnd event. Both use the same event object, so the
// end carries the number and name set for the start.
void CMainFrame::RunObserved(unsigned number, const std::function<void()>& run) {
    CRunEvent event;
    event.kind = CRunEvent::Kind::CommandStart;
    event.command = number;
    event.name = MenuItemName(number);
    events.Emit(event);
    // A reference into the document's context: it is emptied before the run and read after it, so
    // the end event does not report sockets, image or checksum from an earlier command.
    CCommandRecord& record = m_document.context.lastCommand;
    record = CCommandRecord();
    run();
    event.kind = CRunEvent::Kind::CommandEnd;
    event.status = lastStatus;
    // A line controller reads ok: a failed, refused or abandoned command is not.
    event.ok = lastStatus == kSuccess;
    event.statusText = lastStatus == kSuccess ? std::string() : LoadString(lastStatus);
    event.occupiedSockets = record.occupiedSockets;
    event.failedSockets = record.failedSockets;
    event.imagePath = record.sentPath;
    event.imageSize = record.sentSize;
    event.checksum = record.checksum;
    events.Emit(event);
}

// The pass and fail counts are the run's totals from the shared statistics, not those of the last
// command.
void CMainFrame::EmitRunEnd(int exitStatus) {
    CRunEvent end;
    end.kind = CRunEvent::Kind::RunEnd;
    end.exitStatus = exitStatus;
    end.passed = statistics.programmedPassed;
    end.failed = statistics.programmedFailed;
    events.Emit(end);
}

void CMainFrame::CDocumentLog::AddMessage(StatusCode message, const std::string& suffix) {
    m_document.AddMessage(message, suffix);
}

void CMainFrame::CDocumentLog::AddText(const std::string& text) {
    m_document.AddText(text);
}

CProgrammerFacts CMainFrame::ProgrammerFacts() const {
    return programmerInfo;
}

// Use the result at once and do not keep it: it is tied to the present link, which the next
// OpenLink destroys. A link must exist, as m_link is dereferenced here.
CDeviceSelection CMainFrame::DeviceSelection() {
    return CDeviceSelection({m_ui, *m_link, m_document.context, m_documentLog, statistics, m_store,
                             busy, lastStatus, ProgrammerFacts()});
}

// The object is short-lived, so what must survive from one operation to the next, operationsState
// and the serialisation, is lent to it by the frame.
CDeviceOperations CMainFrame::DeviceOperations() {
    return CDeviceOperations({{m_ui, *m_link, m_document.context, m_documentLog, statistics,
                               m_store, busy, lastStatus, ProgrammerFacts()},
                              programmerInfo.socketBase,
                              programmerInfo.preCheckMask,
                              operationsState,
                              &m_serialisation});
}

CTransferCommands CMainFrame::TransferCommands(CSystem& system, CUserInterface* ui) {
    // A null ui means the window's own; a caller can pass another to take over the prompts for
    // this object alone.
    return CTransferCommands({ui ? *ui : m_ui, *m_link, m_document.context, m_documentLog,
                              statistics, m_store, busy, lastStatus, ProgrammerFacts()},
                             system);
}

void CMainFrame::ReadProgrammerState() {
    CDeviceSelection selection = DeviceSelection();
    selection.GetProgrammerRamSize();
    selection.ReadCurrentBitMode();
}

void CMainFrame::RaiseStop() noexcept {
    // Goes through a static signal and touches no member of the frame or the link.
    CStopSignal::Raise();
}

std::string CMainFrame::LinkProblem() const {
    // The present link's own error, which can differ from m_lastOpenError, the reason kept from
    // the last attempt to connect.
    return m_link->LastError();
}

const std::string& CMainFrame::LinkPortName() const {
    // The reference must not be kept past the next OpenLink, which destroys the link it was
    // obtained from.
    return m_link->PortName();
}
