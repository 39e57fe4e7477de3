#pragma once

#include "common/EventStream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "operations/DeviceOperations.h"
#include "serialisation/SerialSettings.h"
#include "serialisation/StationDatabase.h"

class CDevice;
class CProgrammerLink;
class CResponseLog;
class CUserInterface;
struct CDeviceContext;

// What serialising one programming run works with; Program lends its own.
struct CSerialEnvironment {
    CUserInterface& ui;
    CProgrammerLink& link;
    CDeviceContext& context;
    CResponseLog& log;
    CSerialSettings& settings;  // the document's
    CStationDatabase* journal;  // null when the station database cannot be used
    int socketCount = 1;
    std::string programmerSerial;
    std::function<uint32_t()> ramSize;  // GetProgrammerRamSize
    std::function<int()> applyLimits;   // ApplyLimits with the document's limits
    // Writes the settings where they survive a crash, as soon as they change.
    std::function<void()> persist;
    // Where the numbers' reservation, commit and release are reported; may be null.
    const CEventStream* events = nullptr;
};

// The serial numbers of one word of devices, from their reservation in the
// station journal to their commit after the last lane passed. Program keeps one
// of these for as long as it runs: a word built from several devices takes one
// reservation over several Program runs.
class CSerialNumberRun {
public:
    // Before anything is sent: the numbers this word writes, reserved in the
    // journal (kept when a later lane of the same word is programmed). False
    // after telling the person why serialising cannot go on.
    bool Reserve(const CSerialEnvironment& env);
    // The download into the programmer's RAM: 1 when the numbers are there, 0
    // after a refusal or failure (with its message where there is one).
    int DownloadSerialNumber(const CSerialEnvironment& env);
    // The socket to select for this lane (deviceLane, after "Insert Device %d"
    // where the bit mode splits a word over devices); -1 when the person cancelled.
    int ChooseLane(const CSerialEnvironment& env);
    // After the programming command, with deviceLane already advanced on a pass.
    // Commits and advances the next value when the word is complete, and when a
    // device may carry the numbers (a failed socket was programmed with its
    // number; a lost answer tells nothing): a number skipped, never one issued
    // twice. Releases them only when the programmer refused before programming
    // and no earlier lane of the word carries them.
    void AfterProgram(const CSerialEnvironment& env, ProgramOutcome outcome);
    // Program stopped before its programming command (download refused, lane
    // cancelled): the numbers go back unless a lane of the word already has them.
    void Abort(const CSerialEnvironment& env);
    // The person gave up waiting for the programming command: the device may
    // carry the numbers, so they are committed as used — a number skipped, never
    // one issued twice.
    void Abandoned(const CSerialEnvironment& env);

    const std::vector<CSerialEntry>& Numbers() const { return m_entries; }
    bool Holding() const { return !m_entries.empty(); }

private:
    int DownloadToSockets(const CSerialEnvironment& env, uint32_t base, uint32_t imageSize,
                          uint32_t ramSize);
    bool SendNumbers(const CSerialEnvironment& env, const std::vector<uint8_t>& records);
    void Forget(const CSerialEnvironment& env, bool used);
    // The numbers of this word into the event stream, as kind.
    void Tell(const CSerialEnvironment& env, CRunEvent::Kind kind) const;

    std::vector<CSerialEntry> m_entries;
    int m_lanesPassed = 0;
    // The one-socket placement wrote socket 1's number into the image every
    // socket is copied from; socket 2 holds the untouched copy to restore it.
    bool m_restoreBase = false;
    uint32_t m_base = 0;
    uint32_t m_imageSize = 0;
};

// Why these settings cannot serialise on this device (null: the checks that
// need one are left out) and programmer, in one line; empty when they can. The
// checks the dialog makes, for whatever set them (dialog, batch file, headless
// options, settings file).
std::string SerialSetupProblem(const CSerialSettings& settings, const CDevice* device,
                               int socketCount);

// The next value moved past the numbers the journal holds as used, as Reserve
// looks past them: a line of stations and a decided interrupted run go on from
// the next free number. Empty when the value stays, else the line that says
// where it moved; nullopt with the reason in error when no number is left or the
// journal cannot be read.
std::optional<std::string> PassUsedNumbers(CSerialSettings& settings, CStationDatabase& journal,
                                           std::string& error);

// The one way to set the next value (dialog, batch commands, headless option):
// empty when text became the next value, else the reason in the dialog's words.
// A value already committed in the journal for the settings' range is refused.
std::string SetNextValue(CSerialSettings& settings, const std::string& text,
                         CStationDatabase* journal);

// Interrupted reservations found at start-up, as one line naming the numbers.
std::string DescribeInterrupted(const std::vector<CSerialEntry>& entries);
// Asks the person whether the numbers of runs whose station is gone are used
// or free, and has the journal decide them (DecideGone) with a run-log row
// "serial-decided" that names the run, its station and numbers, and the answer
// (used or free); the station that decided is the row's. Undecided: no person,
// or Cancel; Failed: the journal refused (a run still in progress) or failed,
// with the reason in its Error().
enum class GoneDecision { Decided, Undecided, Failed };
GoneDecision DecideGoneRuns(CUserInterface& ui, CStationDatabase& journal,
                            const std::vector<CSerialEntry>& gone, bool person);
// This station's interrupted runs, decided so at its start. False when they
// stay undecided; the caller then must not serialise.
bool ResolveInterruptedSerials(CUserInterface& ui, CStationDatabase& journal, bool person);
// Tells the person of interrupted runs of the other stations sharing the
// database (each station's are its own to decide). False when it cannot read.
bool ReportInterruptedElsewhere(CUserInterface& ui, CStationDatabase& journal);
