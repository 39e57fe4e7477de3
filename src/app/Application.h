#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AppSettings.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/ManufacturerList.h"
#include "common/UserInterface.h"
#include "update/UpdateDlg.h"

class CMainFrame;
class CSessionDocument;
class CSettingsStore;
class CSystem;

// The application's name under the company key of the settings store.
inline constexpr const char* kSettingsApplicationName = "Vantor 95";

// How a start-up ended, for the front ends that report it.
enum class StartupOutcome {
    NotStarted,
    Ready,         // connected, identified, and the rest of the start-up done
    TitleMissing,  // the string table has no application title
    NoProgrammer,  // no programmer answered, or the port cannot be used
    NotSupported,  // the programmer's model is not in the model table
    NoDataFile,    // the model's data file was not found, or could not be loaded
    Interrupted,   // the person asked to stop
};

// The application object: the port settings and the data path, the document
// and the main window, and the start-up sequence.
class CApplication {
public:
    // Connects every subsystem's commands to the main frame once it exists. It is
    // handed in because the wiring sits above the application: it reaches the batch
    // interpreter, which itself drives the application.
    using CommandWiring = void (*)(CApplication& app, CSystem& system);

    CApplication(CSystem& system, CUserInterface& ui, CSettingsStore& store,
                 CommandWiring wireCommands);
    virtual ~CApplication();
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // The start-up in two halves, so that a front end can bind ports in between:
    // the title, the settings, the document and the main window; then the splash
    // box, the connection, the probes, the identification and FinishStartup.
    // commandLineFile is a batch file named on the command line, or empty; false
    // ends the application.
    bool CreateMainWindow(const std::string& commandLineFile);
    bool StartProgrammer();

    // False also when the person asked to stop meanwhile: nothing is shown then.
    bool ConnectAtStartup(bool splashShown);
    int IdentifyProgrammer(bool splashShown);

    // Appends the model's data file (found whatever the case of its name) to
    // list: 1 when it was read to its end, 0 when it could not be.
    int LoadDeviceList(CManufacturerList& list);
    // The Programmer Data Files command: another data directory, with the
    // catalogue and the selection reloaded from it, or the old ones back.
    void OnDataFiles();

    // What the programmer update works with: this run's link and programmer, the
    // response window, and the catalogue reload below.
    CUpdateEnvironment UpdateEnvironment();
    // The data file read into a new catalogue, swapped in only when it loaded,
    // then the saved selection restored: false when either failed (the old
    // catalogue stays when the load failed).
    bool ReloadCatalogueAfterUpdate();

    // The data directory of this run only, nothing stored: the one asked for, or,
    // for a simulated programmer when no directory was ever chosen, the demo
    // files, so that a first run on a new machine starts ready.
    void UseRunDataDirectory(const std::string& requested, bool simulating);

    // The device catalogue and the format table; the document points to both.
    CManufacturerList catalogue;
    CIoFormatTable ioFormats;

    CAppSettings settings;
    std::string dataFilePath;  // the model's data file, for the catalogue loader
    std::string documentPath;  // a file named on the command line
    StartupOutcome outcome = StartupOutcome::NotStarted;

    CSessionDocument& Document() { return *m_document; }
    CMainFrame& MainFrame() { return *m_frame; }
    CUserInterface& UserInterface() { return m_ui; }
    CSettingsStore& Store() { return m_store; }

protected:
    // The start-up after identification: catalogue, selection, the device on
    // the programmer, the document's link, the views, a command-line batch file.
    // False ends the application (after SaveAndClose).
    virtual bool FinishStartup(bool splashShown);

    // Ends a start-up that cannot go on: the splash box goes, the person is told
    // "Quit application." when quitBox, the settings are saved and the window closes.
    bool QuitStartup(StartupOutcome why, bool quitBox);
    // Empties the catalogue, reads it again and restores the selection; false when
    // either failed.
    bool ReloadCatalogue();
    // True once the person asked to stop during this start-up. Kept: a window
    // tells an interrupt only once, and every later step must still see it.
    bool Interrupted();

    CSystem& m_system;
    CUserInterface& m_ui;
    CSettingsStore& m_store;
    CommandWiring m_wireCommands;
    std::unique_ptr<CSessionDocument> m_document;
    std::unique_ptr<CMainFrame> m_frame;
    std::optional<CBusyCursor> m_busyCursor;
    bool m_splashShown = false;
    bool m_interrupted = false;
};
