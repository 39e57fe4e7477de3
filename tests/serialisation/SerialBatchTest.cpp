// vantor-batch with the serialisation options, as a line station runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class SerialBatch : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vantor-serial-batch-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "data");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Journal() const { return (root / "data" / "vantor" / "station.db").string(); }

    Result Batch(const std::vector<std::string>& args, bool simulate = true) {
        ProcessSpec spec;
        spec.program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
        if (simulate)
            spec.args = {"--simulate", "VESPERA",        "--data-dir", VANTOR_SOURCE_DIR "/data",
                         "--select",   "INTEL/27C010-XX"};
        spec.args.insert(spec.args.end(), args.begin(), args.end());
        spec.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                    {"XDG_DATA_HOME", (root / "data").string()}};
        spec.outPath = (root / "out").string();
        spec.errPath = (root / "err").string();
        const ProcessResult run = RunProcess(spec);
        return {run.status, run.out, run.err};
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
    const std::string ini = FileText(root / "config" / "Tolm International Ltd." / "Vantor 95.ini");
    for (const char* text :
         {"NextValue=123", "DataLength=3", "Storage=2", "Adr2=00000012", "Enable=1"})
        EXPECT_NE(ini.find(text), std::string::npos) << text << "\n" << ini;
    EXPECT_TRUE(fs::exists(Journal()));

    struct Bad {
        std::vector<std::string> args;
        const char* reason;
        int status;
    } const bad[] = {
        {{"--serial-storage", "ascii-dec", "--serial-next", "1A"}, "In Decimal", 64},
        {{"--serial-next", "12345678"}, "Greater", 64},  // BCD with 3 bytes: six digits
        {{"--serial-address", "20000"}, "not in device range", 64},
        {{"--serial-bytes", "5"}, "at most 4 bytes", 64},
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
    ASSERT_TRUE(WIFSIGNALED(wstatus));

    const Result run = Batch({});
    EXPECT_EQ(run.status, 8) << run.err;
    EXPECT_NE(run.err.find("await a decision: 5 (socket 1)"), std::string::npos) << run.err;
    // The one setter refuses nothing here (5 is reserved, not used), but the
    // journal listing shows the number as reserved.
    const Result list = Batch({"--serials", "0:10"}, false);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.rfind("5\treserved\t1\t27C010-XX\t1\t", 0), 0u) << list.out;

    std::string error;
    auto db = CSqliteStationDatabase::Open(Journal(), error);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Commit(db->Interrupted()->front().run));
    const Result used = Batch({"--serial-next", "5"});
    EXPECT_EQ(used.status, 64);
    EXPECT_NE(used.err.find("already used"), std::string::npos) << used.err;
    const fs::path csv = root / "serials.csv";
    const Result written = Batch({"--serials-csv", csv.string()}, false);
    EXPECT_EQ(written.status, 0) << written.err;
    const std::string text = FileText(csv);
    EXPECT_EQ(text.rfind("number,state,socket,device,programmer,time,range\n5,committed,1,", 0), 0u)
        << text;
}

TEST_F(SerialBatch, UnusableJournalRefusesToSerialise) {
    fs::create_directories(root / "data" / "vantor");
    std::ofstream(Journal()) << std::string(4096, 'x');
    const Result run = Batch({"--serialise", "on"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("serialisation refused"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not a database"), std::string::npos) << run.err;
    // Serialisation off needs no journal.
    EXPECT_EQ(Batch({"--serialise", "off"}).status, 0);
}

}  // namespace
