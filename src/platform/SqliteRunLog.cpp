// The run log's half of the station database: the spools of finished commands,
// their moving thread, and the rows' way into and out of the file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

#include "common/StationName.h"
#include "platform/RunLogSpool.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteStationDatabase.h"

namespace {

// The run log's columns after id, in the order of the rows' fields.
constexpr const char* kLogColumns =
    "time, kind, text, profile, port, device_path, model, programmer_serial, device,"
    " data_file, operator, work_order, command, name, status, status_text,"
    " occupied_sockets, failed_sockets, caption, buttons, answer, serials, image_path,"
    " image_size, image_sha256, checksum, station";

constexpr int kLogFields = 27;

// A row's fields as parameters first + 1 ... first + kLogFields of an insert.
// The texts are bound in place: the row outlives the statement's step.
void BindLogRow(sqlite3_stmt* insert, int first, const CLogRowView& row) {
    int i = first;
    auto text = [insert, &i](std::string_view value) {
        sqlite3_bind_text(insert, ++i, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    };
    auto number = [insert, &i](int64_t value) { sqlite3_bind_int64(insert, ++i, value); };
    for (std::string_view field :
         {row.time, row.kind, row.text, row.profile, row.port, row.devicePath, row.model,
          row.programmerSerial, row.device, row.dataFile, row.operatorName, row.workOrder})
        text(field);
    number(row.command);
    text(row.name);
    if (row.hasStatus)
        number(row.status);
    else
        sqlite3_bind_null(insert, ++i);
    text(row.statusText);
    number(row.occupiedSockets);
    number(row.failedSockets);
    for (std::string_view field :
         {row.caption, row.buttons, row.answer, row.serials, row.imagePath})
        text(field);
    number(static_cast<int64_t>(std::min<uint64_t>(row.imageSize, INT64_MAX)));
    text(row.imageSha256);
    text(row.checksum);
    // A row without its station is this host's, of the row's own profile: a
    // spool left by a dead program may be moved in by one of another profile.
    if (row.station.empty()) {
        const std::string station = StationName(std::string(row.profile));
        sqlite3_bind_text(insert, ++i, station.data(), static_cast<int>(station.size()),
                          SQLITE_TRANSIENT);
    } else {
        text(row.station);
    }
}

// "INSERT INTO run_log(...) VALUES(?, ...), ..." for rows rows.
std::string LogInsert(size_t rows) {
    std::string row = "(?";
    for (int i = 1; i < kLogFields; ++i)
        row += ", ?";
    row += ")";
    std::string sql = std::string("INSERT INTO run_log(") + kLogColumns + ") VALUES" + row;
    for (size_t i = 1; i < rows; ++i)
        sql += ", " + row;
    return sql;
}

// The whole file from its start.
std::string FileText(int fd) {
    std::string text;
    char chunk[65536];
    ssize_t got;
    off_t at = 0;
    while ((got = ::pread(fd, chunk, sizeof chunk, at)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
        at += got;
    }
    return text;
}

std::string SpoolDirectory(const std::string& database) {
    return database + "-spool";
}

}  // namespace

sqlite3_stmt* CSqliteStationDatabase::PreparedStatement(Prepared which) {
    // A batch line's rows take a few microseconds to write: parsing these texts
    // again for every command would cost more than the rows.
    static constexpr const char* kSql[] = {
        "PRAGMA synchronous=NORMAL",
        "PRAGMA synchronous=FULL",
        "BEGIN IMMEDIATE",
        "COMMIT",
        "ROLLBACK",
        nullptr,  // the inserts, made from the column list
        nullptr,
        "INSERT OR REPLACE INTO run_log_spool(name, moved) VALUES(?1, ?2)",
        "DELETE FROM run_log_spool WHERE name = ?1",
    };
    sqlite3_stmt*& statement = m_prepared[static_cast<size_t>(which)];
    if (statement)
        return statement;
    const std::string sql = which == Prepared::InsertLogRow    ? LogInsert(1)
                            : which == Prepared::InsertLogRows ? LogInsert(kRowsAStatement)
                                                               : kSql[static_cast<size_t>(which)];
    if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        Fail("prepare");
        statement = nullptr;
    }
    return statement;
}

bool CSqliteStationDatabase::Step(Prepared which, const char* what) {
    sqlite3_stmt* statement = PreparedStatement(which);
    if (!statement)
        return false;
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    // As in Exec: a rollback gives the write lock back past the commit hook.
    if (which == Prepared::Rollback && rc == SQLITE_DONE && m_releases)
        m_releases->Count1();
    return rc == SQLITE_DONE || rc == SQLITE_ROW || Fail(what);
}

bool CSqliteStationDatabase::AppendLog(const std::vector<CLogRow>& rows) {
    if (rows.empty())
        return true;
    if (!MoverError())
        return false;
    // Without a spool the rows go straight in, one transaction a command.
    if (!OpenSpool())
        return AppendLogRows(rows);
    SpoolRecord(m_record, m_spoolRecord + 1, rows);
    if (m_spoolMap && m_spoolBytes + m_record.size() > kSpoolMapBytes) {
        // A full mapping goes to be moved in, and a new spool takes the record.
        HandOverSpool();
        if (!OpenSpool())
            return AppendLogRows(rows);
    }
    if (m_spoolMap && m_spoolBytes + m_record.size() <= kSpoolMapBytes) {
        // A store into the shared mapping is the file's page in the kernel, kept
        // when the process is killed, without a system call.
        std::memcpy(m_spoolMap + m_spoolBytes, m_record.data(), m_record.size());
        return Spooled();
    }
    if (m_spoolMap)
        return AppendLogRows(rows);
    size_t written = 0;
    while (written < m_record.size()) {
        const ssize_t n = ::write(m_spool, m_record.data() + written, m_record.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A record cut short would end a later reading before the records
            // after it: it goes, and the rows go straight in. Where it cannot
            // go, the spool is moved in as it is (its reading ends at the cut
            // record, after every row before it) and a new spool takes what
            // follows.
            if (::ftruncate(m_spool, static_cast<off_t>(m_spoolBytes)) != 0)
                HandOverSpool();
            return AppendLogRows(rows);
        }
        written += static_cast<size_t>(n);
    }
    return Spooled();
}

bool CSqliteStationDatabase::Spooled() {
    ++m_spoolRecord;
    m_spoolBytes += m_record.size();
    ++m_spooledCommands;
    if (m_spooledCommands < kMoveCommands &&
        std::chrono::steady_clock::now() - m_lastMove < kMoveInterval)
        return true;
    // While the thread still moves the last spool in, this one goes on filling:
    // it then goes in one transaction rather than many, and no further spool
    // file is made (each new one costs its pages' first faults and its removal).
    {
        std::lock_guard queue(m_queueLock);
        if (m_moving || !m_jobs.empty())
            return true;
    }
    HandOverSpool();
    return true;
}

bool CSqliteStationDatabase::AppendLogRows(const std::vector<CLogRow>& rows) {
    // After every row spooled before them, so the log keeps the order of events.
    if (!MoveSpooled())
        return false;
    const std::vector<CLogRowView> views(rows.begin(), rows.end());
    std::lock_guard connection(m_connection);
    return InsertLogRows(views, "", 0);
}

void CSqliteStationDatabase::HandOverSpool() {
    m_lastMove = std::chrono::steady_clock::now();
    if (m_spool < 0)
        return;
    SpoolJob job{{m_spool, m_spoolName, m_spoolMap}, m_spoolBytes, m_spoolRecord};
    m_spool = -1;
    m_spoolMap = nullptr;
    m_spoolName.clear();
    m_spoolBytes = 0;
    m_spooledCommands = 0;
    {
        std::lock_guard queue(m_queueLock);
        m_jobs.push_back(std::move(job));
    }
    if (!m_mover.joinable())
        m_mover = std::thread([this] { Move(); });
    m_queueChanged.notify_all();
}

void CSqliteStationDatabase::Move() {
    std::unique_lock queue(m_queueLock);
    for (;;) {
        m_queueChanged.wait(queue, [this] { return m_stopMover || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            queue.unlock();
            RemoveFreeSpools();
            return;
        }
        SpoolJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_moving = true;
        queue.unlock();
        const std::string failure = MoveJob(job);
        queue.lock();
        m_moving = false;
        if (!failure.empty() && m_moveError.empty())
            m_moveError = failure;
        m_queueChanged.notify_all();
    }
}

std::string CSqliteStationDatabase::MoveJob(SpoolJob& job) {
    // A mapped spool's rows are read where the program stored them.
    const std::string read = job.spool.map ? std::string() : FileText(job.spool.fd);
    const std::string_view spool =
        job.spool.map ? std::string_view(job.spool.map, job.bytes) : std::string_view(read);
    uint64_t last = 0;
    const std::vector<CLogRowView> rows = SpooledRows(spool, 0, last);
    std::string failure;
    bool moved = false;
    {
        std::lock_guard connection(m_connection);
        const std::string error = m_error;
        if (!InsertLogRows(rows, job.spool.name, job.lastRecord))
            failure = m_error;
        else
            moved = true;
        m_error = error;
    }
    if (moved && job.spool.map) {
        // Written again from its start: its records are all in, and the mark of
        // the last one moved tells them from the records that will follow. Its
        // pages are then already the program's, without a fault or a new file.
        std::lock_guard queue(m_queueLock);
        m_freeSpools.push_back(job.spool);
        return failure;
    }
    if (moved)
        RemoveSpool(job.spool);
    // A spool whose rows could not go in stays, its lock free, for the next
    // program to move in.
    if (job.spool.map)
        ::munmap(job.spool.map, kSpoolMapBytes);
    ::close(job.spool.fd);
    return failure;
}

void CSqliteStationDatabase::RemoveSpool(const Spool& spool) {
    std::lock_guard connection(m_connection);
    const std::string error = m_error;
    // Unlinked before its row goes: a crash between the two leaves a row for no
    // file, never a file whose rows would come in again.
    if (::unlink((SpoolDirectory(m_path) + "/" + spool.name).c_str()) == 0)
        ForgetSpool(spool.name);
    m_error = error;
}

void CSqliteStationDatabase::RemoveFreeSpools() {
    std::vector<Spool> spools;
    {
        std::lock_guard queue(m_queueLock);
        spools.swap(m_freeSpools);
    }
    for (const Spool& spool : spools) {
        RemoveSpool(spool);
        ::munmap(spool.map, kSpoolMapBytes);
        ::close(spool.fd);
    }
}

bool CSqliteStationDatabase::MoverError() {
    std::string failure;
    {
        std::lock_guard queue(m_queueLock);
        failure = m_moveError;
    }
    if (failure.empty())
        return true;
    std::lock_guard connection(m_connection);
    m_error = failure;
    return false;
}

bool CSqliteStationDatabase::MoveSpooled() {
    HandOverSpool();
    {
        std::unique_lock queue(m_queueLock);
        m_queueChanged.wait(queue, [this] { return m_jobs.empty() && !m_moving; });
    }
    return MoverError();
}

void CSqliteStationDatabase::MapSpool() {
    // Reserved on the disk first, so that a full disk fails here rather than
    // as a signal at a store into the mapping.
    if (::posix_fallocate(m_spool, 0, static_cast<off_t>(kSpoolMapBytes)) != 0)
        return;
    void* map = ::mmap(nullptr, kSpoolMapBytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_spool, 0);
    if (map == MAP_FAILED) {
        // Written from its start instead: records after the reserved zeros
        // would never be read.
        if (::ftruncate(m_spool, 0) != 0) {
            ::close(m_spool);
            m_spool = -1;
        }
        return;
    }
    m_spoolMap = static_cast<char*>(map);
}

bool CSqliteStationDatabase::OpenSpool() {
    if (m_spool >= 0)
        return true;
    {
        std::lock_guard queue(m_queueLock);
        if (!m_freeSpools.empty()) {
            const Spool spool = m_freeSpools.back();
            m_freeSpools.pop_back();
            m_spool = spool.fd;
            m_spoolName = spool.name;
            m_spoolMap = spool.map;
            return true;
        }
    }
    const std::string directory = SpoolDirectory(m_path);
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string name = std::to_string(::getpid()) + "-" + std::to_string(random()) +
                                 std::to_string(random()) + ".spool";
        const std::string path = directory + "/" + name;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Another program may take the new file for a dead one's before the lock
        // is held, and remove it: then it is made again.
        struct stat info {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            m_spool = fd;
            m_spoolName = name;
            MapSpool();
            return m_spool >= 0;
        }
        ::close(fd);
    }
    return false;
}

bool CSqliteStationDatabase::ForgetSpool(const std::string& name) {
    sqlite3_stmt* forget = PreparedStatement(Prepared::ForgetSpool);
    if (!forget)
        return false;
    sqlite3_bind_text(forget, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    return Step(Prepared::SynchronousNormal, "cannot set the run log's durability") &&
           Step(Prepared::ForgetSpool, "cannot forget a spool") &&
           Step(Prepared::SynchronousFull, "cannot set the journal's durability");
}

void CSqliteStationDatabase::RecoverSpools() {
    const std::string directory = SpoolDirectory(m_path);
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.ends_with(".spool") && name != m_spoolName)
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = directory + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // A held lock is a live program's; a file already unlinked was moved in
        // by another program that got the lock first.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        const std::string spool = FileText(fd);
        CSqliteStatement moved(m_db, "SELECT moved FROM run_log_spool WHERE name = ?");
        uint64_t movedRecord = 0;
        if (moved) {
            moved.Bind(1, name);
            if (sqlite3_step(moved.stmt) == SQLITE_ROW)
                movedRecord = static_cast<uint64_t>(sqlite3_column_int64(moved.stmt, 0));
        }
        uint64_t last = 0;
        const std::vector<CLogRowView> rows = SpooledRows(spool, movedRecord, last);
        // Unlinked before its row goes: a crash between the two leaves a row
        // for no file, never a file whose rows would come in again.
        if (InsertLogRows(rows, name, last) && ::unlink(path.c_str()) == 0)
            ForgetSpool(name);
        ::close(fd);
    }
}

