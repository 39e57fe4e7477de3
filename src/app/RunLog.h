#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/EventStream.h"
#include "serialisation/StationDatabase.h"

class COptionTable;
class CApplication;
class CSettingsStore;

// Who runs this program and for what: given on the command line or in the
// window's File menu, and written into every row of the run log.
struct CRunSession {
    std::string profile;
    std::string operatorName;
    std::string workOrder;
};

// The context of a run as the log records it beside each event.
struct CRunContext {
    std::string profile;
    std::string port;
    std::string devicePath;
    std::string model;
    std::string programmerSerial;
    std::string device;
    std::string dataFile;
    std::string operatorName;
    std::string workOrder;
};

// The run's context now: the session's names, the port and the programmer the
// application is connected to, the selected device.
CRunContext RunContextOf(CApplication& app, const CRunSession& session);

// The run log: every event of the stream becomes one row of the station
// database with the run's context. A log that cannot be written is told once
// and then left alone: production goes on without it.
class CRunLog {
public:
    static constexpr int kDefaultKeepDays = 365;

    // database may be null (it could not be opened); context is asked at
    // every event, so that it follows the connection and the selection.
    CRunLog(CStationDatabase* database, std::function<CRunContext()> context);
    ~CRunLog();
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

    // At start-up: the rows older than keepDays go, then every event is
    // recorded. openError: why the database could not be opened (then null).
    void Start(CEventStream& events, int keepDays, const std::string& openError = "");
    void Attach(CEventStream& events);
    void Record(const CRunEvent& event);

    // Told the first time a row cannot be written, with the reason in one line.
    std::function<void(const std::string& reason)> onFailure;
    // The rows' clock; UTC now unless a test sets it.
    std::function<std::string()> now;
    bool Failed() const { return m_failed; }
    // Says the log cannot be written (once, as a row that failed would).
    void Fail(const std::string& reason);

private:
    // Appends the rows held for the open command, if any.
    void Write();

    CStationDatabase* m_database;
    std::function<CRunContext()> m_context;
    std::vector<CLogRow> m_pending;
    int m_openCommands = 0;
    CEventStream* m_events = nullptr;
    int m_handle = 0;
    bool m_failed = false;
};

// UTC now, ISO 8601 with milliseconds: 2026-12-18T10:15:02.125Z.
std::string UtcTimeNow();
// A date (2026-12-18) or date-time (2026-12-18T10:15, ...:02, ...:02.125, each
// with an optional Z; a blank for the T) in UTC, in the rows' form for
// comparing; nullopt when it is not one.
std::optional<std::string> LogTimeOf(const std::string& text);
// The SHA-256 of a file in lower-case hexadecimal; "" when it cannot be read.
std::string Sha256OfFile(const std::string& path);
// The run-log row kind of an event kind: line, box, start, end, progress, ...
const char* LogKind(CRunEvent::Kind kind);

// What the command line says about the run log: the session's names, and how
// long rows are kept (else the setting, else kDefaultKeepDays).
struct CRunLogOptions {
    std::string operatorName;
    std::string workOrder;
    std::optional<int> keepDays;
};
// --operator, --work-order and --log-keep-days, the same in both front ends.
void AddRunLogOptions(COptionTable& table, CRunLogOptions& options);
// The days rows are kept: the option, else "KeepDays" in section "RunLog" of
// the settings, else kDefaultKeepDays.
int KeepDays(const CRunLogOptions& options, CSettingsStore& store);
