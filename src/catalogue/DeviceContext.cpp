/*
 * Resets the shared device state and writes the current selection to the settings.
 */
#include "catalogue/DeviceContext.h"

#include <string>

#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "common/SettingsStore.h"
#include "resources/SettingsKeys.h"

// serialisationEnabled and lastCommand keep their values as well.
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
    // A stored 0 gives kPreCheckNone, while a negative or too large number falls back to
    // kPreCheckIllegalBit.
    preCheck = pre >= 0 && pre <= kPreCheckEmpty - kPreCheckNone ? kPreCheckNone + pre
                                                                 : kPreCheckIllegalBit;
    const int post = settings.GetInt(SettingsKeys::kSettings, SettingsKeys::kPostProgCheck, 1);
    // The default of 1 gives the choice after kPostCheckNone; a number out of range falls back to
    // kPostCheckNone itself.
    postCheck = post >= 0 && post <= kPostCheckChecksum - kPostCheckNone ? kPostCheckNone + post
                                                                         : kPostCheckNone;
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
