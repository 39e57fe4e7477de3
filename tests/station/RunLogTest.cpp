// The run log over a real SQLite file: what a row holds, trimming by age, and a
// database that cannot be written.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/RunLog.h"
#include "common/EventStream.h"
#include "platform/SqliteStationDatabase.h"

namespace {

// Drives CRunLog and the SQLite station database end to end: tests emit events or append rows
// through the public calls, then compare what comes back from the file. The fixture gives each
// test its own directory with a fresh database, and its helpers reach the same file over separate
// SQLite connections, so a check does not depend on the adapter's own row conversion. Tests that
// reopen the file must drop the shared database pointer first. The failure and time-format tests
// need no file and run without the fixture, the former against a stub that refuses writes.
class RunLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test programs running side by side out of each other's
        // directories. The removal below clears what an earlier process with the same id may have
        // left.
        root = std::filesystem::temp_directory_path() /
               ("vantor-runlog-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        path = (root / "station.db").string();
        std::string error;
        database = CSqliteStationDatabase::Open(path, error);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // pointer without checking it again.
        ASSERT_TRUE(database) << error;
    }
    void TearDown() override {
        // Closes the database before its directory goes. A test may have reset the pointer
        // already; resetting it again does nothing.
        database.reset();
        std::filesystem::remove_all(root);
    }

    // Every column of every run-log row, read past the adapter once its own read
    // has moved the rows it spooled into the file.
    std::vector<std::map<std::string, std::string>> Rows(const std::string& where = "1") {
        // The callback declines the first row because only the move into the file is wanted here.
        // The expected true also means that stopping early does not count as a failed read.
        EXPECT_TRUE(database->ReadLog("", [](const CLogRow&) { return false; }));
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // The condition is pasted in as SQL, and the default "1" holds for every row. Ordering by
        // id lets the tests address rows by index.
        const std::string sql = "SELECT * FROM run_log WHERE " + where + " ORDER BY id";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        std::vector<std::map<std::string, std::string>> rows;
        // A failed prepare leaves the statement null. The loop is then skipped and an empty list
        // returned, while the expectation above has already recorded the failure.
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::map<std::string, std::string> row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // SQLite converts numbers to text here, so an integer 3 is compared as "3". SQL
                // NULL comes back as a null pointer and is stored as "NULL", which keeps it apart
                // from an empty string. The text must be copied, since the next step invalidates
                // the pointer.
                const unsigned char* text = sqlite3_column_text(statement, c);
                row[sqlite3_column_name(statement, c)] =
                    text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // Runs one or more statements over a connection of its own while the fixture's database stays
    // open. The void return type is what permits ASSERT_EQ in it.
    void Exec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        // SQLite allocates the message, so SQLite must free it; null, the case without an error,
        // is accepted.
        sqlite3_free(message);
        sqlite3_close(db);
    }

    std::filesystem::path root;
    std::string path;
    // Sole owner of the open database. Resetting it closes the database, which the reopening tests
    // do before they call Open again.
    std::unique_ptr<CSqliteStationDatabase> database;
};

// Passed to CRunLog as a function, not as a value. The first test expects these values in every
// row, whatever the kind of event.
CRunContext Station() {
    CRunContext context;
    context.profile = "left";
    context.port = "COM2";
    context.devicePath = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
    context.model = "NIMBO";
    context.programmerSerial = "21055001";
    context.device = "INTEL/2764-XX";
    context.dataFile = "NIMBO1.DAT";
    context.operatorName = "Ann O'Neil";  // a quote must not reach the SQL as SQL
    context.workOrder = "WO-7'); DROP TABLE run_log; --";
    return context;
}

