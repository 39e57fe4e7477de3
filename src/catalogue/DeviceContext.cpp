#include "catalogue/DeviceContext.h"

#include <string>

#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "common/SettingsStore.h"

void CDeviceContext::Reinitialise(CSettingsStore& settings) {
    currentManufacturer = nullptr;
    previousManufacturer = nullptr;
    currentDevice = nullptr;
    previousDevice = nullptr;
    limits = CMemoryLimits();
    deviceSelected = 0;
    fusesEnabled = 0;
    fuseMask = 0;
    deviceLane = 0;
    editMode = 0;
    emulationState = 0;
    // Stored as offsets from the first choice; range-checked before the addition
    // so that no stored number can overflow it.
    const int pre = settings.GetInt("Settings", "PreProgCheck", 0);
    preCheck = pre >= 0 && pre <= kPreCheckEmpty - kPreCheckNone ? kPreCheckNone + pre
                                                                 : kPreCheckIllegalBit;
    const int post = settings.GetInt("Settings", "PostProgCheck", 1);
    postCheck = post >= 0 && post <= kPostCheckChecksum - kPostCheckNone ? kPostCheckNone + post
                                                                         : kPostCheckNone;
}

void CDeviceContext::SaveSelection(CSettingsStore& settings) const {
    if (!currentDevice)
        return;
    settings.WriteString("Part", "Device", std::string(currentDevice->Name()));
    if (currentManufacturer) {
        settings.WriteString("Part", "Manufacturer", currentManufacturer->Name());
    }
}
