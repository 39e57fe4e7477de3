/*
 * Puts the desktop program together around one application object, carries it through start-up,
 * and ends it in order when a termination signal arrives. The calls build on each other: Create
 * makes the application and then the window, and the other steps from BindPort to
 * RunCommandLineBatch work on what it made. A signal travels from the handler through a pipe to a
 * Qt notifier, which makes the user interface stop asking and then closes the frame, unless Start
 * is still running and does that itself. The signal number and the pipe belong to the process, not
 * to one shell.
 */
#include "ui/DesktopShell.h"
#include "registry/CommandRegistry.h"

#include "batch/BatchProcessor.h"
#include "common/ExitStatus.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <cstdio>

#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/RunOptions.h"
#include "app/SessionDocument.h"
#include "common/Dialog.h"
#include "link/ProgrammerLink.h"
#include "platform/SqliteStationDatabase.h"
#include "platform/StationDatabaseChoice.h"
#include "serialisation/SerialNumberRun.h"
#include "ui/MainWindow.h"
#include "ui/SplashWindow.h"

namespace {

// Written in the signal handler and read in the normal flow, hence this type; 0 means that no
// signal has come.
volatile sig_atomic_t g_signal = 0;
// The read end is [0] and the write end [1]; both stay -1 until CatchTermination opens the pipe.
int g_wake[2] = {-1, -1};

// Runs in signal context, so the Qt work is left to the notifier that the written byte wakes.
void OnTermination(int signalNumber) {
    // The first signal is kept: SIGTERM followed by SIGINT still reports SIGTERM.
    if (g_signal == 0)
        g_signal = signalNumber;
    CMainFrame::RaiseStop();
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
    // write may change errno, and the interrupted code may be about to read its own value.
    errno = saved;
}

}  // namespace

bool CShellUserInterface::InterruptRequested() {
    // The base class also looks at the events, which is where a signal is seen.
    const bool asked = CQtUserInterface::InterruptRequested();
    // The flag is read after the base call, so a signal dispatched during that very call already
    // counts.
    return asked || m_stopRequested;
}

int CShellUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                    MsgButtons buttons, MsgIcon icon, int defaultButton) {
    if (m_stopRequested)
        return DefaultAnswer(buttons, defaultButton);
    return CQtUserInterface::MessageBox(text, caption, buttons, icon, defaultButton);
}

int CShellUserInterface::RunModal(CDialog& dialog) {
    if (!m_stopRequested)
        return CQtUserInterface::RunModal(dialog);
    // The dialog is initialised before it is cancelled, so its cancel code finds the state it
    // would have had on screen.
    dialog.OnInitDialog(*this);
    dialog.OnCancel();
    return IDCANCEL;
}

void CShellUserInterface::RequestStop() {
    // Set before the box is closed, so a question asked as a consequence already gets its default
    // answer.
    m_stopRequested = true;
    // The box's own loop ends once this handler returns to it.
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        modal->reject();
}

void CShellUserInterface::ShowStep(const std::string& step) {
    if (!Splash())
        return;
    // The core's texts are single bytes, as the data files are.
    Splash()->ShowStep(QString::fromLatin1(step.data(), static_cast<qsizetype>(step.size())));
    Idle();
}
#include "ui/ProtocolTracePane.h"

CDesktopShell::CDesktopShell(CSettingsStore& store) : m_store(store) {}

// The order matters: the notifier's handler uses the application, and the run log watches its
// events and points into m_logDatabase, which goes only with the members after this body. The
// simulation also goes then, after the application that uses its port.
CDesktopShell::~CDesktopShell() {
    m_signals.reset();
    m_runLog.reset();
    // The window points into the frame and the document.
    m_window.reset();
    m_app.reset();
}

void CDesktopShell::UseStationDatabase(std::string target, std::string profile) {
    m_stationDatabase = std::move(target);
    m_profile = std::move(profile);
}

std::unique_ptr<CStationDatabase> CDesktopShell::OpenStationDatabase(std::string& error,
                                                                     bool forRunLog) {
    // The leading :: picks the free function; without it the member of the same name would hide
    // it.
    return ::OpenStationDatabase(StationDatabaseTarget(m_stationDatabase, m_store), m_profile,
                                 error, forRunLog);
}

