// A download into the simulated programmer with the simulator holding its input
// to the line rate, from the first data byte to the programmer's closing status,
// three ways on the same line:
//
//   BM_SendByLink     the link's download, paced as the programmer needs it
//   BM_SendRawPaced   the same bytes written straight at the port with the same
//                     pacing (501 bytes, then 100 ms): the lower of the line and
//                     the pacing, measured, and so the link's limit
//   BM_SendRaw        the same bytes straight at the port without pauses: the
//                     line alone
//
// The data are Intel hex, whose end record ends the download at once, so no
// silence is counted. A refused or unconfirmed download, or a simulator that
// stopped serving, fails the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchRatio.h"
#include "RawPort.h"
#include "common/SilentUserInterface.h"
#include "common/System.h"
#include "link/SerialLink.h"
#include "sim/PtyHost.h"
#include "sim/formats/Formats.h"
#include "testing/SerialTestLink.h"

namespace {

// The link's pacing of a serial download.
constexpr CRawPace kLinkPacing{501, 100};

enum class Sender { Link, RawPaced, Raw };

void Send(benchmark::State& state, Sender sender) {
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

    const auto sendData = [&] {
        if (sender != Sender::Link)
            return WriteRaw(link.Port(), system, text.data(), text.size(),
                            sender == Sender::RawPaced ? kLinkPacing : CRawPace{});
        int result = 0;
        for (size_t sent = 0; sent < text.size() && result == 0; sent += 2048)
            result =
                link.DownloadData(text.data() + sent, std::min<size_t>(2048, text.size() - sent));
        return result == 0;
    };
    double cpuSeconds = 0, seconds = 0;
    for (auto _ : state) {
        if (link.BeginDownload(&ui) != kSuccess) {
            state.SkipWithError("I refused");
            break;
        }
        const double cpu0 = ThreadCpuSeconds();
        const double t0 = Now();
        const bool sent = sendData();
        // Sent is when the programmer has taken it all and said so, not when the
        // last byte went into the port's queue.
        const StatusCode status = link.EndDownload(&ui, 60000);
        seconds = Now() - t0;
        cpuSeconds = ThreadCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        if (!sent || status != kSuccess || !host->running()) {
            state.SkipWithError("the download was not taken");
            break;
        }
    }
    state.counters["wire_bytes"] = static_cast<double>(text.size());
    state.counters["bytes_per_s"] = seconds > 0 ? static_cast<double>(text.size()) / seconds : 0;
    if (sender == Sender::Link) {
        const std::string what = "send at " + std::to_string(baud) + " baud, the link's thread";
        PrintCoreShare(what.c_str(), cpuSeconds, seconds, 2);
    }
}

void BM_SendByLink(benchmark::State& state) {
    Send(state, Sender::Link);
}
void BM_SendRawPaced(benchmark::State& state) {
    Send(state, Sender::RawPaced);
}
void BM_SendRaw(benchmark::State& state) {
    Send(state, Sender::Raw);
}

const int64_t kFast = BenchSize(16 * 1024);
const int64_t kSlow = BenchSize(2 * 1024);

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({115200, kFast})
        ->Args({9600, kSlow})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SendByLink)->Apply(Sizes);
BENCHMARK(BM_SendRawPaced)->Apply(Sizes);
BENCHMARK(BM_SendRaw)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    std::vector<CBenchRatio> ratios;
    for (const std::string& args :
         {"/115200/" + std::to_string(kFast), "/9600/" + std::to_string(kSlow)}) {
        ratios.push_back({"BM_SendByLink" + args, "BM_SendRawPaced" + args, "1.03x"});
        ratios.push_back({"BM_SendByLink" + args, "BM_SendRaw" + args, ""});
    }
    return RunWithRatios(argc, argv, ratios);
}
