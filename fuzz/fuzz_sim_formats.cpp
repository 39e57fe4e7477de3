// Any bytes into every format decoder: no crash, no write outside the window,
// and whatever RAM the input describes survives an encode and decode.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/formats/Formats.h"

namespace {

constexpr char kCodes[] = {'0', '4', '5', '9', 'A', 'D', 'I'};
constexpr uint8_t kFill = 0xA5;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void DecodeInWindow(char code, const uint8_t* data, size_t size, const sim::RamWindow& window,
                    size_t ramSize, size_t chunk) {
    std::vector<uint8_t> ram(ramSize, kFill);
    auto decoder = sim::MakeDecoder(code, ram, window, 8);
    Check(decoder != nullptr);
    for (size_t at = 0; at < size; at += chunk)
        decoder->Feed(data + at, std::min(chunk, size - at));
    decoder->Finish();
    Check(ram.size() == ramSize);
    for (size_t i = 0; i < ramSize; ++i) {
        if (i < window.start || i > window.stop)
            Check(ram[i] == kFill);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    // The first bytes shape the window, so that small, offset and clipped
    // windows are all reached; the rest is the file.
    const uint32_t start = data[0] % 64;
    const uint32_t stop = start + data[1];
    const int64_t offsets[] = {0, -static_cast<int64_t>(start), 0x1000, 0xFFF0, -0x10, 0xFFFFFFF0};
    const int64_t offset = offsets[data[2] % 6];
    const size_t chunk = 1 + data[3] % 17;
    const sim::RamWindow window{start, stop, offset};
    const size_t ramSize = 64 + data[1] / 2;
    for (char code : kCodes)
        DecodeInWindow(code, data + 4, size - 4, window, ramSize, chunk);

    // The input as RAM contents: every encoding decodes back to it.
    std::vector<uint8_t> ram(data + 4, data + size);
    if (ram.empty())
        return 0;
    const sim::RamWindow whole{0, static_cast<uint32_t>(ram.size() - 1), offset};
    for (char code : kCodes) {
        std::vector<uint8_t> source = ram;
        if (code == '0') {
            for (auto& b : source)
                b &= 1;
        }
        const auto file = sim::Encode(code, source, whole, 8);
        if (file.empty())
            continue;  // addresses the format cannot hold
        std::vector<uint8_t> copy(source.size(), kFill);
        auto decoder = sim::MakeDecoder(code, copy, whole, 8);
        Check(decoder->Feed(file.data(), file.size()) == sim::DecodeStatus::Complete);
        Check(copy == source);
    }
    return 0;
}
