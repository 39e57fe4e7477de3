#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/StationName.h"
#include "platform/LockReleases.h"
#include "serialisation/StationDatabase.h"

struct sqlite3;
struct sqlite3_stmt;
struct CLogRowView;

// The station database in one SQLite file, shared by every program of the
// station: write-ahead log so readers never wait for a run, BEGIN IMMEDIATE so
// two runs never take the same number, a busy time-out so the second one waits
// its turn instead of failing.
//
// The run log's rows go first to a spool file of this process beside the
// database (one store a command into its mapping, which the kernel keeps when
// the process is killed). Every kMoveInterval, or kMoveCommands commands, once
// the last one is in, the spool is handed to a thread of this object, which
// moves its rows into the database in one transaction, while another spool
// (one already moved in, written again from its start) takes the next commands:
// the run never waits for SQLite or its write lock to log a command. At the end,
// and before the log is read or trimmed, every handed spool is in; at the end
// the spools go. A spool whose process died (its lock is free) is moved in by
// the next program that opens the file. The journal never waits on the spool,
// nor the spool on the journal's lock.
class CSqliteStationDatabase : public CStationDatabase {
public:
    // How long a write waits for the lock before it fails.
    static constexpr int kBusyTimeoutMs = 10000;
    // A wait for the lock looks again after this even without a release counted
    // (one by a program that does not count them).
    static constexpr std::chrono::microseconds kLockPoll{2000};
    // The log's size at which a commit is followed by a checkpoint, SQLite's own.
    static constexpr int kCheckpointPages = 1000;
    static constexpr std::chrono::milliseconds kMoveInterval{250};
    static constexpr size_t kMoveCommands = 1000;
    // A spool is written through a shared mapping of this size where it can be.
    static constexpr size_t kSpoolMapBytes = 4 << 20;
    // The rows of one insert statement while rows are moved in.
    static constexpr size_t kRowsAStatement = 32;

    // $XDG_DATA_HOME/vantor/station.db (~/.local/share when it is not set or
    // not an absolute path).
    static std::string DefaultPath();
    // Opens or creates the file (and its directory); null with the reason in
    // error when it cannot be used: unreadable, unwritable, not a database.
    // station is this station's name as the numbers record it (host/profile).
    static std::unique_ptr<CSqliteStationDatabase> Open(
        const std::string& path, std::string& error, const std::string& station = StationName(""));
    ~CSqliteStationDatabase() override;
    // The file and those SQLite and this class keep beside it, of a database no
    // program has open.
    static void Remove(const std::string& path);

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
    bool AppendLog(const std::vector<CLogRow>& rows) override;
    bool ReadLog(const std::string& since,
                 const std::function<bool(const CLogRow&)>& each) override;
    std::optional<int64_t> TrimLog(int keepDays) override;
    std::string Error() const override;

