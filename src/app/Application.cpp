/*
 * Takes the program from a new main window to an identified programmer with its device catalogue
 * loaded, and later reloads that catalogue for another data directory or after an update.
 * CreateMainWindow must succeed first, since it builds the document and frame the other methods
 * use. StartProgrammer then connects and identifies, and hands over to FinishStartup; failures on
 * that way end in QuitStartup. The document's context points into catalogue, so code that empties
 * or replaces the list also clears those pointers and restores the selection.
 */
#include "app/Application.h"

#include "app/InstallLayout.h"
#include "app/MainFrame.h"
#include "app/ModelTable.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceFileParser.h"
#include "catalogue/DeviceSelection.h"
#include "common/SettingsStore.h"
#include "link/ProgrammerLink.h"
#include "resources/SettingsKeys.h"
#include "resources/StringTable.h"

namespace {

constexpr const char* kQuitApplication = "Quit application.";

// The steps a front end shows while the start-up runs (the connection names its
// own port). Long ones: a slow line or a large data file takes many seconds.
constexpr const char* kStepIdentifying = "Identifying the programmer";
constexpr const char* kStepLoading = "Loading the device list";
constexpr const char* kStepSelecting = "Selecting the device";

// The show commands that leave the window minimised, where a splash box would
// pop up on its own.
bool IsMinimised(int showCommand) {
    return showCommand == 2 || showCommand == 6 || showCommand == 7 || showCommand == 11;
}

}  // namespace

CApplication::CApplication(CSystem& system, CUserInterface& ui, CSettingsStore& store,
                           CommandWiring wireCommands)
    : m_system(system), m_ui(ui), m_store(store), m_wireCommands(wireCommands) {}

CApplication::~CApplication() {
    // The window goes before the document it points into.
    m_frame.reset();
}

bool CApplication::CreateMainWindow(const std::string& commandLineFile) {
    if (!HasString(kAppTitle)) {
        outcome = StartupOutcome::TitleMissing;
        return false;
    }
    ReadDataPath(m_store, settings, InstalledDataDirectory());
    m_document = std::make_unique<CSessionDocument>();
    m_document->ReadResponseSettings(m_store);
    m_document->context.Reinitialise(m_store);
    // The context points at this object's own lists. Later loads fill or swap the catalogue's
    // contents in place, so the pointer needs no update.
    m_document->context.catalogue = &catalogue;
    m_document->context.ioFormats = &ioFormats;
    m_frame = std::make_unique<CMainFrame>(m_system, m_ui, m_store, settings, *m_document);
    m_frame->OnCreate();
    m_wireCommands(*this, m_system);
    documentPath = commandLineFile;
    m_frame->programmerInfo.dataDirectory = settings.dataPath;
    return true;
}

// Returns true only through FinishStartup, with outcome Ready. Each pass of the loop connects and
// queries the programmer from the beginning; a line lost during identification starts another
// pass.
bool CApplication::StartProgrammer() {
    CMainFrame& frame = *m_frame;
    m_splashShown = !IsMinimised(frame.layout.showCmd);
    if (m_splashShown)
        m_ui.ShowSplash();
    m_busyCursor.emplace(&m_ui);

    // A line lost after the connection is made (unplugged, switched off) is
    // connected again, as at first, and the programmer asked again.
    const auto chosenPreCheck = m_document->context.preCheck;
    // After every wait the person may have asked to stop: the start-up then ends
    // at once, sends nothing more and shows none of a failed step's boxes (an
    // interrupted query reads as no answer, and would otherwise be told as one).
    for (;;) {
        while (!ConnectAtStartup(m_splashShown)) {
            if (Interrupted())
                return QuitStartup(StartupOutcome::Interrupted, false);
            const bool quit = m_ui.MessageBox(kQuitApplication, "", MsgButtons::OkCancel,
                                              MsgIcon::Question) == IDOK;
            if (Interrupted())
                return QuitStartup(StartupOutcome::Interrupted, false);
            // With nobody to answer the box the loop could repeat for ever, so an unattended run
            // ends after one failed connection.
            if (quit || !m_ui.HasPerson())
                return QuitStartup(StartupOutcome::NoProgrammer, false);
        }
        if (Interrupted())
            return QuitStartup(StartupOutcome::Interrupted, false);

        m_ui.ShowStep(kStepIdentifying);
        CProgrammerLink& link = frame.Link();
        const int emulation = link.QueryEmulation(&m_ui);
        if (Interrupted())
            return QuitStartup(StartupOutcome::Interrupted, false);
        m_document->context.emulationState = static_cast<int16_t>(emulation);
        if (emulation == 0)
            m_ui.MenuChanged();

        const int preCheck = link.QueryPreCheck(&m_ui);
        if (Interrupted())
            return QuitStartup(StartupOutcome::Interrupted, false);
        if (preCheck == -1) {
            // Mask 3 is binary 011 and lacks the third bit of mask 7 (111). A chosen
            // kPreCheckEmpty is replaced by kPreCheckIllegalBit here, while other choices stay.
            frame.programmerInfo.preCheckMask = 3;
            if (chosenPreCheck == kPreCheckEmpty)
                m_document->context.preCheck = kPreCheckIllegalBit;
        } else {
            frame.programmerInfo.preCheckMask = 7;
            // Puts back the choice made before the loop: an earlier pass may have got no answer,
            // replaced it, and then lost the line.
            m_document->context.preCheck = chosenPreCheck;
        }

        link.QueryIdentity(&m_ui, frame.programmerInfo.identity);
        if (Interrupted())
            return QuitStartup(StartupOutcome::Interrupted, false);

        const int identified = IdentifyProgrammer(m_splashShown);
        if (identified == kIdentifyInterrupted)
            m_interrupted = true;
        if (Interrupted())
            return QuitStartup(StartupOutcome::Interrupted, false);
        if (identified == kLineLost)
            continue;
        if (identified != 1) {
            const bool supported = frame.programmerInfo.modelName != kUnsupportedModelName;
            return QuitStartup(
                supported ? StartupOutcome::NoDataFile : StartupOutcome::NotSupported, true);
        }
        break;
    }
    return FinishStartup(m_splashShown);
}

