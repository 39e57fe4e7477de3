/*
 * Fills the bit mode list for a programmer and device, follows the item chosen in it and keeps the
 * two lane texts in step; OnInitDialog must run first, because OnSelectMode looks positions up in
 * the ids it loads.
 */
#include "catalogue/BitModeDlg.h"

#include <algorithm>

#include "catalogue/Device.h"
#include "resources/StringTable.h"

CBitModeDlg::CBitModeDlg(const CDevice& dev, int sockets, int model)
    : CDialog(BitModeDlg::kTemplate),
      device(dev),
      socketCount(sockets),
      modelNumber(model),
      chosenId(dev.bitMode) {}

void CBitModeDlg::OnInitDialog(CUserInterface&) {
    const BitModeFamily family = DialogBitModeFamily(socketCount, modelNumber);
    const auto list = BitModeList(family, device.dataWidth);
    ids.assign(list.begin(), list.end());
    items.clear();
    for (uint16_t id : ids)
        items.push_back(LoadString(id));

    const auto it = std::find(ids.begin(), ids.end(), device.bitMode);
    if (it != ids.end()) {
        selection = static_cast<int>(it - ids.begin());
    } else {
        // Only the highlight falls back, to the first item or, for EightLane, to none; chosenId
        // still holds the device's mode.
        selection = family == BitModeFamily::EightLane ? -1 : 0;
    }
    laneCaptionsShown = device.dataWidth > 8;
    ShowLanes();
}

void CBitModeDlg::OnSelectMode(int index) {
    // A position outside the list, -1 included, changes nothing.
    if (index < 0 || static_cast<size_t>(index) >= ids.size())
        return;
    selection = index;
    chosenId = ids[static_cast<size_t>(index)];
    ShowLanes();
}

void CBitModeDlg::ShowLanes() {
    if (!laneCaptionsShown)
        return;
    const CLaneTexts texts = BitModeLaneTexts(chosenId);
    highText = texts.high;
    lowText = texts.low;
}
