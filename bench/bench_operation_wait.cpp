// Processor time while a device operation waits for its reply: a simulated unit
// in its own process answers Program only after VANTOR_WAIT_MS (default 60 s).
//
//   window: the desktop shell's person (offscreen) with the please-wait box up,
//           Program run in this process; its CPU time over the wait.
//   batch:  vantor-batch --program as a child process; its CPU time over its run.
//
// Prints the figures and their ratios to their limits (a share of a core, and
// for the batch run one wake-up a second); a run that did not end as a passed Program fails the
// benchmark.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "resources/MessageIds.h"
#include "ui/QtUserInterface.h"

namespace {

constexpr const char* kEpromCode = "0710E6";
// The shares of a core each may spend over the wait.
constexpr double kWindowLimitPercent = 1;
constexpr double kBatchLimitPercent = 0.5;
// The code fits two devices of the file; the batch run names the one it means.
constexpr const char* kEpromName = "INTEL/27C010-XX";

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// User and system time together, since a wait that keeps waking up spends much of its cost in the
// kernel.
double CpuSeconds(const rusage& usage) {
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// vantor-sim in its own process; the path of its pseudo-terminal.
struct Simulator {
    bool Start(unsigned waitMs) {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            const std::string delay = "P1=" + std::to_string(waitMs);
            ::execl(VANTOR_BINARY_DIR "/sim/vantor-sim", "vantor-sim", "--model", "VESPERA",
                    "--data-dir", VANTOR_SOURCE_DIR "/data", "--delay", delay.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        char line[256] = {};
        size_t used = 0;
        while (used + 1 < sizeof line) {
            const ssize_t n = ::read(out[0], line + used, 1);
            if (n <= 0 || line[used] == '\n')
                break;
            ++used;
        }
        line[used] = '\0';
        ::close(out[0]);
        path = line;
        return !path.empty();
    }
    // Ends it as it is ended normally; false (and says so) when it had already
    // gone or did not then exit 0.
    bool Stop() {
        if (pid <= 0)
            return false;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        std::printf("the simulator ended wrongly (wait status %d)\n", status);
        return false;
    }
    ~Simulator() {
        if (pid > 0)
            Stop();
    }
    pid_t pid = -1;
    std::string path;
};

bool MeasureWindow(unsigned waitMs) {
    Simulator simulator;
    if (!simulator.Start(waitMs)) {
        std::printf("window: the simulator did not start\n");
        return false;
    }
    CQtUserInterface ui;
    CPosixSystem system;
    CMemorySettingsStore store;
    store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data");
    store.WriteInt("Settings", "PostProgCheck", 0);
    CApplication app(system, ui, store, RegisterCommands);
    app.CreateMainWindow("");
    app.MainFrame().BindDevice(0, simulator.path);
    if (!app.StartProgrammer()) {
        std::printf("window: the programmer did not start\n");
        return false;
    }
    CDeviceContext& context = app.Document().context;
    for (size_t m = 0; m < app.catalogue.size(); ++m)
        for (CDevice* device : app.catalogue[m]->Devices())
            if (device->Code() == kEpromCode && context.currentDevice != device) {
                context.currentManufacturer = app.catalogue[m];
                context.currentDevice = device;
            }
    app.MainFrame().DeviceSelection().SelectDeviceOnProgrammer(kEpromCode);

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto wall0 = std::chrono::steady_clock::now();
    app.MainFrame().OnCommand(kCmdProgram);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    getrusage(RUSAGE_SELF, &after);
    const double cpu = CpuSeconds(after) - CpuSeconds(before);
    std::printf(
        "window: Program waited %.1f s with the please-wait box up: %.3f s CPU = %.3f %% "
        "of a core = %.2fx the limit of %g %% (status %u)\n",
        wall, cpu, 100.0 * cpu / wall, 100.0 * cpu / wall / kWindowLimitPercent,
        kWindowLimitPercent, static_cast<unsigned>(app.MainFrame().lastStatus));
    return app.MainFrame().lastStatus == kSuccess && simulator.Stop();
}

// One vantor-batch --program whose Program the simulator answers after waitMs.
struct BatchRun {
    bool passed = false;
    double wall = 0;
    double cpu = 0;
    long wakeUps = 0;  // voluntary switches: every sleep that ended early
};

BatchRun RunBatch(unsigned waitMs) {
    BatchRun run;
    Simulator simulator;
    if (!simulator.Start(waitMs)) {
        std::printf("batch: the simulator did not start\n");
        return run;
    }
    const auto wall0 = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(VANTOR_BINARY_DIR "/src/cli/vantor-batch", "vantor-batch", "--answer", "ok",
                "--data-dir", VANTOR_SOURCE_DIR "/data", "--device", simulator.path.c_str(),
                "--select", kEpromName, "--post-check", "none", "--timeout", "86400", "--program",
                nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    run.cpu = CpuSeconds(usage);
    run.wakeUps = usage.ru_nvcsw;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exitStatus != 0)
        std::printf("batch: vantor-batch --program ended %d\n", exitStatus);
    run.passed = exitStatus == 0 && simulator.Stop();
    return run;
}

// The wake-ups of the wait alone: a run whose Program answers at once against
// one that waits, so that the start-up's own cancel out.
bool MeasureBatch(unsigned waitMs) {
    const BatchRun quick = RunBatch(0);
    const BatchRun waiting = RunBatch(waitMs);
    if (!quick.passed || !waiting.passed)
        return false;
    const double waited = waiting.wall - quick.wall;
    // Fewer than the quick run's (start-ups differ by a few switches) is none.
    const long ofTheWait = std::max(0L, waiting.wakeUps - quick.wakeUps);
    const double wakeUps = waited > 0 ? static_cast<double>(ofTheWait) / waited : 0;
    std::printf(
        "batch: vantor-batch --timeout --program ran %.1f s: %.3f s CPU = %.3f %% of a core "
        "= %.2fx the limit of %g %%; over the %.1f s of the wait %.2f wake-ups a second "
        "(%ld in the run against %ld in one answered at once) = %.2fx the limit of 1\n",
        waiting.wall, waiting.cpu, 100.0 * waiting.cpu / waiting.wall,
        100.0 * waiting.cpu / waiting.wall / kBatchLimitPercent, kBatchLimitPercent, waited,
        wakeUps, waiting.wakeUps, quick.wakeUps, wakeUps);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* wait = std::getenv("VANTOR_WAIT_MS");
    const unsigned waitMs = wait ? static_cast<unsigned>(std::strtoul(wait, nullptr, 10)) : 60000;
    // A settings directory of its own: the batch run saves its settings at exit.
    char config[] = "/tmp/vantor-bench-XXXXXX";
    if (::mkdtemp(config))
        ::setenv("XDG_CONFIG_HOME", config, 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const bool batchPassed = MeasureBatch(waitMs);
    const bool windowPassed = MeasureWindow(waitMs);
    if (!batchPassed || !windowPassed) {
        std::fprintf(stderr, "bench_operation_wait: a measured Program did not pass\n");
        return 1;
    }
    return 0;
}