bool CSqliteStationDatabase::InsertLogRows(const std::vector<CLogRowView>& rows,
                                           const std::string& spool, uint64_t movedRecord) {
    // NORMAL in WAL mode: a commit reaches the operating system before this
    // returns, so the rows outlive a killed program, but it is not flushed to
    // the disk; the journal's next commit at FULL flushes them with it.
    if (!Step(Prepared::SynchronousNormal, "cannot set the run log's durability"))
        return false;
    const bool inserted = InsertLogRowsNow(rows, spool, movedRecord);
    const std::string error = m_error;
    // Back to FULL, the connection's own setting: the journal chooses its
    // durability per statement, and never the log's by accident.
    if (!Step(Prepared::SynchronousFull, "cannot set the journal's durability"))
        return false;
    m_error = error;
    return inserted;
}

bool CSqliteStationDatabase::InsertLogRowsNow(const std::vector<CLogRowView>& rows,
                                              const std::string& spool, uint64_t movedRecord) {
    if (!Step(Prepared::Begin, "cannot begin writing the run log"))
        return false;
    auto rollback = [this] {
        const std::string error = m_error;
        Step(Prepared::Rollback, "cannot roll back");
        m_error = error;
        return false;
    };
    // Many rows a statement: SQLite's work for a statement (and AUTOINCREMENT's
    // update of the sequence) is then shared by kRowsAStatement rows.
    size_t done = 0;
    while (done < rows.size()) {
        const bool many = rows.size() - done >= kRowsAStatement;
        sqlite3_stmt* const insert =
            PreparedStatement(many ? Prepared::InsertLogRows : Prepared::InsertLogRow);
        if (!insert)
            return rollback();
        const size_t count = many ? kRowsAStatement : 1;
        for (size_t r = 0; r < count; ++r)
            BindLogRow(insert, static_cast<int>(r * kLogFields), rows[done + r]);
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (rc != SQLITE_DONE)
            return Fail("cannot append to the run log"), rollback();
        done += count;
    }
    if (!spool.empty()) {
        sqlite3_stmt* const mark = PreparedStatement(Prepared::MovedRecord);
        if (!mark)
            return rollback();
        sqlite3_bind_text(mark, 1, spool.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(mark, 2,
                           static_cast<int64_t>(std::min<uint64_t>(movedRecord, INT64_MAX)));
        if (!Step(Prepared::MovedRecord, "cannot mark the spool's rows moved"))
            return rollback();
    }
    if (!Step(Prepared::Commit, "cannot commit the run log"))
        return rollback();
    return true;
}

bool CSqliteStationDatabase::InsertLogRowInTransaction(const CLogRow& row) {
    sqlite3_stmt* const insert = PreparedStatement(Prepared::InsertLogRow);
    if (!insert)
        return false;
    BindLogRow(insert, 0, CLogRowView(row));
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    return rc == SQLITE_DONE || Fail("cannot append to the run log");
}

bool CSqliteStationDatabase::ReadLog(const std::string& since,
                                     const std::function<bool(const CLogRow&)>& each) {
    if (!MoveSpooled())
        return false;
    std::lock_guard connection(m_connection);
    CSqliteStatement select(m_db, std::string("SELECT id, ") + kLogColumns +
                                      " FROM run_log WHERE time >= ? ORDER BY time, id");
    if (!select)
        return Fail("prepare");
    select.Bind(1, since);
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
        CLogRow row;
        row.id = sqlite3_column_int64(select.stmt, 0);
        int c = 0;
        for (std::string* text :
             {&row.time, &row.kind, &row.text, &row.profile, &row.port, &row.devicePath, &row.model,
              &row.programmerSerial, &row.device, &row.dataFile, &row.operatorName, &row.workOrder})
            *text = select.Text(++c);
        row.command = static_cast<unsigned>(sqlite3_column_int64(select.stmt, ++c));
        row.name = select.Text(++c);
        row.hasStatus = sqlite3_column_type(select.stmt, ++c) != SQLITE_NULL;
        row.status = static_cast<uint16_t>(sqlite3_column_int(select.stmt, c));
        row.statusText = select.Text(++c);
        row.occupiedSockets = static_cast<uint16_t>(sqlite3_column_int(select.stmt, ++c));
        row.failedSockets = static_cast<uint16_t>(sqlite3_column_int(select.stmt, ++c));
        for (std::string* text :
             {&row.caption, &row.buttons, &row.answer, &row.serials, &row.imagePath})
            *text = select.Text(++c);
        row.imageSize = static_cast<uint64_t>(sqlite3_column_int64(select.stmt, ++c));
        row.imageSha256 = select.Text(++c);
        row.checksum = select.Text(++c);
        row.station = select.Text(++c);
        if (!each(row))
            return true;
    }
    if (rc != SQLITE_DONE)
        return Fail("cannot read the run log");
    return true;
}

