#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "serialisation/StationDatabase.h"

struct pg_conn;
class CSessionKeeper;
struct pg_result;

// The station database of a production line on a PostgreSQL server that every
// station reaches. Numbers are taken under a row lock on the range's allocator
// row, inside one transaction per reservation, with the (range, number) key as
// the last word: two stations never hold one number whatever their programs do.
// A station's program holds a session advisory lock for as long as it is
// connected; a reservation whose lock nobody holds belongs to a program that is
// gone.
class CPostgresStationDatabase : public CStationDatabase {
public:
    // libpq's connect_timeout when the connection string gives none.
    static constexpr int kConnectTimeoutSeconds = 5;
    // The waits between attempts to reach a server that went away in the middle
    // of an operation; after the last one the operation fails.
    static constexpr int kRetryWaitsMs[] = {100, 300, 1000, 2000};

    // True when target names a PostgreSQL server (a postgresql:// or
    // postgres:// URL, or a key=value connection string) rather than a file.
    static bool IsConnectionString(const std::string& target);
    // Connects, creates or upgrades the schema; null with the reason in error.
    // station is this station's name as rows record it (host/profile). A
    // password in the connection string is refused: it would stand in the
    // settings or the process list; libpq reads one from PGPASSFILE or
    // ~/.pgpass.
    // With waitForServer (the run log's connection) a server that cannot be
    // reached is no failure: the rows are spooled until it answers, and the
    // schema is made or checked then.
    static std::unique_ptr<CPostgresStationDatabase> Open(const std::string& connection,
                                                          const std::string& station,
                                                          std::string& error,
                                                          bool waitForServer = false);
    ~CPostgresStationDatabase() override;

    std::optional<std::vector<CSerialEntry>> Reserve(const CSerialRequest& request) override;
    bool Commit(int64_t run) override;
    bool Release(int64_t run) override;
    bool RangeExhausted() const override { return m_exhausted; }
    std::optional<std::vector<CSerialEntry>> Interrupted() override;
    std::optional<std::vector<CSerialEntry>> InterruptedElsewhere() override;
    bool DecideGone(int64_t run, bool used, const CLogRow& record) override;
    std::optional<bool> IsCommitted(const std::string& range, uint64_t number) override;
    std::optional<uint64_t> FirstUnused(const std::string& range, uint64_t from) override;
    std::optional<std::vector<CSerialEntry>> List(uint64_t from, uint64_t to) override;
    // While the server cannot be reached the rows are kept in a spool file of
    // this program's own beside the station's SQLite file, and sent, in order
    // and once, with the first rows that reach the server again.
    bool AppendLog(const std::vector<CLogRow>& rows) override;
    bool ReadLog(const std::string& since,
                 const std::function<bool(const CLogRow&)>& each) override;
    std::optional<int64_t> TrimLog(int keepDays) override;
    std::string Error() const override { return m_error; }

    // The schema this program writes.
    static constexpr int kSchemaVersion = 2;

private:
    CPostgresStationDatabase(pg_conn* connection, std::string target, std::string station,
                             std::string where);
    // Schema made, upgraded or refused, in one transaction.
    bool PrepareSchema();
    // The session lock that marks this program's runs as alive, held from here
    // on by its keeper.
    bool HoldSession();
    // A connection to the server of connection string connection, named for
    // station.
    static pg_conn* Connect(const std::string& connection, const std::string& station);
    // Whether the program of key session asks for it again past the retries of
    // a program that only lost its connection
    // (or the server cannot say), while this program holds it.
    bool ComesBack(int64_t session);
    // Connected with the schema checked and the session held; tries to get
    // there (once in a while) when not.
    bool Ready();
    // After a failure: whether it was the connection's.
    bool ConnectionLost();
    // After a failure: true when the connection was lost and is back again.
    bool Reconnected();
    bool Fail(const std::string& what, pg_result* result = nullptr);
    // One operation in one transaction; retried on a lost connection after
    // settle has told whether the lost attempt took effect (true: done).
    bool Transaction(const std::function<bool()>& body,
                     const std::function<std::optional<bool>()>& settle);
    bool FinishRun(int64_t run, bool commit);
    // After a lost connection: whether the run's numbers were committed
    // (commit) or released by the lost attempt; nullopt when neither can be.
    std::optional<bool> RunSettled(int64_t run, bool commit, const char* what);
    bool NoReservation(int64_t run, const char* what);
    std::optional<std::vector<CSerialEntry>> RunEntries(const std::string& token);
    std::optional<std::vector<CSerialEntry>> Unowned(bool mine);
    // Rows into the server's log in one transaction; a spooled row carries its
    // spool key, so that a row sent twice is kept once.
    bool SendLog(const std::vector<CLogRow>& rows, const std::string& spoolKey);
    // One row of SendLog's, inside the caller's transaction.
    bool InsertLogRow(const CLogRow& row, const std::string& spoolKey);
    bool Spool(const std::vector<CLogRow>& rows);
    // Sends a spool file's rows and removes the file; true when there was none.
    bool FlushSpool(const std::string& path);
    // Spool files of this station's programs that are gone, sent at start-up.
    void FlushLeftSpools();
    std::string SpoolPath(long pid) const;

    pg_conn* m_connection;
    std::string m_target;  // the connection string: never shown (it names the server)
    std::string m_station;
    std::string m_where;  // the server and database, for messages
    int64_t m_session = 0;
    std::unique_ptr<CSessionKeeper> m_keeper;
    uint64_t m_reservations = 0;
    std::string m_error;
    bool m_exhausted = false;
    bool m_ready = false;
    // When the log last found the server away: it is asked again only after a
    // while, so that a run's commands do not each wait for a connect time-out.
    std::chrono::steady_clock::time_point m_serverAwayUntil{};
    std::unique_ptr<CStationDatabase> m_spool;
};