bool CDesktopShell::Create(const std::string& batchFile) {
    m_app = std::make_unique<CApplication>(m_system, m_observed, m_store, RegisterCommands);
    if (!m_app->CreateMainWindow(batchFile))
        return false;
    // The observer is handed to the application before there is a frame, so it can be joined to
    // the event stream only now.
    m_observed.Attach(m_app->MainFrame().events);
    // Serialisation: the station journal, and numbers an interrupted run left
    // reserved are put to the person before anything can be programmed.
    CSerialisationState& serialisation = m_app->Document().serialisation;
    serialisation.openJournal = [this](std::string& error) { return OpenStationDatabase(error); };
    if (m_app->Document().context.serialisationEnabled)
        if (CStationDatabase* journal = serialisation.Journal()) {
            ReportInterruptedElsewhere(m_ui, *journal);
            if (ResolveInterruptedSerials(m_ui, *journal, true))
                PassUsedNumbersAtStart(*journal);
        }
    m_window = std::make_unique<CMainWindow>(m_app->MainFrame(), m_app->Document(), m_ui);
    m_window->SetSessionHandler([this] { AskSessionNames(); });
    // The pane shows the trace whether or not it also goes to a file.
    m_trace.AddListener(
        [pane = QPointer<CProtocolTracePane>(m_window->TracePane())](const std::string& line) {
            // The listener stays in m_trace after the window is gone; the QPointer is null by then
            // and the line is dropped.
            if (pane)
                pane->AppendLine(line);
        });
    m_app->MainFrame().SetProtocolTrace(&m_trace);
    // Placement comes before show. The events processed after it let the window get its frame,
    // whose margins KeepOnScreen needs, and the panes come last because their sizes are shares of
    // the final extents.
    m_window->ApplyPlacement();
    m_window->show();
    QApplication::processEvents();
    m_window->KeepOnScreen();
    m_window->AdjustPanes();
    return true;
}

// Numbers the person just called used (or another station took) are never
// offered again: the stored next value moves past them, as vantor-batch's does,
// and the response window says where it moved.
void CDesktopShell::PassUsedNumbersAtStart(CStationDatabase& journal) {
    CSessionDocument& document = m_app->Document();
    CSerialisationState& serialisation = document.serialisation;
    std::string error;
    // There are three outcomes: no value is a failure with its reason in error, an empty text
    // means nothing had to move, and any other text says what moved.
    const auto moved = PassUsedNumbers(serialisation.settings, journal, error);
    if (!moved) {
        // The Program's reservation refuses then, in the same words.
        document.AddText("Error: " + error);
        return;
    }
    if (moved->empty())
        return;
    document.AddText(*moved);
    // The settings in memory have already moved on, so a failure here concerns only the stored
    // copy.
    if (!serialisation.Persist(m_store, document.context.serialisationEnabled, error))
        m_ui.MessageBox("The serialisation settings could not be stored: " + error, "Serialisation",
                        MsgButtons::Ok, MsgIcon::Warning);
}

bool CDesktopShell::BindPort(const PortChoice& choice, std::string& error, bool& usage) {
    usage = false;
    CRunPort port;
    // A negative index leaves the default of CRunPort in place, which stands for the stored port.
    if (choice.portIndex >= 0)
        port.portIndex = choice.portIndex;
    port.device = choice.device;
    port.simulate = choice.simulate;
    if (!choice.simulate.empty()) {
        // Kept in a member because the bound port is the simulation's own path and has to exist as
        // long as the link. On failure nothing has been bound yet.
        m_simulation = sim::StartModel(choice.simulate, error, usage);
        if (!m_simulation)
            return false;
    }
    BindRunPort(*m_app, port, m_simulation ? m_simulation->slavePath() : "");
    return true;
}

bool CDesktopShell::OpenTrace(const std::string& path, std::string& error) {
    if (!m_trace.OpenFile(path, error))
        return false;
    m_trace.onFileError = [this](const std::string& reason) {
        std::fprintf(stderr, "vantor: %s\n", reason.c_str());
        // The window is looked up at each error, since a trace may be opened before Create has
        // made one.
        if (CProtocolTracePane* pane = m_window ? m_window->TracePane() : nullptr)
            pane->AppendLine("# " + reason);
    };
    return true;
}

void CDesktopShell::StartRunLog(const CRunSession& session, int keepDays) {
    m_session = session;
    ShowSessionNames();
    std::string error;
    // A failed open is not handled here: the reason travels in error to Start, together with
    // whatever pointer came back.
    m_logDatabase = OpenStationDatabase(error, true);
    // The context is built from m_session at each call, so names changed later in AskSessionNames
    // apply to the rows that follow.
    m_runLog = std::make_unique<CRunLog>(m_logDatabase.get(),
                                         [this] { return RunContextOf(*m_app, m_session); });
    // Set before Start, so that a failure while starting is told as well.
    m_runLog->onFailure = [this](const std::string& reason) {
        std::fprintf(stderr, "vantor: %s\n", reason.c_str());
        m_ui.MessageBox(reason, "Run Log", MsgButtons::Ok, MsgIcon::Warning);
    };
    m_runLog->Start(m_app->MainFrame().events, keepDays, error);
}

