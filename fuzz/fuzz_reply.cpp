// Arbitrary bytes from the programmer: reply collection, status decoding and
// every rule that reads a value out of a reply must stay inside their buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "link/ReplyCollector.h"

namespace {

class CNoSystem : public CSystem {
public:
    uint32_t GetTickCount() override { return ++m_now; }
    void Sleep(uint32_t milliseconds) override { m_now += milliseconds; }
    uint64_t MonotonicMicroseconds() override { return uint64_t{++m_now} * 1000u; }
    void SleepMicroseconds(uint32_t microseconds) override { m_now += microseconds / 1000u; }
    std::optional<uint64_t> FreeDiskSpace(const std::string&) override { return 0; }
    std::string CreateTempFile(const std::string&) override { return {}; }
    void Beep(uint32_t, uint32_t) override {}

private:
    uint32_t m_now = 0;
};

// Every command is answered with the next stretch of the input.
class CFuzzLink : public CProgrammerLink {
public:
    CFuzzLink(CSystem& system, const uint8_t* data, size_t size)
        : CProgrammerLink(system), m_data(data), m_size(size) {}

    int Write(const uint8_t*, size_t) override { return 0; }
    int WaitResponse(CUserInterface*, uint32_t) override {
        CReplyCollector collector(m_response, kResponseSize);
        while (m_used < m_size && !collector.Take(m_data[m_used++])) {
        }
        if (!collector.Complete() || collector.Overflowed())
            return 0;
        m_responseLength = static_cast<uint16_t>(collector.Length());
        return 1;
    }
    bool ReadBlock(CUserInterface*, size_t minimum, size_t count, uint32_t) override {
        const size_t n = std::min({count, m_size - m_used, kResponseSize - 1});
        std::memcpy(m_response, m_data + m_used, n);
        m_response[n] = '\0';
        m_used += n;
        m_responseLength = static_cast<uint16_t>(n);
        return n >= minimum;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_used = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small buffers reach the overflow paths with short inputs.
    char small[16];
    CReplyCollector collector(small, 1 + (size ? data[0] % sizeof small : 0));
    for (size_t i = 0; i < size && !collector.Take(data[i]); ++i) {
    }

    CNoSystem system;
    CFuzzLink link(system, data, size);
    uint32_t number = 0;
    int a = 0, b = 0, c = 0;
    std::string text;
    link.Probe(nullptr);
    link.QueryVersion(nullptr, text);
    link.QueryIdentity(nullptr, text);
    link.QueryEmulation(nullptr);
    link.QueryRamStart(nullptr, number);
    link.QueryRamStop(nullptr, number);
    link.QueryDeviceStart(nullptr, text);
    link.QueryRamSize(nullptr, number);
    link.QueryOccupiedSockets(nullptr);
    link.QueryPreCheck(nullptr);
    link.QueryChecksum(nullptr, text);
    link.QueryLinkCount(nullptr, text);
    link.QueryDeviceDetails(nullptr, text);
    link.QueryDeviceKind(nullptr, a);
    link.QueryBitMode(nullptr, a, b, c);
    link.QueryLsb(nullptr, a);
    link.QueryFuses(nullptr, number);
    link.SendDestination(nullptr, number);
    link.LoadDevice(nullptr);
    uint8_t block[64];
    link.UploadBlock(nullptr, block, sizeof block);
    return 0;
}
