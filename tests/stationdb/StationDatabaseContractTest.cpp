// One suite of behaviours for every engine of the station database: the
// station's own SQLite file is the reference, a line's PostgreSQL server must
// keep the same rules.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SerialRequest.h"
#include "TestCluster.h"
#include "platform/PostgresStationDatabase.h"
#include "platform/SqliteStationDatabase.h"

namespace {

namespace fs = std::filesystem;

struct SqliteEngine {
    SqliteEngine() {
        dir = fs::temp_directory_path() /
              ("vantor-contract-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(dir);
    }
    ~SqliteEngine() { fs::remove_all(dir); }
    std::string Unavailable() const { return {}; }
    std::unique_ptr<CStationDatabase> Open(const std::string& station) const {
        std::string error;
        auto db = CSqliteStationDatabase::Open((dir / "station.db").string(), error, station);
        EXPECT_NE(db, nullptr) << error;
        return db;
    }
    static inline int counter = 0;
    fs::path dir;
};

struct PostgresEngine {
    PostgresEngine() {
        if (!CTestCluster::Dir().empty())
            connection = CTestCluster::NewDatabase();
    }
    std::string Unavailable() const {
        return CTestCluster::Dir().empty() ? CTestCluster::Reason() : std::string();
    }
    std::unique_ptr<CStationDatabase> Open(const std::string& station) const {
        std::string error;
        auto db = CPostgresStationDatabase::Open(connection, station, error);
        EXPECT_NE(db, nullptr) << error;
        return db;
    }
    std::string connection;
};

template <typename Engine>
class StationDatabaseContract : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string reason = engine.Unavailable(); !reason.empty())
            GTEST_SKIP() << reason;
    }
    Engine engine;
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
class EngineNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, SqliteEngine> ? "Sqlite" : "Postgres";
    }
};
TYPED_TEST_SUITE(StationDatabaseContract, Engines, EngineNames);

CSerialRequest Request(uint64_t from, std::vector<int> sockets, std::string range = "ascii-dec/2") {
    return TestRequest(from, std::move(sockets), std::move(range), 99);
}