// Works on copies in the two fields, and m_session changes only on OK. This dialog does not go
// through RunModal, but RequestStop finds it as the active modal widget and rejects it, which
// counts as Cancel.
void CDesktopShell::AskSessionNames() {
    QDialog dialog(m_window.get());
    dialog.setObjectName(QStringLiteral("SessionNamesDialog"));
    dialog.setWindowTitle(QStringLiteral("Operator and Work Order"));
    auto* form = new QFormLayout(&dialog);
    auto* operatorName = new QLineEdit(QString::fromStdString(m_session.operatorName));
    operatorName->setObjectName(QStringLiteral("Operator"));
    auto* workOrder = new QLineEdit(QString::fromStdString(m_session.workOrder));
    workOrder->setObjectName(QStringLiteral("WorkOrder"));
    form->addRow(QStringLiteral("&Operator:"), operatorName);
    form->addRow(QStringLiteral("&Work order:"), workOrder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Outer blanks are dropped, so "  A12 " is stored as "A12", and a field of blanks clears the
    // name.
    m_session.operatorName = operatorName->text().trimmed().toStdString();
    m_session.workOrder = workOrder->text().trimmed().toStdString();
    ShowSessionNames();
}

void CDesktopShell::ShowSessionNames() {
    if (m_window)
        m_window->SetSessionNames(QString::fromStdString(m_session.operatorName),
                                  QString::fromStdString(m_session.workOrder));
}

bool CDesktopShell::Start() {
    // While this is set the notifier only requests the stop, so the frame is not closed underneath
    // StartProgrammer.
    m_starting = true;
    const bool started = m_app->StartProgrammer();
    m_starting = false;
    m_window->SetSummaryReady();
    m_window->RebuildMenu();
    m_window->RefreshViews();
    // Tests the signal itself and not the notifier's work, which may still be waiting in the event
    // queue; if it runs later, m_ended makes its call do nothing. A signal gives false even if the
    // programmer had started.
    if (g_signal != 0) {
        EndAsExitDoes();
        return false;
    }
    return started;
}

int CDesktopShell::RunCommandLineBatch() {
    CBatchProcessor processor(*m_app, m_system);
    processor.onSkippedLine = [this](int lineNumber, const std::string& line,
                                     const std::string& why) {
        std::fprintf(stderr, "%s:%d: %s: %s\n", m_app->documentPath.c_str(), lineNumber,
                     why.c_str(), line.c_str());
    };
    processor.Run(m_app->documentPath);
    int status = processor.ExitStatus();
    // A signal outweighs the batch's own status. The notifier may already have ended the program
    // during Run, in which case this call returns at once.
    if (g_signal != 0) {
        EndAsExitDoes();
        return ExitStatusOfSignal(g_signal);
    }
    // A lost link replaces the batch status, so a run that counted as successful still ends with
    // kExitNoProgrammer.
    if (const std::string lost = m_app->MainFrame().LinkProblem(); !lost.empty()) {
        std::fprintf(stderr, "vantor: %s\n", lost.c_str());
        status = kExitNoProgrammer;
    }
    m_app->MainFrame().EmitRunEnd(status);
    // As the Part of start-up says: no exit question after a command-line run.
    if (!m_app->MainFrame().IsClosed())
        m_app->MainFrame().SaveAndClose();
    return status;
}

void CDesktopShell::CatchTermination() {
    // An already open pipe is used again. If none can be made, no handler is installed and the
    // signals keep their previous effect. Non-blocking, so that a full pipe cannot hold up the
    // handler.
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    m_signals = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
    QObject::connect(m_signals.get(), &QSocketNotifier::activated, [this] {
        // The byte is never read, so the pipe stays readable and an enabled notifier would fire
        // again and again.
        m_signals->setEnabled(false);
        m_ui.RequestStop();
        // A start-up in progress stops at its next wait and ends in Start.
        if (!m_starting)
            EndAsExitDoes();
    });
    // Installed last, when the pipe and its notifier are ready. The flags stay zero, without
    // SA_RESTART, so a blocking system call can return with EINTR.
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signalNumber, &action, nullptr);
}

int CDesktopShell::TerminationSignal() const {
    return g_signal;
}

void CDesktopShell::EndAsExitDoes() {
    if (m_ended)
        return;
    // Set before the work, so a call that arrives while the line is being left or the frame closed
    // does not repeat it.
    m_ended = true;
    CMainFrame& frame = m_app->MainFrame();
    // As File Exit with local mode chosen, for a model that has a local mode to go
    // back to. A start-up that gave up has closed the frame already, but the line may
    // still be open.
    frame.LeaveRemoteMode();
    if (!frame.IsClosed())
        frame.SaveAndClose();
}
