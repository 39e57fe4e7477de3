#pragma once

#include <memory>
#include <string>

#include "app/RunLog.h"
#include "common/ObservedUserInterface.h"
#include "common/System.h"
#include "link/ProtocolTrace.h"
#include "sim/PtyHost.h"
#include "ui/QtUserInterface.h"

class CMainWindow;
class CApplication;
class CSettingsStore;
class QSocketNotifier;

// The person in Qt as the shell has them: the splash box shows the start-up's
// step, and a termination signal asks the running start-up to stop. Once it has,
// nobody is asked anything more: boxes take their default, dialogs are cancelled.
class CShellUserInterface : public CQtUserInterface {
public:
    bool InterruptRequested() override;
    void ShowStep(const std::string& step) override;
    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton = 0) override;
    int RunModal(CDialog& dialog) override;
    bool HasPerson() override { return !m_stopRequested && CQtUserInterface::HasPerson(); }

    // A signal arrived: every later wait ends at once, and a box or dialog on
    // screen is closed as if cancelled.
    void RequestStop();

private:
    bool m_stopRequested = false;
};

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

    // Where the journal and the run log are (--station-db; empty: the setting,
    // else the station's own file), and the profile that names this station on
    // a line's shared database. Before Create.
    void UseStationDatabase(std::string target, std::string profile);
    // The settings, the document and the main window, shown and laid out.
    bool Create(const std::string& batchFile = "");
    // Binds the port; false with a one-line reason (an unknown model: usage).
    bool BindPort(const PortChoice& choice, std::string& error, bool& usage);
    // The run log: rows older than keepDays trimmed, then every event recorded
    // with the session's names; a database that cannot be written is told in
    // one box and the program goes on. Before Start.
    void StartRunLog(const CRunSession& session, int keepDays);
    // File > Operator and Work Order...: the names for the rest of the session.
    void AskSessionNames();
    // The session's names into the window's summary.
    void ShowSessionNames();
    const CRunSession& Session() const { return m_session; }
    CRunLog* RunLog() { return m_runLog.get(); }
    // The protocol trace also goes to path (--trace); false with the reason.
    bool OpenTrace(const std::string& path, std::string& error);
    // The start-up sequence with the window up; false ends the program.
    bool Start();
    // A batch file named on the command line, run at the end of start-up; the
    // program then saves its settings and closes. Returns the run's exit status.
    int RunCommandLineBatch();

    // SIGTERM, SIGHUP and SIGINT end the program as File Exit does, without its
    // questions: the programmer back in local mode when connected, the settings
    // saved, the window closed. A signal during the start-up stops it first.
    void CatchTermination();
    // The signal that ended the program, or 0.
    int TerminationSignal() const;
    // What CatchTermination does once its signal is in: also for the tests.
    void EndAsExitDoes();

    CApplication& App() { return *m_app; }
    CMainWindow& Window() { return *m_window; }
    CShellUserInterface& UserInterface() { return m_ui; }
    CProtocolTrace& Trace() { return m_trace; }

private:
    void PassUsedNumbersAtStart(CStationDatabase& journal);

    CShellUserInterface m_ui;
    // What the application is given: the same person, with every box and its
    // answer also in the event stream.
    CObservedUserInterface m_observed{m_ui};
    CPosixSystem m_system;
    CSettingsStore& m_store;
    // Before the application: it outlives every link that feeds it.
    CProtocolTrace m_trace;
    std::unique_ptr<CApplication> m_app;
    std::unique_ptr<CMainWindow> m_window;
    std::unique_ptr<sim::CPtyHost> m_simulation;
    std::unique_ptr<QSocketNotifier> m_signals;
    CRunSession m_session;
    std::string m_stationDatabase;
    std::string m_profile;
    std::unique_ptr<CStationDatabase> OpenStationDatabase(std::string& error,
                                                          bool forRunLog = false);
    // Destroyed before the application, whose events it watches.
    std::unique_ptr<CStationDatabase> m_logDatabase;
    std::unique_ptr<CRunLog> m_runLog;
    std::string m_logFailure;  // told once the window is up
    bool m_starting = false;
    bool m_ended = false;
};
