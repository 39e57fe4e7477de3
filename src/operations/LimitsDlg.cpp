#include "operations/LimitsDlg.h"

#include <cctype>

#include "catalogue/Device.h"
#include "common/HexText.h"
#include "resources/StringTable.h"

CLimitsDlg::CLimitsDlg(const CDevice& deviceToLimit, const CMemoryLimits& current,
                       uint32_t programmerRamTop)
    : CDialog(LimitsDlg::kTemplate),
      device(deviceToLimit),
      limits(current),
      ramTop(programmerRamTop) {}

void CLimitsDlg::OnInitDialog(CUserInterface& ui) {
    (void)ui;
    ramStartText = limits.RamStartText();
    deviceStartText = limits.DeviceStartText();
    deviceStopText = limits.DeviceStopText();
    focusControl = 0;
}

std::string CLimitsDlg::EntryText(const std::string& typed) {
    std::string text = typed.substr(0, kMaxTextLength);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

int CLimitsDlg::WordSize() const {
    // Only the single-socket word modes: a gang mode spreads a word over sockets,
    // not over RAM addresses the person chooses.
    const uint16_t mode = device.bitMode;
    if (mode >= 9175 && mode <= 9177)
        return 2;
    if (mode >= 9178 && mode <= 9180)
        return 4;
    return 1;
}

bool CLimitsDlg::OnOK(CUserInterface& ui) {
    focusControl = 0;
    const uint32_t ramStart = HexTextValue(ramStartText);
    const uint32_t deviceStart = HexTextValue(deviceStartText);
    const uint32_t deviceStop = HexTextValue(deviceStopText);
    const int word = WordSize();

    if (ramStart % static_cast<uint32_t>(word) != 0) {
        ui.Beep(BeepKind::Default);
        ui.MessageBox(FormatText("The Ram Start Address Must Be A\nMultiple Of %d", word),
                      "Range Error", MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    if (deviceStop > device.topAddress) {
        ui.Beep(BeepKind::Default);
        ui.MessageBox("Device Stop Must Be Less Than Device Size", "Error In Limits",
                      MsgButtons::Ok, MsgIcon::None);
        focusControl = LimitsDlg::kDeviceStop;
        return false;
    }
    if (deviceStop < deviceStart) {
        ui.Beep(BeepKind::Default);
        ui.MessageBox("Device Stop Must Be Greater Than Device Start", "Error In Limits",
                      MsgButtons::Ok, MsgIcon::None);
        focusControl = LimitsDlg::kDeviceStop;
        return false;
    }
    // The programmer reports its last RAM address; the range the limits use ends
    // at their RAM stop. Counted in 64 bits: a large device must not wrap past it.
    const uint64_t used = static_cast<uint64_t>(ramStart) +
                          (static_cast<uint64_t>(deviceStop) - deviceStart + 1) *
                              static_cast<uint64_t>(limits.BytesPerAddress()) -
                          1;
    // A size the programmer did not tell is no reason to ask.
    if (ramTop != 0 && used > ramTop) {
        const int answer =
            ui.MessageBox("Warning  -  There Is Not Enought RAM\nIn The Programmer, Proceed?",
                          "Error In Limits", MsgButtons::OkCancel, MsgIcon::Question);
        if (answer != IDOK) {
            focusControl = LimitsDlg::kRamStart;
            return false;
        }
    }
    limits.SetRamStart(ramStart);
    limits.SetDeviceStart(deviceStart);
    limits.SetDeviceStop(deviceStop);
    return true;
}