    // Who this process is, as the journal records the owner of a reservation:
    // pid, start time and boot, so a reused pid is not taken for a live run.
    static std::string ThisProcess();
    static bool OwnerAlive(const std::string& owner);

private:
    CSqliteStationDatabase(sqlite3* db, std::string path, std::string station);
    bool Exec(const char* sql);
    // SQLite's busy handler and commit hook on the connection.
    static int WaitForLock(void* self, int tries);
    static int Committed(void* self, sqlite3* db, const char* name, int walPages);
    // False, with the reason, when the file's schema is newer than this program's.
    bool SchemaKnown(int64_t& found);
    // The tables of this layout, in one transaction that asks the version again.
    bool CreateSchema();
    // The upgrade from 2 to 3, inside CreateSchema's transaction.
    bool AddStations();
    // The rows into run_log and the spool name's last moved record, in one
    // transaction at the log's durability.
    bool InsertLogRows(const std::vector<CLogRowView>& rows, const std::string& spool,
                       uint64_t movedRecord);
    bool InsertLogRowsNow(const std::vector<CLogRowView>& rows, const std::string& spool,
                          uint64_t movedRecord);
    bool AppendLogRows(const std::vector<CLogRow>& rows);
    // This process's spool, made at the first row; false when it cannot be.
    bool OpenSpool();
    // The new spool mapped for writing; left to write() when it cannot be.
    void MapSpool();
    // m_record written to the spool: handed over when due.
    bool Spooled();
    // The rows spooled and not yet in the database go in; false when a move
    // failed.
    bool MoveSpooled();
    // This process's spool to the moving thread, started at the first.
    void HandOverSpool();
    // The moving thread: each handed spool's rows in, the spool kept to be
    // written again (removed at the end).
    void Move();
    struct SpoolJob;
    // One spool's rows in; the reason when they could not go.
    std::string MoveJob(SpoolJob& job);
    struct Spool;
    // The file and its row go; the caller closes it.
    void RemoveSpool(const Spool& spool);
    void RemoveFreeSpools();
    // False, with the reason in Error(), once a move has failed.
    bool MoverError();
    // The spools of dead processes go in and away.
    void RecoverSpools();
    bool ForgetSpool(const std::string& name);
    // The statements of the run log's write, prepared once for the connection.
    enum class Prepared {
        SynchronousNormal,
        SynchronousFull,
        Begin,
        Commit,
        Rollback,
        InsertLogRow,
        InsertLogRows,
        MovedRecord,
        ForgetSpool
    };
    sqlite3_stmt* PreparedStatement(Prepared which);
    bool Step(Prepared which, const char* what);
    bool Fail(const char* what);
    // The reservation's transaction; Reserve chooses its durability.
    std::optional<std::vector<CSerialEntry>> ReserveNow(const CSerialRequest& request);
    // The write-ahead log to the disk, with every commit in it.
    bool FlushLog();
    // A run's reserved numbers committed or released, at NORMAL durability; with
    // a record, only when the run's program is gone, the record written in the
    // same transaction.
    bool Finish(int64_t run, const char* sql, const char* what, const CLogRow* record = nullptr);
    bool FinishNow(int64_t run, const char* sql, const char* what, const CLogRow* record);
    // The record of a decision, with this station and the time, in the open
    // transaction.
    bool RecordDecision(const CLogRow& record);
    // False, with the reason, while the program that reserved run is alive.
    bool OwnerGone(int64_t run, const char* what);
    // Reservations of dead programs, this station's (mine) or the others'.
    std::optional<std::vector<CSerialEntry>> Gone(bool mine);
    // One row into the run log inside the caller's transaction.
    bool InsertLogRowInTransaction(const CLogRow& row);
    std::optional<std::vector<CSerialEntry>> Select(const char* sql, uint64_t from, uint64_t to);

    // A spool file of this process, locked, and its mapping (null when written).
    struct Spool {
        int fd;
        std::string name;
        char* map;
    };
    // A spool handed to the moving thread: its first bytes hold the records up
    // to lastRecord.
    struct SpoolJob {
        Spool spool;
        size_t bytes;
        uint64_t lastRecord;
    };

    // Held by every use of the connection, its statements and m_error; the
    // reader of ReadLog may ask Error() or write a row while the lock is held.
    mutable std::recursive_mutex m_connection;
    sqlite3* m_db;
    std::array<sqlite3_stmt*, 9> m_prepared{};
    std::string m_path;
    std::string m_station;
    int m_spool = -1;
    char* m_spoolMap = nullptr;
    std::string m_spoolName;
    // The number of the last record written, rising over every spool of this
    // process: a spool written again keeps its moved records below the new ones.
    uint64_t m_spoolRecord = 0;
    size_t m_spoolBytes = 0;
    size_t m_spooledCommands = 0;
    std::string m_record;  // the record being written, its buffer kept
    std::chrono::steady_clock::time_point m_lastMove = std::chrono::steady_clock::now();
    std::string m_error;
    bool m_exhausted = false;
    std::unique_ptr<CLockReleases> m_releases;
    // The present wait for the lock: since when, and the releases counted.
    std::chrono::steady_clock::time_point m_busySince;
    uint32_t m_releasesSeen = 0;
    // The spools handed over and not yet in; the moving thread's state.
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<SpoolJob> m_jobs;
    std::vector<Spool> m_freeSpools;  // moved in, mapped, ready to be written again
    bool m_moving = false;
    bool m_stopMover = false;
    std::string m_moveError;
    std::thread m_mover;
};
