// The run log as vantor-batch writes and lists it: real runs against the
// simulator, a real database file in a private XDG_DATA_HOME.
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "ProcessRunner.h"
#include "platform/SqliteStationDatabase.h"

namespace {

const std::string kProgram = VANTOR_BINARY_DIR "/src/cli/vantor-batch";

using BatchRun = ProcessResult;

// Gives each test a directory tree of its own and runs the batch program inside it. Spawn and Reap
// are separate so that a test can have several children at once or kill one; Batch joins them for
// the plain case. The tests then compare what the program printed with what Rows finds in the
// database.
class RunLogProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run in parallel apart. Removing the
        // tree first clears what an earlier process with the same id may have left.
        root = std::filesystem::temp_directory_path() /
               ("vantor-runlog-program-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "data");
        database = (root / "data" / "vantor" / "station.db").string();
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Starts one run; its output goes to NAME.out and NAME.err.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& name = "run",
                uid_t user = 0) {
        return StartProcess(Launch(args, name, user));
    }
    // The output paths are worked out again from the name alone, so it has to be the name given to
    // Spawn; the arguments play no part here.
    BatchRun Reap(pid_t child, const std::string& name = "run") {
        return FinishProcess(child, Launch({}, name));
    }
    ProcessSpec Launch(const std::vector<std::string>& args, const std::string& name,
                       uid_t user = 0) const {
        ProcessSpec launch;
        launch.program = kProgram;
        launch.args = args;
        // Both variables point into the test's tree, so the run neither reads nor changes the
        // settings and run log of whoever starts the tests. The working directory is the tree as
        // well, which lets tests pass bare names such as image.hex.
        launch.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                      {"XDG_DATA_HOME", (root / "data").string()}};
        launch.outPath = (root / (name + ".out")).string();
        launch.errPath = (root / (name + ".err")).string();
        launch.directory = root.string();
        launch.user = user;
        return launch;
    }
    BatchRun Batch(const std::vector<std::string>& args) { return Reap(Spawn(args)); }

    // The rows of the run log, each column by name, read with SQLite itself.
    std::vector<std::map<std::string, std::string>> Rows(const std::string& where) {
        // The file is opened read-only so that a missing database shows up as a failure and is not
        // created empty. The checks are EXPECT because ASSERT cannot be used in a function that
        // returns a value. After a failed prepare the statement stays null, the loop is skipped
        // and the result is empty.
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // The condition goes into the SQL as it stands, so it must be a complete expression: "1"
        // selects the whole table. Ordering by id gives the rows in the order they were inserted.
        const std::string sql = "SELECT * FROM run_log WHERE " + where + " ORDER BY id";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        std::vector<std::map<std::string, std::string>> rows;
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::map<std::string, std::string> row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // SQL NULL becomes the text "NULL", which keeps it distinct from an empty string
                // when a test compares columns.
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

    // A small Intel hex image made by objcopy from 256 bytes.
    std::string Image() {
        std::string bytes;
        for (int i = 0; i < 256; ++i)
            bytes += static_cast<char>(i);
        std::ofstream(root / "image.bin", std::ios::binary) << bytes;
        const std::string command = "cd '" + root.string() +
                                    "' && objcopy -I binary -O ihex image.bin image.hex && "
                                    "sha256sum image.hex > image.sha";
        EXPECT_EQ(std::system(command.c_str()), 0);
        // sha256sum prints 64 hex digits and then the file name; only the digits are kept. They
        // are the hash of the hex file, not of the 256 bytes, and come from a tool independent of
        // the program under test.
        return FileText(root / "image.sha").substr(0, 64);
    }

    std::filesystem::path root;
    std::string database;
};