TEST_F(RunLogFile, AnOperationsEndRowHoldsTheRunsContextItsSocketsStatusImageAndChecksum) {
    const std::string image = (root / "fw.bin").string();
    // The temporary stream is destroyed at the end of this statement, so the three bytes are
    // flushed and closed before the log has to hash the file.
    std::ofstream(image) << "abc";
    CEventStream events;
    CRunLog log(database.get(), Station);
    // A fixed clock lets the row times be compared exactly.
    log.now = [] { return std::string("2026-12-18T10:15:02.125Z"); };
    std::string told;
    // Set before Start, so that a failure during start-up already has a receiver. The string must
    // still be empty after the last event.
    log.onFailure = [&told](const std::string& reason) { told += reason; };
    log.Start(events, 365);

    CRunEvent send;
    send.kind = CRunEvent::Kind::CommandEnd;
    send.command = 2018;
    send.name = "Send file";
    send.imagePath = image;
    send.imageSize = 3;
    events.Emit(send);
    CRunEvent program;
    program.kind = CRunEvent::Kind::CommandEnd;
    program.command = 2007;
    program.status = 9104;
    program.statusText = "Program Fail";
    // Socket masks, stored as plain integers: 0x0F sets bits 0 to 3 and reads back as 15, 0x05
    // sets bits 0 and 2 and reads back as 5.
    program.occupiedSockets = 0x0F;
    program.failedSockets = 0x05;
    program.checksum = "Checksum = D088";
    events.Emit(program);
    // Emitted between events that do get rows, so a row made for it would shift the later indexes
    // as well as the count.
    CRunEvent progress;
    progress.kind = CRunEvent::Kind::Progress;
    events.Emit(progress);
    CRunEvent box;
    box.kind = CRunEvent::Kind::Box;
    box.text = "Insert Device 2";
    box.caption = "Program";
    box.buttons = "ok cancel";
    box.answer = "cancel";
    events.Emit(box);
    CRunEvent committed;
    committed.kind = CRunEvent::Kind::SerialCommitted;
    committed.numbers = {1000, 1001};
    events.Emit(committed);

    EXPECT_EQ(told, "");
    const auto rows = Rows();
    // The progress of a transfer is not a row of its own.
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("time"), "2026-12-18T10:15:02.125Z");
        EXPECT_EQ(row.at("profile"), "left");
        EXPECT_EQ(row.at("port"), "COM2");
        EXPECT_EQ(row.at("device_path"), "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
        EXPECT_EQ(row.at("model"), "NIMBO");
        EXPECT_EQ(row.at("programmer_serial"), "21055001");
        EXPECT_EQ(row.at("device"), "INTEL/2764-XX");
        EXPECT_EQ(row.at("data_file"), "NIMBO1.DAT");
        EXPECT_EQ(row.at("operator"), "Ann O'Neil");
        EXPECT_EQ(row.at("work_order"), "WO-7'); DROP TABLE run_log; --");
    }
    EXPECT_EQ(rows[0].at("kind"), "end");
    EXPECT_EQ(rows[0].at("image_path"), image);
    EXPECT_EQ(rows[0].at("image_size"), "3");
    // SHA-256 of "abc", the standard's first example.
    EXPECT_EQ(rows[0].at("image_sha256"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The first event never set a status, yet a command's end records 0. The box row further down
    // holds NULL instead, because a box has no status at all.
    EXPECT_EQ(rows[0].at("status"), "0");
    EXPECT_EQ(rows[1].at("command"), "2007");
    EXPECT_EQ(rows[1].at("status"), "9104");
    EXPECT_EQ(rows[1].at("status_text"), "Program Fail");
    EXPECT_EQ(rows[1].at("occupied_sockets"), "15");
    EXPECT_EQ(rows[1].at("failed_sockets"), "5");
    EXPECT_EQ(rows[1].at("checksum"), "Checksum = D088");
    // This event named no image, so the hash stays empty rather than being the hash of no bytes.
    EXPECT_EQ(rows[1].at("image_sha256"), "");
    EXPECT_EQ(rows[2].at("kind"), "box");
    EXPECT_EQ(rows[2].at("status"), "NULL");
    EXPECT_EQ(rows[2].at("caption"), "Program");
    EXPECT_EQ(rows[2].at("buttons"), "ok cancel");
    EXPECT_EQ(rows[2].at("answer"), "cancel");
    EXPECT_EQ(rows[3].at("kind"), "serial-committed");
    EXPECT_EQ(rows[3].at("serials"), "1000 1001");
}

// The lower bound becomes 2026-12-18T00:00:00.000Z. Row "c" lies exactly on it and is kept, "a" is
// one millisecond earlier and is left out, and "b", emitted first, comes last because its time is
// later.
TEST_F(RunLogFile, ReadingFromATimeGivesTheRowsAtOrAfterItOldestFirst) {
    CEventStream events;
    CRunLog log(database.get(), Station);
    const char* times[] = {"2026-12-18T10:00:00.000Z", "2026-12-17T23:59:59.999Z",
                           "2026-12-18T00:00:00.000Z"};
    size_t next = 0;
    // Relies on the clock being asked once per event: the array holds three times for three
    // events.
    log.now = [&] { return std::string(times[next++]); };
    log.Attach(events);
    for (const char* text : {"b", "a", "c"}) {
        CRunEvent line;
        line.text = text;
        events.Emit(line);
    }
    std::string read;
    ASSERT_TRUE(database->ReadLog(*LogTimeOf("2026-12-18"), [&read](const CLogRow& row) {
        read += row.text + "@" + row.time + " ";
        return true;
    }));
    EXPECT_EQ(read, "c@2026-12-18T00:00:00.000Z b@2026-12-18T10:00:00.000Z ");
}

TEST_F(RunLogFile, StartUpTrimsLogRowsOlderThanTheDaysKeptAndNeverTheSerialJournal) {
    CSerialRequest request;
    request.range = "lot";
    request.from = 1;
    request.largest = 100;
    request.sockets = {1};
    // One socket and a range starting at 1 give a single journal entry. Committing its run makes
    // it a finished entry, which the trim must leave alone.
    const auto reserved = database->Reserve(request);
    ASSERT_TRUE(reserved);
    ASSERT_TRUE(database->Commit(reserved->front().run));
    // Old rows as an older run left them, and the journal's entry older still.
    Exec(
        "INSERT INTO run_log(time, kind, text, profile, port, device_path, model,"
        " programmer_serial, device, data_file, operator, work_order, command, name, status,"
        " status_text, occupied_sockets, failed_sockets, caption, buttons, answer, serials,"
        " image_path, image_size, image_sha256, checksum) VALUES"
        " (strftime('%Y-%m-%dT%H:%M:%fZ','now','-40 days'),'line','forty days','','','','','',"
        "  '','','','',0,'',NULL,'',0,0,'','','','','',0,'',''),"
        " (strftime('%Y-%m-%dT%H:%M:%fZ','now','-29 days'),'line','29 days','','','','','',"
        "  '','','','',0,'',NULL,'',0,0,'','','','','',0,'',''),"
        " ('2019-01-01T00:00:00.000Z','line','years ago','','','','','','','','','',0,'',NULL,"
        "  '',0,0,'','','','','',0,'','');"
        "UPDATE serial_numbers SET time = '2019-01-01T00:00:00.000Z';");
    CEventStream events;
    CRunLog log(database.get(), Station);
    // With 30 days kept, the rows of 40 days ago and of 2019 go and the one of 29 days ago stays.
    // The journal entry, set back to 2019, is far past the same limit and must survive.
    log.Start(events, 30);
    CRunEvent line;
    line.text = "today";
    events.Emit(line);

    std::string kept;
    for (const auto& row : Rows())
        kept += row.at("text") + ";";
    EXPECT_EQ(kept, "29 days;today;");
    const auto journal = database->List(0, 100);
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->size(), 1u);
    EXPECT_EQ(journal->front().state, CSerialEntry::State::Committed);
}

