#pragma once

#include "common/Dialog.h"
#include "resources/DialogIds.h"

// "Select Device Number": which device of a word built from two or four devices
// is in the socket. With two devices "Device 2" and "Device 3" are hidden.
class CDeviceNumberDlg : public CDialog {
public:
    explicit CDeviceNumberDlg(bool fourDevices)
        : CDialog(DeviceNumberDlg::kTemplate), deviceCount(fourDevices ? 4 : 2) {}

    void OnInitDialog(CUserInterface& ui) override {
        (void)ui;
        chosen = 0;
    }
    // A radio button was checked (0 to 3); one beyond the devices shown is ignored.
    void OnChoose(int device) {
        if (device >= 0 && device < deviceCount)
            chosen = device;
    }

    int deviceCount;
    int chosen = 0;  // the checked button, DeviceNumberDlg::kDevice0 + chosen
};
