#include "platform/SqliteStationDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/BaseDirectories.h"
#include "platform/SqliteStatement.h"

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS serial_runs("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, started TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS serial_numbers("
    " range TEXT NOT NULL, number INTEGER NOT NULL,"
    " state TEXT NOT NULL CHECK(state IN ('reserved','committed')),"
    " socket INTEGER NOT NULL, device TEXT NOT NULL, programmer TEXT NOT NULL,"
    " time TEXT NOT NULL, run INTEGER NOT NULL,"
    " PRIMARY KEY(range, number));"
    "CREATE INDEX IF NOT EXISTS serial_numbers_run ON serial_numbers(run);"
    "CREATE TABLE IF NOT EXISTS run_log("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, kind TEXT NOT NULL,"
    " text TEXT NOT NULL, profile TEXT NOT NULL, port TEXT NOT NULL,"
    " device_path TEXT NOT NULL, model TEXT NOT NULL, programmer_serial TEXT NOT NULL,"
    " device TEXT NOT NULL, data_file TEXT NOT NULL, operator TEXT NOT NULL,"
    " work_order TEXT NOT NULL, command INTEGER NOT NULL, name TEXT NOT NULL,"
    " status INTEGER, status_text TEXT NOT NULL, occupied_sockets INTEGER NOT NULL,"
    " failed_sockets INTEGER NOT NULL, caption TEXT NOT NULL, buttons TEXT NOT NULL,"
    " answer TEXT NOT NULL, serials TEXT NOT NULL, image_path TEXT NOT NULL,"
    " image_size INTEGER NOT NULL, image_sha256 TEXT NOT NULL, checksum TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS run_log_time ON run_log(time);"
    "CREATE TABLE IF NOT EXISTS run_log_spool("
    " name TEXT PRIMARY KEY, moved INTEGER NOT NULL);";

// The layout of version 2: a file made before the version was recorded reads 0
// and has the layout of 1; 2 adds run_log_spool, which these statements add to
// an older file. Every file is brought to it before the steps after 2.
// 3 adds the station to the numbers and the log rows (AddStations).
constexpr int kSchemaVersion = 3;

constexpr const char* kAddStations =
    "ALTER TABLE serial_numbers ADD COLUMN station TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE run_log ADD COLUMN station TEXT NOT NULL DEFAULT ''";

// The file beside the database that counts the releases of its write lock.
constexpr const char* kReleasesSuffix = "-releases";

// An SQL expression to splice into statement text; bound as a parameter it would be stored as a
// plain string. It gives UTC with milliseconds at a fixed width, so comparing two such times as
// text orders them in time.
constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%fZ','now')";

bool MakeDirectories(const std::string& path, std::string& error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string directory = path.substr(0, slash);
        // EEXIST is the normal case for the upper directories, and also covers another process
        // creating the same one first.
        if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot create the directory " + directory + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Gives an empty string when the file cannot be opened, which StartTime relies on for a process
// that no longer exists.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Field 22 of /proc/PID/stat: the start time in clock ticks since boot.
std::string StartTime(long pid) {
    const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
    // The command name in field 2 stands in parentheses and may itself hold spaces or parentheses,
    // so the fields are counted from the last one. In "812 (x) y) S 1 ..." the rest starts at "S",
    // which is field 3.
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    // Each pass overwrites field, so after the pass with i at 22 it holds the start time.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return field;
}

// The kernel makes a new id at each boot. Without it, a pid and a start time counted from boot
// could match an unrelated process after a restart.
std::string BootId() {
    return ReadFirstLine("/proc/sys/kernel/random/boot_id");
}

}  // namespace

std::string CSqliteStationDatabase::DefaultPath() {
    return XdgBaseDirectory("XDG_DATA_HOME", ".local/share") + "/vantor/station.db";
}

std::unique_ptr<CSqliteStationDatabase> CSqliteStationDatabase::Open(const std::string& path,
                                                                     std::string& error,
                                                                     const std::string& station) {
    // Past a file size limit a write must fail with EFBIG, to be reported (the
    // run log then goes on without its rows), rather than the signal ending the
    // run mid-operation.
    static const bool ignoringSizeSignal = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignoringSizeSignal;
    if (!MakeDirectories(path, error))
        return nullptr;
    sqlite3* db = nullptr;
    // No mutex of SQLite's own: every use of the connection holds m_connection.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open the station database " + path + ": " +
                (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<CSqliteStationDatabase> database(new CSqliteStationDatabase(db, path, station));
    sqlite3_busy_handler(db, WaitForLock, database.get());
    sqlite3_wal_hook(db, Committed, database.get());
    // A file of a later program is left exactly as it is, not even switched to
    // WAL: its rules for numbers may differ from these.
    int64_t version = 0;
    if (!database->SchemaKnown(version)) {
        error = database->m_error;
        return nullptr;
    }
    database->m_releases = CLockReleases::Open(path + kReleasesSuffix);
    // FULL unless a write chooses otherwise: the journal's writes say what they
    // need (Reserve, Finish), the run log's run at NORMAL.
    // Several programs starting at once on a new file race for the switch to WAL
    // and the schema; the busy handler does not cover the switch, so it is
    // retried here for as long as the handler would wait.
    bool walSet = false;
    for (int waited = 0; !walSet && waited <= kBusyTimeoutMs; waited += 20) {
        walSet = database->Exec("PRAGMA journal_mode=WAL");
        if (!walSet && (sqlite3_errcode(db) & 0xff) != SQLITE_BUSY)
            break;
        if (!walSet)
            ::usleep(20000);
    }
    if (!walSet || !database->Exec("PRAGMA synchronous=FULL")) {
        error = database->m_error;
        return nullptr;
    }
    // A file at this layout is used as it is: writing its schema again would take
    // the write lock and a flush at every start, for which stations sharing the
    // file queue.
    if (version != kSchemaVersion && !database->CreateSchema()) {
        error = database->m_error;
        return nullptr;
    }
    database->RecoverSpools();
    return database;
}

int CSqliteStationDatabase::WaitForLock(void* self, int tries) {
    auto* database = static_cast<CSqliteStationDatabase*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0)
        database->m_busySince = now;
    else if (now - database->m_busySince >= std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    if (!database->m_releases) {
        ::usleep(500);
        return 1;
    }
    // The count is read before each try, so a release after the try is never
    // waited through; the first try again comes at once, as the lock may have
    // been released before the count was read.
    if (tries > 0)
        database->m_releases->WaitPast(database->m_releasesSeen, kLockPoll);
    database->m_releasesSeen = database->m_releases->Count();
    return 1;
}

int CSqliteStationDatabase::Committed(void* self, sqlite3* db, const char* name, int walPages) {
    auto* database = static_cast<CSqliteStationDatabase*>(self);
    // Called once the write lock is released: the programs waiting for it wake
    // first, and the checkpoint SQLite would have made here comes after.
    if (database->m_releases)
        database->m_releases->Count1();
    if (walPages >= kCheckpointPages)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void CSqliteStationDatabase::Remove(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", kReleasesSuffix})
        ::unlink((path + suffix).c_str());
}

bool CSqliteStationDatabase::CreateSchema() {
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    // Asked again inside the transaction: a later program may have created the
    // file since the first look, or another program of this one (programs
    // started together on a new file queue here, and only the first has
    // anything to write).
    int64_t version = 0;
    const bool known = SchemaKnown(version);
    if (known && version == kSchemaVersion)
        return Exec("ROLLBACK");
    if (!known || !Exec(kSchema) || (version < 3 && !AddStations()) ||
        !Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) ||
        !Exec("COMMIT")) {
        const std::string error = m_error;
        Exec("ROLLBACK");
        m_error = error;
        return false;
    }
    return true;
}

bool CSqliteStationDatabase::AddStations() {
    if (!Exec(kAddStations))
        return false;
    // The rows of an older file never said whose they were. The file is one
    // machine's, so this host is sure; the profile is not: the numbers take the
    // profile of the program that upgrades the file, the log rows their own
    // profile. It is the best the upgrade knows, and said here so that nobody
    // reads more into an old number's station.
    CSqliteStatement numbers(m_db, "UPDATE serial_numbers SET station = ?");
    if (!numbers)
        return Fail("prepare");
    numbers.Bind(1, m_station);
    if (sqlite3_step(numbers.stmt) != SQLITE_DONE)
        return Fail("cannot record the numbers' station");
    std::vector<std::string> profiles;
    CSqliteStatement distinct(m_db, "SELECT DISTINCT profile FROM run_log");
    if (!distinct)
        return Fail("prepare");
    int rc;
    while ((rc = sqlite3_step(distinct.stmt)) == SQLITE_ROW)
        profiles.push_back(distinct.Text(0));
    if (rc != SQLITE_DONE)
        return Fail("cannot read the run log's profiles");
    for (const std::string& profile : profiles) {
        CSqliteStatement rows(m_db, "UPDATE run_log SET station = ?1 WHERE profile = ?2");
        if (!rows)
            return Fail("prepare");
        rows.Bind(1, StationName(profile));
        rows.Bind(2, profile);
        if (sqlite3_step(rows.stmt) != SQLITE_DONE)
            return Fail("cannot record the run log's station");
    }
    return true;
}

bool CSqliteStationDatabase::SchemaKnown(int64_t& found) {
    CSqliteStatement version(m_db, "PRAGMA user_version");
    if (!version)
        return Fail("cannot read the schema version");
    if (sqlite3_step(version.stmt) != SQLITE_ROW)
        return Fail("cannot read the schema version");
    found = sqlite3_column_int64(version.stmt, 0);
    if (found > kSchemaVersion) {
        m_error = "station database " + m_path + " has schema version " + std::to_string(found) +
                  ", newer than this program's " + std::to_string(kSchemaVersion) +
                  ": it is left untouched; use the program that wrote it, or another file";
        return false;
    }
    return true;
}

CSqliteStationDatabase::CSqliteStationDatabase(sqlite3* db, std::string path, std::string station)
    : m_db(db), m_path(std::move(path)), m_station(std::move(station)) {}

CSqliteStationDatabase::~CSqliteStationDatabase() {
    HandOverSpool();
    if (m_mover.joinable()) {
        {
            std::lock_guard queue(m_queueLock);
            m_stopMover = true;
        }
        m_queueChanged.notify_all();
        m_mover.join();
    }
    for (sqlite3_stmt* statement : m_prepared)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

std::string CSqliteStationDatabase::Error() const {
    std::lock_guard connection(m_connection);
    return m_error;
}

// Takes the reason from the connection's latest error, so it must be called before a ROLLBACK or
// another SQLite call replaces it. It returns false so that callers can return it directly.
bool CSqliteStationDatabase::Fail(const char* what) {
    m_error = std::string("station database ") + m_path + ": " + what + ": " + sqlite3_errmsg(m_db);
    return false;
}

bool CSqliteStationDatabase::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) {
        // A rollback gives the write lock back without passing the commit hook.
        if (m_releases && std::strcmp(sql, "ROLLBACK") == 0)
            m_releases->Count1();
        return true;
    }
    m_error = "station database " + m_path + ": " + (message ? message : sqlite3_errmsg(m_db));
    sqlite3_free(message);
    return false;
}

// Gives "pid start boot", the text stored in serial_runs.owner and taken apart again by
// OwnerAlive; the two must keep the same order.
std::string CSqliteStationDatabase::ThisProcess() {
    const long pid = static_cast<long>(::getpid());
    return std::to_string(pid) + " " + StartTime(pid) + " " + BootId();
}

// A pid alone proves nothing, since the system reuses it; the process counts as alive only if the
// boot id and the start time match as well.
bool CSqliteStationDatabase::OwnerAlive(const std::string& owner) {
    std::istringstream fields(owner);
    long pid = 0;
    std::string start, boot;
    if (!(fields >> pid >> start >> boot) || boot != BootId())
        return false;
    // For a pid that is gone StartTime is empty, which cannot equal start, because the extraction
    // above succeeds only with a non-empty word.
    return StartTime(pid) == start;
}

// The lowest number at or above ?1 in range ?2 that has no row: ?1 itself, or
// one past the first taken number whose successor is free. The ordered walk
// along the key stops at the first gap.
constexpr const char* kFree =
    "SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM serial_numbers WHERE range = ?2"
    " AND number = ?1) THEN ?1 ELSE (SELECT s.number + 1 FROM serial_numbers s"
    " WHERE s.range = ?2 AND s.number >= ?1 AND NOT EXISTS (SELECT 1 FROM serial_numbers t"
    " WHERE t.range = ?2 AND t.number = s.number + 1) ORDER BY s.number LIMIT 1) END";

std::optional<std::vector<CSerialEntry>> CSqliteStationDatabase::Reserve(
    const CSerialRequest& request) {
    std::lock_guard connection(m_connection);
    m_exhausted = false;
    if (request.sockets.empty())
        return std::vector<CSerialEntry>{};
    // The reservation is on the disk before its numbers go to a programmer, or a
    // power cut could give a number a device holds to the next run. It is
    // committed at NORMAL and the log flushed after the write lock is released:
    // programs sharing the file then flush side by side, where at FULL each
    // would flush in its turn holding the lock. Frames are appended, so the flush
    // takes every commit before this one with it, and no later commit outlives a
    // crash without this one; a checkpoint that has moved the frames into the
    // file since has flushed the file. A failed flush fails the reservation, and its
    // numbers stay reserved: an interrupted run, never a number given twice.
    if (!Step(Prepared::SynchronousNormal, "cannot set the journal's durability"))
        return std::nullopt;
    auto entries = ReserveNow(request);
    const bool flushed = entries && FlushLog();
    const std::string error = m_error;
    if (!Step(Prepared::SynchronousFull, "cannot set the journal's durability") || !flushed)
        return std::nullopt;
    m_error = error;
    return entries;
}

bool CSqliteStationDatabase::FlushLog() {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
        !log || !log->pMethods) {
        m_error = "station database " + m_path + ": the write-ahead log to flush is not open";
        return false;
    }
    const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK) {
        m_error = "station database " + m_path +
                  ": cannot flush the reservation to the disk: " + sqlite3_errstr(rc);
        return false;
    }
    return true;
}

