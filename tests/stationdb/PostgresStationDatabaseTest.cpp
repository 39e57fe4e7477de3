// What only a line's shared server has: connection strings and credentials,
// stations apart, a schema of another version, a server that goes away.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SerialRequest.h"
#include "TestCluster.h"
#include "common/SettingsStore.h"
#include "platform/PostgresStationDatabase.h"
#include "platform/StationDatabaseChoice.h"

namespace {

using Clock = std::chrono::steady_clock;

CSerialRequest Request(uint64_t from, std::vector<int> sockets) {
    return TestRequest(from, std::move(sockets), "ascii-dec/4", 9999);
}

std::unique_ptr<CPostgresStationDatabase> Open(const std::string& connection,
                                               const std::string& station = "host-a/left") {
    std::string error;
    auto db = CPostgresStationDatabase::Open(connection, station, error);
    EXPECT_NE(db, nullptr) << error;
    return db;
}

std::string OpenError(const std::string& connection) {
    std::string error;
    EXPECT_EQ(CPostgresStationDatabase::Open(connection, "host-a/left", error), nullptr);
    return error;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StationDatabaseTarget, TheOptionThenTheSettingThenTheStationsOwnFile) {
    CMemorySettingsStore store;
    EXPECT_EQ(StationDatabaseTarget("", store), "");
    store.WriteString("Station", "Database", "service=line");
    EXPECT_EQ(StationDatabaseTarget("", store), "service=line");
    EXPECT_EQ(StationDatabaseTarget("postgresql://db.line/station", store),
              "postgresql://db.line/station");
    for (const char* server :
         {"postgresql://u@h/db", "postgres://h", "host=h dbname=d", "service=line"})
        EXPECT_TRUE(CPostgresStationDatabase::IsConnectionString(server)) << server;
    for (const char* file : {"", "/var/lib/vantor/station.db", "station.db"})
        EXPECT_FALSE(CPostgresStationDatabase::IsConnectionString(file)) << file;
    const std::string station = StationName("left");
    EXPECT_EQ(station.substr(station.size() - 5), "/left");
    EXPECT_EQ(StationName(""), station.substr(0, station.size() - 5));
}

// Each is refused at once (or within the connect time-out) with a reason of one
// line, and none of them puts the password it was given into the reason.
TEST(PostgresStationDatabase, ConnectionsThatCannotBeUsedAreRefusedWithTheirReason) {
    SKIP_WITHOUT_CLUSTER();
    const std::string socket = CTestCluster::Dir() + "/socket";
    struct Case {
        std::string connection;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"postgresql://[::1", "malformed"},
        {"host=" + socket + " port=notaport", "invalid integer value \"notaport\""},
        {"postgresql://station:s3cr3t-pw@localhost/line", "holds a password"},
        {"host=" + socket + " password=s3cr3t-pw", "holds a password"},
        {"host=/nonexistent/socket dbname=line", "cannot connect"},
        {"host=" + socket + " dbname=no_such_database", "does not exist"},
    };
    for (const Case& c : cases) {
        const std::string error = OpenError(c.connection);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.connection << ": " << error;
        EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(PostgresStationDatabase, AServerThatDoesNotAnswerIsGivenUpWithinTheConnectTimeOut) {
    // Accepted by the kernel, never answered by anyone.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const auto start = Clock::now();
    const std::string error =
        OpenError("host=127.0.0.1 port=" + std::to_string(ntohs(address.sin_port)) +
                  " connect_timeout=2 dbname=line");
    const auto waited = Clock::now() - start;
    ::close(listener);
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST(PostgresStationDatabase, WrongCredentialsAndMissingRightsAreToldNotWorkedAround) {
    SKIP_WITHOUT_CLUSTER();
    const std::string connection = CTestCluster::NewDatabase();
    const std::string database = connection.substr(
        connection.find("dbname=") + 7, connection.find(" user=") - connection.find("dbname=") - 7);
    CTestCluster::Admin("DROP ROLE IF EXISTS vantor_locked");
    CTestCluster::Admin("DROP ROLE IF EXISTS vantor_plain");
    ASSERT_EQ(CTestCluster::Admin("CREATE ROLE vantor_locked LOGIN PASSWORD 'right-one'"), "");
    ASSERT_EQ(CTestCluster::Admin("CREATE ROLE vantor_plain LOGIN"), "");

    // The password comes from the password file libpq reads, never the string.
    const std::string passFile =
        CTestCluster::Dir() + "/../vantor-pgpass-" + std::to_string(::getpid());
    std::ofstream(passFile) << "*:*:*:vantor_locked:wrong-one\n";
    ::chmod(passFile.c_str(), 0600);
    ::setenv("PGPASSFILE", passFile.c_str(), 1);
    std::string error = OpenError(CTestCluster::Connection(database, "vantor_locked"));
    EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
    EXPECT_EQ(error.find("wrong-one"), std::string::npos) << error;
    std::ofstream(passFile) << "*:*:*:vantor_locked:right-one\n";
    // Right now, but without the right to create the schema in public.
    error = OpenError(CTestCluster::Connection(database, "vantor_locked"));
    EXPECT_NE(error.find("cannot create or upgrade the schema"), std::string::npos) << error;
    EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
    EXPECT_EQ(error.find("right-one"), std::string::npos) << error;
    ::unsetenv("PGPASSFILE");
    ::unlink(passFile.c_str());
    // Nothing of the schema was left behind.
    EXPECT_NE(CTestCluster::Admin("SELECT 1 FROM schema_version", database).find("does not exist"),
              std::string::npos);

    // Once made by its owner, a plain role without rights on the tables cannot
    // use it either, and says so.
    ASSERT_TRUE(Open(connection));
    error = OpenError(CTestCluster::Connection(database, "vantor_plain"));
    EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
}

TEST(PostgresStationDatabase, ASchemaOfANewerProgramIsLeftUntouched) {
    SKIP_WITHOUT_CLUSTER();
    const std::string connection = CTestCluster::NewDatabase();
    const std::string database = connection.substr(
        connection.find("dbname=") + 7, connection.find(" user=") - connection.find("dbname=") - 7);
    {
        auto db = Open(connection);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->Reserve(Request(1, {1})));
    }
    // Opening again an up-to-date schema changes nothing.
    ASSERT_TRUE(Open(connection));
    ASSERT_EQ(CTestCluster::Admin("UPDATE schema_version SET version = 7", database), "");
    const std::string error = OpenError(connection);
    EXPECT_NE(error.find("schema version 7, newer than this program's 2"), std::string::npos)
        << error;
    EXPECT_EQ(CTestCluster::Admin("DO $$ BEGIN IF (SELECT count(*) FROM serial_numbers) <> 1 OR"
                                  " (SELECT version FROM schema_version) <> 7 THEN RAISE"
                                  " 'changed'; END IF; END $$",
                                  database),
              "");
}

// Another station's program dies holding numbers: this station never decides
// them (nor takes them), but is told of them with the station's name.
TEST(PostgresStationDatabase, AnotherStationsInterruptedRunIsToldNeverTaken) {
    SKIP_WITHOUT_CLUSTER();
    const std::string connection = CTestCluster::NewDatabase();
    auto here = Open(connection, "host-a/left");
    ASSERT_TRUE(here);
    const pid_t child = ::fork();
    if (child == 0) {
        std::string error;
        auto there = CPostgresStationDatabase::Open(connection, "host-b/right", error);
        ::_exit(there && there->Reserve(Request(100, {1, 2})) ? 0 : 1);
    }
    ASSERT_EQ(Wait(child), 0);
    auto mine = here->Interrupted();
    ASSERT_TRUE(mine) << here->Error();
    EXPECT_TRUE(mine->empty());
    // A server learns of a dead client a moment after it died.
    auto theirs = here->InterruptedElsewhere();
    for (int tries = 0; tries < 100 && theirs && theirs->empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        theirs = here->InterruptedElsewhere();
    }
    ASSERT_TRUE(theirs) << here->Error();
    ASSERT_EQ(theirs->size(), 2u);
    EXPECT_EQ(theirs->front().station, "host-b/right");
    EXPECT_EQ(theirs->front().number, 100u);
    auto next = here->Reserve(Request(100, {1}));
    ASSERT_TRUE(next) << here->Error();
    EXPECT_EQ(next->front().number, 102u);
    // The station itself, started again, finds them as its own.
    auto again = Open(connection, "host-b/right");
    auto own = again->Interrupted();
    ASSERT_TRUE(own) << again->Error();
    EXPECT_EQ(own->size(), 2u);
    // A live program's reservations are nobody's interrupted ones.
    auto live = again->InterruptedElsewhere();
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->empty());
}

// A cluster of the test's own, to kill and start again.
class ServerGoesAway : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_CLUSTER();
        dir = "/tmp/vantor-pg-away-" + std::to_string(::getpid());
        ASSERT_EQ(CTestCluster::Script("start", dir), 0);
        connection = "host=" + dir + "/socket dbname=postgres user=postgres";
    }
    void TearDown() override {
        if (!dir.empty())
            CTestCluster::Script("stop", dir);
    }
    // Started again after a while, as a server restarting would.
    std::thread ResumeAfter(std::chrono::milliseconds wait) {
        return std::thread([this, wait] {
            std::this_thread::sleep_for(wait);
            CTestCluster::Script("resume", dir);
        });
    }
    std::string dir;
    std::string connection;
};

