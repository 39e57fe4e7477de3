#pragma once

#include <array>
#include <memory>
#include <string>

#include "serialisation/StationDatabase.h"

struct sqlite3;
struct sqlite3_stmt;

// The station database in one SQLite file, shared by every program of the
// station: write-ahead log so readers never wait for a run, BEGIN IMMEDIATE so
// two runs never take the same number, a busy time-out so the second one waits
// its turn instead of failing.
class CSqliteStationDatabase : public CStationDatabase {
public:
    static constexpr int kBusyTimeoutMs = 10000;

    // $XDG_DATA_HOME/vantor/station.db (~/.local/share when it is not set or
    // not an absolute path).
    static std::string DefaultPath();
    // Opens or creates the file (and its directory); null with the reason in
    // error when it cannot be used: unreadable, unwritable, not a database.
    static std::unique_ptr<CSqliteStationDatabase> Open(const std::string& path,
                                                        std::string& error);
    ~CSqliteStationDatabase() override;

    std::optional<std::vector<CSerialEntry>> Reserve(const CSerialRequest& request) override;
    bool Commit(int64_t run) override;
    bool Release(int64_t run) override;
    bool RangeExhausted() const override { return m_exhausted; }
    std::optional<std::vector<CSerialEntry>> Interrupted() override;
    std::optional<bool> IsCommitted(const std::string& range, uint64_t number) override;
    std::optional<std::vector<CSerialEntry>> List(uint64_t from, uint64_t to) override;
    bool AppendLog(const std::vector<CLogRow>& rows) override;
    bool ReadLog(const std::string& since,
                 const std::function<bool(const CLogRow&)>& each) override;
    std::optional<int64_t> TrimLog(int keepDays) override;
    std::string Error() const override { return m_error; }

    // Who this process is, as the journal records the owner of a reservation:
    // pid, start time and boot, so a reused pid is not taken for a live run.
    static std::string ThisProcess();
    static bool OwnerAlive(const std::string& owner);

private:
    CSqliteStationDatabase(sqlite3* db, std::string path);
    bool Exec(const char* sql);
    // False, with the reason, when the file's schema is newer than this program's.
    bool SchemaKnown();
    bool AppendLogRows(const std::vector<CLogRow>& rows);
    // The statements of the run log's write, prepared once for the connection.
    enum class Prepared {
        SynchronousNormal,
        SynchronousFull,
        Begin,
        Commit,
        Rollback,
        InsertLogRow
    };
    sqlite3_stmt* PreparedStatement(Prepared which);
    bool Step(Prepared which, const char* what);
    bool Fail(const char* what);
    bool Finish(int64_t run, const char* sql, const char* what);
    std::optional<std::vector<CSerialEntry>> Select(const char* sql, uint64_t from, uint64_t to);

    sqlite3* m_db;
    std::array<sqlite3_stmt*, 6> m_prepared{};
    std::string m_path;
    std::string m_error;
    bool m_exhausted = false;
};