TEST_F(RunLogProgram, ASendAndAProgramLeaveRowsWithTheirWholeContext) {
    const std::string sha = Image();
    const BatchRun run =
        Batch({"--simulate", "NIMBO", "--port", "COM2", "--select", "INTEL/2764-XX", "--operator",
               "Ann", "--work-order", "WO 17/3", "--send", "image.hex", "--program"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto sends = Rows("kind = 'end' AND command = 2018");
    ASSERT_EQ(sends.size(), 1u);
    const auto& send = sends[0];
    EXPECT_EQ(send.at("image_path"), "image.hex");
    // The size logged is that of the file on disk, the Intel hex text, and not the 256 bytes it
    // encodes.
    EXPECT_EQ(send.at("image_size"),
              std::to_string(std::filesystem::file_size(root / "image.hex")));
    EXPECT_EQ(send.at("image_sha256"), sha);
    EXPECT_EQ(send.at("status"), "0");

    const auto programs = Rows("kind = 'end' AND command = 2007");
    ASSERT_EQ(programs.size(), 1u);
    const auto& program = programs[0];
    EXPECT_EQ(program.at("status"), "0");
    EXPECT_EQ(program.at("port"), "COM2");
    EXPECT_EQ(program.at("device_path").rfind("/dev/pts/", 0), 0u) << program.at("device_path");
    EXPECT_EQ(program.at("model"), "NIMBO");
    EXPECT_EQ(program.at("programmer_serial"), "21055001");
    EXPECT_EQ(program.at("device"), "INTEL/2764-XX");
    EXPECT_EQ(program.at("data_file"), "NIMBO1.DAT");
    EXPECT_EQ(program.at("operator"), "Ann");
    EXPECT_EQ(program.at("work_order"), "WO 17/3");
    // The simulated NIMBO has four sockets, all occupied.
    EXPECT_EQ(program.at("occupied_sockets"), "15");
    // The socket columns are bit masks, one bit per socket: four occupied sockets give 1 + 2 + 4 +
    // 8 = 15, and 0 means that none failed.
    EXPECT_EQ(program.at("failed_sockets"), "0");
    // Every response-window line is a row of its own, in the order shown.
    std::string lines;
    for (const auto& row : Rows("kind = 'line'"))
        lines += row.at("text") + "\n";
    // Its post-program check reads the RAM checksum: the column holds the value
    // the response line shows, not the line.
    const size_t figure = lines.find("Checksum = ");
    ASSERT_NE(figure, std::string::npos) << lines;
    // "Checksum = " is 11 characters long, and the value runs from there to the line's end. For
    // "Checksum = 7F80" at position 0 the newline is at 15, so 15 - 0 - 11 = 4 characters are
    // taken.
    EXPECT_EQ(program.at("checksum"),
              lines.substr(figure + 11, lines.find('\n', figure) - figure - 11));
    // Two empty strings would pass the comparison above, so the value has to be there too.
    EXPECT_FALSE(program.at("checksum").empty());
    EXPECT_NE(lines.find("Program Pass\n"), std::string::npos) << lines;
    // From the selection on, the logged lines must stand in the program's output as one unbroken
    // block: same text, same order, nothing between them. Lines logged before the device name are
    // left out of the comparison.
    EXPECT_NE(run.out.find(lines.substr(lines.find("2764-XX"))), std::string::npos)
        << lines << "\n---\n"
        << run.out;
}

TEST_F(RunLogProgram, ADatabaseThatCannotBeWrittenIsToldOnceAndTheRunFinishes) {
    // An empty run makes the file; then nobody but its owner may write it.
    ASSERT_EQ(Batch({"--simulate", "NIMBO"}).status, 0);
    const std::filesystem::path directory = root / "data" / "vantor";
    // SQLite's side files have modes of their own, which the chmod calls below do not touch.
    // Without them only the database and its directory decide whether the run can write.
    for (const char* leftover : {"station.db-wal", "station.db-shm"})
        std::filesystem::remove(directory / leftover);
    uid_t user = ::getuid();
    if (user == 0) {
        // root writes whatever the modes say: the run is somebody else's.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_TRUE(nobody);
        user = nobody->pw_uid;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "config"))
            ::chmod(entry.path().c_str(), 0777);
        ::chmod((root / "config").c_str(), 0777);
        ::chmod(root.c_str(), 0777);
        // A build under a home directory closed to others cannot be run as
        // that user at all: nothing of the rule can be seen then.
        if (const int probe = Reap(Spawn({"--version"}, "probe", user), "probe").status; probe != 0)
            GTEST_SKIP() << "the build tree cannot be run as user nobody (status " << probe
                         << "): " << kProgram << " or a directory above it is closed to others";
    } else {
        // An ordinary user is bound by the file modes already and cannot switch to another one, so
        // 0 goes back in, the value Spawn uses by default for no change of user.
        user = 0;
    }
    ::chmod(database.c_str(), 0444);
    ::chmod(directory.c_str(), 0555);
    const std::string sha = Image();
    ::chmod((root / "image.hex").c_str(), 0444);
    // Directly after the run, and before any check can fail, the directory becomes writable again:
    // an ordinary user could not delete the database in TearDown otherwise.
    const BatchRun run = Reap(Spawn({"--simulate", "NIMBO", "--select", "INTEL/2764-XX", "--send",
                                     "image.hex", "--program", "--verify"},
                                    "run", user));
    ::chmod(directory.c_str(), 0755);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Program Pass"), std::string::npos) << run.out;
    size_t notices = 0;
    // Stepping one character past each match lets find move on to the next. Select, send, program
    // and verify each have something to log, yet the notice may appear only once, not once per
    // command.
    for (size_t at = 0; (at = run.err.find("run log", at)) != std::string::npos; ++at)
        ++notices;
    EXPECT_EQ(notices, 1u) << run.err;
    EXPECT_NE(run.err.find("the run goes on without it"), std::string::npos) << run.err;
}