// A database that refuses every row, as a full disk or a locked file does.
class CRefusingDatabase : public CStationDatabase {
public:
    // An empty optional means the call failed, which differs from a list with no entries.
    std::optional<std::vector<CSerialEntry>> Reserve(const CSerialRequest&) override {
        return std::nullopt;
    }
    bool Commit(int64_t) override { return false; }
    bool Release(int64_t) override { return false; }
    bool RangeExhausted() const override { return false; }
    std::optional<std::vector<CSerialEntry>> Interrupted() override { return std::nullopt; }
    std::optional<std::vector<CSerialEntry>> InterruptedElsewhere() override {
        return std::nullopt;
    }
    bool DecideGone(int64_t, bool, const CLogRow&) override { return false; }
    std::optional<bool> IsCommitted(const std::string&, uint64_t) override { return std::nullopt; }
    std::optional<uint64_t> FirstUnused(const std::string&, uint64_t) override {
        return std::nullopt;
    }
    std::optional<std::vector<CSerialEntry>> List(uint64_t, uint64_t) override {
        return std::nullopt;
    }
    bool AppendLog(const std::vector<CLogRow>&) override {
        ++appends;
        return false;
    }
    bool ReadLog(const std::string&, const std::function<bool(const CLogRow&)>&) override {
        return false;
    }
    std::optional<int64_t> TrimLog(int) override {
        // The empty optional is spelled out because 0 and std::nullopt have no common type for the
        // conditional.
        return trimWorks ? 0 : std::optional<int64_t>();
    }
    std::string Error() const override { return "database or disk is full"; }
    // Counts attempts, refused ones included, so the test can see whether the log keeps trying
    // after the first refusal.
    int appends = 0;
    // Chooses where the first failure appears: at the start-up trim when false, at the first
    // appended row when true.
    bool trimWorks = true;
};

