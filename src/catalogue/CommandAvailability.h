#pragma once

#include "catalogue/Device.h"

class CProgrammerLink;
struct CDeviceContext;

// What the enabling and checking of the commands depends on.
struct CAvailabilityInputs {
    bool linkReady = false;  // connected and not waiting for a reply
    bool linkConnected = false;
    bool blockTransferPending = false;
    bool editMode = false;
    bool deviceSelected = false;
    DeviceKind kind = DeviceKind::Prom;
    bool deviceHasValidFuse = false;
    char ioFormatCode = '0';
    bool serialisationEnabled = false;
    bool updateSupported = false;  // the connected model can be updated
    int emulationState = 0;        // 0 not available, 1 off, 2 on
};

struct CCommandAvailability {
    bool enabled = true;
    bool checked = false;
    bool shown = true;  // false: the item is taken out of the menu
};

// The state of a command as every front end shows it: menu, toolbar, keypad.
// Commands without a rule are enabled, unchecked and shown.
CCommandAvailability CommandState(unsigned commandNumber, const CAvailabilityInputs& inputs);

// The inputs as they stand in the device context and on the link (which may be null).
CAvailabilityInputs AvailabilityInputs(const CDeviceContext& context, const CProgrammerLink* link,
                                       bool updateSupported);
