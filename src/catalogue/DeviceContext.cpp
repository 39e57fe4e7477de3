#include "catalogue/DeviceContext.h"

#include <algorithm>
#include <string>

#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "common/SettingsStore.h"
#include "resources/SettingsKeys.h"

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
    const int pre = settings.GetInt(SettingsKeys::kSettings, SettingsKeys::kPreProgCheck, 0);
    preCheck = pre >= 0 && pre <= kPreCheckEmpty - kPreCheckNone ? kPreCheckNone + pre
                                                                 : kPreCheckIllegalBit;
    const int post = settings.GetInt(SettingsKeys::kSettings, SettingsKeys::kPostProgCheck, 1);
    postCheck = post >= 0 && post <= kPostCheckChecksum - kPostCheckNone ? kPostCheckNone + post
                                                                         : kPostCheckNone;
    recentDevices.clear();
    for (size_t i = 1; i <= kMostRecentDevices; ++i) {
        const std::string entry = settings.GetString(
            SettingsKeys::kRecentDevices, SettingsKeys::kRecentDevice + std::to_string(i), "");
        // Only a whole entry counts: a hand-edited line without its tab is no device.
        const size_t tab = entry.find('\t');
        if (tab != std::string::npos && tab > 0 && tab + 1 < entry.size() &&
            std::find(recentDevices.begin(), recentDevices.end(), entry) == recentDevices.end())
            recentDevices.push_back(entry);
    }
}

void CDeviceContext::RememberRecentDevice(const std::string& manufacturer,
                                          const std::string& device) {
    const std::string entry = manufacturer + "\t" + device;
    std::erase(recentDevices, entry);
    recentDevices.insert(recentDevices.begin(), entry);
    if (recentDevices.size() > kMostRecentDevices)
        recentDevices.resize(kMostRecentDevices);
}

void CDeviceContext::SaveRecentDevices(CSettingsStore& settings) const {
    // Every key is written, so that a shorter list leaves no older entry behind.
    for (size_t i = 1; i <= kMostRecentDevices; ++i)
        settings.WriteString(SettingsKeys::kRecentDevices,
                             SettingsKeys::kRecentDevice + std::to_string(i),
                             i <= recentDevices.size() ? recentDevices[i - 1] : std::string());
}

void CDeviceContext::SaveSelection(CSettingsStore& settings) const {
    // Without a device nothing is written, so a selection saved earlier stays.
    if (!currentDevice)
        return;
    settings.WriteString(SettingsKeys::kPart, SettingsKeys::kDevice,
                         std::string(currentDevice->Name()));
    if (currentManufacturer) {
        settings.WriteString(SettingsKeys::kPart, SettingsKeys::kManufacturer,
                             currentManufacturer->Name());
    }
}
