// Serialised gang programming on a four-socket unit when a socket fails or the
// answer is lost: vantor-batch over a pseudo-terminal to the simulator, the
// numbers read back from the devices, the journal, the exit status and the events.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "ProcessRunner.h"
#include "platform/SqliteStationDatabase.h"
#include "sim/Engine.h"
#include "sim/PtyHost.h"

namespace {

namespace fs = std::filesystem;

// Batch names the same four addresses in --serial-address, so a change here has to be made there
// too, or Number reads the wrong bytes.
constexpr uint32_t kDigits = 0x1FF0;  // the number's four digits, least significant first

using Result = ProcessResult;

// One programmer on a pseudo-terminal, its engine kept to read the devices.
struct Programmer {
    ::testing::AssertionResult Start(std::vector<sim::Fault> faults,
                                     std::map<std::string, uint32_t> delays = {}) {
        sim::Options options;
        options.model = "M500";
        options.dataDir = VANTOR_SOURCE_DIR "/data";
        // The failed-socket case expects no digits in socket 2, which can hold only if the devices
        // start without a number left in them.
        options.freshDevices = true;
        options.faults = std::move(faults);
        options.delays = std::move(delays);
        std::string error;
        std::unique_ptr<sim::CEngine> made = sim::CEngine::Create(options, error);
        if (!made)
            return ::testing::AssertionFailure() << error;
        // The raw pointer is taken before the move, which leaves made empty. From then on the
        // engine belongs to the host, so Number may be called only while host is alive.
        engine = made.get();
        host = sim::CPtyHost::Start(std::move(made), error);
        if (!host)
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    // The number socket (from 0) carries, "" when its digits are blank.
    std::string Number(int socket) const {
        // Reverse iterators put the most significant digit first: rend() - 0x1FF4 stands on byte
        // 0x1FF3, and the range ends after byte 0x1FF0. A device holding '2', '0', '1', '0' from
        // 0x1FF0 upwards gives "0102".
        const std::vector<uint8_t> device = engine->SocketImage(socket);
        // "?" matches no expected number, so a device too small for the digits fails the
        // comparison instead of being read out of bounds.
        if (device.size() < kDigits + 4)
            return "?";
        std::string digits(device.rend() - static_cast<long>(kDigits + 4),
                           device.rend() - static_cast<long>(kDigits));
        // Blank means that all four bytes are 0xFF. A number written in part keeps its 0xFF bytes
        // in the string and so matches neither "" nor a whole number.
        return digits == std::string(4, '\xFF') ? "" : digits;
    }

    sim::CEngine* engine = nullptr;
    std::unique_ptr<sim::CPtyHost> host;
};

// Gives a test its own settings and data directories. The runs that Batch starts within a test
// share them, so the journal of one run decides the numbers of the next, and Journal opens the
// same database those runs wrote.
class SerialFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run in one process share its id and so this path; clearing the directory first
        // keeps the journal of one test out of the next.
        root = fs::temp_directory_path() / ("vantor-serial-faults-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "data");
    }
    void TearDown() override { fs::remove_all(root); }

    Result Batch(const Programmer& programmer, const std::vector<std::string>& args) {
        ProcessSpec launch;
        launch.program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
        launch.args = {"--device",           programmer.host->slavePath(),
                       "--data-dir",         VANTOR_SOURCE_DIR "/data",
                       "--select",           "INTEL/28C64A",
                       "--events",           "json",
                       "--serialise",        "on",
                       "--serial-placement", "unique",
                       "--serial-bytes",     "4",
                       "--serial-address",   "1FF0,1FF1,1FF2,1FF3"};
        launch.args.insert(launch.args.end(), args.begin(), args.end());
        launch.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                      {"XDG_DATA_HOME", (root / "data").string()}};
        launch.outPath = (root / "out").string();
        launch.errPath = (root / "err").string();
        return RunProcess(launch);
    }

    // number -> state of every journal entry.
    std::map<uint64_t, std::string> Journal() {
        std::string error;
        auto db =
            CSqliteStationDatabase::Open((root / "data" / "vantor" / "station.db").string(), error);
        std::map<uint64_t, std::string> entries;
        if (!db)
            return entries;
        // The range covers the whole of uint64_t, so no stored number is left out. A state other
        // than Committed is given as "reserved".
        for (const CSerialEntry& entry :
             db->List(0, UINT64_MAX).value_or(std::vector<CSerialEntry>{}))
            entries[entry.number] =
                entry.state == CSerialEntry::State::Committed ? "committed" : "reserved";
        return entries;
    }

