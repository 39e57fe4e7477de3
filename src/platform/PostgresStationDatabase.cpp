/*
 * Keeps serial-number reservations on a PostgreSQL server: numbers are taken as a run, then
 * committed or released, and read back as journal entries. Opening a database checks the schema
 * first and then takes the session key, and only after both do operations that change reservations
 * go ahead. Those operations hand their work to a shared retry routine with a second function that
 * asks the server whether an attempt cut off by a lost connection took effect. Plain reads run
 * once and return nullopt on failure. Failures leave their text in one shared error string, and
 * the session key stored with a run lets other stations tell whether its program is still alive.
 */
#include "platform/PostgresStationDatabase.h"

#include <unistd.h>

#include <chrono>
#include <iterator>
#include <numeric>
#include <random>
#include <thread>

#include "platform/PostgresSchema.h"
#include "platform/PostgresSessionKeeper.h"
#include "platform/PostgresStatement.h"

namespace {

// The key of the transaction lock that lets one program at a time make or
// upgrade the schema.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7395100001)";

// A row l of pg_locks that is the session lock of key $1 in this database (the
// 64-bit key stands split in two halves there).
constexpr const char* kSessionLockOf =
    "l.locktype = 'advisory' AND l.objsubid = 1 AND l.database = (SELECT oid FROM pg_database"
    " WHERE datname = current_database()) AND (l.classid::text::bigint << 32)"
    " + l.objid::text::bigint";

// How long a gone station's run is held before another station decides it:
// past every retry of a program that only lost its connection, in which its
// keeper asks for the key again many times over (every half second).
constexpr int kComebackMs = std::accumulate(std::begin(CPostgresStationDatabase::kRetryWaitsMs),
                                            std::end(CPostgresStationDatabase::kRetryWaitsMs), 0) +
                            1000;

// An SQL expression spliced into statements, so times come from the server's clock and agree
// between stations. clock_timestamp moves on within a transaction, where now() would stay at its
// start.
constexpr const char* kNow =
    "to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";

// EntryOf reads these columns by position, 0 to 8, so a change of order here needs the same change
// there. A statement that uses the list must name serial_numbers n.
constexpr const char* kEntryColumns =
    "n.range, n.number, n.state, n.socket, n.device, n.programmer, n.time, n.run, n.station";

using postgres::Clamped;
using postgres::ExecDiscarding;
using postgres::FirstLine;
using postgres::Params;
using postgres::Result;

// Expects a row selected with kEntryColumns. A NULL column comes out as an empty string or 0,
// because libpq hands back an empty value for it.
CSerialEntry EntryOf(const Result& r, int row) {
    CSerialEntry entry;
    entry.range = r.Bytes(row, 0);
    entry.number = static_cast<uint64_t>(r.Int(row, 1));
    // Only the exact word committed counts as committed; whatever else the column holds reads as
    // reserved.
    entry.state = r.Text(row, 2) == "committed" ? CSerialEntry::State::Committed
                                                : CSerialEntry::State::Reserved;
    entry.socket = static_cast<int>(r.Int(row, 3));
    entry.device = r.Bytes(row, 4);
    entry.programmer = r.Bytes(row, 5);
    entry.time = r.Text(row, 6);
    entry.run = r.Int(row, 7);
    entry.station = r.Text(row, 8);
    return entry;
}

// No rows give an empty vector, which callers keep apart from nullopt, their sign for a failed
// statement.
std::vector<CSerialEntry> EntriesOf(const Result& r) {
    std::vector<CSerialEntry> entries;
    entries.reserve(static_cast<size_t>(r.Rows()));
    for (int row = 0; row < r.Rows(); ++row)
        entries.push_back(EntryOf(r, row));
    return entries;
}

}  // namespace

// The two URL forms must stand at the very start, but one = anywhere is enough for the key=value
// form: host=db dbname=line passes, while data/station.db is taken for a file.
bool CPostgresStationDatabase::IsConnectionString(const std::string& target) {
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0 ||
           target.find('=') != std::string::npos;
}

