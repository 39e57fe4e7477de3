#pragma once

#include <cstdint>
#include <string>

#include "common/Dialog.h"
#include "resources/DialogIds.h"

// True when text is non-empty and holds nothing but hexadecimal digits.
bool IsHexDigits(const std::string& text);

// "Fill Memory": the whole RAM with the unprogrammed state, or a range with a
// two-digit pattern.
class CFillDlg : public CDialog {
public:
    static constexpr size_t kPatternLength = 2;
    static constexpr size_t kAddressLength = 8;

    explicit CFillDlg(uint32_t maximumAddress);

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;
    // The check box: ticked, the three edits are disabled.
    void OnEntireRam(bool ticked);

    bool entireRam = false;      // FillDlg::kEntireRam
    std::string pattern = "FF";  // FillDlg::kPattern
    std::string startText;       // FillDlg::kStart
    std::string endText;         // FillDlg::kEnd
    bool editsEnabled = true;
    uint32_t maximum;
    uint32_t start = 0;
    uint32_t end = 0;
    // Where a refused OK leaves the focus; 0: unchanged.
    int focusControl = 0;
};

// "Block Move": start, size and destination in hex.
class CBlockMoveDlg : public CDialog {
public:
    static constexpr size_t kAddressLength = 8;

    explicit CBlockMoveDlg(uint32_t maximumAddress);

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;

    std::string startText = "00000000";        // BlockMoveDlg::kStart
    std::string sizeText = "00000000";         // BlockMoveDlg::kSize
    std::string destinationText = "00000000";  // BlockMoveDlg::kDestination
    uint32_t maximum;
    uint32_t start = 0;
    uint32_t size = 0;
    uint32_t destination = 0;
    int focusControl = 0;
};

// "Goto An Address".
class CGotoDlg : public CDialog {
public:
    static constexpr size_t kAddressLength = 8;

    CGotoDlg() : CDialog(GotoDlg::kTemplate) {}

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;

    std::string addressText = "00000000";  // GotoDlg::kAddress
    uint32_t address = 0;
};
