// The run log's half of the PostgreSQL station database, with the spool that
// keeps its rows while the server is away.
#include "platform/PostgresStationDatabase.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/BaseDirectories.h"
#include "platform/PostgresStatement.h"
#include "platform/SqliteStationDatabase.h"

namespace {

// The order is a contract: BindLogRow binds in it, LogInsert names it and ReadLog reads by
// position, so a column added here has to be added at the same place in both of them. These are 27
// columns; spool_key makes the 28th value.
constexpr const char* kLogColumns =
    "time, kind, text, profile, port, device_path, model, programmer_serial, device,"
    " data_file, operator, work_order, command, name, status, status_text,"
    " occupied_sockets, failed_sockets, caption, buttons, answer, serials, image_path,"
    " image_size, image_sha256, checksum, station";
// The values of a row: its columns and the spool key.
constexpr size_t kLogValues = 28;
// Well within the 65,535 values a statement may bind.
constexpr size_t kLogRowsPerStatement = 1000;

using postgres::Clamped;
using postgres::ExecDiscarding;
using postgres::Params;
using postgres::Result;

// Binds the kLogValues values of one row, in the order of kLogColumns and then the key. Called
// once per row on the same Params, so each call continues the numbering where the last one ended.
void BindLogRow(Params& params, const CLogRow& row, const std::string& station,
                const std::string& spoolKey) {
    params.Text(row.time).Text(row.kind);
    for (const std::string* text :
         {&row.text, &row.profile, &row.port, &row.devicePath, &row.model, &row.programmerSerial,
          &row.device, &row.dataFile, &row.operatorName, &row.workOrder})
        params.Bytes(*text);
    params.Int(row.command).Bytes(row.name);
    // A null status keeps "no status" apart from a status of 0; ReadLog turns it back into
    // hasStatus.
    if (row.hasStatus)
        params.Int(row.status);
    else
        params.NullInt();
    params.Bytes(row.statusText).Int(row.occupiedSockets).Int(row.failedSockets);
    for (const std::string* text :
         {&row.caption, &row.buttons, &row.answer, &row.serials, &row.imagePath})
        params.Bytes(*text);
    params.Int(Clamped(row.imageSize)).Bytes(row.imageSha256).Bytes(row.checksum);
    params.Text(station);
    // Null for a row sent directly: nulls do not collide under a UNIQUE constraint, so such rows
    // are all inserted. A spooled row's key joins the station, the spool's path, the row's time
    // and its id there, which come out the same each time the file is sent.
    if (spoolKey.empty())
        params.NullText();
    else
        params.Text(station + " " + spoolKey + " " + row.time + " " + std::to_string(row.id));
}

// "INSERT INTO run_log(...) VALUES($1, ...), ..." for count rows, a row kept
// once by its spool key.
std::string LogInsert(size_t count) {
    std::string sql = std::string("INSERT INTO run_log(") + kLogColumns + ", spool_key) VALUES";
    for (size_t k = 0; k < count; ++k) {
        // Row k takes the numbers from k * 28 + 1: the first row is ($1,...,$28), the second
        // ($29,...,$56).
        for (size_t value = 1; value <= kLogValues; ++value)
            sql += (value == 1 ? (k == 0 ? "($" : ",($") : ",$") +
                   std::to_string(k * kLogValues + value);
        sql += ")";
    }
    return sql + " ON CONFLICT (spool_key) DO NOTHING";
}

}  // namespace

// True means that the rows are on the server or in this process's local spool; false leaves the
// reason in m_error. Rows go to the spool when the connection is down, while an error on a working
// connection is returned to the caller.
bool CPostgresStationDatabase::AppendLog(const std::vector<CLogRow>& rows) {
    if (rows.empty())
        return true;
    // Within the pause set below after a failed reset, rows go straight to the spool, so that not
    // every command waits for another connection attempt.
    if (std::chrono::steady_clock::now() < m_serverAwayUntil)
        return Spool(rows);
    if (!m_ready) {
        // A schema of another version, or no right to it, is no reason to wait.
        if (!Ready())
            return PQstatus(m_connection) != CONNECTION_OK && Spool(rows);
    } else if (PQstatus(m_connection) != CONNECTION_OK) {
        // The reset opens a new server session, which has none of the old one's session state;
        // hence HoldSession must succeed as well before the connection is used.
        PQreset(m_connection);
        if (PQstatus(m_connection) != CONNECTION_OK || !HoldSession()) {
            m_serverAwayUntil = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            return Spool(rows);
        }
    }
    // What waited for the server goes first, so that the log stays in order.
    if (m_spool || ::access(SpoolPath(::getpid()).c_str(), F_OK) == 0) {
        // FlushSpool opens the file itself and removes it once sent, so this handle is closed
        // first. A later Spool opens the file anew.
        m_spool.reset();
        // If the connection broke during the flush, the new rows join the old ones in the spool,
        // behind them. With the connection still up, the call fails and the new rows are not sent
        // ahead of the old.
        if (!FlushSpool(SpoolPath(::getpid())))
            return ConnectionLost() && Spool(rows);
    }
    if (SendLog(rows, ""))
        return true;
    return ConnectionLost() && Spool(rows);
}

