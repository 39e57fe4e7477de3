#include "serialisation/SerialisationCommands.h"

#include "catalogue/DeviceContext.h"
#include "common/SettingsStore.h"
#include "common/UserInterface.h"
#include "resources/CommandIds.h"
#include "serialisation/SerialisationDlg.h"

CStationDatabase* CSerialisationState::Journal() {
    if (m_journal)
        return m_journal.get();
    if (!openJournal) {
        m_journalError = "no station database is configured";
        return nullptr;
    }
    // A failed open leaves the pointer null, so the next call tries again.
    m_journal = openJournal(m_journalError);
    return m_journal.get();
}

void CSerialisationState::Read(CSettingsStore& store, int& enabled) {
    settings.Read(store, enabled);
}

bool CSerialisationState::Persist(CSettingsStore& store, int enabled, std::string& error) const {
    settings.Write(store, enabled);
    return store.Flush(error);
}

void RegisterSerialisationCommands(CCommandRouter& router, CSerialisationState& state,
                                   CDeviceContext& context, CSettingsStore& store,
                                   CUserInterface& ui, const std::function<int()>& socketCount) {
    state.Read(store, context.serialisationEnabled);
    router.SetCommand(kCmdSerialisation, [&state, &context, &store, &ui, socketCount] {
        CSerialisationDlg dialog(state.settings, context.currentDevice,
                                 context.serialisationEnabled, socketCount(), state.Journal());
        if (ui.RunModal(dialog) != IDOK)
            return;
        context.serialisationEnabled = dialog.enabledResult;
        std::string error;
        if (!state.Persist(store, context.serialisationEnabled, error))
            ui.MessageBox("The serialisation settings could not be stored: " + error, "",
                          MsgButtons::Ok, MsgIcon::Error);
        ui.RefreshViews();
    });
}