TEST_F(ServerGoesAway, AReservationWithNoServerFailsInBoundedTimeAndTakesNothing) {
    auto db = Open(connection);
    ASSERT_TRUE(db);
    ASSERT_EQ(CTestCluster::Script("kill", dir), 0);
    const auto start = Clock::now();
    EXPECT_FALSE(db->Reserve(Request(1, {1})));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(db->RangeExhausted());
    EXPECT_NE(db->Error().find("did not come back"), std::string::npos) << db->Error();
    ASSERT_EQ(CTestCluster::Script("resume", dir), 0);
    auto after = Open(connection);
    auto all = after->List(0, UINT64_MAX);
    ASSERT_TRUE(all) << after->Error();
    EXPECT_TRUE(all->empty());
    // The same program goes on once the server is back.
    auto entries = db->Reserve(Request(1, {1}));
    ASSERT_TRUE(entries) << db->Error();
    EXPECT_EQ(entries->front().number, 1u);
}

// Killed between the programmer's answer and the commit: the commit waits for
// the server, then is recorded once; the run stays this program's meanwhile.
TEST_F(ServerGoesAway, ACommitAcrossARestartIsRecordedOnce) {
    auto db = Open(connection);
    ASSERT_TRUE(db);
    auto entries = db->Reserve(Request(1, {1, 2}));
    ASSERT_TRUE(entries) << db->Error();
    ASSERT_EQ(CTestCluster::Script("kill", dir), 0);
    std::thread resume = ResumeAfter(std::chrono::milliseconds(300));
    const bool committed = db->Commit(entries->front().run);
    resume.join();
    ASSERT_TRUE(committed) << db->Error();
    auto other = Open(connection, "host-b/right");
    EXPECT_EQ(other->IsCommitted("ascii-dec/4", 1), std::optional<bool>(true));
    EXPECT_EQ(other->IsCommitted("ascii-dec/4", 2), std::optional<bool>(true));
    auto elsewhere = other->InterruptedElsewhere();
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(elsewhere->empty());
    auto next = db->Reserve(Request(1, {1}));
    ASSERT_TRUE(next) << db->Error();
    EXPECT_EQ(next->front().number, 3u);
}

