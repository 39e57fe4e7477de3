#pragma once

#include <cstdint>
#include <string>

#include "catalogue/MemoryLimits.h"
#include "common/Dialog.h"
#include "resources/DialogIds.h"

class CDevice;

// "RAM And Device Limits": the RAM start, device start and device stop of a
// working copy of the limits, checked on OK in the order the person meets them.
class CLimitsDlg : public CDialog {
public:
    static constexpr size_t kMaxTextLength = 6;

    // ramTop: the programmer's last RAM address as it reports it (0: unknown).
    CLimitsDlg(const CDevice& device, const CMemoryLimits& limits, uint32_t ramTop);

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;

    // The entry rules of the three boxes: upper case, at most six characters.
    static std::string EntryText(const std::string& typed);

    // RAM bytes per device address the RAM start must be a multiple of.
    int WordSize() const;

    const CDevice& device;
    CMemoryLimits limits;  // the copy; takes the three values when OK passes
    uint32_t ramTop;
    std::string ramStartText;     // LimitsDlg::kRamStart
    std::string deviceStartText;  // LimitsDlg::kDeviceStart
    std::string deviceStopText;   // LimitsDlg::kDeviceStop
    // Where a refused OK leaves the keyboard focus (its text selected); 0: unchanged.
    int focusControl = 0;
};
