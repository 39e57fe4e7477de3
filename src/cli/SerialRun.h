#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "serialisation/SerialSettings.h"

class CSerialisationState;
class CSettingsStore;
class CStationDatabase;
class CUserInterface;
struct CDeviceContext;

// The serialisation options of vantor-batch, as given.
struct CSerialOptions {
    std::optional<bool> serialise;
    std::optional<std::string> next;
    std::optional<SerialStorage> storage;
    std::optional<unsigned> bytes;
    std::optional<std::vector<uint32_t>> addresses;
    std::optional<SerialPlacement> placement;
    int socket = 1;  // with the one-socket placement
    bool list = false;
    uint64_t listFrom = 0;
    uint64_t listTo = UINT64_MAX;
    std::string csvPath;
    std::string station;  // empty: every station's numbers

    bool ChangesSettings() const {
        return serialise || next || storage || bytes || addresses || placement;
    }
    bool Lists() const { return list || !csvPath.empty(); }
};

// The lines of --help for these options.
extern const char* const kSerialUsage;

// argv[i] when it is one of these options (i then at its last argument): 0, or
// kExitUsage with the reason in problem. -1 when argv[i] is none of them.
int ParseSerialOption(int argc, const char* const* argv, int& i, CSerialOptions& options,
                      std::string& problem);

// --serials and --serials-csv: the journal as tab-separated lines on out and as a
// CSV file. 0, or an exit status after saying why on err.
int ListSerials(const CSerialOptions& options, CStationDatabase& journal, std::FILE* out,
                std::FILE* err);

// --serials with a person: each run whose station is gone (of NAME's only with
// --station NAME) offered for the decision its own station's start asks, one
// question a station; a reservation of a run in progress is told on err, never
// offered. 0; 8 when a run stays undecided; 1 when the journal refused or failed.
int DecideGoneSerials(const CSerialOptions& options, CStationDatabase& journal, CUserInterface& ui,
                      std::FILE* err);

// After start-up, before any operation: the options go into the settings
// through the same checks as the dialog (the next value through the one
// setter), are stored at once, and an interrupted reservation is settled. 0, or
// the exit status after one line on err saying why.
int ApplySerialOptions(const CSerialOptions& options, CSerialisationState& state,
                       CDeviceContext& context, CSettingsStore& store, CUserInterface& ui,
                       bool person, int socketCount, std::FILE* err);
