// Any byte stream, at any pace, into the simulated programmer: it must never
// crash and must still answer afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/DemoData.h"
#include "sim/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static const char* const models[] = {"VESPERA", "M502", "KV20A", "M201", "NIMBO"};
    sim::Options options;
    options.model = models[data[0] % 5];
    options.ramSize = 0x2000;  // keeps uploads and fills small
    options.dataDir = sim::DemoDataDirectory();
    options.downloadSilenceMs = 50;
    if (data[1] & 1) {
        options.rxBuffer = 32;
        options.rxRate = 1000;
    }
    std::string error;
    std::unique_ptr<sim::CEngine> engine = sim::CEngine::Create(options, error);
    if (!engine)
        return 0;
    uint64_t now = 0;
    size_t pos = 2;
    // Each piece: a length byte, a pause byte, then the bytes.
    while (pos < size) {
        size_t n = data[pos] % 64 + 1;
        uint64_t pause = pos + 1 < size ? data[pos + 1] : 0;
        pos += 2;
        n = pos < size ? std::min(n, size - pos) : 0;
        engine->Receive(data + pos, n, now);
        pos += n;
        now += pause * 4;
        engine->Poll(now);
    }
    const uint8_t probe[] = {'\r', '\r', 'R', '6', '\r'};
    engine->Receive(probe, sizeof probe, now + 60000);
    engine->Poll(now + 120000);
    return 0;
}
