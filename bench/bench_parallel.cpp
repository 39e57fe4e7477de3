// The register-level parallel transport against the simulated IEEE 1284
// peripheral on the real clock, with real sleeps:
//
//   BM_StrobedBytesOut   bytes per second to the programmer (compatibility strobe)
//   BM_NibbleBytesIn     bytes per second from it (an upload in nibble mode)
//   BM_StatusTransaction one status command, its input drained first
//   BM_ReplyWaitCpu      processor time while a reply is awaited for 10 s
//                        (VANTOR_WAIT_MS to change), as a share of one core
//
// Prints the figures; asserts nothing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/System.h"
#include "link/DirectPortLink.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "sim/Engine.h"
#include "sim/Ieee1284Peripheral.h"
#include "testing/SimulatedPortRegisters.h"

namespace {

// A programmer that takes every byte and says nothing.
class CSilentPeer : public sim::CPeer {
public:
    void Receive(const uint8_t*, size_t n, uint64_t) override { taken += n; }
    std::vector<uint8_t> Poll(uint64_t) override { return {}; }
    uint64_t NextEventMs() const override { return UINT64_MAX; }
    bool HungUp() const override { return false; }
    size_t taken = 0;
};

std::unique_ptr<CDirectPortLink> Port(CSystem& system, sim::CIeee1284Peripheral& peripheral) {
    return std::make_unique<CDirectPortLink>(
        system, 0, "/dev/parport0", "", [&](const std::string&, std::string&) {
            return std::make_unique<CSimulatedPortRegisters>(peripheral, system);
        });
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_StrobedBytesOut(benchmark::State& state) {
    CPosixSystem system;
    CSilentPeer peer;
    sim::CIeee1284Peripheral peripheral(peer);
    auto port = Port(system, peripheral);
    std::vector<uint8_t> block(4096, 'A');
    for (auto _ : state) {
        if (port->Write(block.data(), block.size()) != static_cast<long>(block.size()))
            state.SkipWithError("a byte was not taken");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_StrobedBytesOut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NibbleBytesIn(benchmark::State& state) {
    CPosixSystem system;
    sim::Options options;
    options.model = "VESPERA";
    options.dataDir = VANTOR_SOURCE_DIR "/data";
    std::string error;
    auto engine = sim::CEngine::Create(options, error);
    if (!engine) {
        state.SkipWithError(error.c_str());
        return;
    }
    sim::CIeee1284Peripheral peripheral(*engine);
    CProgrammerLink link(system, Port(system, peripheral));
    // A 64 KB window in binary: the upload is the RAM image and the status.
    link.SendIoFormat(nullptr, "D");
    link.SendRamStart(nullptr, 0u);
    link.SendRamStop(nullptr, 0xFFFFu);
    const std::string path = "/tmp/vantor-bench-parallel-" + std::to_string(::getpid());
    uint64_t bytes = 0;
    for (auto _ : state) {
        CReceiveFile file;
        file.Open(path);
        CReceiveRequest request;
        request.binary = true;
        request.expectedBytes = 0x10000;
        if (link.ReceiveToFile(nullptr, file, request) != kSuccess)
            state.SkipWithError(file.FailureLine().c_str());
        bytes += file.Bytes();
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_NibbleBytesIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One status command as the program sends it: the drain of the input first
// (100 ms per byte awaited), then the command and its reply.
void BM_StatusTransaction(benchmark::State& state) {
    CPosixSystem system;
    sim::Options options;
    options.model = "VESPERA";
    options.dataDir = VANTOR_SOURCE_DIR "/data";
    std::string error;
    auto engine = sim::CEngine::Create(options, error);
    if (!engine) {
        state.SkipWithError(error.c_str());
        return;
    }
    sim::CIeee1284Peripheral peripheral(*engine);
    CProgrammerLink link(system, Port(system, peripheral));
    for (auto _ : state) {
        if (link.SendIoFormat(nullptr, "D") != kSuccess)
            state.SkipWithError("no status");
    }
}
BENCHMARK(BM_StatusTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ReplyWaitCpu(benchmark::State& state) {
    const char* wait = std::getenv("VANTOR_WAIT_MS");
    const uint32_t waitMs = wait ? static_cast<uint32_t>(std::atoi(wait)) : 10000;
    CPosixSystem system;
    CSilentPeer peer;
    sim::CIeee1284Peripheral peripheral(peer);
    CProgrammerLink link(system, Port(system, peripheral));
    for (auto _ : state) {
        const uint8_t command[] = {'P', '1', '\r'};
        link.Write(command, sizeof command);
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        link.WaitResponse(nullptr, waitMs);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = CpuSeconds() - cpuBefore;
        state.counters["wall_s"] = wall;
        state.counters["cpu_s"] = cpu;
        state.counters["core_%"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_ReplyWaitCpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
