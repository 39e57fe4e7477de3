// The catalogue load from a fresh process against a plain getline loop over the
// same file, also from a fresh process: each run is this executable started again
// with --getline or --load, timed from fork to exit, its peak resident memory
// taken from the kernel. Files come from scripts/gen-catalogue.
//
//   bench_catalogue_process [DEVICES...]     default 50000 2000000
//
// Prints, for each size, the medians of several runs, the load's ratio to the
// getline loop (goal 2x) and its peak memory's ratio to the file (goal 1.5x).
// A child that fails, or a load that finds another number of devices than the
// file holds, fails the benchmark.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/DeviceFileParser.h"
#include "catalogue/ManufacturerList.h"
#include "common/SilentUserInterface.h"

namespace {

constexpr int kRuns = 7;

int CountLines(const char* path) {
    std::ifstream in(path);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line))
        ++lines;
    std::printf("%zu\n", lines);
    return 0;
}

int LoadCatalogue(const char* path) {
    CSilentUserInterface ui;
    CManufacturerList list;
    if (LoadDeviceList(path, list, ui) != 1)
        return 1;
    size_t devices = 0;
    for (size_t m = 0; m < list.size(); ++m)
        devices += list[m]->Devices().size();
    std::printf("%zu\n", devices);
    return 0;
}

struct Run {
    double seconds = 0;
    double peakBytes = 0;
    std::string output;
};

// This executable again with mode and path; false when it did not exit 0.
bool RunChild(const char* mode, const std::string& path, Run& run) {
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl("/proc/self/exe", "bench_catalogue_process", mode, path.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[256];
    ssize_t got;
    run.output.clear();
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s: exit status %d\n", mode, path.c_str(), status);
        return false;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Measure(long devices) {
    const std::string path = "/tmp/vantor-bench-catalogue-" + std::to_string(::getpid()) + "-" +
                             std::to_string(devices) + ".dat";
    const std::string generate = std::string("python3 ") + VANTOR_SOURCE_DIR +
                                 "/scripts/gen-catalogue large " + path + " --devices " +
                                 std::to_string(devices) + " --manufacturers " +
                                 std::to_string(std::max(1L, devices / 1000));
    if (std::system(generate.c_str()) != 0) {
        std::fprintf(stderr, "cannot generate %s\n", path.c_str());
        return false;
    }
    struct stat info {};
    ::stat(path.c_str(), &info);
    const double fileBytes = static_cast<double>(info.st_size);

    std::vector<double> lineSeconds, loadSeconds, linePeak, loadPeak;
    bool ok = true;
    // Alternating, so that both meet the same cache and the same neighbours.
    for (int i = 0; i < kRuns && ok; ++i) {
        Run line, load;
        ok = RunChild("--getline", path, line) && RunChild("--load", path, load);
        if (ok && std::stol(load.output) != devices) {
            std::fprintf(stderr, "the load found %s devices of %ld\n", load.output.c_str(),
                         devices);
            ok = false;
        }
        lineSeconds.push_back(line.seconds);
        loadSeconds.push_back(load.seconds);
        linePeak.push_back(line.peakBytes);
        loadPeak.push_back(load.peakBytes);
    }
    ::unlink(path.c_str());
    if (!ok)
        return false;
    const double line = Median(lineSeconds), load = Median(loadSeconds);
    const double peak = Median(loadPeak);
    std::printf(
        "%9ld devices, %6.1f MB file: getline loop %8.2f ms, load %8.2f ms, ratio %.2fx "
        "(goal 2x); load peak %6.1f MB = %.2fx the file (goal 1.5x; getline loop %.1f MB)\n",
        devices, fileBytes / 1e6, line * 1e3, load * 1e3, load / line, peak / 1e6, peak / fileBytes,
        Median(linePeak) / 1e6);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--getline")
        return CountLines(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--load")
        return LoadCatalogue(argv[2]);
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {50000, 2000000};
    std::printf("whole processes, median of %d runs each, %u cores\n", kRuns,
                std::thread::hardware_concurrency());
    for (long devices : sizes) {
        if (!Measure(devices))
            return 1;
    }
    return 0;
}
