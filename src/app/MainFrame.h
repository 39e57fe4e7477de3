#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/AppSettings.h"
#include "app/ProgrammerInfo.h"
#include "app/SerialisationBridge.h"
#include "catalogue/CommandAvailability.h"
#include "catalogue/DeviceSelection.h"
#include "catalogue/ResponseLog.h"
#include "catalogue/Statistics.h"
#include "common/EventStream.h"
#include "editor/MemoryEditor.h"
#include "link/Transport.h"
#include "operations/DeviceOperations.h"
#include "resources/MessageIds.h"
#include "transfer/TransferCommands.h"

class CProgrammerLink;
class CProtocolTrace;
class CSessionDocument;
class CSettingsStore;
class CSystem;
class CUserInterface;

// The main window without its widgets: the one programmer link, what is known of
// the programmer, the device-command guard, the command handlers, the link
// opening and the exit. It reaches the person only through CUserInterface.
class CMainFrame : public CCommandRouter {
public:
    CMainFrame(CSystem& system, CUserInterface& ui, CSettingsStore& store, CAppSettings& settings,
               CSessionDocument& document);
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Main window creation: the window rectangle and the splitter positions.
    void OnCreate();

    CProgrammerLink& Link() { return *m_link; }
    // A stop signal came: nothing more goes to the programmer but the return
    // to local mode. Safe inside a signal handler.
    static void RaiseStop() noexcept;
    // Why the programmer cannot be reached (a port that hung up, a reply that
    // never came), in one line; empty while it can.
    std::string LinkProblem() const;
    // The port of the link, as the person names it ("COM1", "LPT2").
    const std::string& LinkPortName() const;
    // Every link opened from now on (and the one open now) shows its bytes to
    // trace, which must outlive the frame; nullptr for none.
    void SetProtocolTrace(CProtocolTrace* trace);
    CUserInterface& UserInterface() { return m_ui; }

    // Replaces the link by one for the port (an index above 6 is COM1), configured
    // with the application's line settings. False when the port cannot be used;
    // LastOpenError then says why in one line.
    bool OpenLink(int portIndex);
    const std::string& LastOpenError() const { return m_lastOpenError; }
    // OpenLink with the application's port, then Probe.
    bool Connect();
    // Leaving without File Exit (a stop signal, a hang-up, a start-up given
    // up): the programmer goes back to local mode as File Exit takes it there,
    // when the link is up and the model has a local mode.
    void LeaveRemoteMode();
    // The model has a local mode to go back to (the KV20A has none).
    bool ReturnsToLocal() const;
    // The Communication Setup dialog with its retry loop; true when a programmer
    // answers with the new settings.
    bool CommsSetup();
    // Fills programmerInfo from the programmer's version; 1 when supported.
    int IdentifyModel(std::string& dataFileName);

    // The device path a logical port opens: bound for this run, else from the
    // "Devices" section.
    std::string DevicePath(int portIndex);
    void BindDevice(int portIndex, const std::string& path);
    // The parport device an LPT port's registers are driven through: bound for
    // this run, else from "Devices"; empty for the search by base address.
    std::string ParportDevice(int portIndex);
    void BindParportDevice(int portIndex, const std::string& path);

    // Written, ReadOnly (the person's locked file, told about once per run) or
    // Failed (told why). Either way the person has seen what there is to see.
    FlushResult SaveSettings();
    FlushResult SaveAndClose();
    // The close request (also File Exit): the exit dialog, local mode, settings.
    // True when the window closed; the window then gets CloseMainWindow and
    // closes without asking again (IsClosed).
    bool OnClose();
    bool IsClosed() const { return m_closed; }

    // Command dispatch. Features register their handlers; the one availability
    // table decides what is enabled, checked and shown in the menu.
    void SetCommand(unsigned number, CommandHandler handler) override;
    void OnCommand(unsigned number);
    // Runs one command between its CommandStart and CommandEnd events, the end
    // with what the command left in the document (sockets, the file sent, the
    // checksum). OnCommand comes here; so does a front end that calls an
    // operation itself.
    void RunObserved(unsigned number, const std::function<void()>& run);
    // The end of a run (a batch file, a vantor-batch run): its exit status and
    // the devices programmed passed and failed, for the run log and the stream.
    void EmitRunEnd(int exitStatus);
    // True when a handler is registered: a menu offers no item that does nothing.
    bool HasCommand(unsigned number) const { return m_commands.count(number) != 0; }
    bool IsEnabled(unsigned number) const;
    bool IsChecked(unsigned number) const;
    bool HasMenuItem(unsigned number) const;

