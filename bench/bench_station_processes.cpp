// The station database's cost to whole vantor-batch processes, each against its
// baseline measured in the same run:
//
//   run log:  LINES cheap batch lines (OP NONE) with the run log on the
//             station.db a first run left, against the same run without a log
//             (its database cannot be opened); goal 2x. The first run, on a new
//             file, is printed beside it.
//   shared:   STATIONS processes on STATIONS simulators (each CYCLES serialised
//             Program + Verify) on one shared station.db, against the same with a
//             file each; goal 1.3x. Every number must be in the journal once.
//
//   bench_station_processes [LINES STATIONS CYCLES]   default 10000 32 20
//
// Any other argument (the test command's --benchmark_min_time) runs a short size.
// A run that does not exit 0, a log without every command's end row, or a number
// given twice fails the benchmark.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/SqliteStationDatabase.h"

namespace fs = std::filesystem;

namespace {

const std::string kBatch = VANTOR_BINARY_DIR "/src/cli/vantor-batch";
const std::string kSim = VANTOR_BINARY_DIR "/sim/vantor-sim";
const std::string kData = VANTOR_SOURCE_DIR "/data";
constexpr int kRuns = 3;

pid_t Start(const std::vector<std::string>& args, const fs::path& config, const fs::path& data,
            const fs::path& out) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open((out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        std::vector<std::string> all = {kBatch};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(kBatch.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

bool Reaped(pid_t child, const fs::path& out) {
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::ifstream err(out.string() + ".err");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "vantor-batch ended with %d: %s\n", status, text.c_str());
    return false;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool RunLog(const fs::path& root, int lines) {
    const fs::path batch = root / "cheap.bch";
    {
        std::ofstream out(batch, std::ios::binary);
        for (int i = 0; i < lines; ++i)
            out << "OP NONE\r\n";
    }
    // A data directory under a plain file: the database cannot be opened, the run
    // says so once and goes on without a log.
    const fs::path noLog = root / "no-log";
    std::ofstream(noLog) << "";
    // Each round: a run on a new file, the same again on the file it left (a
    // station's file after its first run), and one without a log.
    std::vector<double> fresh, with, without;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path data = root / ("log-" + std::to_string(run));
        for (std::vector<double>* times : {&fresh, &with, &without}) {
            const auto start = std::chrono::steady_clock::now();
            const pid_t child = Start({"--simulate", "M500", batch.string()}, root / "config",
                                      times == &without ? noLog / "data" : data, root / "log.out");
            if (!Reaped(child, root / "log.out"))
                return false;
            times->push_back(Since(start));
        }
        std::string error;
        auto database =
            CSqliteStationDatabase::Open((data / "vantor" / "station.db").string(), error);
        size_t ends = 0;
        if (!database || !database->ReadLog("", [&ends](const CLogRow& row) {
                ends += row.kind == "end";
                return true;
            })) {
            std::fprintf(stderr, "cannot read the run log: %s\n", error.c_str());
            return false;
        }
        if (ends != 2 * static_cast<size_t>(lines)) {
            std::fprintf(stderr, "the run log holds %zu command ends of %d\n", ends, 2 * lines);
            return false;
        }
    }
    std::printf(
        "run log: %d OP NONE lines, whole processes, median of %d: with the log %.3f s, "
        "without %.3f s, ratio %.2fx (goal 2x); on a new station.db %.3f s, %.2fx\n",
        lines, kRuns, Median(with), Median(without), Median(with) / Median(without), Median(fresh),
        Median(fresh) / Median(without));
    return true;
}

struct Simulator {
    pid_t pid = -1;
    std::string path;
};

Simulator StartSimulator(const fs::path& out) {
    Simulator sim;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return sim;
    sim.pid = ::fork();
    if (sim.pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::close(pipeFds[0]);
        ::execl(kSim.c_str(), "vantor-sim", "--model", "VESPERA", "--data-dir", kData.c_str(),
                "--fresh-devices", nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        sim.path += c;
    ::close(pipeFds[0]);
    return sim;
}

// One round: every station at once, on one database or a file each; the time
// from the first start to the last end, or a negative time on a failure.
double Round(const fs::path& root, const std::vector<Simulator>& sims, int cycles, bool shared,
             int round) {
    const fs::path dir = root / ((shared ? "shared-" : "own-") + std::to_string(round));
    std::vector<std::string> args = {"--data-dir", kData, "--select", "INTEL/27C010-XX"};
    for (int i = 0; i < cycles; ++i)
        args.insert(args.end(), {"--program", "--verify"});
    std::vector<pid_t> children;
    std::vector<fs::path> outs;
    for (size_t s = 0; s < sims.size(); ++s) {
        const fs::path config = dir / ("config-" + std::to_string(s));
        fs::create_directories(config);
        fs::copy(root / ("config-" + std::to_string(s)), config, fs::copy_options::recursive);
    }
    const auto start = std::chrono::steady_clock::now();
    for (size_t s = 0; s < sims.size(); ++s) {
        std::vector<std::string> station = {"--device", sims[s].path};
        station.insert(station.end(), args.begin(), args.end());
        const fs::path data = shared ? dir / "data" : dir / ("data-" + std::to_string(s));
        outs.push_back(dir / ("station-" + std::to_string(s) + ".out"));
        children.push_back(
            Start(station, dir / ("config-" + std::to_string(s)), data, outs.back()));
    }
    bool ok = true;
    for (size_t s = 0; s < children.size(); ++s)
        ok = Reaped(children[s], outs[s]) && ok;
    const double seconds = Since(start);
    if (!ok)
        return -1;
    // Every number committed once over all the journals of the round.
    std::multiset<uint64_t> numbers;
    for (size_t s = 0; s < (shared ? 1 : sims.size()); ++s) {
        const fs::path data = shared ? dir / "data" : dir / ("data-" + std::to_string(s));
        std::string error;
        auto database =
            CSqliteStationDatabase::Open((data / "vantor" / "station.db").string(), error);
        const auto listed = database ? database->List(0, UINT64_MAX) : std::nullopt;
        if (!listed) {
            std::fprintf(stderr, "cannot read the journal: %s\n", error.c_str());
            return -1;
        }
        for (const CSerialEntry& entry : *listed) {
            if (entry.state == CSerialEntry::State::Committed)
                numbers.insert(entry.number);
        }
    }
    const size_t wanted = sims.size() * static_cast<size_t>(cycles);
    const size_t distinct = std::set<uint64_t>(numbers.begin(), numbers.end()).size();
    if (numbers.size() != wanted || distinct != wanted) {
        std::fprintf(stderr, "%s: %zu numbers committed, %zu distinct, of %zu\n",
                     shared ? "shared" : "a file each", numbers.size(), distinct, wanted);
        return -1;
    }
    return seconds;
}

bool SharedStation(const fs::path& root, int stations, int cycles) {
    // The settings every station starts from: serialisation on, six digits at 10 to 15.
    const pid_t setup = Start({"--simulate", "VESPERA", "--data-dir", kData, "--select",
                               "INTEL/27C010-XX", "--serialise", "on", "--serial-bytes", "6",
                               "--serial-address", "10,11,12,13,14,15", "--serial-next", "1"},
                              root / "config", root / "setup-data", root / "setup.out");
    if (!Reaped(setup, root / "setup.out"))
        return false;
    // Each station its own settings, starting at its own thousand: a run refuses
    // at its start a next value the shared journal already holds as used, so
    // stations started at one value would refuse each other rather than queue.
    for (int s = 0; s < stations; ++s) {
        const fs::path config = root / ("config-" + std::to_string(s));
        fs::create_directories(config);
        fs::copy(root / "config", config, fs::copy_options::recursive);
        const pid_t set = Start({"--simulate", "VESPERA", "--data-dir", kData, "--select",
                                 "INTEL/27C010-XX", "--serial-next", std::to_string(s * 1000 + 1)},
                                config, root / "setup-data", root / "setup.out");
        if (!Reaped(set, root / "setup.out"))
            return false;
    }
    std::vector<Simulator> sims;
    bool ok = true;
    for (int s = 0; s < stations && ok; ++s) {
        sims.push_back(StartSimulator(root / ("sim-" + std::to_string(s) + ".err")));
        ok = !sims.back().path.empty();
    }
    std::vector<double> shared, own;
    for (int round = 0; round < kRuns && ok; ++round) {
        const double each = Round(root, sims, cycles, false, round);
        const double one = Round(root, sims, cycles, true, round);
        ok = each > 0 && one > 0;
        own.push_back(each);
        shared.push_back(one);
    }
    for (const Simulator& sim : sims) {
        if (sim.pid > 0) {
            ::kill(sim.pid, SIGTERM);
            ::waitpid(sim.pid, nullptr, 0);
        }
    }
    if (!ok)
        return false;
    std::printf(
        "shared station: %d vantor-batch processes x %d serialised Program + Verify, median of "
        "%d: one station.db %.3f s, a file each %.3f s, ratio %.2fx (goal 1.3x); %d numbers "
        "distinct in the shared journal\n",
        stations, cycles, kRuns, Median(shared), Median(own), Median(shared) / Median(own),
        stations * cycles);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int lines = 10000, stations = 32, cycles = 20;
    if (argc == 4) {
        lines = std::atoi(argv[1]);
        stations = std::atoi(argv[2]);
        cycles = std::atoi(argv[3]);
    } else if (argc > 1) {
        lines = 500;
        stations = 3;
        cycles = 2;
    }
    const fs::path root =
        fs::temp_directory_path() / ("vantor-bench-station-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "config");
    std::printf("%u cores\n", std::thread::hardware_concurrency());
    const bool ok = RunLog(root, lines) && SharedStation(root, stations, cycles);
    fs::remove_all(root);
    return ok ? 0 : 1;
}
