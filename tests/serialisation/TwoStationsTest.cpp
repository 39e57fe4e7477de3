// Two line stations on one machine, each a vantor-batch on its own programmer,
// serialising from one shared range: every number is issued once, none skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "ProcessRunner.h"
#include "sim/Options.h"
#include "sim/PtyHost.h"

namespace {

namespace fs = std::filesystem;

// Each station passes this many --program arguments, and the checks at the end derive from it: 400
// journal lines carrying the numbers 0 to 399. Four decimal digits reach 9999, so the range cannot
// run out.
constexpr int kRunsEach = 200;

// Starts one batch process and returns its pid without waiting; the caller must pass that to
// WaitProcess. Every process gets the same config and data directories under root, which keeps the
// user's own out of the test and lets the stations and the final listing see one journal.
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

TEST(TwoStations, TwoHundredProgramsEachFromOneRangeIssueEveryNumberOnce) {
    const fs::path root =
        fs::temp_directory_path() / ("vantor-two-stations-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "config");
    fs::create_directories(root / "data");

    // Owns the simulated programmers until the test ends. The stations open their slave paths, so
    // these must outlive the child processes.
    std::vector<std::unique_ptr<sim::CPtyHost>> programmers;
    std::vector<pid_t> stations;
    std::vector<std::vector<std::string>> stationArgs;
    const char* profiles[] = {"left", "right"};
    for (const char* profile : profiles) {
        sim::Options options;
        options.model = "VESPERA";
        options.dataDir = VANTOR_SOURCE_DIR "/data";
        options.freshDevices = true;  // the operator puts in a new part each time
        // The two serials must differ: the journal's fifth column is counted by them at the end.
        options.serial = std::string(profile) == "left" ? "00000011" : "00000022";
        std::string error;
        programmers.push_back(sim::StartInProcess(options, &error));
        ASSERT_TRUE(programmers.back()) << error;
        // The range's next value is set once, before either station starts; from
        // then on each station goes on from the next free number.
        const std::vector<std::string> station = {"--profile",  profile,
                                                  "--device",   programmers.back()->slavePath(),
                                                  "--data-dir", VANTOR_SOURCE_DIR "/data",
                                                  "--select",   "INTEL/27C010-XX"};
        // This run carries no --program and is waited for before the loop goes on, so the setups
        // happen one after another and issue no number.
        std::vector<std::string> setup = station;
        setup.insert(setup.end(),
                     {"--serialise", "on", "--serial-next", "0", "--serial-storage", "ascii-dec",
                      "--serial-bytes", "4", "--serial-address", "0,1,2,3"});
        const fs::path setupErr = root / (std::string(profile) + ".setup");
        ASSERT_EQ(WaitProcess(Spawn(root, setup, root / "setup.out", setupErr)), 0)
            << FileText(setupErr);
        std::vector<std::string> args = station;
        // One process does all 200 runs, so a station keeps going while the other takes numbers in
        // between.
        for (int run = 0; run < kRunsEach; ++run)
            args.push_back("--program");
        stationArgs.push_back(args);
    }
    // Both stations are started before either is waited for. Waiting inside this loop would run
    // them one after the other, and they would no longer compete for numbers.
    for (size_t k = 0; k < stationArgs.size(); ++k)
        stations.push_back(Spawn(root, stationArgs[k], root / (std::string(profiles[k]) + ".out"),
                                 root / (std::string(profiles[k]) + ".err")));
    for (size_t k = 0; k < stations.size(); ++k) {
        EXPECT_EQ(WaitProcess(stations[k]), 0)
            << FileText(root / (std::string(profiles[k]) + ".err"));
    }

    // Listed after both stations have exited, so the count is final. No profile is given, and the
    // listing is expected to hold the rows of both.
    const pid_t list = Spawn(root, {"--serials"}, root / "journal", root / "journal.err");
    ASSERT_EQ(WaitProcess(list), 0) << FileText(root / "journal.err");
    std::istringstream journal(FileText(root / "journal"));
    std::set<unsigned long> numbers;
    std::map<std::string, int> perProgrammer;
    std::string line;
    int lines = 0;
    while (std::getline(journal, line)) {
        ++lines;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // Field 4 is read below, so a shorter line has to stop the test here.
        ASSERT_GE(fields.size(), 5u) << line;
        EXPECT_EQ(fields[1], "committed") << line;
        numbers.insert(std::stoul(fields[0]));
        ++perProgrammer[fields[4]];
    }
    EXPECT_EQ(lines, 2 * kRunsEach);
    // 400 distinct numbers with 0 as the smallest and 399 as the largest leave no room for a gap,
    // so these three checks together prove the sequence complete.
    ASSERT_EQ(numbers.size(), static_cast<size_t>(2 * kRunsEach)) << "a number issued twice";
    EXPECT_EQ(*numbers.begin(), 0u);
    EXPECT_EQ(*numbers.rbegin(), static_cast<unsigned long>(2 * kRunsEach - 1))
        << "a number skipped";
    EXPECT_EQ(perProgrammer["00000011"], kRunsEach);
    EXPECT_EQ(perProgrammer["00000022"], kRunsEach);
    fs::remove_all(root);
}

}  // namespace