// The string is checked before any connection is tried, so a malformed one or one with a password
// never reaches the server. A null return means failure. With waitForServer an object can come
// back while error is filled in as well, so callers must judge by the pointer and not by the text.
std::unique_ptr<CPostgresStationDatabase> CPostgresStationDatabase::Open(
    const std::string& connection, const std::string& station, std::string& error,
    bool waitForServer) {
    // libpq's own parse, so that the connection string means here what it means
    // to libpq; its messages may quote the string, which is not repeated.
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &parseError);
    if (!options) {
        // libpq leaves the message null when it ran out of memory, hence the substitute text. The
        // message is libpq's allocation and goes back through PQfreemem once copied.
        std::string reason = FirstLine(parseError ? parseError : "out of memory");
        PQfreemem(parseError);
        for (size_t at; (at = reason.find(connection)) != std::string::npos;)
            reason.replace(at, connection.size(), "...");
        error = "the station database's connection string is malformed: " + reason;
        return nullptr;
    }
    // Looking through the parsed options finds a password in the URL form as well as in the
    // key=value form. An empty value does not count, and PQconninfoParse fills in only what the
    // string itself gives, so environment defaults do not trigger the refusal.
    bool password = false;
    for (PQconninfoOption* option = options; option->keyword; ++option)
        if (std::string(option->keyword) == "password" && option->val && *option->val)
            password = true;
    PQconninfoFree(options);
    if (password) {
        error =
            "the station database's connection string holds a password: it is not used, since "
            "it would stand in the settings and the process list; give it in ~/.pgpass (or the "
            "file PGPASSFILE names) instead";
        return nullptr;
    }
    // Null means only that libpq could not allocate the connection. A server that refuses or does
    // not answer gives a real object with a bad status, which is tested separately below and must
    // still be finished.
    PGconn* conn = Connect(connection, station);
    if (!conn) {
        error = "cannot connect to the station database: out of memory";
        return nullptr;
    }
    // Builds the description from the connection's own fields, so messages name host, port and
    // database without the connection string. It reads conn, so it has to run before any PQfinish.
    auto where = [conn] {
        const char* host = PQhost(conn);
        const char* port = PQport(conn);
        const char* db = PQdb(conn);
        return std::string("postgresql host ") + (host && *host ? host : "(default)") +
               (port && *port ? std::string(" port ") + port : std::string()) + " database " +
               (db ? db : "");
    };
    if (PQstatus(conn) != CONNECTION_OK) {
        error = "cannot connect to the station database on " + where() + ": " +
                FirstLine(PQerrorMessage(conn));
        if (!waitForServer) {
            PQfinish(conn);
            return nullptr;
        }
    }
    // Ownership of conn passes to the object here; the returns below rely on its destructor to
    // close the connection.
    std::unique_ptr<CPostgresStationDatabase> database(
        new CPostgresStationDatabase(conn, connection, station, where()));
    // Reached only with waitForServer. The object starts not ready, keeps the connect error as its
    // own, and leaves the server alone for two seconds, since the attempt just made may already
    // have used up the whole connect time-out.
    if (PQstatus(conn) != CONNECTION_OK) {
        database->m_error = error;
        database->m_serverAwayUntil = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        return database;
    }
    if (!database->Ready()) {
        error = database->m_error;
        return nullptr;
    }
    return database;
}

CPostgresStationDatabase::CPostgresStationDatabase(pg_conn* connection, std::string target,
                                                   std::string station, std::string where)
    : m_connection(connection),
      m_target(std::move(target)),
      m_station(std::move(station)),
      m_where(std::move(where)) {}

// Closes the working connection only. The session key sits on the keeper's own connection and goes
// when the m_keeper member is destroyed, after this body.
CPostgresStationDatabase::~CPostgresStationDatabase() {
    PQfinish(m_connection);
}