std::optional<std::vector<CSerialEntry>> CSqliteStationDatabase::ReserveNow(
    const CSerialRequest& request) {
    if (!Exec("BEGIN IMMEDIATE"))
        return std::nullopt;
    auto rollback = [this] {
        const std::string error = m_error;
        Exec("ROLLBACK");
        m_error = error;
        return std::nullopt;
    };
    CSqliteStatement run(
        m_db, std::string("INSERT INTO serial_runs(owner, started) VALUES(?, ") + kNow + ")");
    if (!run)
        return Fail("prepare"), rollback();
    run.Bind(1, ThisProcess());
    if (sqlite3_step(run.stmt) != SQLITE_DONE)
        return Fail("cannot start a reservation"), rollback();
    const int64_t runId = sqlite3_last_insert_rowid(m_db);

    std::vector<CSerialEntry> entries;
    uint64_t candidate = request.from;
    for (const int socket : request.sockets) {
        CSqliteStatement next(m_db, kFree);
        if (!next)
            return Fail("prepare"), rollback();
        next.Bind(1, static_cast<int64_t>(candidate));
        next.Bind(2, request.range);
        if (sqlite3_step(next.stmt) != SQLITE_ROW)
            return Fail("cannot find a free number"), rollback();
        const uint64_t number = static_cast<uint64_t>(sqlite3_column_int64(next.stmt, 0));
        if (number > request.largest) {
            m_exhausted = true;
            m_error = "no free serial number left in the range " + request.range;
            return rollback();
        }
        CSqliteStatement insert(
            m_db,
            std::string("INSERT INTO serial_numbers(range, number, state, socket, device,"
                        " programmer, time, run, station) VALUES(?, ?, 'reserved', ?, ?, ?, ") +
                kNow + ", ?, ?)");
        if (!insert)
            return Fail("prepare"), rollback();
        insert.Bind(1, request.range);
        insert.Bind(2, static_cast<int64_t>(number));
        insert.Bind(3, static_cast<int64_t>(socket));
        insert.Bind(4, request.device);
        insert.Bind(5, request.programmer);
        insert.Bind(6, runId);
        insert.Bind(7, m_station);
        if (sqlite3_step(insert.stmt) != SQLITE_DONE)
            return Fail("cannot reserve a number"), rollback();
        CSerialEntry entry;
        entry.range = request.range;
        entry.number = number;
        entry.socket = socket;
        entry.device = request.device;
        entry.programmer = request.programmer;
        entry.run = runId;
        entry.station = m_station;
        entries.push_back(entry);
        candidate = number + 1;
    }
    if (!Exec("COMMIT"))
        return rollback();
    return entries;
}

