// A download into the simulated programmer with the simulator holding its input
// to the line rate: from the first data byte to the programmer's closing status,
// beside the line rate and the ceiling of the link's own pacing (501 bytes, then
// 100 ms). The data are Intel hex, whose end record ends the download at once,
// so no silence is counted. Printed beside their limits, not asserted; a refused
// download fails the benchmark.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "common/SilentUserInterface.h"
#include "common/System.h"
#include "link/SerialLink.h"
#include "sim/PtyHost.h"
#include "sim/formats/Formats.h"
#include "testing/SerialTestLink.h"

namespace {

// Bytes of line time per second: 10 bits a byte (8N1).
double LineRate(uint32_t baud) {
    return baud / 10.0;
}

// The link's pacing alone: 501 bytes, then 100 ms. The pause overlaps the line
// time of the burst before it, which the port's output queue is still sending.
constexpr double kPacingCeiling = 501.0 / 0.1;

void BM_SendAtLineRate(benchmark::State& state) {
    const uint32_t baud = static_cast<uint32_t>(state.range(0));
    const uint32_t size = static_cast<uint32_t>(state.range(1));
    sim::Options options;
    options.model = "VESPERA";
    options.baud = baud;
    std::string error;
    std::unique_ptr<sim::CPtyHost> host = sim::StartInProcess(options, &error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return;
    }
    CPosixSystem system;
    CSilentUserInterface ui;
    CSerialTestLink link(system, 0, host->slavePath());
    if (link.SendIoFormat(&ui, "4") != kSuccess || link.SendOffset(&ui, "0") != kSuccess ||
        link.SendRamStart(&ui, 0u) != kSuccess || link.SendRamStop(&ui, size - 1) != kSuccess) {
        state.SkipWithError("the simulator did not take the format and range");
        return;
    }
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 31);
    const std::vector<uint8_t> text = sim::Encode('4', image, sim::RamWindow{0, size - 1, 0}, 8);

    double rate = 0, cpu = 0;
    for (auto _ : state) {
        if (link.BeginDownload(&ui) != kSuccess) {
            state.SkipWithError("I refused");
            break;
        }
        const double cpu0 = ThreadCpuSeconds();
        const double t0 = Now();
        int result = 0;
        for (size_t sent = 0; sent < text.size() && result == 0; sent += 2048)
            result =
                link.DownloadData(text.data() + sent, std::min<size_t>(2048, text.size() - sent));
        // Sent is when the programmer has taken it all and said so, not when the
        // last byte went into the port's queue.
        const StatusCode status = result == 0 ? link.EndDownload(&ui, 60000) : kCommError;
        const double seconds = Now() - t0;
        const double cpuSeconds = ThreadCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        if (result != 0 || status != kSuccess) {
            state.SkipWithError("the download was not taken");
            break;
        }
        rate = static_cast<double>(text.size()) / seconds;
        cpu = cpuSeconds / seconds * 100;
    }
    const double line = LineRate(baud);
    const double ceiling = std::min(line, kPacingCeiling);
    state.counters["bytes_per_s"] = rate;
    state.counters["ceiling_bytes_per_s"] = ceiling;
    state.counters["cpu_percent"] = cpu;
    std::printf(
        "send at %u baud, %zu bytes on the wire: %.0f bytes/s = %.1f %% of the line (%.0f), "
        "%.1f %% of the pacing (%.0f), %.1f %% of the lower of the two; %.2f %% of a core\n",
        baud, text.size(), rate, 100 * rate / line, line, 100 * rate / kPacingCeiling,
        kPacingCeiling, 100 * rate / ceiling, cpu);
}

}  // namespace

BENCHMARK(BM_SendAtLineRate)
    ->Args({115200, 16 * 1024})
    ->Args({9600, 2 * 1024})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
