// An upload from any bytes, framed by the link's one upload rule. The file of a
// completed upload is exactly what came before its closing reply; whatever is
// kept of one that failed is a prefix of what came.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "testing/FakeSystem.h"
#include "testing/StreamTransport.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte chooses the format's ending: text, binary, counted binary,
    // and the prompt-only ending.
    CReceiveRequest request;
    request.binary = (data[0] & 1) != 0;
    request.shortTrailer = (data[0] & 2) != 0;
    if ((data[0] & 4) != 0)
        request.expectedBytes = data[1];
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

    static const std::string path = "/tmp/vantor-fuzz-upload-" + std::to_string(::getpid());
    CFakeSystem system;
    CProgrammerLink link(system, std::make_unique<CStreamTransport>(data + 1, size - 1));
    CReceiveFile file;
    if (file.Open(path) != 0)
        std::abort();
    const StatusCode status = link.ReceiveToFile(nullptr, file, request);
    if (status == kSuccess) {
        const std::string got = ReadAll(path);
        const std::string closing = request.shortTrailer ? ">" : "\r\n00\r\n>";
        if (stream.compare(0, got.size() + closing.size(), got + closing) != 0)
            std::abort();
        ::unlink(path.c_str());
    } else if (!file.PartialPath().empty()) {
        const std::string kept = ReadAll(file.PartialPath());
        if (stream.compare(0, kept.size(), kept) != 0)
            std::abort();
        ::unlink(file.PartialPath().c_str());
    }
    return 0;
}
