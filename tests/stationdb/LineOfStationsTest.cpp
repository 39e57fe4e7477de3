// A line of stations: several vantor-batch programs, each with its own profile
// and its own simulated programmer, serialising from one range on one server at
// once. Every number is issued exactly once, read back from the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileText.h"
#include "ProcessRunner.h"
#include "TestCluster.h"
#include "common/StationName.h"
#include "platform/PostgresStationDatabase.h"
#include "sim/Options.h"
#include "sim/PtyHost.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunsEach = 20;

pid_t Spawn(const fs::path& root, const std::vector<std::string>& args, const fs::path& out,
            const fs::path& err) {
    ProcessSpec launch;
    launch.program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
    launch.args = args;
    launch.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                  {"XDG_DATA_HOME", (root / "data").string()}};
    launch.outPath = out.string();
    launch.errPath = err.string();
    launch.alarmSeconds = 120;
    return StartProcess(launch);
}

// Stations of a line, each a profile on a simulated programmer of its own,
// set up one after the other (a next value of 0 is refused once another
// station has committed it) and then started at once, kRunsEach Programs each.
struct CLine {
    // programMs: how long each Program takes on the simulated programmers.
    CLine(const fs::path& lineRoot, const std::string& lineConnection, int count,
          uint32_t programMs = 0)
        : root(lineRoot), connection(lineConnection) {
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "data");
        for (int k = 0; k < count; ++k) {
            sim::Options options;
            options.model = "VESPERA";
            options.dataDir = VANTOR_SOURCE_DIR "/data";
            options.freshDevices = true;
            options.serial = "000000" + std::to_string(10 + k);
            if (programMs > 0)
                options.delays = {{"P0", programMs}, {"P1", programMs}};
            programmers.push_back(sim::StartInProcess(options, &problem));
            if (!programmers.back())
                return;
            const std::vector<std::string> station = {
                "--profile",    "station" + std::to_string(k),
                "--station-db", connection,
                "--device",     programmers.back()->slavePath(),
                "--data-dir",   VANTOR_SOURCE_DIR "/data",
                "--select",     "INTEL/27C010-XX"};
            std::vector<std::string> setUp = station;
            for (const char* arg :
                 {"--serialise", "on", "--serial-next", "0", "--serial-storage", "ascii-dec",
                  "--serial-bytes", "4", "--serial-address", "0,1,2,3"})
                setUp.push_back(arg);
            if (WaitProcess(Spawn(root, setUp, root / "setup.out", root / "setup.err")) != 0) {
                problem = FileText(root / "setup.err");
                return;
            }
            std::vector<std::string> args = station;
            for (int run = 0; run < kRunsEach; ++run)
                args.push_back("--program");
            stationArgs.push_back(args);
        }
    }
    void Start() {
        for (size_t k = 0; k < stationArgs.size(); ++k)
            children.push_back(Spawn(root, stationArgs[k], Out(k), Err(k)));
    }
    fs::path Out(size_t k) const { return root / ("s" + std::to_string(k) + ".out"); }
    fs::path Err(size_t k) const { return root / ("s" + std::to_string(k) + ".err"); }
    fs::path root;
    std::string connection;
    std::string problem;  // why the line could not be set up
    std::vector<std::unique_ptr<sim::CPtyHost>> programmers;
    std::vector<std::vector<std::string>> stationArgs;
    std::vector<pid_t> children;
};

class LineOfStations : public testing::TestWithParam<int> {};

