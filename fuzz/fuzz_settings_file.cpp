// Any bytes as a settings value and as a settings file. A value written comes
// back exactly; a file, whatever a person or an older version left in it, once
// read and written gives a file that reads and writes to the same text, so a
// save loses or changes nothing it read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/QtSettingsStore.h"

namespace {

// In memory where there is such a file system: every save syncs its file.
const std::string kPath = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                          "/vantor-fuzz-settings-" + std::to_string(::getpid()) + ".ini";

std::string Contents() {
    std::ifstream in(kPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the file, writes it back (with one value of its own, so that there is
// something to write) and returns what it then holds.
std::string ReadAndWrite() {
    auto store = CQtSettingsStore::OpenFile(kPath);
    store->WriteString("Fuzz", "Marker", "1");
    std::string error;
    if (store->Save(error) != FlushResult::Written)
        std::abort();
    return Contents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (CQtSettingsStore::UnescapedValue(CQtSettingsStore::EscapedValue(bytes)) != bytes)
        std::abort();

    std::ofstream(kPath, std::ios::binary | std::ios::trunc) << bytes;
    const std::string once = ReadAndWrite();
    if (ReadAndWrite() != once)
        std::abort();
    ::unlink(kPath.c_str());
    return 0;
}
