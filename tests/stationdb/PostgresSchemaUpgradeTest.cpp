// A database the first version of the program made and used, upgraded by this
// one: every number kept as it was, and the numbers it leaves free issued by
// the same rule as before.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FileText.h"
#include "SerialRequest.h"
#include "TestCluster.h"
#include "platform/PostgresStationDatabase.h"

namespace {

// A database in the state version 1 left it.
struct VersionOneDatabase {
    std::string connection;
    std::string name;
};

VersionOneDatabase MakeVersionOne() {
    VersionOneDatabase made;
    made.connection = CTestCluster::NewDatabase();
    const size_t at = made.connection.find("dbname=") + 7;
    made.name = made.connection.substr(at, made.connection.find(' ', at) - at);
    const std::string schema = FileText(VANTOR_SOURCE_DIR "/tests/stationdb/schema-v1.sql");
    EXPECT_FALSE(schema.empty());
    EXPECT_EQ(CTestCluster::Admin(schema, made.name), "");
    return made;
}

// One value of a query, as text; "" for NULL or an error (which fails the test).
std::string Scalar(const std::string& sql, const std::string& database) {
    std::string error;
    const std::optional<std::string> value =
        CTestCluster::Value(CTestCluster::Connection(database), sql, &error);
    if (!value)
        ADD_FAILURE() << sql << ": " << error;
    return value.value_or("");
}

// A reservation made by version 1's own function, by a program that is gone
// (its session lock is held by nobody).
std::string ReserveV1(const std::string& range, int from, const std::string& sockets, int run) {
    return "SELECT reserve_numbers('" + range + "'::bytea, " + std::to_string(from) + ", 9999, '{" +
           sockets +
           "}', '27C010-XX'::bytea, '00000001'::bytea, 'host-a/left',"
           " 'token " +
           std::to_string(run) + "', 424242);";
}

// Every row of the journal as one text, to compare before and after.
constexpr const char* kJournal =
    "SELECT string_agg(concat_ws(':', encode(range, 'escape'), number, state, socket,"
    " encode(device, 'escape'), encode(programmer, 'escape'), station, time, run), ','"
    " ORDER BY range, number) FROM serial_numbers";

std::vector<uint64_t> Numbers(const std::vector<CSerialEntry>& entries) {
    std::vector<uint64_t> numbers;
    for (const CSerialEntry& entry : entries)
        numbers.push_back(entry.number);
    return numbers;
}

CSerialRequest Request(const std::string& range, uint64_t from, std::vector<int> sockets) {
    return TestRequest(from, std::move(sockets), range, 9999);
}

TEST(PostgresSchemaUpgrade, AVersionOneJournalKeepsEveryNumberAndItsFreeOnes) {
    SKIP_WITHOUT_CLUSTER();
    const VersionOneDatabase v1 = MakeVersionOne();
    // 1-4 committed; 5-6 released and 5 taken again; 20-21 past a hole; 6 left
    // reserved by a program that died; 0 in a second range.
    const std::string work =
        "BEGIN;" + ReserveV1("ascii-dec/4", 1, "1,2,3,4", 1) +
        ReserveV1("ascii-dec/4", 1, "1,2", 2) + "DELETE FROM serial_numbers WHERE run = 2;" +
        ReserveV1("ascii-dec/4", 1, "1", 3) + ReserveV1("ascii-dec/4", 20, "1,2", 4) +
        ReserveV1("ascii-dec/4", 1, "1", 5) + ReserveV1("ascii-dec/3", 0, "1", 6) +
        "UPDATE serial_numbers SET state = 'committed' WHERE run <> 5; COMMIT;";
    ASSERT_EQ(CTestCluster::Admin(work, v1.name), "");
    const std::string before = Scalar(kJournal, v1.name);
    ASSERT_NE(before, "");

    std::string error;
    auto db = CPostgresStationDatabase::Open(v1.connection, "host-a/left", error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(Scalar("SELECT string_agg(version::text, ',') FROM schema_version", v1.name), "2");
    EXPECT_EQ(Scalar(kJournal, v1.name), before);
    auto all = db->List(0, UINT64_MAX);
    ASSERT_TRUE(all) << db->Error();
    ASSERT_EQ(all->size(), 9u);
    const std::vector<uint64_t> kept{0, 1, 2, 3, 4, 5, 6, 20, 21};
    EXPECT_EQ(Numbers(*all), kept);
    for (const CSerialEntry& entry : *all)
        EXPECT_EQ(entry.state == CSerialEntry::State::Reserved, entry.number == 6) << entry.number;
    auto interrupted = db->Interrupted();
    ASSERT_TRUE(interrupted) << db->Error();
    EXPECT_EQ(Numbers(*interrupted), (std::vector<uint64_t>{6}));

    struct Case {
        const char* range;
        uint64_t from;
        uint64_t unused;
    };
    for (const Case& c :
         {Case{"ascii-dec/4", 0, 0}, Case{"ascii-dec/4", 1, 7}, Case{"ascii-dec/4", 19, 19},
          Case{"ascii-dec/4", 20, 22}, Case{"ascii-dec/3", 0, 1}, Case{"ascii-dec/5", 3, 3}})
        EXPECT_EQ(db->FirstUnused(c.range, c.from), std::optional<uint64_t>(c.unused))
            << c.range << " from " << c.from;
    auto next = db->Reserve(Request("ascii-dec/4", 1, {1, 2, 3}));
    ASSERT_TRUE(next) << db->Error();
    EXPECT_EQ(Numbers(*next), (std::vector<uint64_t>{7, 8, 9}));
    auto low = db->Reserve(Request("ascii-dec/4", 0, {1, 2}));
    ASSERT_TRUE(low) << db->Error();
    EXPECT_EQ(Numbers(*low), (std::vector<uint64_t>{0, 10}));
    auto high = db->Reserve(Request("ascii-dec/4", 18, {1, 2, 3}));
    ASSERT_TRUE(high) << db->Error();
    EXPECT_EQ(Numbers(*high), (std::vector<uint64_t>{18, 19, 22}));
    auto other = db->Reserve(Request("ascii-dec/3", 0, {1}));
    ASSERT_TRUE(other) << db->Error();
    EXPECT_EQ(Numbers(*other), (std::vector<uint64_t>{1}));
}

// A program of version 1 reserving while another program upgrades: the number
// it takes into a hole goes in as the free list is made. The list must not
// offer it again, or every later reservation in the range fails on its key.
TEST(PostgresSchemaUpgrade, AReservationOfVersionOneDuringTheUpgradeIsNotOfferedAgain) {
    SKIP_WITHOUT_CLUSTER();
    const VersionOneDatabase v1 = MakeVersionOne();
    ASSERT_EQ(CTestCluster::Admin(ReserveV1("ascii-dec/4", 1, "1,2,3,4", 1) +
                                      "DELETE FROM serial_numbers WHERE number = 2;",
                                  v1.name),
              "");
    PGconn* old = PQconnectdb(CTestCluster::Connection(v1.name).c_str());
    ASSERT_EQ(PQstatus(old), CONNECTION_OK);
    auto run = [old](const std::string& sql) {
        PGresult* r = PQexec(old, sql.c_str());
        const bool ok =
            PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        EXPECT_TRUE(ok) << sql << ": " << PQresultErrorMessage(r);
        PQclear(r);
    };
    run("BEGIN");
    run(ReserveV1("ascii-dec/4", 1, "1", 2));  // takes 2, not committed yet

    std::string error;
    std::unique_ptr<CPostgresStationDatabase> db;
    std::thread upgrade(
        [&] { db = CPostgresStationDatabase::Open(v1.connection, "host-b/right", error); });
    // The upgrade waits for the old program's transaction somewhere; then it ends.
    bool waiting = false;
    for (int i = 0; i < 200 && !waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        waiting = Scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + v1.name +
                             "' AND wait_event_type = 'Lock'",
                         v1.name) != "0";
    }
    EXPECT_TRUE(waiting);
    run("COMMIT");
    upgrade.join();
    PQfinish(old);
    ASSERT_TRUE(db) << error;

    EXPECT_EQ(db->FirstUnused("ascii-dec/4", 1), std::optional<uint64_t>(5));
    auto next = db->Reserve(Request("ascii-dec/4", 1, {1}));
    ASSERT_TRUE(next) << db->Error();
    EXPECT_EQ(Numbers(*next), (std::vector<uint64_t>{5}));
}

// An upgrade that fails half-way (on a function of that name made by hand)
// leaves version 1 as it was, to be used by the program that made it.
TEST(PostgresSchemaUpgrade, AnUpgradeThatFailsChangesNothing) {
    SKIP_WITHOUT_CLUSTER();
    const VersionOneDatabase v1 = MakeVersionOne();
    ASSERT_EQ(CTestCluster::Admin(
                  ReserveV1("ascii-dec/4", 1, "1,2", 1) +
                      "CREATE FUNCTION serial_number_freed() RETURNS trigger LANGUAGE plpgsql"
                      " AS $$ BEGIN RETURN NULL; END $$;",
                  v1.name),
              "");
    const std::string before = Scalar(kJournal, v1.name);
    std::string error;
    EXPECT_EQ(CPostgresStationDatabase::Open(v1.connection, "host-a/left", error), nullptr);
    EXPECT_NE(error.find("cannot create or upgrade the schema"), std::string::npos) << error;
    EXPECT_EQ(Scalar("SELECT string_agg(version::text, ',') FROM schema_version", v1.name), "1");
    EXPECT_EQ(Scalar("SELECT count(*) FROM pg_proc WHERE proname = 'serial_top'", v1.name), "0");
    EXPECT_EQ(Scalar("SELECT to_regclass('serial_gaps') IS NULL", v1.name), "t");
    EXPECT_EQ(
        Scalar("SELECT count(*) FROM pg_trigger WHERE tgname = 'serial_numbers_taken'", v1.name),
        "0");
    EXPECT_EQ(Scalar(kJournal, v1.name), before);
}

}  // namespace