// Latches the request: after the first true answer the interface is not asked again, so later
// checks in the same start-up still see it.
bool CApplication::Interrupted() {
    if (!m_interrupted && m_ui.InterruptRequested())
        m_interrupted = true;
    return m_interrupted;
}

// Tries a direct connection first, then shows the error and offers the communications set-up.
// False covers both failure and interruption, and the caller tells them apart with Interrupted.
bool CApplication::ConnectAtStartup(bool splashShown) {
    if (m_frame->Connect())
        return true;
    if (Interrupted()) {
        m_document->context.link = nullptr;
        return false;
    }
    if (splashShown)
        m_ui.HideSplash();
    m_ui.MessageBox(LoadString(kCommError), "", MsgButtons::Ok, MsgIcon::Error);
    if (m_frame->CommsSetup()) {
        if (splashShown)
            m_ui.ShowSplash();
        return true;
    }
    m_document->context.link = nullptr;
    if (Interrupted())
        return false;
    m_document->AddMessage(kFailedToConnect);
    m_ui.RefreshViews();
    return false;
}

int CApplication::IdentifyProgrammer(bool splashShown) {
    CMainFrame& frame = *m_frame;
    return ::IdentifyProgrammer(
        frame.Link(), m_ui, frame.programmerInfo, splashShown,
        [&] {
            return ChooseDataDirectory(m_ui, m_store, frame.programmerInfo.dataDirectory,
                                       dataFilePath, frame.programmerInfo.dataFileName);
        },
        dataFilePath);
}

// Changes the directory for this run only, as nothing is written to the store. A requested
// directory wins; failing that, a simulation with no stored path uses the demo data. Needs the
// frame, so CreateMainWindow comes first.
void CApplication::UseRunDataDirectory(const std::string& requested, bool simulating) {
    std::string directory = requested;
    if (directory.empty() && simulating &&
        m_store.GetString(SettingsKeys::kFiles, SettingsKeys::kDataPath, "").empty())
        directory = DemoDataDirectory();
    if (directory.empty())
        return;
    EnsureTrailingSlash(directory);
    settings.dataPath = directory;
    m_frame->programmerInfo.dataDirectory = directory;
}

int CApplication::LoadDeviceList(CManufacturerList& list) {
    const CProgrammerInfo& info = m_frame->programmerInfo;
    // The name on disk may differ in case. When nothing is found, dataFilePath keeps its earlier
    // value and the loader is given that.
    const std::string found = FindFileIgnoringCase(info.dataDirectory, info.dataFileName);
    if (!found.empty())
        dataFilePath = found;
    CDeviceListReport report;
    const int result = ::LoadDeviceList(dataFilePath, list, m_ui, &m_frame->DocumentLog(), &report);
    // A window tells an interrupt only once, and the loader has heard it.
    if (report.interrupted)
        m_interrupted = true;
    // Running out of memory counts as failure whatever the loader returned, so a partly filled
    // list is not taken as loaded.
    return report.outOfMemory ? 0 : result;
}

bool CApplication::FinishStartup(bool splashShown) {
    m_ui.ShowStep(kStepLoading);
    const int loaded = LoadDeviceList(catalogue);
    if (Interrupted())
        return QuitStartup(StartupOutcome::Interrupted, false);
    if (loaded != 1)
        return QuitStartup(StartupOutcome::NoDataFile, true);
    m_ui.ShowStep(kStepSelecting);
    CDeviceSelection selection = m_frame->DeviceSelection();
    if (!selection.RestoreSavedSelection(true))
        return QuitStartup(StartupOutcome::NoDataFile, !selection.QuitRequested());
    selection.GetProgrammerRamSize();
    if (Interrupted())
        return QuitStartup(StartupOutcome::Interrupted, false);
    selection.SelectRestoredDevice();
    if (Interrupted())
        return QuitStartup(StartupOutcome::Interrupted, false);

    // ConnectAtStartup clears this pointer after a failed attempt, so it is set again before the
    // views are redrawn.
    m_document->context.link = &m_frame->Link();
    m_ui.RefreshViews();
    m_busyCursor.reset();
    m_ui.ShowStep("");
    if (splashShown)
        m_ui.HideSplash();
    outcome = StartupOutcome::Ready;
    return true;
}

