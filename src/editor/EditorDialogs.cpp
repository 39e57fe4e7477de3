/*
 * Checks what a person typed into the fill, block move and goto dialogs and turns it into numbers.
 * OnInitDialog fills the edit texts, and OnOK parses them into the numeric fields, keeping the
 * dialog open by returning false. The numeric fields count only after OnOK has returned true,
 * since a refusal further down leaves the earlier ones already overwritten.
 */
#include "editor/EditorDialogs.h"

#include <cctype>

#include "common/HexText.h"
#include "resources/StringTable.h"

namespace {

constexpr const char* kHexDigitsText = "Please Enter Hex Digits";
constexpr const char* kInputErrorCaption = "Error In Input";
constexpr const char* kMoveCaption = "Block Move";

// Empty: refused without a word. Not hex: the message, the focus on the edit.
bool ReadAddress(CUserInterface& ui, const std::string& text, int control, int& focus,
                 uint32_t& value) {
    // value is written only on success, so a refused edit leaves the caller's number as it was.
    if (text.empty()) {
        focus = control;
        return false;
    }
    if (!IsHexDigits(text)) {
        ui.MessageBox(kHexDigitsText, kInputErrorCaption, MsgButtons::Ok, MsgIcon::Error);
        focus = control;
        return false;
    }
    value = HexTextValue(text);
    return true;
}

}  // namespace

bool IsHexDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        // The cast matters: isxdigit is undefined for a negative char, which a byte above 0x7F can
        // be.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// --- fill ---------------------------------------------------------------------------

CFillDlg::CFillDlg(uint32_t maximumAddress)
    : CDialog(FillDlg::kTemplate), maximum(maximumAddress) {}

// Proposes the whole range: with maximum 0xFFFF the edits read 00000000 and 0000FFFF.
void CFillDlg::OnInitDialog(CUserInterface& ui) {
    (void)ui;
    entireRam = false;
    editsEnabled = true;
    pattern = "FF";
    startText = FormatText("%08lX", 0ul);
    endText = FormatText("%08lX", static_cast<unsigned long>(maximum));
    focusControl = 0;
}

void CFillDlg::OnEntireRam(bool ticked) {
    entireRam = ticked;
    editsEnabled = !ticked;
}

bool CFillDlg::OnOK(CUserInterface& ui) {
    focusControl = 0;
    // The edits are not parsed here, so start and end keep old values; the caller has to test
    // entireRam before using them.
    if (entireRam)
        return true;
    // A single digit such as F is refused before the hex check, with its own message.
    if (pattern.size() < kPatternLength) {
        ui.MessageBox("Please Enter Two\nHex Digits", "Error", MsgButtons::Ok, MsgIcon::Error);
        focusControl = FillDlg::kPattern;
        return false;
    }
    if (!IsHexDigits(pattern)) {
        ui.MessageBox(kHexDigitsText, kInputErrorCaption, MsgButtons::Ok, MsgIcon::Error);
        focusControl = FillDlg::kPattern;
        return false;
    }
    if (!ReadAddress(ui, startText, FillDlg::kStart, focusControl, start))
        return false;
    if (!ReadAddress(ui, endText, FillDlg::kEnd, focusControl, end))
        return false;
    if (end > maximum || end == start) {
        focusControl = FillDlg::kEnd;
        return false;
    }
    return true;
}

// --- block move ---------------------------------------------------------------------

CBlockMoveDlg::CBlockMoveDlg(uint32_t maximumAddress)
    : CDialog(BlockMoveDlg::kTemplate), maximum(maximumAddress) {}

void CBlockMoveDlg::OnInitDialog(CUserInterface& ui) {
    (void)ui;
    startText = sizeText = destinationText = "00000000";
    focusControl = 0;
}

// Checks run in the order of the edits and stop at the first failure, so one OK gives at most one
// message and focusControl names the edit to correct.
bool CBlockMoveDlg::OnOK(CUserInterface& ui) {
    focusControl = 0;
    if (!ReadAddress(ui, startText, BlockMoveDlg::kStart, focusControl, start))
        return false;
    if (start > maximum) {
        ui.MessageBox("Start Address Invalid", kMoveCaption, MsgButtons::Ok, MsgIcon::Error);
        focusControl = BlockMoveDlg::kStart;
        return false;
    }
    if (!ReadAddress(ui, sizeText, BlockMoveDlg::kSize, focusControl, size))
        return false;
    if (!ReadAddress(ui, destinationText, BlockMoveDlg::kDestination, focusControl, destination))
        return false;
    if (destination == start) {
        ui.MessageBox("Source And Destination\nAre The Same", kMoveCaption, MsgButtons::Ok,
                      MsgIcon::Error);
        focusControl = BlockMoveDlg::kDestination;
        return false;
    }
    if (destination > maximum) {
        ui.MessageBox("Destination Invalid", kMoveCaption, MsgButtons::Ok, MsgIcon::Error);
        focusControl = BlockMoveDlg::kDestination;
        return false;
    }
    // An empty block would reach the programmer as a range ending before it starts.
    if (size == 0) {
        ui.MessageBox("Please Enter A Size Of At Least 1", kMoveCaption, MsgButtons::Ok,
                      MsgIcon::Error);
        focusControl = BlockMoveDlg::kSize;
        return false;
    }
    // Both blocks end at most at the last RAM address, counted in 64 bits so
    // that a large size cannot wrap round to a small end.
    const uint64_t lastSource = uint64_t{start} + size - 1;
    // With maximum 0xFFFF, destination 0xFF00 and size 0x100 the last byte is 0xFFFF and passes;
    // size 0x101 gives 0x10000 and is refused. In 32 bits, destination 0x1000 with size 0xFFFFFFFF
    // would wrap to 0xFFE and pass.
    const uint64_t lastDestination = uint64_t{destination} + size - 1;
    if (lastSource > maximum || lastDestination > maximum) {
        ui.MessageBox("You Are Attempting To\nMove Data outside the\nProgrammer Ram area",
                      kMoveCaption, MsgButtons::Ok, MsgIcon::Error);
        focusControl = BlockMoveDlg::kSize;
        return false;
    }
    return true;
}

// --- goto ---------------------------------------------------------------------------

void CGotoDlg::OnInitDialog(CUserInterface& ui) {
    (void)ui;
    addressText = "00000000";
}

// Checks the digits alone; CMemoryEditor::OnGoto compares the address with the RAM limit. The
// dialog has one edit, so the focus result is dropped.
bool CGotoDlg::OnOK(CUserInterface& ui) {
    int focus = 0;
    return ReadAddress(ui, addressText, GotoDlg::kAddress, focus, address);
}
