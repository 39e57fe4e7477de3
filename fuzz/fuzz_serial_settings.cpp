// Serialisation settings come from a settings file anyone can edit: whatever the
// keys hold, reading, encoding and advancing never overrun and never encode a
// number that breaks the width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/SettingsStore.h"
#include "serialisation/DownloadRecord.h"
#include "serialisation/SerialSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Fields separated by newlines: the string keys, then two integers.
    std::string fields[6];
    size_t field = 0;
    for (size_t i = 0; i < size && field < 6; ++i) {
        if (data[i] == '\n')
            ++field;
        else
            fields[field] += static_cast<char>(data[i]);
    }
    CMemorySettingsStore store;
    store.WriteString("Serialisation", "NextValue", fields[0]);
    store.WriteString("Serialisation", "StartAddress", fields[1]);
    store.WriteString("Serialisation", "Adr3", fields[2]);
    store.WriteString("Serialisation", "SocketNumber", fields[3]);
    store.WriteInt("Serialisation", "DataLength", std::atoi(fields[4].c_str()));
    store.WriteInt("Serialisation", "Storage", std::atoi(fields[5].c_str()));

    CSerialSettings settings;
    int enabled = 0;
    settings.Read(store, enabled);
    if (settings.bytesUsed < 1 || settings.bytesUsed > CSerialSettings::MaxBytes(settings.storage))
        std::abort();
    const auto bytes = settings.Encode(settings.nextValue);
    if (!bytes.empty() && bytes.size() != settings.bytesUsed)
        std::abort();
    if (bytes.empty() != !settings.Problem().empty())
        std::abort();
    for (int i = 0; i < 3 && settings.AdvanceSerialNumber(); ++i)
        if (settings.Encode(settings.nextValue).size() != settings.bytesUsed)
            std::abort();
    (void)settings.RangeName();
    (void)CDownloadRecord::Data(fields[1], fields[0]);
    return 0;
}
