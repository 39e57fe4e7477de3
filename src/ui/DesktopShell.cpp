#include "ui/DesktopShell.h"

#include <QApplication>

#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "app/RellWinDoc.h"
#include "platform/SqliteStationDatabase.h"
#include "serialisation/SerialNumberRun.h"
#include "ui/MainWindow.h"

CDesktopShell::CDesktopShell(CSettingsStore& store) : m_store(store) {}

CDesktopShell::~CDesktopShell() {
    // The window points into the frame and the document.
    m_window.reset();
    m_app.reset();
}

bool CDesktopShell::Create(const std::string& batchFile) {
    m_app = std::make_unique<CRellWinApp>(m_system, m_ui, m_store);
    if (!m_app->CreateMainWindow(batchFile))
        return false;
    // Serialisation: the station journal, and numbers an interrupted run left
    // reserved are put to the person before anything can be programmed.
    CSerialisationState& serialisation = m_app->Document().serialisation;
    serialisation.openJournal = [](std::string& error) {
        return std::unique_ptr<CStationDatabase>(
            CSqliteStationDatabase::Open(CSqliteStationDatabase::DefaultPath(), error));
    };
    if (m_app->Document().context.serialisationEnabled)
        if (CStationDatabase* journal = serialisation.Journal())
            ResolveInterruptedSerials(m_ui, *journal, true);
    m_window = std::make_unique<CMainWindow>(m_app->MainFrame(), m_app->Document(), m_ui);
    m_window->ApplyPlacement();
    m_window->show();
    QApplication::processEvents();
    m_window->KeepOnScreen();
    m_window->AdjustPanes();
    return true;
}

bool CDesktopShell::BindPort(const PortChoice& choice, std::string& error, bool& usage) {
    usage = false;
    CAppSettings& settings = m_app->settings;
    if (choice.portIndex >= 0)
        settings.portIndex = choice.portIndex;
    const int port = OpenedPort(settings.portIndex);
    m_app->UseRunDataDirectory("", !choice.simulate.empty());
    if (!choice.simulate.empty()) {
        m_simulation = sim::StartModel(choice.simulate, error, usage);
        if (!m_simulation)
            return false;
        m_app->MainFrame().BindDevice(port, m_simulation->slavePath());
    } else if (!choice.device.empty()) {
        m_app->MainFrame().BindDevice(port, choice.device);
    }
    return true;
}

bool CDesktopShell::Start() {
    const bool started = m_app->StartProgrammer();
    m_window->SetSummaryReady();
    m_window->RebuildMenu();
    m_window->RefreshViews();
    return started;
}