std::vector<uint64_t> Numbers(const std::vector<CSerialEntry>& entries) {
    std::vector<uint64_t> numbers;
    for (const CSerialEntry& entry : entries)
        numbers.push_back(entry.number);
    return numbers;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TYPED_TEST(StationDatabaseContract, LowestFreeNumbersAreTakenAndReleasedOnesComeBack) {
    auto db = this->engine.Open("host-a/left");
    ASSERT_TRUE(db);
    auto first = db->Reserve(Request(5, {1, 2}));
    ASSERT_TRUE(first) << db->Error();
    EXPECT_EQ(Numbers(*first), (std::vector<uint64_t>{5, 6}));
    auto second = db->Reserve(Request(5, {1}));
    ASSERT_TRUE(second) << db->Error();
    EXPECT_EQ(Numbers(*second), (std::vector<uint64_t>{7}));
    auto other = db->Reserve(Request(5, {1}, "ascii-dec/3"));
    ASSERT_TRUE(other) << db->Error();
    EXPECT_EQ(Numbers(*other), (std::vector<uint64_t>{5}));

    ASSERT_TRUE(db->Release(first->front().run)) << db->Error();
    EXPECT_FALSE(db->Release(first->front().run));
    EXPECT_NE(db->Error().find("holds no reservation"), std::string::npos) << db->Error();
    ASSERT_TRUE(db->Commit(second->front().run)) << db->Error();
    EXPECT_FALSE(db->Commit(second->front().run));   // committed once only
    EXPECT_FALSE(db->Release(second->front().run));  // a committed number never comes back
    EXPECT_FALSE(db->Commit(987654));
    EXPECT_EQ(db->IsCommitted("ascii-dec/2", 7), std::optional<bool>(true));
    EXPECT_EQ(db->IsCommitted("ascii-dec/2", 5), std::optional<bool>(false));
    // What a station's next value is moved on to: the lowest number at or
    // above it that no row holds, released ones included.
    for (const auto& [from, unused] : std::vector<std::pair<uint64_t, uint64_t>>{
             {0, 0}, {5, 5}, {6, 6}, {7, 8}, {8, 8}, {50, 50}})
        EXPECT_EQ(db->FirstUnused("ascii-dec/2", from), std::optional<uint64_t>(unused)) << from;
    EXPECT_EQ(db->FirstUnused("ascii-dec/3", 5), std::optional<uint64_t>(6));
    auto again = db->Reserve(Request(5, {1, 2, 3}));
    ASSERT_TRUE(again) << db->Error();
    EXPECT_EQ(Numbers(*again), (std::vector<uint64_t>{5, 6, 8}));

    // The end of the range: nothing past 99, and nothing half reserved.
    EXPECT_FALSE(db->Reserve(Request(98, {1, 2, 3})));
    EXPECT_TRUE(db->RangeExhausted());
    auto listed = db->List(98, 99);
    ASSERT_TRUE(listed) << db->Error();
    EXPECT_TRUE(listed->empty());
    auto all = db->List(0, UINT64_MAX);
    ASSERT_TRUE(all) << db->Error();
    ASSERT_EQ(all->size(), 5u);
    EXPECT_EQ(all->front().range, "ascii-dec/2");
    EXPECT_EQ(all->front().state, CSerialEntry::State::Reserved);
    EXPECT_EQ(all->front().socket, 1);
    EXPECT_EQ(all->front().device, "27C010-XX");
    EXPECT_FALSE(all->front().time.empty());
    // A live program's reservations are not interrupted ones.
    auto interrupted = db->Interrupted();
    ASSERT_TRUE(interrupted) << db->Error();
    EXPECT_TRUE(interrupted->empty());
}

// A program dies holding a reservation: its numbers are found at the next
// start, never issued again until decided, and the decision sticks.
TYPED_TEST(StationDatabaseContract, AnInterruptedReservationWaitsForItsDecision) {
    const pid_t child = ::fork();
    if (child == 0) {
        auto db = this->engine.Open("host-a/left");
        ::_exit(db && db->Reserve(Request(10, {1, 2})) ? 0 : 1);
    }
    ASSERT_EQ(Wait(child), 0);
    auto db = this->engine.Open("host-a/left");
    ASSERT_TRUE(db);
    // A server learns of a dead client a moment after it died.
    auto interrupted = db->Interrupted();
    for (int tries = 0; tries < 100 && interrupted && interrupted->empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        interrupted = db->Interrupted();
    }
    ASSERT_TRUE(interrupted) << db->Error();
    ASSERT_EQ(Numbers(*interrupted), (std::vector<uint64_t>{10, 11}));
    EXPECT_EQ(interrupted->front().station, "host-a/left");
    auto next = db->Reserve(Request(10, {1}));
    ASSERT_TRUE(next) << db->Error();
    EXPECT_EQ(Numbers(*next), (std::vector<uint64_t>{12}));

    ASSERT_TRUE(db->Commit(interrupted->front().run)) << db->Error();
    EXPECT_EQ(db->IsCommitted("ascii-dec/2", 11), std::optional<bool>(true));
    auto after = db->Interrupted();
    ASSERT_TRUE(after) << db->Error();
    EXPECT_TRUE(after->empty());
}

// A program of another station, reserving and then holding its run until
// Finish: its reservation is one in progress.
struct CLiveStation {
    template <typename Engine>
    CLiveStation(const Engine& engine, const std::string& station, CSerialRequest request) {
        int ready[2], finish[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(finish), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(finish[1]);
            auto db = engine.Open(station);
            auto entries = db ? db->Reserve(request) : std::nullopt;
            const int64_t reserved = entries ? entries->front().run : -1;
            (void)!::write(ready[1], &reserved, sizeof reserved);
            char byte;
            (void)!::read(finish[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(finish[0]);
        EXPECT_EQ(::read(ready[0], &run, sizeof run), static_cast<ssize_t>(sizeof run));
        ::close(ready[0]);
        finishWrite = finish[1];
    }
    ~CLiveStation() {
        ::close(finishWrite);
        Wait(pid);
    }
    pid_t pid = -1;
    int64_t run = -1;
    int finishWrite = -1;
};

// Another station's program died holding two runs; a third station is still
// programming. A person at this station decides the dead runs, one used and
// one free, each recorded with the station that decided; the live run is
// refused with its reason and left as it was; and no number comes out twice.
TYPED_TEST(StationDatabaseContract, AGoneStationsRunIsDecidedFromElsewhereAndALiveOneIsRefused) {
    const pid_t child = ::fork();
    if (child == 0) {
        auto db = this->engine.Open("host-b/right");
        ::_exit(db && db->Reserve(Request(10, {1, 2})) && db->Reserve(Request(10, {1})) ? 0 : 1);
    }
    ASSERT_EQ(Wait(child), 0);
    CLiveStation live(this->engine, "host-c/live", Request(10, {1}));
    ASSERT_GT(live.run, 0);
    auto db = this->engine.Open("host-a/left");
    ASSERT_TRUE(db);
    auto gone = db->InterruptedElsewhere();
    for (int tries = 0; tries < 100 && gone && gone->size() < 3; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gone = db->InterruptedElsewhere();
    }
    ASSERT_TRUE(gone) << db->Error();
    ASSERT_EQ(Numbers(*gone), (std::vector<uint64_t>{10, 11, 12}));
    EXPECT_EQ(gone->front().station, "host-b/right");
    auto mine = db->Interrupted();
    ASSERT_TRUE(mine) << db->Error();
    EXPECT_TRUE(mine->empty()) << "another station's run is not this station's own";

    CLogRow record;
    record.kind = "serial-decided";
    record.answer = "free";
    EXPECT_FALSE(db->DecideGone(live.run, false, record));
    EXPECT_NE(db->Error().find("run " + std::to_string(live.run) +
                               " of station host-c/live is still in progress"),
              std::string::npos)
        << db->Error();
    const int64_t usedRun = gone->front().run;
    const int64_t freeRun = gone->back().run;
    ASSERT_NE(usedRun, freeRun);
    record.answer = "used";
    ASSERT_TRUE(db->DecideGone(usedRun, true, record)) << db->Error();
    record.answer = "free";
    ASSERT_TRUE(db->DecideGone(freeRun, false, record)) << db->Error();
    EXPECT_FALSE(db->DecideGone(freeRun, true, record)) << "decided once";
    EXPECT_NE(db->Error().find("holds no reservation"), std::string::npos) << db->Error();

    // The freed number comes out once, to the next run; the used ones never.
    auto next = db->Reserve(Request(10, {1, 2}));
    ASSERT_TRUE(next) << db->Error();
    EXPECT_EQ(Numbers(*next), (std::vector<uint64_t>{12, 14}));
    ASSERT_TRUE(db->Commit(next->front().run)) << db->Error();
    auto all = db->List(0, UINT64_MAX);
    ASSERT_TRUE(all) << db->Error();
    std::vector<std::string> held;
    for (const CSerialEntry& entry : *all)
        held.push_back(std::to_string(entry.number) + " " +
                       (entry.state == CSerialEntry::State::Committed ? "committed" : "reserved") +
                       " " + entry.station);
    EXPECT_EQ(held,
              (std::vector<std::string>{"10 committed host-b/right", "11 committed host-b/right",
                                        "12 committed host-a/left", "13 reserved host-c/live",
                                        "14 committed host-a/left"}));
    std::vector<std::string> decisions;
    ASSERT_TRUE(db->ReadLog("", [&decisions](const CLogRow& row) {
        if (row.kind == "serial-decided")
            decisions.push_back(row.answer + " " + row.station +
                                (row.time.empty() ? "" : " timed"));
        return true;
    })) << db->Error();
    EXPECT_EQ(decisions,
              (std::vector<std::string>{"used host-a/left timed", "free host-a/left timed"}));
}

// Programs of several stations reserving from one range at once, committing
// some runs and releasing others: every committed number is held once, and the
// released ones are issued again by the runs after them, so the range is used
// without a gap.
TYPED_TEST(StationDatabaseContract, ProgramsAtOnceNeverShareANumber) {
    constexpr int kPrograms = 6;
    constexpr int kRuns = 40;
    std::vector<pid_t> children;
    for (int k = 0; k < kPrograms; ++k) {
        const pid_t child = ::fork();
        if (child == 0) {
            auto db = this->engine.Open("host-" + std::to_string(k) + "/p");
            if (!db)
                ::_exit(2);
            for (int run = 0; run < kRuns; ++run) {
                CSerialRequest request = Request(0, {1, 2, 3, 4});
                request.largest = 100000;
                request.programmer = std::to_string(k);
                auto entries = db->Reserve(request);
                if (!entries)
                    ::_exit(3);
                // Every program's last run commits: a number released then would
                // stay free with nobody left to take it.
                const bool keep = run % 4 != 1;
                if (!(keep ? db->Commit(entries->front().run) : db->Release(entries->front().run)))
                    ::_exit(4);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children)
        EXPECT_EQ(Wait(child), 0);
    auto db = this->engine.Open("host-check/p");
    ASSERT_TRUE(db);
    auto all = db->List(0, UINT64_MAX);
    ASSERT_TRUE(all) << db->Error();
    const size_t committed = kPrograms * (kRuns - kRuns / 4) * 4;
    ASSERT_EQ(all->size(), committed);
    std::set<uint64_t> numbers;
    for (const CSerialEntry& entry : *all) {
        EXPECT_EQ(entry.state, CSerialEntry::State::Committed) << entry.number;
        numbers.insert(entry.number);
    }
    EXPECT_EQ(numbers.size(), committed) << "a number held twice";
    EXPECT_EQ(*numbers.rbegin(), committed - 1) << "a gap in the range";
}

// Texts that would change a statement if spliced into it, and bytes that are not
// UTF-8, are stored and read back as they are.
TYPED_TEST(StationDatabaseContract, HostileTextsReadBackByteForByte) {
    const std::vector<std::string> texts = {"O'Brien \"quoted\"",
                                            "back\\slash\\\\",
                                            "a; DROP TABLE run_log; --",
                                            "-- comment",
                                            std::string("\xff\xfe latin-1 \xe9\x80", 12),
                                            "$1 $$ %s ?1",
                                            "\x01\x1b[2J"};
    auto db = this->engine.Open("host-a/left");
    ASSERT_TRUE(db);
    std::vector<CLogRow> rows;
    for (size_t i = 0; i < texts.size(); ++i) {
        CLogRow row;
        row.time = "2026-12-18T10:00:0" + std::to_string(i) + ".000Z";
        row.kind = "line";
        row.text = texts[i];
        row.operatorName = texts[(i + 1) % texts.size()];
        row.workOrder = texts[(i + 2) % texts.size()];
        row.device = texts[(i + 3) % texts.size()];
        row.command = 1000 + static_cast<unsigned>(i);
        row.hasStatus = i % 2 == 0;
        row.status = static_cast<uint16_t>(i);
        row.imageSize = i * 1000;
        rows.push_back(row);
    }
    ASSERT_TRUE(db->AppendLog(rows)) << db->Error();
    std::vector<CLogRow> read;
    ASSERT_TRUE(db->ReadLog("", [&read](const CLogRow& row) {
        read.push_back(row);
        return true;
    })) << db->Error();
    ASSERT_EQ(read.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(read[i].text, rows[i].text) << i;
        EXPECT_EQ(read[i].operatorName, rows[i].operatorName) << i;
        EXPECT_EQ(read[i].workOrder, rows[i].workOrder) << i;
        EXPECT_EQ(read[i].device, rows[i].device) << i;
        EXPECT_EQ(read[i].command, rows[i].command) << i;
        EXPECT_EQ(read[i].hasStatus, rows[i].hasStatus) << i;
        EXPECT_EQ(read[i].status, rows[i].hasStatus ? rows[i].status : 0) << i;
        EXPECT_EQ(read[i].imageSize, rows[i].imageSize) << i;
    }

    // The journal's names too: a range and a device with the same bytes.
    for (const std::string& text : texts) {
        CSerialRequest request = Request(0, {1}, text);
        request.device = text;
        request.programmer = text;
        auto entries = db->Reserve(request);
        ASSERT_TRUE(entries) << db->Error();
        ASSERT_TRUE(db->Commit(entries->front().run)) << db->Error();
        EXPECT_EQ(db->IsCommitted(text, 0), std::optional<bool>(true));
    }
    auto all = db->List(0, 0);
    ASSERT_TRUE(all) << db->Error();
    ASSERT_EQ(all->size(), texts.size());
    std::set<std::string> ranges, devices;
    for (const CSerialEntry& entry : *all) {
        ranges.insert(entry.range);
        devices.insert(entry.device);
    }
    EXPECT_EQ(ranges, std::set<std::string>(texts.begin(), texts.end()));
    EXPECT_EQ(devices, ranges);
}

TYPED_TEST(StationDatabaseContract, TheLogReadsFromATimeInOrderAndStopsWhenAsked) {
    auto db = this->engine.Open("host-a/left");
    ASSERT_TRUE(db);
    // Written out of order, in two commands' worth of rows.
    const std::vector<std::string> times = {"2026-12-18T10:00:03.000Z", "2026-12-18T10:00:01.000Z",
                                            "2026-12-18T10:00:02.000Z", "2020-01-01T00:00:00.000Z"};
    for (const std::string& time : times) {
        CLogRow row;
        row.time = time;
        row.kind = "line";
        row.text = time;
        ASSERT_TRUE(db->AppendLog({row})) << db->Error();
    }
    std::vector<std::string> read;
    ASSERT_TRUE(db->ReadLog("2026-12-18T10:00:02.000Z", [&read](const CLogRow& row) {
        read.push_back(row.text);
        return true;
    })) << db->Error();
    EXPECT_EQ(read, (std::vector<std::string>{times[2], times[0]}));
    read.clear();
    ASSERT_TRUE(db->ReadLog("", [&read](const CLogRow& row) {
        read.push_back(row.text);
        return read.size() < 2;
    })) << db->Error();
    EXPECT_EQ(read, (std::vector<std::string>{times[3], times[1]}));
    // The connection is usable after a read stopped early.
    EXPECT_TRUE(db->AppendLog({CLogRow{}})) << db->Error();

    // Only the row of 2020 is older than a year.
    auto trimmed = db->TrimLog(365);
    ASSERT_TRUE(trimmed) << db->Error();
    EXPECT_EQ(*trimmed, 2);  // with the row of no time
    int left = 0;
    ASSERT_TRUE(db->ReadLog("", [&left](const CLogRow&) { return ++left, true; }));
    EXPECT_EQ(left, 3);
}

}  // namespace