// One file per station and process: station "A/B" in process 42 gives run-log-spool-A_B-42.db. The
// slash is replaced because it would otherwise name a subdirectory.
std::string CPostgresStationDatabase::SpoolPath(long pid) const {
    std::string station = m_station;
    for (char& c : station)
        if (c == '/')
            c = '_';
    return XdgBaseDirectory("XDG_DATA_HOME", ".local/share") + "/vantor/run-log-spool-" + station +
           "-" + std::to_string(pid) + ".db";
}

bool CPostgresStationDatabase::Spool(const std::vector<CLogRow>& rows) {
    // Kept from before the local file is tried, so that a failure here reports both why the server
    // was not reached and why the file failed.
    const std::string lost = m_error;
    if (!m_spool) {
        std::string error;
        m_spool = CSqliteStationDatabase::Open(SpoolPath(::getpid()), error);
        if (!m_spool) {
            m_error = lost + "; the rows cannot be kept locally either: " + error;
            return false;
        }
    }
    if (!m_spool->AppendLog(rows)) {
        m_error = lost + "; the rows cannot be kept locally either: " + m_spool->Error();
        return false;
    }
    return true;
}

// A missing file counts as sent. On failure the file stays with its rows, and m_error tells why.
bool CPostgresStationDatabase::FlushSpool(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0)
        return true;
    std::string error;
    auto spool = CSqliteStationDatabase::Open(path, error);
    if (!spool) {
        m_error = "the run log's spool " + path + " cannot be read: " + error;
        return false;
    }
    std::vector<CLogRow> rows;
    if (!spool->ReadLog("", [&rows](const CLogRow& row) {
            rows.push_back(row);
            return true;
        })) {
        m_error = spool->Error();
        return false;
    }
    // Closed before sending, as the rows are all in memory and the file is to be removed.
    spool.reset();
    // The key tells the server a row it already has: a flush that was cut off
    // after its commit sends the rows again, and they are kept once.
    if (!SendLog(rows, path))
        return false;
    // Reached after SendLog has succeeded, so the local copy goes once the server has committed
    // the rows.
    CSqliteStationDatabase::Remove(path);
    return true;
}

// Sends what earlier processes of this station left behind, finding their files by name and
// skipping those whose process still runs.
void CPostgresStationDatabase::FlushLeftSpools() {
    const std::string own = SpoolPath(0);
    const std::string directory = own.substr(0, own.rfind('/'));
    // The 5 takes off the slash and "0.db", the end of the path made for pid 0, leaving for
    // example "run-log-spool-A_B-".
    const std::string prefix = own.substr(directory.size() + 1, own.size() - directory.size() - 5);
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    // Collected first and sent after the directory is closed, since FlushSpool removes files from
    // it.
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 4 ||
            name.compare(name.size() - 3, 3, ".db") != 0)
            continue;
        // A name with no number after the prefix, such as that of a station whose name merely
        // starts like this one, gives 0 and is passed over.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 delivers nothing and just tests for the process. ESRCH alone means it is gone;
        // EPERM means it runs under another user, and its spool is left to it.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            left.push_back(directory + "/" + name);
    }
    ::closedir(dir);
    // A spool that cannot be sent now stays for the next start.
    for (const std::string& path : left)
        FlushSpool(path);
}

// All rows are stored or none: 2500 rows go as statements of 1000, 1000 and 500 between BEGIN and
// COMMIT. On failure AppendLog can therefore spool the whole list again.
bool CPostgresStationDatabase::SendLog(const std::vector<CLogRow>& rows,
                                       const std::string& spoolKey) {
    // Many rows a statement: a round trip a row made a spool of thousands take
    // seconds. A command's rows fit one statement, which is its own transaction.
    const bool several = rows.size() > kLogRowsPerStatement;
    // Saves m_error around the ROLLBACK, so that the caller sees the error that caused it.
    // Returning false lets the failure paths end in one expression.
    auto rollback = [this, several] {
        const std::string error = m_error;
        if (several)
            ExecDiscarding(m_connection, "ROLLBACK");
        m_error = error;
        return false;
    };
    if (several) {
        Result begin(PQexec(m_connection, "BEGIN"));
        if (!begin.Ok())
            return Fail("cannot begin writing the run log", begin.result);
    }
    // A full statement binds 1000 * 28 = 28,000 values.
    for (size_t first = 0; first < rows.size(); first += kLogRowsPerStatement) {
        const size_t count = std::min(kLogRowsPerStatement, rows.size() - first);
        Params params;
        for (size_t k = 0; k < count; ++k)
            BindLogRow(params, rows[first + k], m_station, spoolKey);
        Result insert(params.Exec(m_connection, LogInsert(count)));
        if (!insert.Ok())
            return Fail("cannot append to the run log", insert.result), rollback();
    }
    if (several) {
        Result commit(PQexec(m_connection, "COMMIT"));
        if (!commit.Ok())
            return Fail("cannot commit the run log", commit.result), rollback();
    }
    return true;
}

