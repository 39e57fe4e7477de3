#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Dialog.h"
#include "resources/DialogIds.h"

class CDevice;

// "Security Fuse Selection": whether fuses are programmed and which of the
// device's valid fuses.
class CSecurityFuseDlg : public CDialog {
public:
    CSecurityFuseDlg(const CDevice& device, bool enabledNow, uint32_t maskNow);

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;
    // The check box was clicked: the list follows at once.
    void OnEnable(bool checked);
    void OnSelect(int index, bool selected);

    const CDevice& device;
    bool enabled;
    uint32_t mask;
    // SecurityFuseDlg::kFuses: "Security Fuse %d", the value of each item and
    // whether it is selected.
    std::vector<std::string> items;
    std::vector<uint32_t> values;
    std::vector<bool> selected;
    bool listEnabled = false;
};