TEST_F(RunLogFile, ADeadProcesssSpooledRowsComeInOnceAtTheNextOpen) {
    // An open SQLite connection must not be carried across a fork, so the parent closes its own
    // and the child opens another.
    database.reset();
    const pid_t child = ::fork();
    if (child == 0) {
        std::string error;
        auto writer = CSqliteStationDatabase::Open(path, error);
        if (!writer)
            ::_exit(2);
        // Appends a start and end pair in one call and returns 0 or 1, so the results can be added
        // up as a count of failures. Only the end row has a status, hence NULL and 7 in the
        // expected text.
        auto command = [&](const std::string& text) {
            CLogRow start, end;
            start.kind = "start";
            end.kind = "end";
            start.text = end.text = text;
            end.hasStatus = true;
            end.status = 7;
            return writer->AppendLog({start, end}) ? 0 : 1;
        };
        // The first three move in (the spool's mark); the spool is then written
        // again from its start, so the next two, as long as the first two, leave
        // the third moved record whole after them: it must not come in again.
        int failed = command("m1") + command("m2") + command("m3") +
                     (writer->ReadLog("", [](const CLogRow&) { return false; }) ? 0 : 1);
        // No read follows these two, so they are still in the spool when the process dies and only
        // the next open can bring them in.
        failed += command("s1") + command("s2");
        // Dies as a killed program does: no destructor, no flush.
        ::kill(::getpid(), failed ? SIGTERM : SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // SIGKILL is the child's report that every append and the read succeeded. SIGTERM means one of
    // them failed, and exit code 2 that the database did not open.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path + "-spool"),
                            std::filesystem::directory_iterator()),
              1);
    // The first pass takes in the dead process's rows; the second, over the same file, must find
    // the same ten rows and no repeats.
    for (int open = 0; open < 2; ++open) {
        std::string error;
        database = CSqliteStationDatabase::Open(path, error);
        ASSERT_TRUE(database) << error;
        std::string texts;
        for (const auto& row : Rows())
            texts += row.at("kind") + " " + row.at("text") + " " + row.at("status") + ";";
        EXPECT_EQ(texts,
                  "start m1 NULL;end m1 7;start m2 NULL;end m2 7;start m3 NULL;end m3 7;"
                  "start s1 NULL;end s1 7;start s2 NULL;end s2 7;");
        EXPECT_TRUE(std::filesystem::is_empty(path + "-spool"));
        // Must come before the next pass: the assignment there runs Open first and only then
        // releases the old pointer, so both would be open together.
        database.reset();
    }
}