// Killed while a reservation is asked for: when the server is back the one
// reservation is made and read back, and its numbers are held once.
TEST_F(ServerGoesAway, AReservationAcrossARestartIsMadeOnce) {
    auto db = Open(connection);
    ASSERT_TRUE(db);
    ASSERT_EQ(CTestCluster::Script("kill", dir), 0);
    std::thread resume = ResumeAfter(std::chrono::milliseconds(300));
    auto entries = db->Reserve(Request(1, {1, 2, 3}));
    resume.join();
    ASSERT_TRUE(entries) << db->Error();
    EXPECT_EQ(entries->front().number, 1u);
    ASSERT_TRUE(db->Commit(entries->front().run)) << db->Error();
    auto all = db->List(0, UINT64_MAX);
    ASSERT_TRUE(all) << db->Error();
    EXPECT_EQ(all->size(), 3u);
}

// The run log never waits for the server: rows written while it is away are
// kept in a spool file and sent, in order and once, when it is back, even when
// a flush was cut off after the server had them.
TEST_F(ServerGoesAway, TheRunLogIsSpooledAndSentOnceInOrder) {
    const std::string data = dir + "-data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string spool =
        data + "/vantor/run-log-spool-host-a_left-" + std::to_string(::getpid()) + ".db";
    auto db = Open(connection);
    ASSERT_TRUE(db);
    auto row = [](const std::string& text) {
        CLogRow r;
        r.time = "2026-12-18T10:00:00.000Z";
        r.kind = "line";
        r.text = text;
        return r;
    };
    ASSERT_TRUE(db->AppendLog({row("A")})) << db->Error();
    ASSERT_EQ(CTestCluster::Script("kill", dir), 0);
    ASSERT_TRUE(db->AppendLog({row("B")})) << db->Error();
    ASSERT_TRUE(db->AppendLog({row("C"), row("D")})) << db->Error();
    // More rows than one statement sends.
    std::vector<CLogRow> many;
    std::string manyTexts;
    for (int i = 0; i < 2500; ++i) {
        many.push_back(row(std::to_string(i) + ","));
        manyTexts += many.back().text;
    }
    ASSERT_TRUE(db->AppendLog(many)) << db->Error();
    ASSERT_TRUE(std::filesystem::exists(spool));
    std::filesystem::copy_file(spool, spool + ".copy");
    ASSERT_EQ(CTestCluster::Script("resume", dir), 0);
    // Still within the pause after finding the server away: spooled too.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ASSERT_TRUE(db->AppendLog({row("E")})) << db->Error();
    EXPECT_FALSE(std::filesystem::exists(spool));
    // As if the program had died between the server's commit and removing the
    // spool: the same rows come again.
    std::filesystem::rename(spool + ".copy", spool);
    ASSERT_TRUE(db->AppendLog({row("F")})) << db->Error();
    EXPECT_FALSE(std::filesystem::exists(spool));

    std::string texts;
    ASSERT_TRUE(Open(connection)->ReadLog("", [&texts](const CLogRow& r) {
        texts += r.text;
        return true;
    }));
    EXPECT_EQ(texts, "ABCD" + manyTexts + "EF");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data);
}

