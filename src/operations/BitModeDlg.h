#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Dialog.h"
#include "operations/BitModes.h"

class CDevice;

// "Programmer Bit Modes": the modes of the programmer's family for the device's
// data width, with which address lane each byte lane of a wide device holds.
class CBitModeDlg : public CDialog {
public:
    static constexpr int kTemplate = 6004;
    static constexpr int kModeList = 8029;
    static constexpr int kHighCaption = 8052;  // "D15 - D8: "
    static constexpr int kLowCaption = 8053;   // "D7 - D0:"
    static constexpr int kHighText = 8054;
    static constexpr int kLowText = 8055;

    // modelNumber: the decimal value of the programmer's model code.
    CBitModeDlg(const CDevice& device, int socketCount, int modelNumber);

    void OnInitDialog(CUserInterface& ui) override;
    // A click or key on the list: position index becomes the chosen mode.
    void OnSelectMode(int index);

    const CDevice& device;
    int socketCount;
    int modelNumber;
    uint16_t chosenId;  // sent on OK; the device's mode until an item is chosen

    std::vector<uint16_t> ids;       // the id at each list position
    std::vector<std::string> items;  // the names shown
    int selection = -1;              // list position selected, -1 none
    bool laneCaptionsShown = false;  // 8052 and 8053; hidden for 8-bit devices
    std::string highText;            // 8054
    std::string lowText;             // 8055

private:
    void ShowLanes();
};
