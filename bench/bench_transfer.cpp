// File transfer rates of the serial link against the simulated programmer on a
// pseudo-terminal: an upload paced by the simulator at the line rate, and a
// download under the link's own pacing, each with the processor time of the
// thread that runs the link. Printed beside their limits, not asserted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "common/SilentUserInterface.h"
#include "common/System.h"
#include "link/ReceiveFile.h"
#include "link/SerialLink.h"
#include "sim/PtyHost.h"
#include "testing/SerialTestLink.h"

namespace {

struct Bench {
    explicit Bench(uint32_t baud) {
        sim::Options options;
        options.model = "VESPERA";
        options.baud = baud;
        std::string error;
        host = sim::StartInProcess(options, &error);
        if (host)
            link = std::make_unique<CSerialTestLink>(system, 0, host->slavePath());
    }
    bool Ready() {
        return link && link->SendIoFormat(&ui, "D") == kSuccess &&
               link->SendOffset(&ui, "0") == kSuccess;
    }
    bool Range(uint32_t start, uint32_t stop) {
        return link->SendRamStart(&ui, start) == kSuccess &&
               link->SendRamStop(&ui, stop) == kSuccess;
    }

    std::unique_ptr<sim::CPtyHost> host;
    CPosixSystem system;
    CSilentUserInterface ui;
    std::unique_ptr<CSerialTestLink> link;
};

// Bytes of line time per second: 10 bits a byte (8N1).
double LineRate(uint32_t baud) {
    return baud / 10.0;
}

void BM_ReceiveAtLineRate(benchmark::State& state) {
    const uint32_t baud = static_cast<uint32_t>(state.range(0));
    const uint32_t size = static_cast<uint32_t>(state.range(1));
    Bench bench(baud);
    if (!bench.Ready() || !bench.Range(0, size - 1)) {
        state.SkipWithError("the simulator did not take the format and range");
        return;
    }
    char path[] = "/tmp/vantor-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    double rate = 0, cpu = 0;
    for (auto _ : state) {
        CReceiveFile file;
        if (file.Open(path) != 0) {
            state.SkipWithError("no file");
            break;
        }
        CReceiveRequest request;
        request.binary = true;
        request.expectedBytes = size;
        const double cpu0 = ThreadCpuSeconds();
        const double t0 = Now();
        const StatusCode status = bench.link->ReceiveToFile(&bench.ui, file, request);
        const double seconds = Now() - t0;
        const double cpuSeconds = ThreadCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        if (status != kSuccess || file.Bytes() != size) {
            state.SkipWithError(file.FailureLine().c_str());
            break;
        }
        rate = size / seconds;
        cpu = cpuSeconds / seconds * 100;
    }
    ::unlink(path);
    const double limit = 0.97 * LineRate(baud);
    state.counters["bytes_per_s"] = rate;
    state.counters["min_bytes_per_s"] = limit;
    state.counters["cpu_percent"] = cpu;
    std::printf(
        "receive at %u baud: %.0f bytes/s (at least %.0f), %.2f %% of a core (at most 2 %%)\n",
        baud, rate, limit, cpu);
}

// The pacing's ceiling: 501 bytes, then 100 ms; on a real line the 501 bytes
// take their line time first.
double SendCeiling(uint32_t baud, bool lineTime) {
    return 501.0 / (0.1 + (lineTime ? 501.0 / LineRate(baud) : 0.0));
}

void BM_SendUnderPacing(benchmark::State& state) {
    const uint32_t baud = static_cast<uint32_t>(state.range(0));
    const uint32_t size = static_cast<uint32_t>(state.range(1));
    Bench bench(baud);
    if (!bench.Ready() || !bench.Range(0, size - 1)) {
        state.SkipWithError("the simulator did not take the format and range");
        return;
    }
    std::vector<uint8_t> data(size);
    for (uint32_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    double rate = 0, cpu = 0;
    for (auto _ : state) {
        if (bench.link->BeginDownload(&bench.ui) != kSuccess) {
            state.SkipWithError("I refused");
            break;
        }
        const double cpu0 = ThreadCpuSeconds();
        const double t0 = Now();
        int result = 0;
        for (uint32_t sent = 0; sent < size && result == 0; sent += 2048)
            result =
                bench.link->DownloadData(data.data() + sent, std::min<uint32_t>(2048, size - sent));
        const double seconds = Now() - t0;
        const double cpuSeconds = ThreadCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        bench.link->EndDownload(&bench.ui, 60000);
        if (result != 0) {
            state.SkipWithError("DownloadData failed");
            break;
        }
        rate = size / seconds;
        cpu = cpuSeconds / seconds * 100;
    }
    // A pseudo-terminal has no line time: the ceiling there is the pauses alone.
    const double ceiling = SendCeiling(baud, false);
    state.counters["bytes_per_s"] = rate;
    state.counters["min_bytes_per_s"] = 0.97 * ceiling;
    state.counters["cpu_percent"] = cpu;
    std::printf(
        "send at %u baud: %.0f bytes/s (at least %.0f: 97 %% of %.0f, the pacing on a "
        "pseudo-terminal; %.0f on a real line), %.2f %% of a core (at most 2 %%)\n",
        baud, rate, 0.97 * ceiling, ceiling, SendCeiling(baud, true), cpu);
}

}  // namespace

BENCHMARK(BM_ReceiveAtLineRate)
    ->Args({115200, 64 * 1024})
    ->Args({9600, 8 * 1024})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendUnderPacing)
    ->Args({115200, 32 * 1024})
    ->Args({9600, 8 * 1024})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