bool CSqliteStationDatabase::Finish(int64_t run, const char* sql, const char* what,
                                    const CLogRow* record) {
    // NORMAL in WAL mode: the commit or release reaches the operating system
    // before this returns, so it outlives a killed program, but it is flushed to
    // the disk only with the next reservation of any program on the file (the
    // log is flushed in order) or the next checkpoint. An operating-system crash
    // or power cut before then loses it and leaves the run's numbers reserved, as
    // a run interrupted before it finished: the next reservation passes over
    // them, and Interrupted() shows them to the person, who decides. A number is
    // never given twice that way, and stations sharing the file wait for one
    // flush a device in place of two.
    if (!Step(Prepared::SynchronousNormal, "cannot set the journal's durability"))
        return false;
    const bool finished = FinishNow(run, sql, what, record);
    const std::string error = m_error;
    if (!Step(Prepared::SynchronousFull, "cannot set the journal's durability"))
        return false;
    m_error = error;
    return finished;
}

bool CSqliteStationDatabase::FinishNow(int64_t run, const char* sql, const char* what,
                                       const CLogRow* record) {
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    if (record && !OwnerGone(run, what)) {
        const std::string error = m_error;
        Exec("ROLLBACK");
        m_error = error;
        return false;
    }
    CSqliteStatement statement(m_db, sql);
    if (!statement) {
        Fail("prepare");
        Exec("ROLLBACK");
        return false;
    }
    statement.Bind(1, run);
    if (sqlite3_step(statement.stmt) != SQLITE_DONE) {
        Fail(what);
        Exec("ROLLBACK");
        return false;
    }
    if (sqlite3_changes(m_db) == 0) {
        m_error = "station database " + m_path + ": " + what + ": run " + std::to_string(run) +
                  " holds no reservation";
        Exec("ROLLBACK");
        return false;
    }
    if (record && !RecordDecision(*record)) {
        const std::string error = m_error;
        Exec("ROLLBACK");
        m_error = error;
        return false;
    }
    return Exec("COMMIT");
}