// Common exit for a failed start-up; it returns false so that callers can pass its result straight
// on. quitBox is false after an interrupt or when the person has already been asked about
// quitting.
bool CApplication::QuitStartup(StartupOutcome why, bool quitBox) {
    outcome = why;
    m_ui.ShowStep("");
    if (m_splashShown)
        m_ui.HideSplash();
    if (quitBox)
        m_ui.MessageBox(kQuitApplication, "", MsgButtons::Ok, MsgIcon::Information);
    m_busyCursor.reset();
    m_frame->SaveAndClose();
    return false;
}

// Returns false when another directory should be asked for, and true when the caller can stop,
// which includes quitting. The selection must be saved beforehand, because the pointers to it are
// cleared here.
bool CApplication::ReloadCatalogue() {
    CDeviceContext& context = m_document->context;
    catalogue.DeleteAll();
    // Nothing may point into the emptied catalogue while the person is asked
    // again; the blank device survives, but a fresh start is clearer.
    context.currentManufacturer = context.previousManufacturer = nullptr;
    context.currentDevice = context.previousDevice = nullptr;
    if (LoadDeviceList(catalogue) != 1)
        return false;
    CDeviceSelection selection = m_frame->DeviceSelection();
    const int restored = selection.RestoreSelection();
    if (selection.QuitRequested()) {
        m_frame->SaveAndClose();
        return true;
    }
    return restored == 1;
}

// Loops until a directory gives a usable catalogue or the person cancels. Cancel at the first
// dialog changes nothing; after a failed try it goes back to the remembered directory.
void CApplication::OnDataFiles() {
    CProgrammerInfo& info = m_frame->programmerInfo;
    const std::string remembered = info.dataDirectory;
    bool tried = false;
    for (;;) {
        if (ChooseDataDirectory(m_ui, m_store, info.dataDirectory, dataFilePath,
                                info.dataFileName) != 1) {
            if (!tried)
                return;
            info.dataDirectory = remembered;
            settings.dataPath = remembered;
            dataFilePath = remembered + info.dataFileName;
            ReloadCatalogue();
            // ChooseDataDirectory has already stored the rejected directory, so the remembered one
            // is written back.
            StoreDataPath(m_ui, m_store, remembered);
            return;
        }
        settings.dataPath = info.dataDirectory;
        // Done on the first try only, while the context still describes the old selection; the
        // reload that follows clears its pointers.
        if (!tried) {
            // The selection is looked up by name in the new file.
            const CDeviceContext& context = m_document->context;
            context.SaveSelection(m_store);
            m_store.WriteInt(SettingsKeys::kSettings, SettingsKeys::kIoFormat,
                             static_cast<int>(ioFormats.currentIndex));
            tried = true;
        }
        if (ReloadCatalogue())
            return;
    }
}

CUpdateEnvironment CApplication::UpdateEnvironment() {
    CMainFrame& frame = *m_frame;
    const CProgrammerInfo& info = frame.programmerInfo;
    CUpdateEnvironment env(m_ui, frame.Link(), frame.busy);
    env.modelCode = info.modelCode;
    env.modelName = info.modelName;
    env.dataFileName = info.dataFileName;
    env.dataDirectory = info.dataDirectory;
    env.updateSupported = info.numberedModel;
    env.addText = [this](const std::string& text) {
        m_document->AddText(text);
        m_ui.RefreshViews();
    };
    env.saveSelection = [this] { m_document->context.SaveSelection(m_store); };
    env.reloadCatalogue = [this] { return ReloadCatalogueAfterUpdate(); };
    env.reselectCurrentDevice = [this] {
        // Read when called, not when the environment is built, so after a reload it is the device
        // from the new catalogue. With no current device nothing is selected.
        if (const CDevice* device = m_document->context.currentDevice)
            m_frame->DeviceSelection().SelectDeviceOnProgrammer(device->Code());
    };
    env.quitApplication = [this] { m_frame->SaveAndClose(); };
    return env;
}

// Loads into a separate list first, so a failed load leaves the current catalogue and selection in
// place, unlike ReloadCatalogue, which empties the catalogue before loading.
bool CApplication::ReloadCatalogueAfterUpdate() {
    CManufacturerList fresh;
    if (LoadDeviceList(fresh) != 1)
        return false;
    CDeviceContext& context = m_document->context;
    // The old manufacturers go with fresh at the end of this function.
    context.currentManufacturer = context.previousManufacturer = nullptr;
    context.currentDevice = context.previousDevice = nullptr;
    // Exchanges the contents only, so context.catalogue still points at the right list. The device
    // pointers must be cleared before fresh is destroyed, as it now owns what they named.
    catalogue.Swap(fresh);
    CDeviceSelection selection = m_frame->DeviceSelection();
    const int restored = selection.RestoreSelection();
    m_ui.RefreshViews();
    // A quit request counts as failure here, whereas ReloadCatalogue closes the window itself and
    // returns true.
    return restored == 1 && !selection.QuitRequested();
}
