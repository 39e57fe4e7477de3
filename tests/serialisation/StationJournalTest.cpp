#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "EngineLink.h"
#include "SerialRequest.h"
#include "platform/SqliteStationDatabase.h"
#include "serialisation/SerialNumberRun.h"
#include "testing/ScriptedUserInterface.h"

namespace {

namespace fs = std::filesystem;

struct JournalDir {
    JournalDir() {
        dir = fs::temp_directory_path() /
              ("vantor-journal-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~JournalDir() { fs::remove_all(dir); }
    std::string Path() const { return (dir / "vantor" / "station.db").string(); }
    std::unique_ptr<CSqliteStationDatabase> Open() const {
        std::string error;
        auto db = CSqliteStationDatabase::Open(Path(), error);
        EXPECT_NE(db, nullptr) << error;
        return db;
    }
    static inline int counter = 0;
    fs::path dir;
};

CSerialRequest Request(uint64_t from, std::vector<int> sockets, std::string range = "ascii-dec/2") {
    return TestRequest(from, std::move(sockets), std::move(range), 99);
}

std::vector<uint64_t> Numbers(const std::vector<CSerialEntry>& entries) {
    std::vector<uint64_t> numbers;
    for (const CSerialEntry& entry : entries)
        numbers.push_back(entry.number);
    return numbers;
}

// Runs body in a child process; the child ends with _exit(status of body) or
// however body ends it.
template <typename Body>
pid_t Child(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(StationJournal, ReservationsTakeTheLowestFreeNumbersAndReleasedOnesComeBack) {
    JournalDir dir;
    auto db = dir.Open();
    auto first = db->Reserve(Request(5, {1, 2}));
    ASSERT_TRUE(first);
    EXPECT_EQ(Numbers(*first), (std::vector<uint64_t>{5, 6}));
    auto second = db->Reserve(Request(5, {1}));
    ASSERT_TRUE(second);
    EXPECT_EQ(Numbers(*second), (std::vector<uint64_t>{7}));
    // Another range (another width or other addresses) shares nothing.
    auto other = db->Reserve(Request(5, {1}, "ascii-dec/3"));
    ASSERT_TRUE(other);
    EXPECT_EQ(Numbers(*other), (std::vector<uint64_t>{5}));

    ASSERT_TRUE(db->Release(first->front().run));
    EXPECT_FALSE(db->Release(first->front().run));  // nothing left to release
    ASSERT_TRUE(db->Commit(second->front().run));
    EXPECT_EQ(db->IsCommitted("ascii-dec/2", 7), std::optional<bool>(true));
    EXPECT_EQ(db->IsCommitted("ascii-dec/2", 5), std::optional<bool>(false));
    auto again = db->Reserve(Request(5, {1, 2, 3}));
    ASSERT_TRUE(again);
    EXPECT_EQ(Numbers(*again), (std::vector<uint64_t>{5, 6, 8}));

    // The end of the range: no number past 99, and nothing half reserved.
    auto full = db->Reserve(Request(98, {1, 2, 3}));
    EXPECT_FALSE(full);
    EXPECT_TRUE(db->RangeExhausted());
    auto listed = db->List(98, 99);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    // A live run's reservations are not interrupted ones.
    auto interrupted = db->Interrupted();
    ASSERT_TRUE(interrupted);
    EXPECT_TRUE(interrupted->empty());
}

TEST(StationJournal, UnusableFilesAreRefusedWithTheirReason) {
    JournalDir dir;
    const fs::path corrupt = dir.dir / "corrupt.db";
    std::ofstream(corrupt) << std::string(4096, 'x');
    std::string error;
    EXPECT_EQ(CSqliteStationDatabase::Open(corrupt.string(), error), nullptr);
    EXPECT_NE(error.find(corrupt.string()), std::string::npos) << error;
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;

    // A directory that cannot be made (a file stands where it should be).
    const fs::path blocker = dir.dir / "blocker";
    std::ofstream(blocker) << "x";
    error.clear();
    EXPECT_EQ(CSqliteStationDatabase::Open((blocker / "vantor" / "station.db").string(), error),
              nullptr);
    EXPECT_NE(error.find("cannot create the directory"), std::string::npos) << error;
}

// The program dies between reserving and committing: the next start finds the
// numbers, and until the person decides they are never issued to anyone else.
TEST(StationJournal, KilledBetweenReservationAndCommit) {
    JournalDir dir;
    const pid_t pid = Child([&dir] {
        std::string error;
        auto db = CSqliteStationDatabase::Open(dir.Path(), error);
        if (!db || !db->Reserve(Request(10, {1, 2})))
            return 1;
        ::raise(SIGKILL);
        return 2;
    });
    const int status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto db = dir.Open();
    auto interrupted = db->Interrupted();
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(Numbers(*interrupted), (std::vector<uint64_t>{10, 11}));
    EXPECT_NE(DescribeInterrupted(*interrupted).find("10 (socket 1), 11 (socket 2)"),
              std::string::npos);
    auto next = db->Reserve(Request(10, {1}));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->front().number, 12u);
    ASSERT_TRUE(db->Release(next->front().run));

    // No person: they stay undecided. The person says "free": they come back.
    CScriptedUserInterface nobody;
    EXPECT_FALSE(ResolveInterruptedSerials(nobody, *db, false));
    EXPECT_TRUE(nobody.boxes.empty());
    CScriptedUserInterface person;
    person.AnswerNext(IDNO);
    EXPECT_TRUE(ResolveInterruptedSerials(person, *db, true));
    ASSERT_EQ(person.boxes.size(), 1u);
    EXPECT_NE(person.boxes[0].text.find("10 (socket 1), 11 (socket 2)"), std::string::npos);
    auto retaken = db->Reserve(Request(10, {1}));
    ASSERT_TRUE(retaken);
    EXPECT_EQ(retaken->front().number, 10u);
}

// Killed after the programmer answered "pass" and before the commit: the person
// says the numbers were used, and they are never issued again.
TEST(StationJournal, KilledBetweenTheProgrammersAnswerAndTheCommit) {
    JournalDir dir;
    const pid_t pid = Child([&dir] {
        std::string error;
        auto db = CSqliteStationDatabase::Open(dir.Path(), error);
        CSerialBench bench;
        if (!db || !bench.Start("VESPERA", "28F010", "3110F1"))
            return 1;
        bench.journal = db.get();
        bench.settings.storage = SerialStorage::AsciiDecimal;
        bench.settings.bytesUsed = 2;
        bench.settings.nextValue = "20";
        bench.settings.digitAddress[1] = 1;
        const CSerialEnvironment env = bench.Environment();
        if (!bench.run.Reserve(env) || !bench.run.DownloadSerialNumber(env) ||
            bench.link->ProgramDevice(&bench.ui, 1) != kSuccess)
            return 3;
        ::raise(SIGKILL);
        return 2;
    });
    const int status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    auto db = dir.Open();
    CScriptedUserInterface person;
    person.AnswerNext(IDYES);
    ASSERT_TRUE(ResolveInterruptedSerials(person, *db, true));
    CSerialSettings settings;
    settings.bytesUsed = 2;
    settings.digitAddress[1] = 1;
    EXPECT_EQ(db->IsCommitted(settings.RangeName(), 20), std::optional<bool>(true));
    // The one setter refuses the used number; the next run skips it.
    EXPECT_NE(SetNextValue(settings, "20", db.get()).find("already used"), std::string::npos);
    EXPECT_EQ(SetNextValue(settings, "21", db.get()), "");
    CSerialRequest request = Request(20, {1}, settings.RangeName());
    auto next = db->Reserve(request);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->front().number, 21u);
}

// The line's rule for a next value the journal holds: on to the first number
// after the taken ones, said in one line; untouched when it is free; the reason
// when the range has nothing left.
TEST(StationJournal, ANextValueTheJournalHoldsMovesToTheNextFreeNumber) {
    JournalDir dir;
    auto db = dir.Open();
    CSerialSettings settings;  // ascii-dec, one digit: 0 to 9
    ASSERT_TRUE(db->Commit(db->Reserve(Request(5, {1, 2}, settings.RangeName()))->front().run));
    ASSERT_TRUE(db->Reserve(Request(7, {1}, settings.RangeName())));  // a live run holds 7
    ASSERT_TRUE(db->Commit(db->Reserve(Request(9, {1}, settings.RangeName()))->front().run));
    const struct {
        const char* next;
        const char* moved;  // the line said, "" for none, nullptr for a refusal
        const char* after;
    } cases[] = {
        {"4", "", "4"},
        {"5", "serial number 5 is already in the station journal; the next is 8", "8"},
        {"8", "", "8"},
        {"9", nullptr, "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        settings.nextValue = c.next;
        std::string error;
        const auto moved = PassUsedNumbers(settings, *db, error);
        if (c.moved) {
            ASSERT_TRUE(moved) << error;
            EXPECT_EQ(*moved, c.moved);
        } else {
            EXPECT_FALSE(moved);
            EXPECT_NE(error.find("no serial number left"), std::string::npos) << error;
        }
        EXPECT_EQ(settings.nextValue, c.after);
    }
}

// A power cut while a run is between its two transactions: the file as it is on
// the disk at that moment (database and write-ahead log) opens cleanly and
// still holds the reservation.
TEST(StationJournal, CopyTakenBetweenTheTwoTransactionsOpensCleanly) {
    JournalDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = Child([&dir, &ready] {
        std::string error;
        auto db = CSqliteStationDatabase::Open(dir.Path(), error);
        if (!db || !db->Reserve(Request(40, {1})))
            return 1;
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            return 1;
        ::pause();
        return 0;
    });
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const fs::path copy = dir.dir / "copy";
    fs::create_directories(copy);
    for (const char* suffix : {"", "-wal"})
        if (fs::exists(dir.Path() + suffix))
            fs::copy_file(dir.Path() + suffix, copy / (std::string("station.db") + suffix));
    ::kill(pid, SIGKILL);
    Wait(pid);
    ::close(ready[0]);
    ::close(ready[1]);

    std::string error;
    auto db = CSqliteStationDatabase::Open((copy / "station.db").string(), error);
    ASSERT_NE(db, nullptr) << error;
    auto interrupted = db->Interrupted();
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(Numbers(*interrupted), (std::vector<uint64_t>{40}));
}

// Two programs on one station, each with its own simulated programmer, sharing a
// range: 200 serialised Program runs each (reserve, download, program, commit),
// every number once, none skipped.
TEST(StationJournal, TwoProcessesShareOneRange) {
    JournalDir dir;
    dir.Open();  // the file exists before both start, as after a first run
    constexpr int kRuns = 200;
    auto worker = [&dir] {
        std::string error;
        auto db = CSqliteStationDatabase::Open(dir.Path(), error);
        CSerialBench bench;
        if (!db || !bench.Start("VESPERA", "28F010", "3110F1"))
            return 1;
        bench.journal = db.get();
        bench.settings.bytesUsed = 4;
        bench.settings.nextValue = "0";
        for (unsigned k = 0; k < 4; ++k)
            bench.settings.digitAddress[k] = 0x100 + k;
        for (int i = 0; i < kRuns; ++i) {
            if (!bench.Program())
                return 2;
            // What this device got is what the journal holds for it.
            const auto bytes = bench.Digits(bench.engine->SocketImage(0));
            const std::string digits(bytes.rbegin(), bytes.rend());
            const auto listed = db->List(std::stoull(digits), std::stoull(digits));
            if (!listed || listed->size() != 1 ||
                listed->front().state != CSerialEntry::State::Committed)
                return 3;
        }
        return 0;
    };
    const pid_t a = Child(worker);
    const pid_t b = Child(worker);
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);

    auto db = dir.Open();
    auto listed = db->List(0, 100000);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u * kRuns);
    std::set<uint64_t> numbers;
    for (const CSerialEntry& entry : *listed) {
        EXPECT_EQ(entry.state, CSerialEntry::State::Committed);
        numbers.insert(entry.number);
    }
    EXPECT_EQ(numbers.size(), 2u * kRuns);
    EXPECT_EQ(*numbers.begin(), 0u);
    EXPECT_EQ(*numbers.rbegin(), 2u * kRuns - 1);
}

}  // namespace