std::optional<int64_t> CSqliteStationDatabase::TrimLog(int keepDays) {
    if (!MoveSpooled())
        return std::nullopt;
    std::lock_guard connection(m_connection);
    // The rows' times and SQLite's are the same text form, so they compare as text.
    const std::string older =
        " FROM run_log WHERE time < strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || ? || ' days')";
    const int64_t days = std::max(keepDays, 0);
    // The write lock is taken once at the start, trim or not, so that a file this
    // run cannot write is told at its start, before anything else is. A file
    // opened read-only whose WAL and shared-memory files are read-only too
    // grants the lock all the same (its writes fail later, on the mover's
    // thread), so the connection's own mode is asked first.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        m_error = "station database " + m_path + ": " + sqlite3_errstr(SQLITE_READONLY);
        return std::nullopt;
    }
    if (!Exec("BEGIN IMMEDIATE"))
        return std::nullopt;
    Exec("ROLLBACK");
    // Looked for first: most starts find nothing to trim, and the delete would
    // take the write lock, for which stations sharing the file queue.
    CSqliteStatement any(m_db, "SELECT EXISTS(SELECT 1" + older + ")");
    if (!any) {
        Fail("prepare");
        return std::nullopt;
    }
    any.Bind(1, days);
    if (sqlite3_step(any.stmt) != SQLITE_ROW) {
        Fail("cannot trim the run log");
        return std::nullopt;
    }
    if (sqlite3_column_int(any.stmt, 0) == 0)
        return 0;
    CSqliteStatement trim(m_db, "DELETE" + older);
    if (!trim) {
        Fail("prepare");
        return std::nullopt;
    }
    trim.Bind(1, days);
    // At the log's durability, as its rows were written.
    if (!Step(Prepared::SynchronousNormal, "cannot set the run log's durability"))
        return std::nullopt;
    const bool trimmed = sqlite3_step(trim.stmt) == SQLITE_DONE || Fail("cannot trim the run log");
    const std::string error = m_error;
    if (!Step(Prepared::SynchronousFull, "cannot set the journal's durability") || !trimmed) {
        if (!trimmed)
            m_error = error;
        return std::nullopt;
    }
    return sqlite3_changes(m_db);
}
