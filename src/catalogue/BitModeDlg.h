#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/BitModes.h"
#include "common/Dialog.h"
#include "resources/DialogIds.h"

class CDevice;

// "Programmer Bit Modes": the modes of the programmer's family for the device's
// data width, with which address lane each byte lane of a wide device holds.
class CBitModeDlg : public CDialog {
public:
    // modelNumber: the decimal value of the programmer's model code.
    CBitModeDlg(const CDevice& device, int socketCount, int modelNumber);

    void OnInitDialog(CUserInterface& ui) override;
    // A click or key on the list: position index becomes the chosen mode.
    void OnSelectMode(int index);

    const CDevice& device;
    int socketCount;
    int modelNumber;
    uint16_t chosenId;  // sent on OK; the device's mode until an item is chosen

    // BitModeDlg::kModes: the id at each position and the names shown.
    std::vector<uint16_t> ids;
    std::vector<std::string> items;
    int selection = -1;  // -1: none
    // The byte-lane captions, hidden for 8-bit devices, and the texts beside them.
    bool laneCaptionsShown = false;
    std::string highText;  // BitModeDlg::kHighByteValue
    std::string lowText;   // BitModeDlg::kLowByteValue

private:
    void ShowLanes();
};
