// Arbitrary bytes from the programmer: reply collection, status decoding and
// every rule that reads a value out of a reply must stay inside their buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>

#include "link/ProgrammerLink.h"
#include "link/ReplyCollector.h"
#include "testing/FakeSystem.h"
#include "testing/StreamTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small buffers reach the overflow paths with short inputs.
    char small[16];
    CReplyCollector collector(small, 1 + (size ? data[0] % sizeof small : 0));
    for (size_t i = 0; i < size && !collector.Take(data[i]); ++i) {
    }

    CFakeSystem system;
    CProgrammerLink link(system, std::make_unique<CStreamTransport>(data, size));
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