TEST_F(RunLogProgram, LogSinceAndLogCsvListTheRowsOfARange) {
    ASSERT_EQ(Batch({"--simulate", "NIMBO", "--operator", "tab\there", "--select", "INTEL/2764-XX"})
                  .status,
              0);
    // A row from long ago, outside the range asked for.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        // Copies an existing row with only the time and the text replaced; NULL leaves the id to
        // SQLite. The INSERT names no columns, so the SELECT list has to follow the table's order
        // and needs an entry for each column added to run_log. The comma and quotes in the text
        // are there to test the CSV quoting.
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO run_log SELECT NULL, '2020-01-01T00:00:00.000Z',"
                               " kind, 'old, \"quoted\"', profile, port, device_path, model,"
                               " programmer_serial, device, data_file, operator, work_order,"
                               " command, name, status, status_text, occupied_sockets,"
                               " failed_sockets, caption, buttons, answer, serials, image_path,"
                               " image_size, image_sha256, checksum, station FROM run_log LIMIT 1",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const BatchRun listed = Batch({"--log-since", "2021-06-01"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header.rfind("time\tkind\tprofile\tport\t", 0), 0u) << header;
    // A row with n columns has n - 1 tabs. An unescaped tab inside a value would give its line one
    // column more than the header, which the loop below would catch.
    const size_t columns = std::count(header.begin(), header.end(), '\t') + 1;
    size_t rows = 0;
    for (std::string line; std::getline(lines, line); ++rows) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t') + 1, columns) << line;
        EXPECT_EQ(line.find("2020-01-01"), std::string::npos) << line;
        // The operator's tab is escaped, not a column of its own.
        EXPECT_NE(line.find("\ttab\\there\t"), std::string::npos) << line;
    }
    // With no rows at all the loop would have checked nothing and passed.
    EXPECT_GT(rows, 0u);
    EXPECT_NE(listed.out.find("2764-XX  Selected"), std::string::npos) << listed.out;

    // CSV, read back by Python's csv module: every row, the old one included.
    const BatchRun exported = Batch({"--log-csv", "log.csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_FALSE(std::filesystem::exists(root / "log.csv.part"));
    // The script fails if any row's width differs from the header's. It then prints three results:
    // the number of rows without the header, the text of the 2020 row and the operator of the
    // first row. Opening with newline='' leaves line ends to the csv module.
    const std::string check =
        "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1], newline='')));"
        " assert all(len(x)==len(r[0]) for x in r); print(len(r)-1);"
        " print([x[r[0].index('text')] for x in r if x[0].startswith('2020')][0]);"
        " print(r[1][r[0].index('operator')])\" '" +
        (root / "log.csv").string() + "' > '" + (root / "csv.txt").string() + "'";
    ASSERT_EQ(std::system(check.c_str()), 0);
    // The one extra row is the old one, which the listing left out. The count also shows that
    // listing the log adds no rows to it. In CSV the operator's tab comes back as a real tab.
    EXPECT_EQ(FileText(root / "csv.txt"),
              std::to_string(rows + 1) + "\nold, \"quoted\"\ntab\there\n");
    // With --log-since the same range as the listing.
    ASSERT_EQ(Batch({"--log-since", "2021-06-01", "--log-csv", "range.csv"}).status, 0);
    const std::string range = FileText(root / "range.csv");
    EXPECT_EQ(range.find("2020-01-01"), std::string::npos);
    // Here the extra line is the header: the old row is outside the range, and no value may
    // contain a line break.
    EXPECT_EQ(static_cast<size_t>(std::count(range.begin(), range.end(), '\n')), rows + 1);

    const BatchRun wrong = Batch({"--log-since", "18.12.2026"});
    EXPECT_EQ(wrong.status, 64);
    EXPECT_NE(wrong.err.find("--log-since needs an ISO 8601 date"), std::string::npos) << wrong.err;
    // A refused date leaves standard output empty, without even the header line.
    EXPECT_EQ(wrong.out, "");
}

TEST_F(RunLogProgram, ThreeProfilesAtOnceAreToldApartInTheOneLog) {
    const struct {
        const char* profile;
        const char* model;
        const char* port;
        const char* device;
    } stations[] = {
        {"left", "NIMBO", "COM2", "INTEL/2764-XX"},
        {"middle", "M500", "COM3", "INTEL/27128-XX"},
        {"right", "KV20A", "COM4", "AMD/PAL16R8"},
    };
    std::vector<pid_t> children;
    // All three are started before the first is waited for, so that they can write to the one
    // database at the same time. The profile doubles as the output name, which keeps their .out
    // and .err files apart.
    for (const auto& s : stations)
        children.push_back(Spawn({"--profile", s.profile, "--simulate", s.model, "--port", s.port,
                                  "--select", s.device, "--operator", s.profile},
                                 s.profile));
    for (size_t i = 0; i < children.size(); ++i) {
        const BatchRun run = Reap(children[i], stations[i].profile);
        EXPECT_EQ(run.status, 0) << stations[i].profile << ": " << run.err;
        EXPECT_EQ(run.err.find("run log"), std::string::npos) << run.err;
    }
    for (const auto& s : stations) {
        SCOPED_TRACE(s.profile);
        const auto rows = Rows("profile = '" + std::string(s.profile) + "'");
        ASSERT_FALSE(rows.empty());
        bool selected = false;
        for (const auto& row : rows) {
            EXPECT_EQ(row.at("operator"), s.profile);
            // A row may have an empty model, and then its port is not checked either. Where a
            // model is given, both must be those of this profile's own run.
            if (!row.at("model").empty()) {
                EXPECT_EQ(row.at("model"), s.model);
                EXPECT_EQ(row.at("port"), s.port);
            }
            // One and the same row must carry both the device and the "Selected" text; finding
            // them in two different rows does not count.
            selected = selected || (row.at("device") == s.device &&
                                    row.at("text").find("Selected") != std::string::npos);
        }
        EXPECT_TRUE(selected);
    }
    EXPECT_TRUE(Rows("profile NOT IN ('left', 'middle', 'right')").empty());
}

TEST_F(RunLogProgram, AProcessKilledMidRunKeepsEveryRowOfEveryFinishedCommand) {
    {
        // The inner block closes the file, and so flushes it, before the child starts reading.
        // 200,000 commands are meant to outlast the 300 the test waits for.
        std::ofstream batch(root / "long.bch", std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            batch << "OP NONE\r\n";
    }
    const pid_t child = Spawn({"--simulate", "M500", "long.bch"});
    // Killed once a few hundred commands are in, while it writes more.
    // Counted as another reader would, while the run creates and writes the file.
    auto endRows = [this] {
        sqlite3* db = nullptr;
        size_t count = 0;
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM run_log WHERE kind = 'end'", -1,
                                   &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                count = static_cast<size_t>(sqlite3_column_int64(statement, 0));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    };
    size_t ends = 0;
    // Looks every 20 ms, for at most 20 seconds of sleep; the time the queries take comes on top.
    for (int waited = 0; waited < 20000 && ends < 300; waited += 20) {
        ::usleep(20000);
        if (std::filesystem::exists(database))
            ends = endRows();
    }
    ASSERT_GE(ends, 300u) << FileText(root / "run.err");
    ::kill(child, SIGKILL);
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    // If the child had finished its batch before the signal came, it would have exited normally
    // and the test would prove nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(wstatus));
    // The next program to open the file moves the killed one's spooled rows in.
    {
        // This has to come before Rows, whose read-only connection could not move anything into
        // the table.
        std::string error;
        ASSERT_TRUE(CSqliteStationDatabase::Open(database, error)) << error;
    }

    // Each command whose line was printed before the next one's is finished.
    const std::string out = FileText(root / "run.out");
    size_t printed = 0;
    for (size_t at = out.find("Disabled pre-program check\n"); at != std::string::npos;
         at = out.find("Disabled pre-program check\n", at + 1))
        ++printed;
    const auto rows = Rows("1");
    // The rows are walked as a sequence in which a command is either open or not: start, its
    // lines, end. An end resets the state to 0, so that one misplaced row does not make all later
    // ones fail as well.
    size_t started = 0, finished = 0, open = 0;
    for (const auto& row : rows) {
        if (row.at("kind") == "start") {
            EXPECT_EQ(open, 0u) << "a command started inside another";
            ++open;
            ++started;
        } else if (row.at("kind") == "end") {
            EXPECT_EQ(open, 1u) << "an end without its start";
            open = 0;
            // Lines before the first start are allowed, since they belong to no command; after it,
            // each must lie between a start and its end.
            ++finished;
        } else if (started > 0) {
            EXPECT_EQ(open, 1u) << "a command's line outside it: " << row.at("text");
        }
    }
    // Whole commands only, and at least every one the output shows finished.
    EXPECT_EQ(open, 0u) << "the last command's start is there without its end";
    EXPECT_EQ(started, finished);
    // The command printed last may have been killed before its end was logged, hence the allowance
    // of one: with 412 lines printed, 411 ends are enough. The next check is about the reader's
    // count: what it saw before the kill must still be there.
    EXPECT_GE(finished + 1, printed);
    EXPECT_GE(finished, ends);
}

}  // namespace