// Sends one row as its own transaction, with neither reconnection nor spooling. The statement's
// text is built at the first call and reused.
bool CPostgresStationDatabase::InsertLogRow(const CLogRow& row, const std::string& spoolKey) {
    static const std::string sql = LogInsert(1);
    Params params;
    BindLogRow(params, row, m_station, spoolKey);
    Result insert(params.Exec(m_connection, sql));
    return insert.Ok() || Fail("cannot append to the run log", insert.result);
}

// Passes rows from since onwards to the callback, oldest first, with the id settling equal times.
// The callback runs inside the open transaction on m_connection, so it must not begin or end one
// there. Its returning false stops the reading, which still counts as success.
bool CPostgresStationDatabase::ReadLog(const std::string& since,
                                       const std::function<bool(const CLogRow&)>& each) {
    auto rollback = [this] {
        const std::string error = m_error;
        ExecDiscarding(m_connection, "ROLLBACK");
        m_error = error;
        return false;
    };
    // The cursor is declared without WITH HOLD, so it lives only inside a transaction.
    Result begin(PQexec(m_connection, "BEGIN"));
    if (!begin.Ok())
        return Fail("cannot read the run log", begin.result);
    // A cursor, so that a long log is fetched a page at a time.
    Result declare(Params().Text(since).Exec(
        m_connection, std::string("DECLARE run_log_rows NO SCROLL CURSOR FOR SELECT id, ") +
                          kLogColumns + " FROM run_log WHERE time >= $1 ORDER BY time, id"));
    if (!declare.Ok())
        return Fail("cannot read the run log", declare.result), rollback();
    for (;;) {
        Result page(PQexec(m_connection, "FETCH 500 FROM run_log_rows"));
        if (!page.Ok())
            return Fail("cannot read the run log", page.result), rollback();
        // An empty page, not a short one, marks the end: 700 rows take fetches of 500, 200 and 0.
        if (page.Rows() == 0)
            break;
        for (int i = 0; i < page.Rows(); ++i) {
            CLogRow row;
            // Walks the columns in SELECT order, the id first and then kLogColumns; each must
            // advance it exactly once, or the later fields shift.
            int c = 0;
            row.id = page.Int(i, c++);
            row.time = page.Text(i, c++);
            row.kind = page.Text(i, c++);
            for (std::string* text : {&row.text, &row.profile, &row.port, &row.devicePath,
                                      &row.model, &row.programmerSerial, &row.device, &row.dataFile,
                                      &row.operatorName, &row.workOrder})
                *text = page.Bytes(i, c++);
            row.command = static_cast<unsigned>(page.Int(i, c++));
            row.name = page.Bytes(i, c++);
            // The column is looked at twice, for null and for its value, so c moves on separately
            // below.
            row.hasStatus = !page.Null(i, c);
            row.status = static_cast<uint16_t>(row.hasStatus ? page.Int(i, c) : 0);
            ++c;
            row.statusText = page.Bytes(i, c++);
            row.occupiedSockets = static_cast<uint16_t>(page.Int(i, c++));
            row.failedSockets = static_cast<uint16_t>(page.Int(i, c++));
            for (std::string* text :
                 {&row.caption, &row.buttons, &row.answer, &row.serials, &row.imagePath})
                *text = page.Bytes(i, c++);
            row.imageSize = static_cast<uint64_t>(page.Int(i, c++));
            row.imageSha256 = page.Bytes(i, c++);
            row.checksum = page.Bytes(i, c++);
            row.station = page.Text(i, c++);
            if (!each(row)) {
                ExecDiscarding(m_connection, "ROLLBACK");
                return true;
            }
        }
    }
    ExecDiscarding(m_connection, "COMMIT");
    return true;
}

// Returns the number of rows deleted, or no value when the statement fails. The limit is computed
// by the server's clock as UTC text and compared as text with time, which works because
// year-first, fixed-width times sort in order. A negative keepDays counts as 0, which deletes the
// station's rows from before now.
std::optional<int64_t> CPostgresStationDatabase::TrimLog(int keepDays) {
    // The server away at start-up: a later start trims.
    if (!m_ready)
        return 0;
    // Each station keeps its own rows as long as its settings say: one
    // station's short keep must not empty the others' log.
    Result r(
        Params()
            .Int(std::max(keepDays, 0))
            .Text(m_station)
            .Exec(m_connection,
                  "DELETE FROM run_log WHERE station = $2 AND time < to_char((clock_timestamp() -"
                  " make_interval(days => $1::integer)) AT TIME ZONE 'UTC',"
                  " 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"));
    if (!r.Ok()) {
        Fail("cannot trim the run log", r.result);
        return std::nullopt;
    }
    // libpq gives the affected row count as a string, so 37 deleted rows arrive as "37".
    return std::strtoll(PQcmdTuples(r.result), nullptr, 10);
}