// Blocks until connected, refused or timed out. The caller owns what comes back, even when the
// connection failed, and must check its status.
pg_conn* CPostgresStationDatabase::Connect(const std::string& connection,
                                           const std::string& station) {
    const std::string timeout = std::to_string(kConnectTimeoutSeconds);
    const std::string application = "vantor " + station;
    // Later keywords win over the expanded dbname: only defaults come first.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    // The connection string travels as dbname, and the final argument 1 makes libpq expand it. A
    // string with connect_timeout=20 therefore replaces the 5 seconds set before it.
    const char* values[] = {timeout.c_str(), application.c_str(), connection.c_str(), nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

// Returns false so that callers can write return Fail(...). The result's own message is preferred,
// with the connection's as the fallback when there is no result or its text is empty. Call it
// before a ROLLBACK, since the next statement replaces the connection's message.
bool CPostgresStationDatabase::Fail(const std::string& what, pg_result* result) {
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    if (!message || !*message)
        message = PQerrorMessage(m_connection);
    m_error = "station database on " + m_where + ": " + what + ": " + FirstLine(message);
    return false;
}

// Everything from the version check to the new version number happens in one transaction, so a
// failed step leaves the schema as it was. Each way out ends the transaction, which also frees the
// schema lock.
bool CPostgresStationDatabase::PrepareSchema() {
    auto exec = [this](const char* sql, const char* what) {
        Result r(PQexec(m_connection, sql));
        return r.Ok() || Fail(what, r.result);
    };
    auto rollback = [this] {
        ExecDiscarding(m_connection, "ROLLBACK");
        return false;
    };
    // The lock comes before the version is read: a second program starting at the same time waits
    // here and then sees the finished schema instead of creating it again.
    if (!exec("BEGIN", "cannot begin") || !exec(kSchemaLock, "cannot lock the schema"))
        return rollback();
    // to_regclass answers NULL for a missing table, where selecting from it would raise an error
    // and abort the transaction.
    Result table(PQexec(m_connection, "SELECT to_regclass('schema_version') IS NOT NULL"));
    if (!table.Ok() || table.Rows() != 1)
        return Fail("cannot read the schema version", table.result), rollback();
    // Stays -1 only when the table is missing, which is what makes the code below create it. An
    // existing but empty table reads as version 0 and goes straight to the steps.
    int64_t version = -1;  // no schema at all
    if (table.Text(0, 0) == "t") {
        Result found(PQexec(m_connection, "SELECT coalesce(max(version), 0) FROM schema_version"));
        if (!found.Ok() || found.Rows() != 1)
            return Fail("cannot read the schema version", found.result), rollback();
        version = found.Int(0, 0);
    }
    // An older program must not write to tables whose layout it does not know, so it stops before
    // changing anything.
    if (version > kSchemaVersion) {
        m_error = "station database on " + m_where + " has schema version " +
                  std::to_string(version) + ", newer than this program's " +
                  std::to_string(kSchemaVersion) +
                  ": it is left untouched; use the program that wrote it, or another database";
        return rollback();
    }
    if (version == kSchemaVersion)
        return exec("COMMIT", "cannot read the schema") || rollback();
    if (version < 0) {
        if (!exec("CREATE TABLE schema_version(version integer NOT NULL)",
                  "cannot create or upgrade the schema"))
            return rollback();
        version = 0;
    }
    // Step n takes the schema from version n to n + 1. With kSchemaVersion 2, a new database runs
    // steps 0 and 1, and one at version 1 runs step 1 only.
    for (int64_t step = version; step < kSchemaVersion; ++step)
        if (!exec(postgres::SchemaStep(step), "cannot create or upgrade the schema"))
            return rollback();
    // The old row is deleted before the insert so that the table holds a single version.
    if (!exec("DELETE FROM schema_version", "cannot record the schema version"))
        return rollback();
    Result insert(
        Params().Int(kSchemaVersion).Exec(m_connection, "INSERT INTO schema_version VALUES($1)"));
    if (!insert.Ok())
        return Fail("cannot record the schema version", insert.result), rollback();
    return exec("COMMIT", "cannot commit the schema") || rollback();
}

// Cheap once it has succeeded, as m_ready is not cleared here when the connection later drops; the
// retry in Transaction deals with that. Until then a call may block for a whole connect attempt.
bool CPostgresStationDatabase::Ready() {
    if (m_ready)
        return true;
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // Within the two seconds after a failed attempt the answer is false at once, and m_error
        // still holds the earlier reason.
        if (std::chrono::steady_clock::now() < m_serverAwayUntil)
            return false;
        PQreset(m_connection);
        if (PQstatus(m_connection) != CONNECTION_OK) {
            m_serverAwayUntil = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            return Fail("cannot connect to the station database");
        }
    }
    // The schema comes first because the session key is useless without the tables. If only
    // HoldSession fails, the next call runs PrepareSchema again, which then finds the version
    // current and changes nothing.
    m_ready = PrepareSchema() && HoldSession();
    // Left spools are sent only now, with the tables checked. Their outcome does not affect
    // readiness.
    if (m_ready)
        FlushLeftSpools();
    return m_ready;
}

bool CPostgresStationDatabase::HoldSession() {
    // Once held, the keeper holds the key again by itself after any loss.
    if (m_keeper)
        return true;
    // Only a key that another program holds leads to another draw; any other failure ends the loop
    // at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Drawn afresh each time: a generator's state would be shared by the
        // processes forked from this one.
        std::random_device device;
        // Two 32-bit draws make 64 bits. The shift leaves 62 and the 1 is added after it, so keys
        // run from 1 to 2^62: positive in int64_t and distinct from the 0 that m_session starts
        // with.
        const uint64_t drawn = (uint64_t{device()} << 32) | device();
        const int64_t key = static_cast<int64_t>(drawn >> 2) + 1;
        std::string error;
        switch (CSessionKeeper::Begin(Connect(m_target, m_station), key, m_keeper, error)) {
            case CSessionKeeper::Start::Held:
                // Set only once the lock is held, because reservations store this value and other
                // stations look for its lock.
                m_session = key;
                return true;
            case CSessionKeeper::Start::Taken:  // another program's key
                continue;
            case CSessionKeeper::Start::Failed:
                m_error = "station database on " + m_where +
                          ": cannot mark this program's runs: " + error;
                return false;
        }
    }
    m_error = "station database on " + m_where + ": cannot mark this program's runs";
    return false;
}

