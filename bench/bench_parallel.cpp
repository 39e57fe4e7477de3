// The register-level parallel transport against the simulated IEEE 1284
// peripheral on the real clock, with real sleeps, each figure against the same
// bytes moved by the register handshakes alone on the same kind of peripheral:
//
//   BM_StrobedBytesOut   bytes to the programmer (compatibility strobe) through
//                        the link, against BM_HandshakeBytesOut
//   BM_NibbleBytesIn     a 64 KB upload in nibble mode through the link's
//                        receive, against BM_HandshakeBytesIn (the upload
//                        command strobed, its bytes and status read in nibbles)
//   BM_StatusTransaction one status command through the link, its input looked
//                        at first, against BM_HandshakeStatus
//   BM_ReplyWaitCpu      processor time while a reply is awaited for 10 s
//                        (VANTOR_WAIT_MS to change), against its limit of 1 %
//
// A byte not taken, an upload that fails or a reply that is not the closing
// status fails the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchRatio.h"
#include "common/System.h"
#include "link/DirectPortLink.h"
#include "link/NibbleHandshake.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "link/UploadFraming.h"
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

// The simulated programmer; null with the benchmark failed.
std::unique_ptr<sim::CEngine> Engine(benchmark::State& state) {
    sim::Options options;
    options.model = "VESPERA";
    options.dataDir = VANTOR_SOURCE_DIR "/data";
    std::string error;
    auto engine = sim::CEngine::Create(options, error);
    if (!engine)
        state.SkipWithError(error.c_str());
    return engine;
}

// The peripheral's registers and the handshakes on them, without the link.
struct Handshake {
    Handshake(sim::CIeee1284Peripheral& peripheral, CSystem& system)
        : registers(peripheral, system), handshake(registers, system) {}
    bool Write(const std::string& bytes) {
        for (const char byte : bytes)
            if (handshake.WriteStrobedByte(static_cast<uint8_t>(byte)) != 0)
                return false;
        return true;
    }
    // Reads `count` bytes; true when the last of them are the closing status.
    bool ReadClosed(std::vector<uint8_t>& bytes, size_t count) {
        bytes.clear();
        while (bytes.size() < count) {
            const int byte = handshake.ReadNibbleByte();
            if (byte < 0)
                return false;
            bytes.push_back(static_cast<uint8_t>(byte));
        }
        return count >= CUploadFraming::kClosingLength &&
               std::memcmp(bytes.data() + count - CUploadFraming::kClosingLength,
                           CUploadFraming::kClosing, CUploadFraming::kClosingLength) == 0;
    }

    CSimulatedPortRegisters registers;
    CNibbleHandshake handshake;
};

constexpr size_t kBlock = 4096;

void BM_StrobedBytesOut(benchmark::State& state) {
    CPosixSystem system;
    CSilentPeer peer;
    sim::CIeee1284Peripheral peripheral(peer);
    auto port = Port(system, peripheral);
    std::vector<uint8_t> block(kBlock, 'A');
    for (auto _ : state) {
        if (port->Write(block.data(), block.size()) != static_cast<long>(block.size())) {
            state.SkipWithError("a byte was not taken");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_StrobedBytesOut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandshakeBytesOut(benchmark::State& state) {
    CPosixSystem system;
    CSilentPeer peer;
    sim::CIeee1284Peripheral peripheral(peer);
    Handshake handshake(peripheral, system);
    const std::string block(kBlock, 'A');
    for (auto _ : state) {
        if (!handshake.Write(block)) {
            state.SkipWithError("a byte was not taken");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_HandshakeBytesOut)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t kUploadBytes = 0x10000;

// A 64 KB window in binary: the upload is the RAM image and the status.
bool SetUpUpload(CProgrammerLink& link) {
    return link.SendIoFormat(nullptr, "D") == kSuccess &&
           link.SendRamStart(nullptr, 0u) == kSuccess &&
           link.SendRamStop(nullptr, kUploadBytes - 1) == kSuccess;
}

void BM_NibbleBytesIn(benchmark::State& state) {
    CPosixSystem system;
    auto engine = Engine(state);
    if (!engine)
        return;
    sim::CIeee1284Peripheral peripheral(*engine);
    CProgrammerLink link(system, Port(system, peripheral));
    if (!SetUpUpload(link)) {
        state.SkipWithError("the simulator did not take the format and range");
        return;
    }
    const std::string path = "/tmp/vantor-bench-parallel-" + std::to_string(::getpid());
    uint64_t bytes = 0;
    for (auto _ : state) {
        CReceiveFile file;
        file.Open(path);
        CReceiveRequest request;
        request.binary = true;
        request.expectedBytes = kUploadBytes;
        if (link.ReceiveToFile(nullptr, file, request) != kSuccess ||
            file.Bytes() != kUploadBytes) {
            state.SkipWithError(("the upload failed: " + file.FailureLine()).c_str());
            break;
        }
        bytes += file.Bytes();
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_NibbleBytesIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HandshakeBytesIn(benchmark::State& state) {
    CPosixSystem system;
    auto engine = Engine(state);
    if (!engine)
        return;
    sim::CIeee1284Peripheral peripheral(*engine);
    {
        // The link only sets the window up; it ends nibble mode as it goes.
        CProgrammerLink link(system, Port(system, peripheral));
        if (!SetUpUpload(link)) {
            state.SkipWithError("the simulator did not take the format and range");
            return;
        }
    }
    Handshake handshake(peripheral, system);
    std::vector<uint8_t> upload;
    for (auto _ : state) {
        if (!handshake.Write("O\r") ||
            !handshake.ReadClosed(upload, kUploadBytes + CUploadFraming::kClosingLength)) {
            state.SkipWithError("the upload did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_HandshakeBytesIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One status command as the program sends it: a look for stale input first,
// then the command and its reply.
void BM_StatusTransaction(benchmark::State& state) {
    CPosixSystem system;
    auto engine = Engine(state);
    if (!engine)
        return;
    sim::CIeee1284Peripheral peripheral(*engine);
    CProgrammerLink link(system, Port(system, peripheral));
    for (auto _ : state) {
        if (link.SendIoFormat(nullptr, "D") != kSuccess) {
            state.SkipWithError("no status");
            break;
        }
    }
}
BENCHMARK(BM_StatusTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_HandshakeStatus(benchmark::State& state) {
    CPosixSystem system;
    auto engine = Engine(state);
    if (!engine)
        return;
    sim::CIeee1284Peripheral peripheral(*engine);
    Handshake handshake(peripheral, system);
    std::vector<uint8_t> reply;
    for (auto _ : state) {
        if (!handshake.Write("S1 D\r") ||
            !handshake.ReadClosed(reply, CUploadFraming::kClosingLength)) {
            state.SkipWithError("no status");
            break;
        }
    }
}
BENCHMARK(BM_HandshakeStatus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
        const double cpu0 = ThreadCpuSeconds();
        const double t0 = Now();
        link.WaitResponse(nullptr, waitMs);
        const double wall = Now() - t0;
        const double cpu = ThreadCpuSeconds() - cpu0;
        state.counters["core_%"] = 100.0 * cpu / wall;
        PrintCoreShare("waiting for a reply at the registers", cpu, wall, 1);
    }
}
BENCHMARK(BM_ReplyWaitCpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"BM_StrobedBytesOut", "BM_HandshakeBytesOut", ""},
                          {"BM_NibbleBytesIn", "BM_HandshakeBytesIn", ""},
                          {"BM_StatusTransaction", "BM_HandshakeStatus", ""}});
}
