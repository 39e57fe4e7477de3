// What the protocol trace costs: a 1 MiB file download written through the tap
// as trace lines (to a file, as --trace does, and to a listener, as the window's
// pane is fed), against the bare copy of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "link/ProtocolTrace.h"

namespace {

const std::vector<uint8_t>& Download() {
    // An Intel hex file's mix: mostly printable, a line end every 44 bytes.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> data(1 << 20);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = i % 44 == 43 ? '\n' : static_cast<uint8_t>("0123456789ABCDEF"[i % 16]);
        return data;
    }();
    return bytes;
}

void BM_CopyOnly(benchmark::State& state) {
    std::vector<uint8_t> sink(Download().size());
    for (auto _ : state) {
        std::memcpy(sink.data(), Download().data(), Download().size());
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Download().size()));
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMillisecond);

void BM_TraceToListener(benchmark::State& state) {
    size_t characters = 0;
    CProtocolTrace trace;
    trace.AddListener([&](const std::string& line) { characters += line.size(); });
    for (auto _ : state) {
        trace.Sent(Download().data(), Download().size());
        trace.EndBurst();
    }
    benchmark::DoNotOptimize(characters);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Download().size()));
}
BENCHMARK(BM_TraceToListener)->Unit(benchmark::kMillisecond);

void BM_TraceToFile(benchmark::State& state) {
    const std::string path = "/tmp/vantor-bench-trace-" + std::to_string(::getpid()) + ".txt";
    CProtocolTrace trace;
    std::string error;
    if (!trace.OpenFile(path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        trace.Sent(Download().data(), Download().size());
        trace.EndBurst();
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Download().size()));
}
BENCHMARK(BM_TraceToFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"BM_TraceToListener", "BM_CopyOnly", ""}, {"BM_TraceToFile", "BM_CopyOnly", ""}});
}