// Call it while the transaction holds the lock on session; otherwise a returning program would be
// granted the key at once and not show as a waiter. The wait is 100 + 300 + 1000 + 2000 + 1000 =
// 4400 ms, polled every 250 ms.
bool CPostgresStationDatabase::ComesBack(int64_t session) {
    // A program whose key's connection broke asks for the key again within
    // moments (its keeper); it waits behind the lock the decision holds, and
    // shows there.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kComebackMs);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Result waiting(Params().Int(session).Exec(
            m_connection, std::string("SELECT EXISTS(SELECT 1 FROM pg_locks l WHERE NOT l.granted"
                                      " AND ") +
                              kSessionLockOf + " = $1)"));
        // A failed query counts as a return, so in doubt the run stays with its owner.
        if (!waiting.Ok() || waiting.Text(0, 0) == "t")
            return true;
    }
    return false;
}

// SELECT 1 also fails inside an aborted transaction, which would look like a lost connection. A
// body given to Transaction must therefore have rolled back before it returns false.
bool CPostgresStationDatabase::ConnectionLost() {
    // libpq may learn only at the next exchange that the server has gone.
    return PQstatus(m_connection) != CONNECTION_OK ||
           !Result(PQexec(m_connection, "SELECT 1")).Ok();
}

// False has two meanings: the connection was fine, so the failure was the statement's and m_error
// is untouched, or the server stayed away through all the waits.
bool CPostgresStationDatabase::Reconnected() {
    if (!ConnectionLost())
        return false;
    // HoldSession may overwrite m_error, so the operation's own failure is kept for the final
    // message.
    const std::string lost = m_error;
    // The waits add up: attempts start after 100, 400, 1400 and 3400 ms of sleeping, plus the time
    // each connect takes.
    for (const int waitMs : kRetryWaitsMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        PQreset(m_connection);
        if (PQstatus(m_connection) == CONNECTION_OK && HoldSession())
            return true;
    }
    m_error = lost + " (the server did not come back)";
    return false;
}

// Body may run several times, so it must reset whatever it fills. A failure that is not the
// connection's is returned without a retry.
bool CPostgresStationDatabase::Transaction(const std::function<bool()>& body,
                                           const std::function<std::optional<bool>()>& settle) {
    if (!m_ready)
        return false;
    if (body())
        return true;
    while (Reconnected()) {
        // The lost attempt may have been committed before the connection went:
        // the server says which, before anything is done again.
        const std::optional<bool> done = settle();
        // When settle cannot tell, nothing is repeated: running body again could do the work
        // twice. The error is the one settle left.
        if (!done)
            return false;
        if (*done)
            return true;
        if (body())
            return true;
    }
    return false;
}