// A server away when the program starts: the journal refuses, the run log
// waits for it, its rows spooled, and sends them once the server answers.
TEST_F(ServerGoesAway, AtStartTheRunLogWaitsAndTheJournalRefuses) {
    const std::string data = dir + "-data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ASSERT_EQ(CTestCluster::Script("kill", dir), 0);
    std::string error;
    EXPECT_EQ(CPostgresStationDatabase::Open(connection, "host-a/left", error), nullptr);
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    auto log = CPostgresStationDatabase::Open(connection, "host-a/left", error, true);
    ASSERT_TRUE(log) << error;
    EXPECT_EQ(log->TrimLog(1), std::optional<int64_t>(0));
    CLogRow row;
    row.time = "2026-12-18T10:00:00.000Z";
    row.kind = "line";
    row.text = "while away";
    ASSERT_TRUE(log->AppendLog({row})) << log->Error();
    EXPECT_FALSE(log->Reserve(Request(1, {1})));
    ASSERT_EQ(CTestCluster::Script("resume", dir), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    row.text = "back";
    ASSERT_TRUE(log->AppendLog({row})) << log->Error();
    std::string texts;
    ASSERT_TRUE(Open(connection)->ReadLog("", [&texts](const CLogRow& r) {
        texts += r.text + ";";
        return true;
    }));
    EXPECT_EQ(texts, "while away;back;");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data);
}

// Each station trims its own rows by its own settings, never another's.
TEST(PostgresStationDatabase, AStationTrimsOnlyItsOwnRows) {
    SKIP_WITHOUT_CLUSTER();
    const std::string connection = CTestCluster::NewDatabase();
    auto left = Open(connection, "host-a/left");
    auto right = Open(connection, "host-b/right");
    ASSERT_TRUE(left && right);
    CLogRow old;
    old.time = "2020-01-01T00:00:00.000Z";
    old.kind = "line";
    ASSERT_TRUE(left->AppendLog({old}));
    ASSERT_TRUE(right->AppendLog({old}));
    EXPECT_EQ(left->TrimLog(30), std::optional<int64_t>(1));
    std::vector<std::string> stations;
    ASSERT_TRUE(right->ReadLog("", [&stations](const CLogRow& r) {
        stations.push_back(r.station);
        return true;
    }));
    EXPECT_EQ(stations, std::vector<std::string>{"host-b/right"});
}

// The value of sql on connection, or "" when it fails.
std::string Value(const std::string& connection, const std::string& sql) {
    return CTestCluster::Value(connection, sql).value_or("");
}