TEST_P(LineOfStations, EveryNumberOfTheRangeIsIssuedOnce) {
    SKIP_WITHOUT_CLUSTER();
    const int stations = GetParam();
    const std::string connection = CTestCluster::NewDatabase();
    const fs::path root = fs::temp_directory_path() / ("vantor-line-" + std::to_string(::getpid()) +
                                                       "-" + std::to_string(stations));
    CLine production(root, connection, stations);
    ASSERT_EQ(production.problem, "");
    production.Start();
    for (int k = 0; k < stations; ++k)
        EXPECT_EQ(WaitProcess(production.children[k]), 0) << FileText(production.Err(k));

    // Nothing was kept in the stations' own files.
    EXPECT_FALSE(fs::exists(root / "data" / "vantor" / "station.db"));

    // Read back from the server, through the listing and directly.
    const pid_t list = Spawn(root, {"--station-db", connection, "--serials"}, root / "journal",
                             root / "journal.err");
    ASSERT_EQ(WaitProcess(list), 0) << FileText(root / "journal.err");
    std::istringstream journal(FileText(root / "journal"));
    std::set<unsigned long> listed;
    for (std::string line; std::getline(journal, line);) {
        EXPECT_NE(line.find("\tcommitted\t"), std::string::npos) << line;
        listed.insert(std::stoul(line.substr(0, line.find('\t'))));
    }
    std::string error;
    auto db = CPostgresStationDatabase::Open(connection, "check", error);
    ASSERT_TRUE(db) << error;
    auto all = db->List(0, UINT64_MAX);
    ASSERT_TRUE(all) << db->Error();
    const size_t programmed = static_cast<size_t>(stations * kRunsEach);
    ASSERT_EQ(all->size(), programmed);
    std::set<uint64_t> numbers;
    std::map<std::string, int> perStation, perProgrammer;
    for (const CSerialEntry& entry : *all) {
        EXPECT_EQ(entry.state, CSerialEntry::State::Committed) << entry.number;
        numbers.insert(entry.number);
        ++perStation[entry.station];
        ++perProgrammer[entry.programmer];
    }
    EXPECT_EQ(numbers.size(), programmed) << "a number issued twice";
    EXPECT_EQ(*numbers.rbegin(), programmed - 1) << "a number skipped";
    EXPECT_EQ(listed.size(), programmed);
    EXPECT_EQ(perStation.size(), static_cast<size_t>(stations));
    for (const auto& [programmer, count] : perProgrammer)
        EXPECT_EQ(count, kRunsEach) << programmer;
    // The run log went to the server too, every row with its station.
    std::map<std::string, int> logged;
    ASSERT_TRUE(db->ReadLog("", [&logged](const CLogRow& row) {
        if (row.kind == "serial-committed")
            ++logged[row.station];
        return true;
    })) << db->Error();
    for (const auto& [station, count] : perStation)
        EXPECT_EQ(logged[station], count) << station;

    // The tools of the line, on one station and on all of them.
    const std::string first = StationName("station0");
    ASSERT_EQ(perStation.count(first), 1u) << first;
    auto lines = [&root, &connection](std::vector<std::string> args) {
        args.insert(args.begin(), {"--station-db", connection});
        const pid_t tool = Spawn(root, args, root / "tool", root / "tool.err");
        EXPECT_EQ(WaitProcess(tool), 0) << FileText(root / "tool.err");
        std::vector<std::vector<std::string>> rows;
        std::istringstream text(FileText(root / "tool"));
        for (std::string line; std::getline(text, line);) {
            rows.emplace_back();
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');)
                rows.back().push_back(field);
        }
        return rows;
    };
    EXPECT_EQ(lines({"--serials", "--station", first}).size(), static_cast<size_t>(kRunsEach));
    const auto log = lines({"--log-since", "2020-01-01", "--station", first});
    ASSERT_GT(log.size(), 1u);
    EXPECT_EQ(log.front().back(), "station");
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_EQ(log[i].back(), first);
    const auto yield = lines({"--yield-since", "2020-01-01"});
    ASSERT_EQ(yield.size(), static_cast<size_t>(stations + 2));  // header, stations, total
    EXPECT_EQ(yield.front(), (std::vector<std::string>{"station", "device", "passed", "failed",
                                                       "first_pass_yield"}));
    for (int k = 1; k <= stations; ++k)
        EXPECT_EQ(yield[k][2], std::to_string(kRunsEach)) << yield[k][0];
    EXPECT_EQ(yield.back(),
              (std::vector<std::string>{"total", "", std::to_string(programmed), "0", "100.0"}));
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Stations, LineOfStations, testing::Values(2, 4, 8));