// An empty vector means that no numbers stand under this token, which Reserve takes as proof that
// the lost attempt did not happen.
std::optional<std::vector<CSerialEntry>> CPostgresStationDatabase::RunEntries(
    const std::string& token) {
    Result r(Params().Text(token).Exec(
        m_connection, std::string("SELECT ") + kEntryColumns +
                          " FROM serial_numbers n JOIN serial_runs r ON r.id = n.run"
                          " WHERE r.token = $1 ORDER BY n.number"));
    if (!r.Ok()) {
        Fail("cannot read the reservation back", r.result);
        return std::nullopt;
    }
    return EntriesOf(r);
}

std::optional<std::vector<CSerialEntry>> CPostgresStationDatabase::Reserve(
    const CSerialRequest& request) {
    // Cleared first, so that RangeExhausted speaks of the latest call only.
    m_exhausted = false;
    if (request.sockets.empty())
        return std::vector<CSerialEntry>{};
    // Names the reservation before it is made, so that after a lost connection
    // the server can say whether it was.
    const std::string token = m_station + " " + std::to_string(::getpid()) + " " +
                              std::to_string(m_session) + " " + std::to_string(++m_reservations);
    // The size test puts a comma before every number but the first: sockets 1, 2 and 3 give
    // {1,2,3}.
    std::string sockets = "{";
    for (const int socket : request.sockets)
        sockets += (sockets.size() > 1 ? "," : "") + std::to_string(socket);
    sockets += "}";
    std::vector<CSerialEntry> entries;
    auto body = [&]() -> bool {
        // An earlier attempt may have left entries behind.
        entries.clear();
        // The values are bound in the order of $1 to $9. Clamped keeps unsigned limits inside
        // bigint: 2^64 - 1 is sent as 2^63 - 1 instead of turning negative.
        Result r(Params()
                     .Bytes(request.range)
                     .Int(Clamped(request.from))
                     .Int(Clamped(request.largest))
                     .IntArray(sockets)
                     .Bytes(request.device)
                     .Bytes(request.programmer)
                     .Text(m_station)
                     .Text(token)
                     .Int(m_session)
                     .Exec(m_connection,
                           "SELECT run_id, reserved FROM reserve_numbers($1, $2, $3, $4, $5, $6,"
                           " $7, $8, $9)"));
        if (!r.Ok()) {
            // The field is null when the failure did not come from the server, as with a dropped
            // connection; such a case falls through to the general error and the retry.
            const char* state = PQresultErrorField(r.result, PG_DIAG_SQLSTATE);
            if (state && std::string(state) == "VR001") {
                m_exhausted = true;
                m_error = "no free serial number left in the range " + request.range;
                return false;
            }
            return Fail("cannot reserve a number", r.result);
        }
        if (r.Rows() != static_cast<int>(request.sockets.size()))
            return Fail("cannot reserve a number: the server answered " + std::to_string(r.Rows()) +
                        " numbers");
        // Rows pair with the requested sockets by position, which is why their counts had to match
        // first.
        for (int row = 0; row < r.Rows(); ++row) {
            CSerialEntry entry;
            entry.range = request.range;
            entry.number = static_cast<uint64_t>(r.Int(row, 1));
            entry.socket = request.sockets[static_cast<size_t>(row)];
            entry.device = request.device;
            entry.programmer = request.programmer;
            entry.run = r.Int(row, 0);
            entry.station = m_station;
            entries.push_back(std::move(entry));
        }
        return true;
    };
    // If the lost attempt did reserve, its numbers are taken over as stored; making a second
    // reservation would leave the first one hanging.
    auto settle = [&]() -> std::optional<bool> {
        auto found = RunEntries(token);
        if (!found)
            return std::nullopt;
        if (found->empty())
            return false;
        entries = std::move(*found);
        return true;
    };
    if (!Transaction(body, settle))
        return std::nullopt;
    return entries;
}

namespace {

const char* FinishWhat(bool commit) {
    return commit ? "cannot commit the serial numbers" : "cannot release the serial numbers";
}

// The condition on state keeps a release from deleting committed numbers and a commit from
// renewing the time of numbers already committed.
std::string FinishStatement(bool commit) {
    return commit ? std::string("UPDATE serial_numbers SET state = 'committed', time = ") + kNow +
                        " WHERE run = $1 AND state = 'reserved'"
                  : std::string("DELETE FROM serial_numbers WHERE run = $1 AND state = 'reserved'");
}

}  // namespace

