// Any bytes as a device data file: the parser loads what it can and never reads
// outside the text. Every device it keeps must respect the stored lengths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/DeviceFileParser.h"
#include "catalogue/ManufacturerList.h"
#include "common/SilentUserInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CManufacturerList list;
    CSilentUserInterface ui;
    const int result =
        ParseDeviceList(std::string(reinterpret_cast<const char*>(data), size), "f.dat", list, ui);
    if (result != 1)
        std::abort();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->Name().size() > 148)
            std::abort();
        for (const CDevice* device : list[i]->Devices()) {
            if (device->Name().size() > CDevice::kNameLength ||
                device->Code().size() > CDevice::kCodeLength) {
                std::abort();
            }
        }
    }
    return 0;
}