namespace {

constexpr const char* kCommitRun =
    "UPDATE serial_numbers SET state = 'committed', time = strftime('%Y-%m-%dT%H:%M:%fZ','now')"
    " WHERE run = ? AND state = 'reserved'";
constexpr const char* kReleaseRun =
    "DELETE FROM serial_numbers WHERE run = ? AND state = 'reserved'";
constexpr const char* kCannotCommit = "cannot commit the serial numbers";
constexpr const char* kCannotRelease = "cannot release the serial numbers";

}  // namespace

bool CSqliteStationDatabase::Commit(int64_t run) {
    std::lock_guard connection(m_connection);
    return Finish(run, kCommitRun, kCannotCommit);
}

bool CSqliteStationDatabase::Release(int64_t run) {
    std::lock_guard connection(m_connection);
    return Finish(run, kReleaseRun, kCannotRelease);
}

bool CSqliteStationDatabase::DecideGone(int64_t run, bool used, const CLogRow& record) {
    std::lock_guard connection(m_connection);
    return Finish(run, used ? kCommitRun : kReleaseRun, used ? kCannotCommit : kCannotRelease,
                  &record);
}

bool CSqliteStationDatabase::RecordDecision(const CLogRow& record) {
    CLogRow row = record;
    row.station = m_station;
    CSqliteStatement now(m_db, std::string("SELECT ") + kNow);
    if (!now)
        return Fail("prepare");
    if (sqlite3_step(now.stmt) != SQLITE_ROW)
        return Fail("cannot record the decision");
    row.time = now.Text(0);
    return InsertLogRowInTransaction(row);
}

