/*
 * Starts the built programs as child processes on a simulated programmer and compares the exit
 * status and the last line of standard error. Each test has its own configuration and data
 * directories, which persist between the runs of that test; several tests rely on this, using a
 * first run to create the station database or to use up serial numbers. Run starts one process,
 * LastLine cuts the reason out of its output, and Check applies both to a list of cases in order.
 */
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// Every non-zero status ends with its own one-line reason as the last line of
// standard error: the failure's text, never an earlier response or a summary.
class ReasonLine : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vantor-reason-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "data" / "vantor");
        std::ofstream(root / "img.bin") << std::string(65536, '\0');
        std::ofstream(root / "empty.bin");
    }
    // A test takes write permission away from the data directory. Unless it is given back, an
    // ordinary user could not delete the entries inside.
    void TearDown() override {
        ::chmod((root / "data" / "vantor").c_str(), 0755);
        fs::remove_all(root);
    }

    ProcessResult Run(const std::vector<std::string>& args, uid_t user = 0,
                      const char* program = "/src/cli/vantor-batch") {
        ProcessSpec launch;
        launch.program = std::string(VANTOR_BINARY_DIR) + program;
        launch.args = {"--simulate", "M500"};
        launch.args.insert(launch.args.end(), args.begin(), args.end());
        // Pointing both XDG directories into the test's root keeps the user's own settings and
        // station database out of the runs, and carries state from one run to the next.
        launch.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                      {"XDG_DATA_HOME", (root / "data").string()}};
        launch.outPath = (root / "out").string();
        launch.errPath = (root / "err").string();
        launch.user = user;
        return RunProcess(launch);
    }
    // Trailing line feeds are ignored: "a\nb\n\n" gives "b". A text without an earlier line feed
    // is returned from its start, and one that is empty or holds line feeds alone gives an empty
    // string.
    static std::string LastLine(const std::string& text) {
        const size_t end = text.find_last_not_of('\n');
        if (end == std::string::npos)
            return "";
        const size_t start = text.rfind('\n', end);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        return text.substr(from, end - from + 1);
    }
    std::string Database() const { return (root / "data" / "vantor" / "station.db").string(); }

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string last;
    };
    // Cases run one after another in the same directories, so a case sees what the earlier ones
    // stored. The full error output is attached to a failure, since the last line alone rarely
    // explains it.
    void Check(const std::vector<Case>& cases, uid_t user = 0) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const ProcessResult run = Run(c.args, user);
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_EQ(LastLine(run.err), c.last) << run.err;
        }
    }

    fs::path root;
};

// The range is one digit wide and starts at 9, so a single programmed device uses it up.
const std::vector<std::string> kSerialised = {
    "--select",         "27512-XX", "--serialise",   "on", "--serial-bytes", "1",
    "--serial-address", "10",       "--serial-next", "9"};

TEST_F(ReasonLine, SendsAndTheEndOfTheSerialRangeEndWithTheirOwnReason) {
    const std::string image = (root / "img.bin").string();
    const std::string empty = (root / "empty.bin").string();
    const std::string missing = (root / "missing.bin").string();
    const std::string directory = root.string();
    std::vector<std::string> rangeEnd = kSerialised;
    // The first Program takes number 9, and the second finds none left. That second refusal must
    // be the last line, not the success before it.
    rangeEnd.insert(rangeEnd.end(),
                    {"--format", "binary", "--send", image, "--program", "--program"});
    // The order is part of the test: the last case gives no serial option at all and is refused
    // because of the settings and journal that the case before it left behind.
    Check({
        {"a directory",
         {"--select", "27512-XX", "--format", "binary", "--send", directory},
         1,
         "vantor-batch: --send " + directory + ": '" + directory +
             "' is a directory, not a regular file: nothing is sent."},
        {"a missing file",
         {"--select", "27512-XX", "--format", "binary", "--send", missing},
         1,
         "vantor-batch: --send " + missing + ": The File '" + missing + "' Does Not Exist"},
        {"an empty file",
         {"--select", "27512-XX", "--format", "binary", "--send", empty},
         1,
         "vantor-batch: --send " + empty + ": The File '" + empty + "' Is Empty"},
        {"the end of the range", rangeEnd, 1,
         "vantor-batch: --program: Error: Programming refused -- no serial number left: the 1 "
         "number(s) needed from 9 do not fit 1 digits."},
        // Serialisation stays on: the next run is refused before anything is sent.
        {"a later run on the used-up range",
         {"--select", "27512-XX"},
         1,
         "vantor-batch: serialisation refused: no serial number left: the station journal "
         "holds every number from 9 to 9 as used"},
    });
}