    fs::path root;
};

// The search starts at the last character that is not a newline, so trailing newlines do not yield
// an empty line: for "a\nb\n" end is 2, start is 1 and the result is "b". With no earlier newline
// the text is taken from 0.
std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return "";
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Once P1 has gone out, a number the download put into a socket is used unless
// the programmer proved it programmed nothing: a failed socket, a lost socket
// mask and a wait ended by --timeout all commit the word's numbers, and the next
// run issues the four after them.
TEST_F(SerialFaults, AFailedOrUnknownProgramCommitsEveryNumberAndTheNextRunIssuesNewOnes) {
    // A case gives the programmer's faults and delays, extra arguments, the expected exit status
    // and a text sought in the last line of stderr. A reported socket failure ends with 4, a lost
    // or late answer with 2.
    const struct {
        const char* what;
        std::vector<sim::Fault> faults;
        std::map<std::string, uint32_t> delays;
        std::vector<std::string> args;
        int status;
        const char* reason;
        std::vector<std::string> carried;  // sockets 1-4 after the run
    } cases[] = {
        {"socket 2 fails",
         {{sim::Fault::Kind::SocketFail, "", 2}},
         {},
         {},
         4,
         "Program Fail - Socket(s) 2",
         {"0100", "", "0102", "0103"}},
        {"the socket mask is lost",
         {{sim::Fault::Kind::NoAnswer, "RG", 0}},
         {},
         {},
         2,
         "Communication Error with Programmer",
         {"0100", "0101", "0102", "0103"}},
        {"--timeout ends the wait for P1",
         {},
         {{"P1", 4000}},
         {"--timeout", "1"},
         2,
         "Communication Error with Programmer",
         {"0100", "0101", "0102", "0103"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise the second case would find 100 to 107 already journalled by the first.
        fs::remove_all(root / "data");
        fs::remove_all(root / "config");
        Programmer faulty;
        ASSERT_TRUE(faulty.Start(c.faults, c.delays));
        std::vector<std::string> args = {"--serial-next", "100"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--program");
        const Result run = Batch(faulty, args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(LastLine(run.err).find(c.reason), std::string::npos) << run.err;
        for (int socket = 0; socket < 4; ++socket)
            EXPECT_EQ(faulty.Number(socket), c.carried[static_cast<size_t>(socket)])
                << "socket " << socket + 1;
        // 101 is committed even where socket 2 stayed blank: the four numbers are journalled
        // together, so the failed socket's number is not issued again.
        const std::map<uint64_t, std::string> used = {
            {100, "committed"}, {101, "committed"}, {102, "committed"}, {103, "committed"}};
        EXPECT_EQ(Journal(), used);
        EXPECT_NE(run.out.find("{\"event\":\"serial\",\"phase\":\"committed\",\"numbers\":[100,"
                               "101,102,103]"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("\"phase\":\"released\""), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"name\":\"Program\",\"number\":2007,\"ok\":false"),
                  std::string::npos)
            << run.out;
        faulty.host->stop();

        Programmer good;
        ASSERT_TRUE(good.Start({}));
        // No --serial-next here: the start has to come from what the first run stored. The sockets
        // must then carry 0104 to 0107.
        const Result next = Batch(good, {"--program"});
        EXPECT_EQ(next.status, 0) << next.err;
        for (int socket = 0; socket < 4; ++socket)
            EXPECT_EQ(good.Number(socket), "010" + std::to_string(4 + socket))
                << "socket " << socket + 1;
        EXPECT_EQ(Journal().size(), 8u);
        EXPECT_NE(next.out.find("\"name\":\"Program\",\"number\":2007,\"ok\":true"),
                  std::string::npos)
            << next.out;
    }
}

// A programmer that refuses before programming began proves no socket got a
// number: the numbers go back and the next run issues them.
TEST_F(SerialFaults, ARefusalBeforeProgrammingGivesTheNumbersBack) {
    Programmer refusing;
    ASSERT_TRUE(refusing.Start({{sim::Fault::Kind::NotEmpty, "", 0}}));
    const Result run =
        Batch(refusing, {"--serial-next", "100", "--pre-check", "empty", "--program"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(LastLine(run.err).find("Device Not Empty"), std::string::npos) << run.err;
    // The reservation is taken out of the journal and not merely marked: an entry in either state
    // would make the map non-empty.
    EXPECT_TRUE(Journal().empty());
    EXPECT_NE(run.out.find("\"phase\":\"released\",\"numbers\":[100,101,102,103]"),
              std::string::npos)
        << run.out;
}

}  // namespace
