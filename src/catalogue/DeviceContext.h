#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/MemoryLimits.h"
#include "resources/MessageIds.h"

class CDevice;
class CIoFormatTable;
class CManufacturer;
class CManufacturerList;
class CProgrammerLink;
class CSettingsStore;

// The device state every device operation shares, held by the document. The
// catalogue, the format table and the link belong to the application and the
// main window; the context only points to them.
// What the last command found out beyond its status, for the run log: the file
// it sent into RAM, the RAM checksums it read, the sockets' masks. Cleared as
// each command starts.
struct CCommandRecord {
    std::string sentPath;
    uint64_t sentSize = 0;
    std::string checksum;  // "; " between the figures of several socket groups
    uint16_t occupiedSockets = 0;
    uint16_t failedSockets = 0;
};

struct CDeviceContext {
    // Back to the initial values, then the checks from the settings; the
    // pointers to the catalogue, the format table and the link stay.
    void Reinitialise(CSettingsStore& settings);

    // The selection as the settings keep it ("Part"), written when a device is current.
    void SaveSelection(CSettingsStore& settings) const;

    // The devices last chosen in Select Device, "MANUFACTURER\tNAME", the newest
    // first; read at start-up and written at exit with the other settings.
    static constexpr size_t kMostRecentDevices = 10;
    std::vector<std::string> recentDevices;
    // A device chosen: first in the list, once, and the oldest past ten dropped.
    void RememberRecentDevice(const std::string& manufacturer, const std::string& device);
    void SaveRecentDevices(CSettingsStore& settings) const;

    CManufacturerList* catalogue = nullptr;
    CManufacturer* currentManufacturer = nullptr;
    CManufacturer* previousManufacturer = nullptr;
    CDevice* currentDevice = nullptr;
    CDevice* previousDevice = nullptr;
    CMemoryLimits limits;
    CIoFormatTable* ioFormats = nullptr;
    int deviceSelected = 0;
    int fusesEnabled = 0;
    uint32_t fuseMask = 0;
    int deviceLane = 0;
    int editMode = 0;
    int16_t emulationState = 0;  // 0 not available, 1 off, 2 on
    int preCheck = kPreCheckNone;
    int postCheck = kPostCheckNone;
    int serialisationEnabled = 0;
    CProgrammerLink* link = nullptr;
    CCommandRecord lastCommand;
};
