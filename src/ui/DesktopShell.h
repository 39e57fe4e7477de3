#pragma once

#include <memory>
#include <string>

#include "common/System.h"
#include "link/ProtocolTrace.h"
#include "sim/PtyHost.h"
#include "ui/QtUserInterface.h"

class CMainWindow;
class CRellWinApp;
class CSettingsStore;

// The desktop program put together: the application object, the person in Qt,
// the main window over the frame, and the port bound for this run.
class CDesktopShell {
public:
    struct PortChoice {
        int portIndex = -1;    // -1: the stored port
        std::string device;    // a device path for this run
        std::string simulate;  // a simulated programmer's model
    };

    explicit CDesktopShell(CSettingsStore& store);
    ~CDesktopShell();

    // The settings, the document and the main window, shown and laid out.
    bool Create(const std::string& batchFile = "");
    // Binds the port; false with a one-line reason (an unknown model: usage).
    bool BindPort(const PortChoice& choice, std::string& error, bool& usage);
    // The protocol trace also goes to path (--trace); false with the reason.
    bool OpenTrace(const std::string& path, std::string& error);
    // The start-up sequence with the window up; false ends the program.
    bool Start();

    CRellWinApp& App() { return *m_app; }
    CMainWindow& Window() { return *m_window; }
    CQtUserInterface& UserInterface() { return m_ui; }
    CProtocolTrace& Trace() { return m_trace; }

private:
    CQtUserInterface m_ui;
    CPosixSystem m_system;
    CSettingsStore& m_store;
    // Before the application: it outlives every link that feeds it.
    CProtocolTrace m_trace;
    std::unique_ptr<CRellWinApp> m_app;
    std::unique_ptr<CMainWindow> m_window;
    std::unique_ptr<sim::CPtyHost> m_simulation;
};