// The server ends the connection of the program that holds run's key, as it
// does when that program's network or the server's backend goes.
// The rows l of pg_locks of run r's key (held or asked for), from which to select.
std::string KeyLocksOfRun(int64_t run) {
    return " FROM pg_locks l JOIN serial_runs r ON"
           " (l.classid::text::bigint << 32) + l.objid::text::bigint = r.session"
           " WHERE l.locktype = 'advisory' AND r.id = " +
           std::to_string(run);
}

void EndConnectionOfRun(const std::string& connection, int64_t run) {
    ASSERT_EQ(Value(connection,
                    "SELECT pg_terminate_backend(l.pid)" + KeyLocksOfRun(run) + " AND l.granted"),
              "t");
}

CLogRow Decision(const char* answer) {
    CLogRow record;
    record.kind = "serial-decided";
    record.answer = answer;
    return record;
}

// Whether some connection holds (or, with waiting, asks for) run's key.
bool KeyOfRun(const std::string& connection, int64_t run, bool waiting = false) {
    return Value(connection, "SELECT EXISTS(SELECT 1" + KeyLocksOfRun(run) +
                                 " AND l.granted = " + (waiting ? "false" : "true") + ")") == "t";
}

// Two stations on one server, the first with a run of one number (100) reserved.
class AProgramsKey : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_CLUSTER();
        connection = CTestCluster::NewDatabase();
        here = Open(connection, "host-a/left");
        there = Open(connection, "host-b/right");
        ASSERT_TRUE(here && there);
        auto reserved = here->Reserve(Request(100, {1}));
        ASSERT_TRUE(reserved) << here->Error();
        run = reserved->front().run;
    }
    // Another station's decision is refused and the run's own commit lands.
    void TheRunStaysItsOwn() {
        EXPECT_FALSE(there->DecideGone(run, false, Decision("free")));
        EXPECT_NE(there->Error().find("still in progress"), std::string::npos) << there->Error();
        ASSERT_TRUE(here->Commit(run)) << here->Error();
        EXPECT_EQ(there->IsCommitted("ascii-dec/4", 100), std::optional<bool>(true));
    }
    std::string connection;
    std::unique_ptr<CPostgresStationDatabase> here, there;
    int64_t run = 0;
};

// The server ends the connection that holds a program's key while the program
// is busy elsewhere (a Program of minutes: no call on the database): the key
// is held again at once, and another station never takes the run for gone.
TEST_F(AProgramsKey, IsHeldAgainAtOnceWhileTheProgramIsBusy) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EndConnectionOfRun(connection, run);
        bool held = false;
        for (int tries = 0; tries < 150 && !held; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            held = KeyOfRun(connection, run);
        }
        EXPECT_TRUE(held) << "the key was not held again within 3 s";
    }
    auto gone = there->InterruptedElsewhere();
    ASSERT_TRUE(gone) << there->Error();
    EXPECT_TRUE(gone->empty());
    TheRunStaysItsOwn();
}

// While another station's decision holds a program's key (its connection had
// just ended), the program asks for the key and waits as a waiter on it; the
// decision sees it come back and leaves the run to it.
TEST_F(AProgramsKey, IsAskedForAgainWhileAnotherStationDecides) {
    const std::string key =
        Value(connection, "SELECT session FROM serial_runs WHERE id = " + std::to_string(run));
    // A decision's hold of the key, taken as the program's connection ends.
    PGconn* decision = PQconnectdb(connection.c_str());
    PQclear(PQexec(decision, "BEGIN"));
    const std::string ask = "SELECT pg_advisory_xact_lock(" + key + ")";
    PQsendQuery(decision, ask.c_str());
    EndConnectionOfRun(connection, run);
    while (PGresult* r = PQgetResult(decision))
        PQclear(r);
    bool waiting = false;
    for (int tries = 0; tries < 150 && !waiting; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        waiting = KeyOfRun(connection, run, true);
    }
    EXPECT_TRUE(waiting) << "the program did not ask for its key again";
    PQclear(PQexec(decision, "ROLLBACK"));
    PQfinish(decision);

    // Through the journal: another station's decision while the program's
    // connection is ended once more is refused.
    EndConnectionOfRun(connection, run);
    TheRunStaysItsOwn();
    auto next = there->Reserve(Request(100, {1}));
    ASSERT_TRUE(next) << there->Error();
    EXPECT_EQ(next->front().number, 101u);
}

}  // namespace