// One statement without BEGIN is a transaction by itself, so the run's numbers change together or
// not at all.
bool CPostgresStationDatabase::FinishRun(int64_t run, bool commit) {
    const char* what = FinishWhat(commit);
    auto body = [&]() -> bool {
        Result r(Params().Int(run).Exec(m_connection, FinishStatement(commit)));
        if (!r.Ok())
            return Fail(what, r.result);
        // PQcmdTuples gives the affected row count as text. Zero is an error, so a second Commit
        // of the same run fails instead of passing silently.
        if (std::string(PQcmdTuples(r.result)) == "0") {
            return NoReservation(run, what);
        }
        return true;
    };
    return Transaction(body, [&] { return RunSettled(run, commit, what); });
}

// Done when the run holds nothing reserved any more: committed rows and no
// reserved one for a commit, no row at all for a release.
std::optional<bool> CPostgresStationDatabase::RunSettled(int64_t run, bool commit,
                                                         const char* what) {
    // Aggregates without GROUP BY return one row even for an unknown run, with both counts 0, so
    // reading row 0 is valid.
    Result r(Params().Int(run).Exec(m_connection,
                                    "SELECT count(*) FILTER (WHERE state = 'reserved'),"
                                    " count(*) FILTER (WHERE state = 'committed')"
                                    " FROM serial_numbers WHERE run = $1"));
    if (!r.Ok()) {
        Fail("cannot read the run back", r.result);
        return std::nullopt;
    }
    const int64_t reserved = r.Int(0, 0);
    const int64_t committed = r.Int(0, 1);
    if (reserved > 0)
        return false;
    // For a commit, 0 reserved and 3 committed is done; for a release, 0 and 0 is done. A commit
    // that finds 0 and 0, or a release that finds 0 and 3, was overtaken by the opposite outcome
    // and gives nullopt, so it is not tried again.
    if (commit ? committed > 0 : committed == 0)
        return true;
    NoReservation(run, what);
    return std::nullopt;
}

bool CPostgresStationDatabase::NoReservation(int64_t run, const char* what) {
    m_error = "station database on " + m_where + ": " + what + ": run " + std::to_string(run) +
              " holds no reservation";
    return false;
}

// Settles a run whose program is gone and writes the log row for it in the same transaction, so
// neither exists without the other. It can block for several seconds while ComesBack watches for
// the owner.
bool CPostgresStationDatabase::DecideGone(int64_t run, bool used, const CLogRow& record) {
    const char* what = FinishWhat(used);
    auto rollback = [this] {
        const std::string error = m_error;
        ExecDiscarding(m_connection, "ROLLBACK");
        m_error = error;
        return false;
    };
    auto body = [&]() -> bool {
        Result begin(PQexec(m_connection, "BEGIN"));
        if (!begin.Ok())
            return Fail(what, begin.result);
        // The run's session lock, taken for this transaction: free only when its
        // program is gone, and while it is held here that program's session
        // cannot come back to the run. This program's own session is not gone.
        Result owner(Params().Int(run).Int(m_session).Exec(
            m_connection, std::string("SELECT station, session <> $2 AND"
                                      " pg_try_advisory_xact_lock(session), ") +
                              kNow + ", session FROM serial_runs WHERE id = $1"));
        if (!owner.Ok())
            return Fail(what, owner.result), rollback();
        // No such run: the statement below says it holds no reservation. A
        // program that only lost its connection is back within its retries.
        if (owner.Rows() == 1 && (owner.Text(0, 1) != "t" || ComesBack(owner.Int(0, 3)))) {
            m_error = "station database on " + m_where + ": " + what + ": run " +
                      std::to_string(run) + " of station " + owner.Text(0, 0) +
                      " is still in progress: only its own program decides it";
            return rollback();
        }
        // The transaction still holds the run's session lock here, so the owner cannot regain its
        // key before the COMMIT or ROLLBACK.
        Result r(Params().Int(run).Exec(m_connection, FinishStatement(used)));
        if (!r.Ok())
            return Fail(what, r.result), rollback();
        if (std::string(PQcmdTuples(r.result)) == "0") {
            return NoReservation(run, what), rollback();
        }
        CLogRow row = record;
        // The record gets the server's time, read together with the lock, in place of the
        // caller's.
        row.time = owner.Text(0, 2);
        if (!InsertLogRow(row, ""))
            return rollback();
        Result commit(PQexec(m_connection, "COMMIT"));
        return commit.Ok() || (Fail(what, commit.result), rollback());
    };
    // The decision and its record are one transaction: a lost attempt that
    // took effect left both.
    return Transaction(body, [&] { return RunSettled(run, used, what); });
}

