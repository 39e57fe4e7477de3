// vantor-batch with the serialisation options, as a line station runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "ProcessRunner.h"
#include "platform/SqliteStationDatabase.h"

namespace {

namespace fs = std::filesystem;

// A status of -1 stands for a run that gave no exit status: the terminal could not be set up, or
// the program was ended by a signal.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class SerialBatch : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side apart, and a directory left by an
    // earlier process with the same id is removed first. Runs within one test share both homes, so
    // settings and journal carry over from one Batch call to the next.
    void SetUp() override {
        root = fs::temp_directory_path() / ("vantor-serial-batch-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "data");
    }
    void TearDown() override { fs::remove_all(root); }

    // SetUp makes only the data directory; the vantor directory below it is left to the program or
    // to the test that needs it.
    std::string Journal() const { return (root / "data" / "vantor" / "station.db").string(); }

    // typed: what a person types on the terminal that is standard input; without
    // it standard input is /dev/null and nobody is there.
    Result Batch(const std::vector<std::string>& args, bool simulate = true,
                 const char* typed = nullptr) {
        // Each run truncates these two files, so a Result takes their text before the next run
        // starts.
        const fs::path out = root / "out", err = root / "err";
        const std::string program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
        int terminal = -1, line = -1;
        if (typed) {
            if (::openpty(&terminal, &line, nullptr, nullptr, nullptr) != 0)
                return {};
            // The text is written before the fork and waits in the terminal until the program
            // reads it. A terminal hands over whole lines by default, so typed needs its final
            // newline, as in "y\n".
            const size_t length = std::strlen(typed);
            if (::write(terminal, typed, length) != static_cast<ssize_t>(length))
                return {};
        }
        const pid_t child = ::fork();
        // The environment is changed in the child only, so the test process keeps its own. The
        // alarm outlives execv: a run that hangs is killed after 60 seconds and reports -1. Status
        // 127 means the program could not be started.
        if (child == 0) {
            ::dup2(typed ? line : ::open("/dev/null", O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
            ::alarm(60);
            std::vector<std::string> all = {program};
            if (simulate)
                all.insert(all.end(), {"--simulate", "VESPERA", "--data-dir",
                                       VANTOR_SOURCE_DIR "/data", "--select", "INTEL/27C010-XX"});
            all.insert(all.end(), args.begin(), args.end());
            // The pointers go into the strings of all, so they are taken only once all is
            // complete; a later insert could move the strings. execv needs the closing null
            // pointer.
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int wstatus = 0;
        ::waitpid(child, &wstatus, 0);
        // Both ends stay open until the program has ended, since closing the terminal side earlier
        // would hang up its standard input.
        if (typed) {
            ::close(line);
            ::close(terminal);
        }
        return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, FileText(out), FileText(err)};
    }

    fs::path root;
};

TEST_F(SerialBatch, OptionsAreCheckedStoredAndShownInHelp) {
    const Result help = Batch({"--help"}, false);
    for (const char* text : {"--serialise on|off", "--serial-next VALUE", "--serial-storage",
                             "--serial-bytes N", "--serial-address", "--serial-placement",
                             "--serials [FROM:TO]", "--serials-csv FILE", "  8    serial numbers"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    const Result set = Batch({"--serialise", "on", "--serial-storage", "bcd", "--serial-bytes", "3",
                              "--serial-address", "10,11,12", "--serial-next", "000123"});
    EXPECT_EQ(set.status, 0) << set.err;
    // The stored form differs from the typed one: 000123 loses its leading zeros, and the third
    // address, 12, is read as hexadecimal and becomes Adr2, counted from 0.
    const std::string ini = FileText(root / "config" / "Tolm International Ltd." / "Vantor 95.ini");
    for (const char* text :
         {"NextValue=123", "DataLength=3", "Storage=2", "Adr2=00000012", "Enable=1"})
        EXPECT_NE(ini.find(text), std::string::npos) << text << "\n" << ini;
    // Switching serialisation on is enough to create the journal; nothing has been programmed yet.
    EXPECT_TRUE(fs::exists(Journal()));

    // Each case starts from the settings stored above, BCD with 3 bytes at 10, 11 and 12, and
    // changes only what it names. Address 20000 is the first one past the 128 KB device, whose
    // last is 1FFFF.
    struct Bad {
        std::vector<std::string> args;
        const char* reason;
        int status;
    } const bad[] = {
        {{"--serial-storage", "ascii-dec", "--serial-next", "1A"}, "In Decimal", 64},
        {{"--serial-next", "12345678"}, "Greater", 64},  // BCD with 3 bytes: six digits
        {{"--serial-address", "20000"}, "not in device range", 64},
        {{"--serial-bytes", "5"}, "at most 4 bytes", 64},
        // The whole set as the dialog checks it: a fourth digit on the first's byte.
        {{"--serial-bytes", "4", "--serial-address", "10,11,12,10", "--program"},
         "more than one digit is assigned to the address 10",
         64},
        {{"--serial-placement", "socket:2"}, "not a socket", 64},
        {{"--serialise", "maybe"}, "on or off", 64},
    };
    for (const Bad& b : bad) {
        const Result run = Batch(b.args);
        EXPECT_EQ(run.status, b.status) << b.reason << ": " << run.err;
        EXPECT_NE(run.err.find(b.reason), std::string::npos) << run.err;
    }
    // Nothing of the refused runs was stored.
    EXPECT_EQ(FileText(root / "config" / "Tolm International Ltd." / "Vantor 95.ini"), ini);
}

TEST_F(SerialBatch, InterruptedReservationEndsAHeadlessRunWithStatus8) {
    ASSERT_EQ(Batch({"--serialise", "on", "--serial-bytes", "2", "--serial-address", "10,11",
                     "--serial-next", "5"})
                  .status,
              0);
    // The child reserves number 5 for socket 1 and kills itself, so no destructor or release runs
    // and the reservation stays open, as after a crash.
    const pid_t child = ::fork();
    if (child == 0) {
        std::string error;
        auto db = CSqliteStationDatabase::Open(Journal(), error);
        CSerialRequest request{"ascii-dec/2/00000010,00000011", 5, 99, {1}, "27C010-XX", "1"};
        if (db && db->Reserve(request))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    // Death by signal proves the reservation was made; a failed Open or Reserve ends in exit
    // status 1 instead.
    ASSERT_TRUE(WIFSIGNALED(wstatus));

    const Result run = Batch({});
    EXPECT_EQ(run.status, 8) << run.err;
    EXPECT_NE(run.err.find("await a decision: 5 (socket 1)"), std::string::npos) << run.err;
    // The one setter refuses nothing here (5 is reserved, not used), but the
    // journal listing shows the number as reserved.
    const Result list = Batch({"--serials", "0:10"}, false);
    EXPECT_EQ(list.status, 0) << list.err;
    // rfind from position 0 tests how the text begins, which leaves the time that follows
    // uncompared.
    EXPECT_EQ(list.out.rfind("5\treserved\t1\t27C010-XX\t1\t", 0), 0u) << list.out;

    // A person on the terminal decides "Yes: treat them as used". That wedges
    // nothing: the stored next value 5, and later a given one alike, go on from
    // the next free number, said on standard error, and the next run programs it.
    const Result decided = Batch({}, true, "y\n");
    EXPECT_EQ(decided.status, 0) << decided.err;
    EXPECT_NE(decided.err.find("Yes: treat them as used"), std::string::npos) << decided.err;
    // The second run happens while this list is built, after the decision, and gives the used
    // number 5 explicitly.
    for (const Result& used : {decided, Batch({"--serial-next", "5"})}) {
        EXPECT_EQ(used.status, 0) << used.err;
        EXPECT_NE(used.err.find("serial number 5 is already in the station journal; the next is 6"),
                  std::string::npos)
            << used.err;
    }
    // The stored next value is 6 by now, so the notice must not appear again.
    const Result programmed = Batch({"--program"});
    EXPECT_EQ(programmed.status, 0) << programmed.err;
    EXPECT_EQ(programmed.err.find("already in the station journal"), std::string::npos)
        << programmed.err;
    EXPECT_EQ(Batch({"--serials", "6:6"}, false).out.rfind("6\tcommitted\t1\t", 0), 0u);
    // Number 5 heads the export as committed although no run programmed it: the answer on the
    // terminal made it so.
    const fs::path csv = root / "serials.csv";
    const Result written = Batch({"--serials-csv", csv.string()}, false);
    EXPECT_EQ(written.status, 0) << written.err;
    const std::string text = FileText(csv);
    EXPECT_EQ(
        text.rfind("number,state,socket,device,programmer,time,range,station\n5,committed,1,", 0),
        0u)
        << text;
}

// Settings a hand-edited file made unusable are refused where Program reserves:
// status 1, nothing programmed, and the reason is the run's last line.
TEST_F(SerialBatch, StoredSettingsThatCannotSerialiseEndTheProgramWithTheirReason) {
    ASSERT_EQ(
        Batch({"--serialise", "on", "--serial-bytes", "2", "--serial-address", "10,11"}).status, 0);
    const fs::path ini = root / "config" / "Tolm International Ltd." / "Vantor 95.ini";
    std::string text = FileText(ini);
    const size_t at = text.find("Adr1=00000011");
    ASSERT_NE(at, std::string::npos) << text;
    // Both digits now lie on address 10. The 13 characters are the whole entry, "Adr1=" and eight
    // digits.
    text.replace(at, 13, "Adr1=00000010");
    std::ofstream(ini) << text;

    const Result run = Batch({"--program"});
    EXPECT_EQ(run.status, 1) << run.err;
    // The search starts before the final newline: in "a\nb\n" it starts at index 3, finds the
    // newline at 1 and leaves "b\n".
    const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_NE(last.find("more than one digit is assigned to the address 10"), std::string::npos)
        << run.err;
    // An empty listing shows that the refused run left no reservation behind.
    EXPECT_EQ(Batch({"--serials"}, false).out, "");
}

TEST_F(SerialBatch, UnusableJournalRefusesToSerialise) {
    fs::create_directories(root / "data" / "vantor");
    // 4096 bytes of x lack the header SQLite expects, so opening finds a file that is not a
    // database.
    std::ofstream(Journal()) << std::string(4096, 'x');
    const Result run = Batch({"--serialise", "on"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("serialisation refused"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not a database"), std::string::npos) << run.err;
    // Serialisation off needs no journal.
    EXPECT_EQ(Batch({"--serialise", "off"}).status, 0);
}

}  // namespace
