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

#include "sim/Options.h"
#include "sim/PtyHost.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunsEach = 200;

pid_t Spawn(const fs::path& root, const std::vector<std::string>& args, const fs::path& out,
            const fs::path& err) {
    const std::string program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::alarm(120);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int Wait(pid_t child) {
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

TEST(TwoStations, TwoHundredProgramsEachFromOneRangeIssueEveryNumberOnce) {
    const fs::path root =
        fs::temp_directory_path() / ("vantor-two-stations-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "config");
    fs::create_directories(root / "data");

    std::vector<std::unique_ptr<sim::CPtyHost>> programmers;
    std::vector<pid_t> stations;
    std::vector<std::vector<std::string>> stationArgs;
    const char* profiles[] = {"left", "right"};
    for (const char* profile : profiles) {
        sim::Options options;
        options.model = "VESPERA";
        options.dataDir = VANTOR_SOURCE_DIR "/data";
        options.freshDevices = true;  // the operator puts in a new part each time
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
        std::vector<std::string> setup = station;
        setup.insert(setup.end(),
                     {"--serialise", "on", "--serial-next", "0", "--serial-storage", "ascii-dec",
                      "--serial-bytes", "4", "--serial-address", "0,1,2,3"});
        const fs::path setupErr = root / (std::string(profile) + ".setup");
        ASSERT_EQ(Wait(Spawn(root, setup, root / "setup.out", setupErr)), 0) << ReadAll(setupErr);
        std::vector<std::string> args = station;
        for (int run = 0; run < kRunsEach; ++run)
            args.push_back("--program");
        stationArgs.push_back(args);
    }
    for (size_t k = 0; k < stationArgs.size(); ++k)
        stations.push_back(Spawn(root, stationArgs[k], root / (std::string(profiles[k]) + ".out"),
                                 root / (std::string(profiles[k]) + ".err")));
    for (size_t k = 0; k < stations.size(); ++k) {
        EXPECT_EQ(Wait(stations[k]), 0) << ReadAll(root / (std::string(profiles[k]) + ".err"));
    }

    const pid_t list = Spawn(root, {"--serials"}, root / "journal", root / "journal.err");
    ASSERT_EQ(Wait(list), 0) << ReadAll(root / "journal.err");
    std::istringstream journal(ReadAll(root / "journal"));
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
        ASSERT_GE(fields.size(), 5u) << line;
        EXPECT_EQ(fields[1], "committed") << line;
        numbers.insert(std::stoul(fields[0]));
        ++perProgrammer[fields[4]];
    }
    EXPECT_EQ(lines, 2 * kRunsEach);
    ASSERT_EQ(numbers.size(), static_cast<size_t>(2 * kRunsEach)) << "a number issued twice";
    EXPECT_EQ(*numbers.begin(), 0u);
    EXPECT_EQ(*numbers.rbegin(), static_cast<unsigned long>(2 * kRunsEach - 1))
        << "a number skipped";
    EXPECT_EQ(perProgrammer["00000011"], kRunsEach);
    EXPECT_EQ(perProgrammer["00000022"], kRunsEach);
    fs::remove_all(root);
}

}  // namespace