bool CSqliteStationDatabase::OwnerGone(int64_t run, const char* what) {
    CSqliteStatement owner(m_db,
                           "SELECT r.owner, (SELECT n.station FROM serial_numbers n WHERE n.run ="
                           " r.id LIMIT 1) FROM serial_runs r WHERE r.id = ?");
    if (!owner)
        return Fail("prepare");
    owner.Bind(1, run);
    const int rc = sqlite3_step(owner.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return Fail(what);
    // No such run: the statement after this says it holds no reservation.
    if (rc == SQLITE_ROW && OwnerAlive(owner.Text(0))) {
        m_error = "station database " + m_path + ": " + what + ": run " + std::to_string(run) +
                  " of station " + owner.Text(1) +
                  " is still in progress: only its own program decides it";
        return false;
    }
    return true;
}

std::optional<std::vector<CSerialEntry>> CSqliteStationDatabase::Select(const char* sql,
                                                                        uint64_t from,
                                                                        uint64_t to) {
    CSqliteStatement statement(m_db, sql);
    if (!statement) {
        Fail("prepare");
        return std::nullopt;
    }
    // SQLite integers are signed: "to the end" must not become -1.
    constexpr uint64_t kLargest = INT64_MAX;
    statement.Bind(1, static_cast<int64_t>(std::min(from, kLargest)));
    statement.Bind(2, static_cast<int64_t>(std::min(to, kLargest)));
    std::vector<CSerialEntry> entries;
    int rc;
    while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
        CSerialEntry entry;
        entry.range = statement.Text(0);
        entry.number = static_cast<uint64_t>(sqlite3_column_int64(statement.stmt, 1));
        entry.state = statement.Text(2) == "committed" ? CSerialEntry::State::Committed
                                                       : CSerialEntry::State::Reserved;
        entry.socket = sqlite3_column_int(statement.stmt, 3);
        entry.device = statement.Text(4);
        entry.programmer = statement.Text(5);
        entry.time = statement.Text(6);
        entry.run = sqlite3_column_int64(statement.stmt, 7);
        entry.station = statement.Text(8);
        entries.push_back(std::move(entry));
    }
    if (rc != SQLITE_DONE) {
        Fail("cannot read the journal");
        return std::nullopt;
    }
    return entries;
}

