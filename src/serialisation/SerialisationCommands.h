#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/CommandRouter.h"
#include "serialisation/SerialNumberRun.h"
#include "serialisation/SerialSettings.h"
#include "serialisation/StationDatabase.h"

class CSettingsStore;
class CUserInterface;
struct CDeviceContext;

// What the document keeps of serialisation for the program's whole life: the
// settings, the numbers of the word being programmed, and the station journal.
class CSerialisationState {
public:
    CSerialSettings settings;
    CSerialNumberRun run;

    // Set by the front end: opens the station database (the core does not know
    // where or how it is stored). Unset, serialising is refused.
    std::function<std::unique_ptr<CStationDatabase>(std::string& error)> openJournal;

    // The journal, opened on first use; null with the reason in JournalError.
    CStationDatabase* Journal();
    const std::string& JournalError() const { return m_journalError; }
    // For tests and front ends that opened the database themselves.
    void UseJournal(std::unique_ptr<CStationDatabase> journal) { m_journal = std::move(journal); }

    // Section "Serialisation" with the enabled flag, read at start-up.
    void Read(CSettingsStore& store, int& enabled);
    // Written as soon as anything changes, not only at shut-down: a crash after
    // a day's run must not bring the morning's next value back. False with the
    // reason when the store could not be written.
    bool Persist(CSettingsStore& store, int enabled, std::string& error) const;

private:
    std::unique_ptr<CStationDatabase> m_journal;
    std::string m_journalError;
};

// Serialisation (2006): the dialog on the document's settings; OK sets the
// enabled flag, stores the settings at once and refreshes the views.
void RegisterSerialisationCommands(CCommandRouter& router, CSerialisationState& state,
                                   CDeviceContext& context, CSettingsStore& store,
                                   CUserInterface& ui, const std::function<int()>& socketCount);
