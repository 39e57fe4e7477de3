/*
 * Builds firmware images with a filler payload, wraps them as update files, and checks an image
 * held in RAM against a model. Builder and checker share the magic bytes and the big-endian
 * helpers, so a layout change has to be made in both. The checker uses each length only once the
 * buffer is known to reach that far, and compares the CRC before it hands out the version text.
 */
#include "sim/UpdateImage.h"

#include <cstring>

#include "sim/Checks.h"
#include "sim/formats/Formats.h"

namespace sim {

namespace {

constexpr char kMagic[4] = {'V', 'F', 'W', '1'};

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetBigEndian(const std::vector<uint8_t>& in, size_t pos, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[pos + static_cast<size_t>(i)];
    return value;
}

}  // namespace

std::vector<uint8_t> MakeUpdateImage(const ModelInfo& model, const std::string& version,
                                     size_t payloadBytes) {
    std::vector<uint8_t> image(kMagic, kMagic + 4);
    PutBigEndian(image, static_cast<uint32_t>(model.number), 2);
    // The length field is a single byte, so longer text is cut to what it can express.
    std::string text = version.substr(0, 255);
    image.push_back(static_cast<uint8_t>(text.size()));
    image.insert(image.end(), text.begin(), text.end());
    PutBigEndian(image, static_cast<uint32_t>(payloadBytes), 4);
    for (size_t i = 0; i < payloadBytes; ++i)
        image.push_back(static_cast<uint8_t>(i * 31 + 7));
    PutBigEndian(image, Crc32(image.data(), image.size()), 4);
    return image;
}

std::vector<uint8_t> MakeUpdateFile(const ModelInfo& model, const std::string& version,
                                    size_t payloadBytes) {
    std::vector<uint8_t> image = MakeUpdateImage(model, version, payloadBytes);
    // The stop is inclusive, hence the minus one; the fixed fields alone take 15 bytes, so the
    // size is never 0 and the subtraction cannot wrap.
    RamWindow window{0, static_cast<uint32_t>(image.size() - 1), 0};
    return Encode('A', image, window, 8);
}

UpdateCheck CheckUpdateImage(const std::vector<uint8_t>& ram, const ModelInfo& model,
                             std::string& version) {
    if (ram.size() < 11 || std::memcmp(ram.data(), kMagic, 4) != 0) {
        return UpdateCheck::NotForThisUnit;
    }
    if (GetBigEndian(ram, 4, 2) != static_cast<uint32_t>(model.number)) {
        return UpdateCheck::NotForThisUnit;
    }
    size_t versionLength = ram[6];
    size_t pos = 7 + versionLength;
    if (pos + 4 > ram.size())
        return UpdateCheck::Damaged;
    // Held in 64 bits so that a payload length near 4 GiB cannot wrap the sums below and pass the
    // bounds test. With a 3-byte version and 16 payload bytes, pos is 10 and the CRC starts at 30
    // in an image of 34 bytes.
    uint64_t payload = GetBigEndian(ram, pos, 4);
    uint64_t crcAt = pos + 4 + payload;
    if (crcAt + 4 > ram.size())
        return UpdateCheck::Damaged;
    size_t crcPos = static_cast<size_t>(crcAt);
    if (Crc32(ram.data(), crcPos) != GetBigEndian(ram, crcPos, 4))
        return UpdateCheck::Damaged;
    for (size_t i = 0; i < versionLength; ++i) {
        // The version goes out in the R6 reply, which must stay one line.
        uint8_t c = ram[7 + i];
        if (c < 0x20 || c > 0x7E || c == '>')
            return UpdateCheck::Damaged;
    }
    version.assign(reinterpret_cast<const char*>(ram.data() + 7), versionLength);
    return UpdateCheck::Valid;
}

}  // namespace sim