std::optional<std::vector<CSerialEntry>> CSqliteStationDatabase::List(uint64_t from, uint64_t to) {
    std::lock_guard connection(m_connection);
    return Select(
        "SELECT range, number, state, socket, device, programmer, time, run, station"
        " FROM serial_numbers WHERE number BETWEEN ?1 AND ?2 ORDER BY range, number",
        from, to);
}

std::optional<std::vector<CSerialEntry>> CSqliteStationDatabase::Interrupted() {
    return Gone(true);
}

std::optional<std::vector<CSerialEntry>> CSqliteStationDatabase::InterruptedElsewhere() {
    return Gone(false);
}

std::optional<std::vector<CSerialEntry>> CSqliteStationDatabase::Gone(bool mine) {
    std::lock_guard connection(m_connection);
    auto reserved = Select(
        "SELECT s.range, s.number, s.state, s.socket, s.device, s.programmer, s.time, s.run,"
        " s.station FROM serial_numbers s WHERE s.state = 'reserved' AND s.number BETWEEN ?1 AND ?2"
        " ORDER BY s.run, s.number",
        0, INT64_MAX);
    if (!reserved)
        return std::nullopt;
    std::vector<CSerialEntry> interrupted;
    int64_t checkedRun = -1;
    bool alive = false;
    for (CSerialEntry& entry : *reserved) {
        if (entry.run != checkedRun) {
            checkedRun = entry.run;
            CSqliteStatement owner(m_db, "SELECT owner FROM serial_runs WHERE id = ?");
            if (!owner) {
                Fail("prepare");
                return std::nullopt;
            }
            owner.Bind(1, entry.run);
            alive = sqlite3_step(owner.stmt) == SQLITE_ROW && OwnerAlive(owner.Text(0));
        }
        if (!alive && (entry.station == m_station) == mine)
            interrupted.push_back(std::move(entry));
    }
    return interrupted;
}

std::optional<bool> CSqliteStationDatabase::IsCommitted(const std::string& range, uint64_t number) {
    std::lock_guard connection(m_connection);
    CSqliteStatement statement(m_db,
                               "SELECT 1 FROM serial_numbers WHERE range = ? AND number = ?"
                               " AND state = 'committed'");
    if (!statement) {
        Fail("prepare");
        return std::nullopt;
    }
    statement.Bind(1, range);
    statement.Bind(2, static_cast<int64_t>(number));
    const int rc = sqlite3_step(statement.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        Fail("cannot read the journal");
        return std::nullopt;
    }
    return rc == SQLITE_ROW;
}

std::optional<uint64_t> CSqliteStationDatabase::FirstUnused(const std::string& range,
                                                            uint64_t from) {
    std::lock_guard connection(m_connection);
    CSqliteStatement next(m_db, kFree);
    if (!next) {
        Fail("prepare");
        return std::nullopt;
    }
    next.Bind(1, static_cast<int64_t>(from));
    next.Bind(2, range);
    if (sqlite3_step(next.stmt) != SQLITE_ROW) {
        Fail("cannot find a free number");
        return std::nullopt;
    }
    return static_cast<uint64_t>(sqlite3_column_int64(next.stmt, 0));
}