// The server dies in the middle of the line's work and comes back: the
// stations wait for it and go on, and every number is still issued once, every
// reservation committed.
TEST(LineStation, AServerRestartInTheMiddleLosesAndRepeatsNothing) {
    SKIP_WITHOUT_CLUSTER();
    const std::string dir = "/tmp/vantor-pg-line-away-" + std::to_string(::getpid());
    ASSERT_EQ(CTestCluster::Script("start", dir), 0);
    const std::string connection = "host=" + dir + "/socket dbname=postgres user=postgres";
    const fs::path root =
        fs::temp_directory_path() / ("vantor-line-away-" + std::to_string(::getpid()));
    // 20 Programs of 150 ms each: the stations are still at work when the
    // server goes, however fast the machine.
    CLine production(root, connection, 3, 150);
    ASSERT_EQ(production.problem, "");
    production.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // In the middle of their work, not after it.
    for (const pid_t child : production.children)
        EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);
    EXPECT_EQ(CTestCluster::Script("kill", dir), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CTestCluster::Script("resume", dir), 0);
    for (size_t k = 0; k < production.children.size(); ++k)
        EXPECT_EQ(WaitProcess(production.children[k]), 0) << FileText(production.Err(k));

    std::string error;
    auto db = CPostgresStationDatabase::Open(connection, "check", error);
    ASSERT_TRUE(db) << error;
    auto all = db->List(0, UINT64_MAX);
    ASSERT_TRUE(all) << db->Error();
    const size_t programmed = 3 * kRunsEach;
    std::set<uint64_t> numbers;
    for (const CSerialEntry& entry : *all) {
        EXPECT_EQ(entry.state, CSerialEntry::State::Committed) << entry.number;
        numbers.insert(entry.number);
    }
    EXPECT_EQ(all->size(), programmed);
    EXPECT_EQ(numbers.size(), all->size()) << "a number issued twice";
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(*numbers.rbegin(), programmed - 1) << "a number skipped";
    db.reset();
    CTestCluster::Script("stop", dir);
    fs::remove_all(root);
}

// Without its server a station serialises nothing: the run ends before a
// command reaches the programmer, with the reason in one line.
TEST(LineStation, WithoutItsServerNothingIsProgrammed) {
    const fs::path root = fs::temp_directory_path() / ("vantor-away-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "config");
    fs::create_directories(root / "data");
    sim::Options options;
    options.model = "VESPERA";
    options.dataDir = VANTOR_SOURCE_DIR "/data";
    options.freshDevices = true;
    std::string error;
    auto programmer = sim::StartInProcess(options, &error);
    ASSERT_TRUE(programmer) << error;
    const pid_t run = Spawn(root,
                            {"--station-db",
                             "host=" + root.string() + "/no-server dbname=line",
                             "--device",
                             programmer->slavePath(),
                             "--data-dir",
                             VANTOR_SOURCE_DIR "/data",
                             "--select",
                             "INTEL/27C010-XX",
                             "--serialise",
                             "on",
                             "--serial-next",
                             "0",
                             "--serial-storage",
                             "ascii-dec",
                             "--serial-bytes",
                             "4",
                             "--serial-address",
                             "0,1,2,3",
                             "--program",
                             "--events",
                             "json"},
                            root / "out", root / "err");
    EXPECT_EQ(WaitProcess(run), 1);
    const std::string err = FileText(root / "err");
    EXPECT_NE(err.find("serialisation refused"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot connect to the station database"), std::string::npos) << err;
    const std::string out = FileText(root / "out");
    EXPECT_EQ(out.find("\"serial-reserved\""), std::string::npos) << out;
    EXPECT_EQ(out.find("Program"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(root / "data" / "vantor" / "station.db"));
    fs::remove_all(root);
}

}  // namespace