bool CPostgresStationDatabase::Commit(int64_t run) {
    return FinishRun(run, true);
}

bool CPostgresStationDatabase::Release(int64_t run) {
    return FinishRun(run, false);
}

// Only granted locks count as alive, so a program just asking for its key again may be listed for
// a moment; DecideGone checks again before it acts. In pg_locks the key 4294967298 stands as
// classid 1 and objid 2, which the condition joins again as (1 << 32) + 2.
std::optional<std::vector<CSerialEntry>> CPostgresStationDatabase::Unowned(bool mine) {
    // A run is alive while some connection to this database holds its
    // session's advisory lock (the 64-bit key stands split in pg_locks).
    Result r(Params().Text(m_station).Exec(
        m_connection, std::string("SELECT ") + kEntryColumns +
                          " FROM serial_numbers n JOIN serial_runs r ON r.id = n.run"
                          " WHERE n.state = 'reserved' AND (r.station = $1) = " +
                          (mine ? "true" : "false") +
                          " AND NOT EXISTS (SELECT 1 FROM pg_locks l WHERE l.granted AND " +
                          kSessionLockOf + " = r.session) ORDER BY n.run, n.number"));
    if (!r.Ok()) {
        Fail("cannot read the journal", r.result);
        return std::nullopt;
    }
    return EntriesOf(r);
}

std::optional<std::vector<CSerialEntry>> CPostgresStationDatabase::Interrupted() {
    return Unowned(true);
}

std::optional<std::vector<CSerialEntry>> CPostgresStationDatabase::InterruptedElsewhere() {
    return Unowned(false);
}

// False covers both a number that is merely reserved and one with no row; nullopt means the server
// gave no answer and must not be read as unused.
std::optional<bool> CPostgresStationDatabase::IsCommitted(const std::string& range,
                                                          uint64_t number) {
    Result r(Params()
                 .Bytes(range)
                 .Int(Clamped(number))
                 .Exec(m_connection,
                       "SELECT 1 FROM serial_numbers WHERE range = $1 AND number = $2"
                       " AND state = 'committed'"));
    if (!r.Ok()) {
        Fail("cannot read the journal", r.result);
        return std::nullopt;
    }
    return r.Rows() > 0;
}

std::optional<uint64_t> CPostgresStationDatabase::FirstUnused(const std::string& range,
                                                              uint64_t from) {
    // The SQLite engine's rule, on the free list the server keeps.
    Result r(
        Params().Bytes(range).Int(Clamped(from)).Exec(m_connection, "SELECT first_unused($1, $2)"));
    // Exactly one row is expected, so any other count is handled like a failed statement.
    if (!r.Ok() || r.Rows() != 1) {
        Fail("cannot find a free number", r.result);
        return std::nullopt;
    }
    return static_cast<uint64_t>(r.Int(0, 0));
}

// Both ends are included and every range is searched, reserved numbers as well as committed ones.
// Passing the largest uint64_t as to means no upper limit, since it is clamped to the largest
// bigint; from above to gives an empty list.
std::optional<std::vector<CSerialEntry>> CPostgresStationDatabase::List(uint64_t from,
                                                                        uint64_t to) {
    Result r(Params()
                 .Int(Clamped(from))
                 .Int(Clamped(to))
                 .Exec(m_connection, std::string("SELECT ") + kEntryColumns +
                                         " FROM serial_numbers n WHERE n.number BETWEEN $1 AND $2"
                                         " ORDER BY n.range, n.number"));
    if (!r.Ok()) {
        Fail("cannot read the journal", r.result);
        return std::nullopt;
    }
    return EntriesOf(r);
}