TEST_F(ReasonLine, AStationDatabaseOfANewerVersionIsTheReasonInItsOwnWords) {
    // An ordinary run creates the database with the current schema, so there is a real file to
    // alter.
    ASSERT_EQ(Run({}).status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Database().c_str(), &db), SQLITE_OK);
    // SQLite stores this number in the file without acting on it; comparing it with the known
    // schema version is up to the program. The handle is closed before the children open the file.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string newer = "station database " + Database() +
                              " has schema version 99, newer than this program's 3: it is left "
                              "untouched; use the program that wrote it, or another file";
    std::vector<std::string> program = kSerialised;
    program.push_back("--program");
    // The same text comes out through three ways of opening the database. Only the Program run
    // puts "serialisation refused" in front, as the listings have nothing to refuse.
    Check({
        {"a serialised Program", program, 1, "vantor-batch: serialisation refused: " + newer},
        {"the journal listing", {"--serials"}, 1, "vantor-batch: " + newer},
        {"the run-log listing", {"--log-since", "2026-01-01"}, 1, "vantor-batch: " + newer},
    });
}

TEST_F(ReasonLine, AReadOnlyStationDatabaseIsTheReasonInItsOwnWords) {
    ASSERT_EQ(Run({}).status, 0);
    uid_t user = 0;
    if (::geteuid() == 0) {
        // root writes whatever the modes say: the run is somebody else's.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_TRUE(nobody);
        // The number is copied at once, because the record returned by getpwnam lives in storage
        // that a later lookup may overwrite.
        user = nobody->pw_uid;
        // Files made by root are opened up so that the only obstacles left are the ones set below.
        // The iterator does not visit the starting directory itself, which is why that gets its
        // own call.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
        ::chmod(root.c_str(), 0777);
        // If the other user cannot even start the program, the later failures would say nothing
        // about the database, so the test is skipped.
        if (const int probe = Run({"--version"}, user).status; probe != 0)
            GTEST_SKIP() << "the build tree cannot be run as user nobody (status " << probe << ")";
    }
    // SQLite may keep these companions beside a database in write-ahead mode. Without them a run
    // depends on the database file and on the right to create new files next to it. Removing one
    // that is not there is no error.
    for (const char* leftover : {"station.db-wal", "station.db-shm"})
        fs::remove(root / "data" / "vantor" / leftover);
    std::vector<std::string> program = kSerialised;
    program.push_back("--program");
    ::chmod(Database().c_str(), 0444);
    // First obstacle: the file is read-only in a writable directory. Its mode is restored before
    // the second run, so each run meets a single obstacle.
    const ProcessResult file = Run(program, user);
    ::chmod(Database().c_str(), 0666);
    ::chmod((root / "data" / "vantor").c_str(), 0555);
    // Second obstacle: the file is writable, but its directory is not, so SQLite cannot create the
    // journal files it needs for writing.
    const ProcessResult directory = Run(program, user);
    ::chmod((root / "data" / "vantor").c_str(), 0777);
    for (const ProcessResult* run : {&file, &directory}) {
        EXPECT_EQ(run->status, 1) << run->err;
        // Refused when the journal is first written, at the latest by Program's
        // reservation, which comes before anything reaches the programmer.
        const std::string last = LastLine(run->err);
        EXPECT_EQ(last.rfind("vantor-batch: ", 0), 0u) << run->err;
        // The first letter is left out so that the text matches with a capital or a small s,
        // depending on which step refuses.
        EXPECT_NE(last.find("erialisation refused: "), std::string::npos) << run->err;
        EXPECT_NE(last.find(Database()), std::string::npos) << run->err;
        EXPECT_NE(last.find("readonly"), std::string::npos) << run->err;
        // The run log cannot keep this run's rows either: told at the start,
        // not lost in silence nor told after the refusal.
        const size_t notice = run->err.find("the run log cannot be written");
        // A missing notice is npos, the largest value, and can never be less than the other
        // position, so this checks presence as well as order.
        EXPECT_LT(notice, run->err.find(" on COM1 ")) << run->err;
    }
}

// Both programs tell a batch file that cannot be run before anything opens (in
// the window's case, before the window: no display is needed to say it).
TEST_F(ReasonLine, ABatchFileThatCannotBeReadIsToldBeforeConnectingByBothPrograms) {
    const std::string missing = (root / "missing.bch").string();
    for (const char* program : {"/src/cli/vantor-batch", "/src/ui/vantor"}) {
        SCOPED_TRACE(program);
        const ProcessResult run = Run({missing}, 0, program);
        EXPECT_EQ(run.status, 6) << run.err;
        // Each program puts its own file name before the reason, so the expected prefix is
        // "vantor-batch" in one round and "vantor" in the other.
        const std::string name = fs::path(program).filename().string();
        EXPECT_EQ(
            LastLine(run.err),
            name + ": " + missing + ": the batch file cannot be read: No such file or directory")
            << run.err;
        // Nothing was asked of a programmer: no start-up line.
        EXPECT_EQ(run.err.find("M500"), std::string::npos) << run.err;
    }
}

}  // namespace
