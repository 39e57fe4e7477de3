/*
 * Lists the device's valid fuses and gathers the selected rows into a 32-bit mask. OnInitDialog
 * fills the parallel vectors first; without it OnOK would find no rows and clear the mask.
 */
#include "operations/SecurityFuseDlg.h"

#include "catalogue/Device.h"
#include "resources/StringTable.h"

CSecurityFuseDlg::CSecurityFuseDlg(const CDevice& deviceWithFuses, bool enabledNow,
                                   uint32_t maskNow)
    : CDialog(SecurityFuseDlg::kTemplate),
      device(deviceWithFuses),
      enabled(enabledNow),
      mask(maskNow) {}

void CSecurityFuseDlg::OnInitDialog(CUserInterface& ui) {
    (void)ui;
    items.clear();
    values.clear();
    selected.clear();
    for (int i = 0; i < 32; ++i) {
        if (device.fuseValid[i] != 1)
            continue;
        // The bit follows the fuse number, not the row: with only fuses 0 and 3 valid, row 1
        // carries value 8.
        const uint32_t value = 1u << i;
        items.push_back(FormatText("Security Fuse %d", i));
        values.push_back(value);
        selected.push_back((mask & value) != 0);
    }
    listEnabled = enabled;
}

void CSecurityFuseDlg::OnEnable(bool checked) {
    enabled = checked;
    listEnabled = checked;
}

void CSecurityFuseDlg::OnSelect(int index, bool isSelected) {
    if (index >= 0 && static_cast<size_t>(index) < selected.size())
        selected[static_cast<size_t>(index)] = isSelected;
}

bool CSecurityFuseDlg::OnOK(CUserInterface& ui) {
    (void)ui;
    // Rebuilt from the rows alone, so bits of fuses that are not valid drop out, and the selection
    // is kept even when enabled is false.
    mask = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (selected[i])
            mask |= values[i];
    }
    return true;
}
