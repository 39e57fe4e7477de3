// The station file's schema versions: a file of a later program refused and left
// as it was, files of earlier programs upgraded with every row kept.
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileText.h"
#include "common/StationName.h"
#include "platform/SqliteStationDatabase.h"

namespace {

namespace fs = std::filesystem;

// Each result value followed by ';', errors as "error: ...;".
std::string Sql(const std::string& path, const std::string& text) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string result;
    char* message = nullptr;
    sqlite3_exec(
        db, text.c_str(),
        [](void* out, int n, char** values, char**) {
            for (int i = 0; i < n; ++i)
                *static_cast<std::string*>(out) += std::string(values[i] ? values[i] : "") + ";";
            return 0;
        },
        &result, &message);
    if (message)
        result += std::string("error: ") + message + ";";
    sqlite3_free(message);
    sqlite3_close(db);
    return result;
}

class StationSchema : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vantor-schema-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(StationSchema, ANewerVersionIsRefusedAndLeftUntouched) {
    const std::string newer = (root / "newer.db").string();
    Sql(newer, "CREATE TABLE numbers_of_tomorrow(n); PRAGMA user_version=4;");
    std::string error;
    EXPECT_FALSE(CSqliteStationDatabase::Open(newer, error));
    EXPECT_NE(error.find("schema version 4, newer than this program's 3"), std::string::npos)
        << error;
    EXPECT_EQ(Sql(newer,
                  "PRAGMA user_version; PRAGMA journal_mode;"
                  " SELECT name FROM sqlite_master ORDER BY name;"),
              "4;delete;numbers_of_tomorrow;");
}

// The file an earlier program wrote, made by the statements it made it with
// (version 2), and the same file as the first programs left it (version 0: no
// spool table, no version recorded). Upgraded, every number keeps its state and
// every log row its fields; both now name their station, and nothing is there
// twice.
TEST_F(StationSchema, AnOlderFileIsUpgradedWithEveryRowKeptAndItsStationRecorded) {
    const std::string version2 =
        FileText(VANTOR_SOURCE_DIR "/tests/station/fixtures/station-v2.sql");
    ASSERT_FALSE(version2.empty());
    const struct {
        const char* name;
        std::string sql;
    } files[] = {{"version 2", version2},
                 {"version 0", version2 + "DROP TABLE run_log_spool; PRAGMA user_version=0;"}};
    const std::string range = "ascii-dec/4/0,1,2,3";
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = (root / (std::string(file.name) + ".db")).string();
        ASSERT_EQ(Sql(path, file.sql), "");
        const std::string before = Sql(path,
                                       "SELECT count(*) FROM serial_numbers; SELECT count(*) FROM"
                                       " run_log; SELECT count(*) FROM serial_runs;");
        ASSERT_EQ(before, "4;4;3;");
        std::string error;
        {
            auto db = CSqliteStationDatabase::Open(path, error, "bench3/left");
            ASSERT_TRUE(db) << error;
            auto numbers = db->List(0, UINT64_MAX);
            ASSERT_TRUE(numbers) << db->Error();
            ASSERT_EQ(numbers->size(), 4u);
            std::vector<std::string> seen;
            for (const CSerialEntry& entry : *numbers) {
                seen.push_back(
                    entry.range + " " + std::to_string(entry.number) + " " +
                    (entry.state == CSerialEntry::State::Committed ? "committed" : "reserved") +
                    " " + std::to_string(entry.run) + " " + entry.station);
                EXPECT_FALSE(entry.time.empty());
            }
            EXPECT_EQ(seen,
                      (std::vector<std::string>{"ascii-dec/4/0,1,2,3 5 committed 1 bench3/left",
                                                "ascii-dec/4/0,1,2,3 6 committed 1 bench3/left",
                                                "ascii-dec/4/0,1,2,3 7 reserved 3 bench3/left",
                                                "hex/2/10,11 5 committed 2 bench3/left"}));
            // The next value goes on past what the file held, and the dead
            // run's number waits for its decision as this station's own.
            EXPECT_EQ(db->FirstUnused(range, 5), std::optional<uint64_t>(8));
            auto interrupted = db->Interrupted();
            ASSERT_TRUE(interrupted) << db->Error();
            ASSERT_EQ(interrupted->size(), 1u);
            EXPECT_EQ(interrupted->front().number, 7u);

            std::vector<CLogRow> rows;
            ASSERT_TRUE(db->ReadLog("", [&rows](const CLogRow& row) {
                rows.push_back(row);
                return true;
            })) << db->Error();
            ASSERT_EQ(rows.size(), 4u);
            EXPECT_EQ(rows[0].kind, "start");
            EXPECT_EQ(rows[0].operatorName, "Ann");
            EXPECT_FALSE(rows[0].hasStatus);
            EXPECT_EQ(rows[1].serials, "5 6");
            EXPECT_TRUE(rows[2].hasStatus);
            EXPECT_EQ(rows[2].statusText, "passed");
            EXPECT_EQ(rows[2].occupiedSockets, 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(rows[static_cast<size_t>(i)].station, StationName("left")) << i;
            EXPECT_EQ(rows[3].station, StationName(""));
            EXPECT_EQ(rows[3].text, "a row of no profile");

            // The upgraded file takes numbers as a new one does.
            CSerialRequest request;
            request.range = range;
            request.from = 5;
            request.largest = 9999;
            request.sockets = {1};
            auto next = db->Reserve(request);
            ASSERT_TRUE(next) << db->Error();
            EXPECT_EQ(next->front().number, 8u);
            ASSERT_TRUE(db->Commit(next->front().run)) << db->Error();
        }
        EXPECT_EQ(
            Sql(path,
                "PRAGMA user_version; SELECT count(*) FROM run_log_spool;"
                " SELECT count(*), count(DISTINCT range || '/' || number) FROM"
                " serial_numbers; SELECT count(*) FROM run_log;"),
            std::string("3;") + (file.name == std::string("version 2") ? "1;" : "0;") + "5;5;4;");
        // Opened again, at its own version: nothing is upgraded twice.
        auto again = CSqliteStationDatabase::Open(path, error, "bench3/right");
        ASSERT_TRUE(again) << error;
        auto numbers = again->List(0, UINT64_MAX);
        ASSERT_TRUE(numbers) << again->Error();
        ASSERT_EQ(numbers->size(), 5u);
        EXPECT_EQ(numbers->front().station, "bench3/left");
        auto theirs = again->InterruptedElsewhere();
        ASSERT_TRUE(theirs) << again->Error();
        ASSERT_EQ(theirs->size(), 1u);
        EXPECT_EQ(theirs->front().station, "bench3/left");
    }
}

}  // namespace