    // Creates the link of a COM port (the protocol over a CSerialLink on the path
    // unless replaced, as tests do with a scripted programmer).
    std::function<std::unique_ptr<CProgrammerLink>(int portIndex, const std::string& path)>
        openSerialPort;
    // The two transports of an LPT port (lpt 0 is LPT1), tried in this order: the
    // printer device, then the registers (parport empty: the search by base).
    std::function<std::unique_ptr<CTransport>(int lpt, const std::string& printer)> openPrinterPort;
    std::function<std::unique_ptr<CTransport>(int lpt, const std::string& parport,
                                              const std::string& fallback)>
        openRegisterPort;

    // After Communication Setup connected again: what depends on the programmer.
    std::function<void()> reconnected;

    // The document's response window, for the code that reports to it.
    CResponseLog& DocumentLog() { return m_documentLog; }
    // The device commands over this window's link, document and counters.
    CDeviceSelection DeviceSelection();
    // Send and Receive over this window's link and document, telling ui (the
    // window's own when none: a front end may show progress its own way).
    CTransferCommands TransferCommands(CSystem& system, CUserInterface* ui = nullptr);
    // What the device commands need of the programmer information.
    CProgrammerFacts ProgrammerFacts() const;
    // The programming cycle, memory checks and device parameters over the same.
    CDeviceOperations DeviceOperations();
    // The memory editor over this window's link and document; it keeps its page
    // from one opening to the next.
    CMemoryEditor& MemoryEditor() { return *m_memoryEditor; }

    // What the core reports as it runs (lines, commands, boxes when the front end
    // watches its person), for the front ends' streams and the run log.
    CEventStream events;

    CProgrammerInfo programmerInfo;
    CWindowLayout layout;
    int busy = 0;
    StatusCode lastStatus = kSuccess;
    CStatistics statistics;
    COperationsState operationsState;
    // Where serialisation joins Program; none: Program runs without serial numbers.

private:
    // The line of the last link a programmer answered on: only such a port is
    // saved, so that a run that never connected (a wrong --port, an unplugged
    // cable) leaves the stored one for the next run.
    std::optional<CSavedPort> AnsweredPort() const;

    // The device commands report to the document's response window.
    class CDocumentLog : public CResponseLog {
    public:
        explicit CDocumentLog(CSessionDocument& document) : m_document(document) {}
        void AddMessage(StatusCode message, const std::string& suffix) override;
        void AddText(const std::string& text) override;

    private:
        CSessionDocument& m_document;
    };

    // After Communication Setup: the RAM size and the selected device's bit mode.
    void ReadProgrammerState();
    void OnCommsSetupCommand();
    void Close();
    void SetPortChoice(const CAppSettings& choice);
    void HandLinkToDocument();
    CCommandAvailability State(unsigned number) const;

    CSystem& m_system;
    CUserInterface& m_ui;
    CSettingsStore& m_store;
    CAppSettings& m_settings;
    CSessionDocument& m_document;
    CDocumentLog m_documentLog{m_document};
    CSerialisationBridge m_serialisation{*this, m_document, m_store};
    std::unique_ptr<CProgrammerLink> m_link;
    CProtocolTrace* m_trace = nullptr;
    // The protocol trace's tap on a link just made.
    void TapLink();
    std::string m_lastOpenError;
    bool m_linkAnswered = false;  // a programmer answered on the current link
    int m_linkPort = 0;           // the port the current link was opened for
    std::optional<CSavedPort> m_lastAnsweredPort;
    std::map<int, std::string> m_boundDevices;
    std::map<int, std::string> m_boundParports;
    bool OpenParallelLink(int portIndex, const std::string& printer);
    std::map<unsigned, CommandHandler> m_commands;
    bool m_closed = false;
    std::unique_ptr<CMemoryEditor> m_memoryEditor;
};