// A spool's mapping has a fixed size: commands past it go to a new spool, and a
// command larger than a whole mapping straight into the file, each in its place.
TEST_F(RunLogFile, CommandsPastASpoolsSizeKeepEveryRowInOrder) {
    // Four texts of this size come to about a whole mapping before anything else in the rows is
    // counted, which brings the fourth to the edge of the first spool. The oversized row has a
    // short one on either side, so a wrong place for it shows up in the order.
    const size_t quarter = CSqliteStationDatabase::kSpoolMapBytes / 4;
    std::vector<size_t> sizes = {
        quarter, quarter, quarter, quarter, 10, CSqliteStationDatabase::kSpoolMapBytes + 1, 10};
    for (size_t i = 0; i < sizes.size(); ++i) {
        CLogRow end;
        end.kind = "end";
        end.hasStatus = true;
        // The index travels as the status and the fill letter follows it, row 0 all "a" and row 6
        // all "g", so a swapped, lost or mixed row is recognisable.
        end.status = static_cast<uint16_t>(i);
        end.text.assign(sizes[i], static_cast<char>('a' + i));
        ASSERT_TRUE(database->AppendLog({end})) << database->Error();
    }
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(rows[i].at("status"), std::to_string(i));
        EXPECT_EQ(rows[i].at("text"), std::string(sizes[i], static_cast<char>('a' + i)));
    }
    // Closed first, because the check is that an ordinary close leaves no spool file behind.
    database.reset();
    EXPECT_TRUE(std::filesystem::is_empty(path + "-spool"));
}

TEST(RunLog, ADatabaseThatCannotBeWrittenIsToldOnceAndTheStreamGoesOn) {
    const struct {
        const char* what;
        bool open;
        bool trimWorks;
        const char* reason;
    } cases[] = {
        {"full at the first row", true, true, "database or disk is full"},
        {"refusing the start-up trim", true, false, "database or disk is full"},
        {"never opened", false, true, "cannot open the station database x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRefusingDatabase refusing;
        refusing.trimWorks = c.trimWorks;
        CEventStream events;
        int laterObserver = 0;
        // A null database stands for one that could not be opened.
        CRunLog log(c.open ? &refusing : nullptr, Station);
        std::vector<std::string> told;
        log.onFailure = [&told](const std::string& reason) { told.push_back(reason); };
        // The same text is passed in every case, but only the null database is expected to report
        // it. With a database present, the reason must contain that database's own Error().
        log.Start(events, 365, "cannot open the station database x");
        // Added after the log, so its count of five shows that a failing log does not keep events
        // from the observers behind it.
        events.Add([&laterObserver](const CRunEvent&) { ++laterObserver; });
        for (int i = 0; i < 5; ++i)
            events.Emit(CRunEvent());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(c.reason), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("goes on"), std::string::npos) << told[0];
        EXPECT_EQ(laterObserver, 5);
        // Once told, nothing more is tried that would slow each event down.
        EXPECT_LE(refusing.appends, 1);
    }
}

// Accepted input is filled out to one fixed-width form, in which text order is time order. Missing
// parts become zero, and a fraction is padded on the right, so .5 becomes .500. An hour without
// minutes, a fourth fraction digit and a zone offset are refused rather than rounded or converted,
// and 29 February passes only in a leap year.
TEST(RunLog, LogTimesAreIsoDatesOrDateTimesInTheRowsOwnForm) {
    const struct {
        const char* given;
        const char* normal;  // nullptr: refused
    } cases[] = {
        {"2026-12-18", "2026-12-18T00:00:00.000Z"},
        {"2026-12-18T10:15", "2026-12-18T10:15:00.000Z"},
        {"2026-12-18T10:15:02Z", "2026-12-18T10:15:02.000Z"},
        {"2026-12-18 10:15:02.5", "2026-12-18T10:15:02.500Z"},
        {"2026-12-18T10:15:02.125Z", "2026-12-18T10:15:02.125Z"},
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"2026-02-29", nullptr},
        {"2026-13-01", nullptr},
        {"2026-12-32", nullptr},
        {"2026-12-18T24:00", nullptr},
        {"2026-12-18T10", nullptr},
        {"2026-12-18T10:15:02.1234", nullptr},
        {"2026-12-18T10:15:02+01:00", nullptr},
        {"18.12.2026", nullptr},
        {"", nullptr},
        {"yesterday", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto normal = LogTimeOf(c.given);
        // The fallback text turns a wrongly refused input into a readable mismatch instead of a
        // dereference of an empty optional. In the other branch the value is read only when the
        // expectation fails, and then there is one.
        if (c.normal)
            EXPECT_EQ(normal.value_or("refused"), c.normal);
        else
            EXPECT_FALSE(normal) << *normal;
    }
}

}  // namespace
