// An upload from the simulated programmer on a pseudo-terminal, paced by the
// simulator at the line rate, at 115200 and 9600 baud: the link's receive into
// a file (with the processor time of the thread that runs it) against the same
// upload read straight at the port, from the upload command to the closing
// status. A failed or short upload, or a simulator that stopped serving, fails
// the benchmark. (The send against the line is bench_send_line's.)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchRatio.h"
#include "RawPort.h"
#include "common/SilentUserInterface.h"
#include "common/System.h"
#include "link/ReceiveFile.h"
#include "link/SerialLink.h"
#include "sim/PtyHost.h"
#include "testing/SerialTestLink.h"

namespace {

// The simulator at a baud rate with a binary window of `size` bytes.
struct Line {
    bool Start(uint32_t baud, uint32_t size, std::string& error) {
        sim::Options options;
        options.model = "VESPERA";
        options.baud = baud;
        host = sim::StartInProcess(options, &error);
        if (!host)
            return false;
        link = std::make_unique<CSerialTestLink>(system, 0, host->slavePath());
        error = "the simulator did not take the format and range";
        return link->SendIoFormat(&ui, "D") == kSuccess && link->SendOffset(&ui, "0") == kSuccess &&
               link->SendRamStart(&ui, 0u) == kSuccess &&
               link->SendRamStop(&ui, size - 1) == kSuccess;
    }

    // Members are destroyed in reverse order, so the link goes before the system it was built with
    // and before the host whose terminal it uses. Keep host and system declared above link.
    std::unique_ptr<sim::CPtyHost> host;
    CPosixSystem system;
    CSilentUserInterface ui;
    std::unique_ptr<CSerialTestLink> link;
};

void BM_ReceiveByLink(benchmark::State& state) {
    const uint32_t baud = static_cast<uint32_t>(state.range(0));
    const uint32_t size = static_cast<uint32_t>(state.range(1));
    Line line;
    std::string error;
    if (!line.Start(baud, size, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    char path[] = "/tmp/vantor-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    double seconds = 0, cpuSeconds = 0;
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
        const StatusCode status = line.link->ReceiveToFile(&line.ui, file, request);
        seconds = Now() - t0;
        cpuSeconds = ThreadCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        if (status != kSuccess || file.Bytes() != size || !line.host->running()) {
            state.SkipWithError(("the upload failed: " + file.FailureLine()).c_str());
            break;
        }
    }
    ::unlink(path);
    state.counters["bytes_per_s"] = seconds > 0 ? size / seconds : 0;
    const std::string what = "receive at " + std::to_string(baud) + " baud, the link's thread";
    PrintCoreShare(what.c_str(), cpuSeconds, seconds, 2);
}

void BM_ReceiveRaw(benchmark::State& state) {
    const uint32_t baud = static_cast<uint32_t>(state.range(0));
    const uint32_t size = static_cast<uint32_t>(state.range(1));
    Line line;
    std::string error;
    if (!line.Start(baud, size, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CPosixSerialPort& port = line.link->Port();
    const uint8_t upload[] = {'O', '\r'};
    double seconds = 0;
    for (auto _ : state) {
        const double t0 = Now();
        std::string reply;
        const bool whole = WriteRaw(port, line.system, upload, sizeof upload) &&
                           ReadRawReply(port, size + 1, reply) && Confirmed(reply);
        seconds = Now() - t0;
        state.SetIterationTime(seconds);
        if (!whole || !line.host->running()) {
            state.SkipWithError("the upload did not arrive whole");
            break;
        }
    }
    state.counters["bytes_per_s"] = seconds > 0 ? size / seconds : 0;
}

const int64_t kFast = BenchSize(64 * 1024);
const int64_t kSlow = BenchSize(8 * 1024);

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({115200, kFast})
        ->Args({9600, kSlow})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ReceiveByLink)->Apply(Sizes);
BENCHMARK(BM_ReceiveRaw)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    std::vector<CBenchRatio> ratios;
    for (const std::string& args :
         {"/115200/" + std::to_string(kFast), "/9600/" + std::to_string(kSlow)})
        ratios.push_back({"BM_ReceiveByLink" + args, "BM_ReceiveRaw" + args, "1.03x"});
    return RunWithRatios(argc, argv, ratios);
}
