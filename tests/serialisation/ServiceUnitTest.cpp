// The shipped systemd template run as systemd runs it: two units of one station,
// each with the unit file's own environment and command line, serialising from
// one range. Each number is issued once, and the station has one journal.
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

namespace {

namespace fs = std::filesystem;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What systemd gives one instance of the template: its environment and its
// command line, with %i the instance and /var/lib moved under root.
struct Unit {
    std::map<std::string, std::string> environment;
    std::vector<std::string> args;  // after the program, $VANTOR_ARGS left out
    std::string stateDirectory;
};

Unit ReadUnit(const fs::path& file, const std::string& instance, const fs::path& varLib) {
    Unit unit;
    std::istringstream lines(FileText(file));
    for (std::string line; std::getline(lines, line);) {
        line = Replace(Replace(line, "%i", instance), "/var/lib/", varLib.string() + "/");
        if (line.rfind("Environment=", 0) == 0) {
            const std::string setting = line.substr(12);
            const size_t eq = setting.find('=');
            unit.environment[setting.substr(0, eq)] = setting.substr(eq + 1);
        } else if (line.rfind("StateDirectory=", 0) == 0) {
            unit.stateDirectory = line.substr(15);
        } else if (line.rfind("ExecStart=", 0) == 0) {
            std::istringstream words(line.substr(10));
            std::string word;
            words >> word;  // the program
            while (words >> word)
                if (word != "$VANTOR_ARGS")
                    unit.args.push_back(word);
        }
    }
    return unit;
}

int RunUnit(const Unit& unit, const std::vector<std::string>& args, const fs::path& out,
            const fs::path& err) {
    ProcessSpec launch;
    launch.program = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
    launch.args = unit.args;
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    // Only what the unit sets: the test's own directories are not the unit's.
    launch.env = {{"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
    for (const auto& [name, value] : unit.environment)
        launch.env.emplace_back(name, value);
    launch.outPath = out.string();
    launch.errPath = err.string();
    return WaitProcess(StartProcess(launch));
}

TEST(ServiceUnit, TwoUnitsOfOneStationShareOneJournalAndIssueEachNumberOnce) {
    const fs::path root =
        fs::temp_directory_path() / ("vantor-service-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path varLib = root / "var" / "lib";
    const fs::path file = VANTOR_SOURCE_DIR "/packaging/systemd/vantor-batch@.service";

    std::vector<Unit> units;
    for (const char* instance : {"left", "right"}) {
        units.push_back(ReadUnit(file, instance, varLib));
        const Unit& unit = units.back();
        ASSERT_FALSE(unit.stateDirectory.empty());
        // ProtectSystem=strict leaves only the state directory writable: both
        // homes must lie inside it.
        const std::string state = (varLib / unit.stateDirectory).string();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            ASSERT_EQ(unit.environment.count(name), 1u) << name;
            EXPECT_EQ(unit.environment.at(name).rfind(state, 0), 0u)
                << name << "=" << unit.environment.at(name) << " is outside " << state;
        }
        fs::create_directories(state);
    }
    // Each unit's own settings, then three runs on each unit in turn (each run
    // a new simulated programmer with a blank device).
    const std::vector<std::string> simulated = {"--simulate", "VESPERA",
                                                "--data-dir", VANTOR_SOURCE_DIR "/data",
                                                "--select",   "INTEL/27C010-XX"};
    for (const Unit& unit : units) {
        std::vector<std::string> args = simulated;
        args.insert(args.end(), {"--serialise", "on", "--serial-next", "5000", "--serial-bytes",
                                 "4", "--serial-address", "10,11,12,13"});
        ASSERT_EQ(RunUnit(unit, args, root / "out", root / "err"), 0) << FileText(root / "err");
    }
    for (int round = 0; round < 3; ++round) {
        for (const Unit& unit : units) {
            std::vector<std::string> args = simulated;
            args.push_back("--program");
            ASSERT_EQ(RunUnit(unit, args, root / "out", root / "err"), 0) << FileText(root / "err");
        }
    }

    ASSERT_EQ(RunUnit(units[1], {"--serials"}, root / "journal", root / "err"), 0)
        << FileText(root / "err");
    std::istringstream journal(FileText(root / "journal"));
    std::multiset<std::string> numbers;
    for (std::string line; std::getline(journal, line);)
        numbers.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(numbers,
              (std::multiset<std::string>{"5000", "5001", "5002", "5003", "5004", "5005"}));
    int databases = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        databases += entry.path().filename() == "station.db";
    EXPECT_EQ(databases, 1);
    fs::remove_all(root);
}

}  // namespace
