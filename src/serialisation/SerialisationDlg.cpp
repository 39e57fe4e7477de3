/*
 * Drives the serialisation dialog and the digit address dialog it opens. Both edit text and copies
 * first: the inner one writes checked addresses into the outer one's working array, and the outer
 * one builds a candidate from its controls and replaces the shared settings as its last step. A
 * refusal on the way therefore leaves the settings untouched. The handlers that change the enable
 * box or the placement also recompute which controls are usable.
 */
#include "serialisation/SerialisationDlg.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "catalogue/Device.h"
#include "common/HexText.h"
#include "resources/DialogIds.h"
#include "serialisation/SerialNumberRun.h"

namespace {

constexpr const char* kInputCaption = "Error In Input";

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 may have.
std::string Upper(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool AllHex(const std::string& text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string Address8(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

// Counts bytes, while topAddress counts words and is itself a valid address. With dataWidth 16 and
// topAddress 0x7FFF the result is 2 * 0x8000 - 1 = 0xFFFF. Without a device the result is 0, so
// CheckBox accepts address 0 alone.
uint32_t LastByteAddress(const CDevice* device) {
    if (!device)
        return 0;
    return static_cast<uint32_t>(device->dataWidth / 8) * (device->topAddress + 1) - 1;
}

CSerialAddressDlg::CSerialAddressDlg(const CDevice* device, unsigned bytesUsed,
                                     uint32_t (&addresses)[8])
    : CDialog(SerialAddressDlg::kTemplate),
      m_device(device),
      m_bytesUsed(bytesUsed),
      m_addresses(addresses) {}

void CSerialAddressDlg::OnInitDialog(CUserInterface&) {
    for (unsigned k = 0; k < 8; ++k) {
        // Boxes from bytes used upward are disabled and blank; OnOK skips them, and their stored
        // addresses survive.
        digitEnabled[k] = k < m_bytesUsed;
        digitText[k] = digitEnabled[k] ? HexText(m_addresses[k]) : std::string();
    }
}

bool CSerialAddressDlg::CheckBox(CUserInterface& ui, unsigned k, uint32_t& value) {
    const std::string text = Upper(digitText[k]);
    // The box takes 8 characters; a longer text came from elsewhere and would wrap.
    if (!AllHex(text) || text.size() > 8) {
        ui.MessageBox("Please Enter Hex Digits", kInputCaption, MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    // Eight hex digits at most fit 32 bits, so the cast loses nothing. The value is stored before
    // the range test, so a caller may find it changed even when the box is refused.
    value = static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 16));
    if (value > LastByteAddress(m_device)) {
        ui.MessageBox("Address not in device range", kInputCaption, MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    return true;
}

bool CSerialAddressDlg::OnOK(CUserInterface& ui) {
    // Work is done on a copy because CheckBox can overwrite its output before refusing it; the
    // caller's array is written after both passes succeed.
    uint32_t working[8];
    for (unsigned k = 0; k < 8; ++k)
        working[k] = m_addresses[k];
    bool ok = true;
    for (unsigned k = 0; k < 8; ++k)
        if (digitEnabled[k] && !CheckBox(ui, k, working[k]))
            ok = false;
    if (!ok)
        return false;
    // Two digits on one byte would leave a number nobody issued in the device.
    for (unsigned i = 0; i < m_bytesUsed && i < 8; ++i)
        for (unsigned j = i + 1; j < m_bytesUsed && j < 8; ++j)
            if (working[i] == working[j]) {
                ui.MessageBox("More than One digit assigned to the same address (digits " +
                                  std::to_string(i) + " and " + std::to_string(j) + ")",
                              kInputCaption, MsgButtons::Ok, MsgIcon::None);
                return false;
            }
    for (unsigned k = 0; k < 8; ++k)
        m_addresses[k] = working[k];
    return true;
}

// Digit 0 is the base and must be valid; the other digits follow it, downward for big endian and
// upward for little endian, wrapping at the ends of the device. With a last address of 0xFFFF,
// base 0 and three bytes, big endian gives 0, FFFF, FFFE and little endian gives 0, 1, 2. Only the
// texts change here, so OnOK still checks them and Cancel drops them.
void CSerialAddressDlg::Reset(CUserInterface& ui, bool bigEndian) {
    uint32_t address = 0;
    if (!CheckBox(ui, 0, address)) {
        ui.Beep(BeepKind::Simple);
        return;
    }
    const uint32_t last = LastByteAddress(m_device);
    for (unsigned k = 1; k < m_bytesUsed && k < 8; ++k) {
        if (bigEndian)
            address = address == 0 ? last : address - 1;
        else
            address = address >= last ? 0 : address + 1;
        digitText[k] = HexText(address);
    }
}

void CSerialAddressDlg::OnResetBigEndian(CUserInterface& ui) {
    Reset(ui, true);
}

void CSerialAddressDlg::OnResetLittleEndian(CUserInterface& ui) {
    Reset(ui, false);
}

CSerialisationDlg::CSerialisationDlg(CSerialSettings& settings, const CDevice* device, int enabled,
                                     int socketCount, CStationDatabase* journal)
    : CDialog(SerialisationDlg::kTemplate),
      enable(enabled != 0),
      m_settings(settings),
      m_device(device),
      m_socketCount(socketCount),
      m_journal(journal) {}

void CSerialisationDlg::OnInitDialog(CUserInterface&) {
    for (unsigned k = 0; k < 8; ++k)
        addresses[k] = m_settings.digitAddress[k];
    storage = m_settings.storage;
    bytesUsedText = std::to_string(m_settings.bytesUsed);
    nextValueText = m_settings.nextValue;
    placementIndex = static_cast<int>(m_settings.placement);
    ShowAddress();
    nextValueBase = CSerialSettings::IsDecimal(storage) ? "Decimal" : "Hex";
    placementVisible = m_socketCount >= 2;
    // A stored socket number that this programmer does not have is shown as 1.
    socketText = m_settings.socketNumber >= 1 && m_settings.socketNumber <= m_socketCount
                     ? std::to_string(m_settings.socketNumber)
                     : "1";
    ApplyEnableRule();
}

void CSerialisationDlg::ShowAddress() {
    deviceAddressText = Address8(addresses[0]);
}

void CSerialisationDlg::ApplyEnableRule() {
    valuesEnabled = enable;
    // The socket box needs all three: serialisation on, at least two sockets, and the one-socket
    // placement. Whatever changes the enable box or the placement must call this again.
    socketEnabled = enable && placementVisible &&
                    placementIndex == static_cast<int>(SerialPlacement::OneSocket);
}

void CSerialisationDlg::OnEnable(bool checked) {
    enable = checked;
    ApplyEnableRule();
}

void CSerialisationDlg::OnStorage(CUserInterface& ui, SerialStorage type) {
    // The new type and base label stay even if the byte count cannot be read or the value does not
    // suit the type.
    storage = type;
    nextValueBase = CSerialSettings::IsDecimal(storage) ? "Decimal" : "Hex";
    unsigned bytes = 0;
    if (!ReadBytesUsed(ui, bytes))
        return;
    const std::string problem =
        CSerialSettings::NextValueProblem(storage, bytes, Upper(nextValueText));
    // Only problems whose text begins with this phrase are shown on a type change; others wait for
    // OnOK. The test depends on the wording returned by NextValueProblem, so the two must change
    // together.
    if (!problem.empty() && problem.rfind("Enter Next Value", 0) == 0)
        ui.MessageBox(problem, kInputCaption, MsgButtons::Ok, MsgIcon::None);
}

void CSerialisationDlg::OnPlacement(int index) {
    placementIndex = index;
    ApplyEnableRule();
}

void CSerialisationDlg::OnSocketUp() {
    // Text without a leading number reads as 0, so a step up from it gives socket 1, provided
    // there is a socket.
    const int socket = std::atoi(socketText.c_str());
    if (socket < m_socketCount)
        socketText = std::to_string(socket + 1);
}

void CSerialisationDlg::OnSocketDown() {
    const int socket = std::atoi(socketText.c_str());
    if (socket > 1)
        socketText = std::to_string(socket - 1);
}

bool CSerialisationDlg::ReadBytesUsed(CUserInterface& ui, unsigned& bytes) {
    // Accepts the full unsigned range on purpose of syntax only; limits on the count depend on the
    // storage type and are applied by the callers' own checks.
    uint32_t value = 0;
    if (!ReadIntegerBox(ui, bytesUsedText, 0, 0xFFFFFFFFu, "Please enter an unsigned integer.",
                        value))
        return false;
    bytes = value;
    return true;
}

void CSerialisationDlg::OnConfigure(CUserInterface& ui) {
    unsigned bytes = 0;
    if (!ReadBytesUsed(ui, bytes))
        return;
    if (bytes > CSerialSettings::MaxBytes(storage) || bytes == 0) {
        ui.MessageBox(bytes == 0 ? "Minimum Data Length is set for 1 digit"
                                 : "Maximum Data Length is set for 8 digits",
                      kInputCaption, MsgButtons::Ok, MsgIcon::None);
        return;
    }
    // The dialog edits this dialog's working array, not the settings, so accepted addresses are
    // still lost if the outer dialog is cancelled.
    CSerialAddressDlg dialog(m_device, bytes, addresses);
    if (ui.RunModal(dialog) == IDOK)
        ShowAddress();
}

// The order of checks decides which message the user sees: byte count, next value, socket, the
// value against the journal, then shared addresses. Each failure returns before the settings are
// assigned.
bool CSerialisationDlg::OnOK(CUserInterface& ui) {
    unsigned bytes = 0;
    if (!ReadBytesUsed(ui, bytes))
        return false;
    CSerialSettings candidate = m_settings;
    candidate.storage = storage;
    candidate.bytesUsed = bytes;
    for (unsigned k = 0; k < 8; ++k)
        candidate.digitAddress[k] = addresses[k];
    // A bad socket is only remembered here, so that a faulty next value is reported first. With
    // placement hidden, the stored placement and socket are carried over unchanged.
    bool socketRefused = false;
    if (placementVisible) {
        candidate.placement = static_cast<SerialPlacement>(placementIndex);
        if (candidate.placement == SerialPlacement::OneSocket) {
            const int socket = std::atoi(socketText.c_str());
            if (socket >= 1 && socket <= m_socketCount)
                candidate.socketNumber = socket;
            else
                socketRefused = true;
        }
    }
    const std::string value = Upper(nextValueText);
    if (const std::string problem = CSerialSettings::NextValueProblem(storage, bytes, value);
        !problem.empty()) {
        ui.MessageBox(problem, kInputCaption, MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    if (socketRefused) {
        ui.Beep(BeepKind::Simple);
        return false;
    }
    // The value is set on the candidate, so a refusal cannot leave a new number in the settings.
    // The journal pointer may be null, when it could not be opened.
    if (const std::string problem = SetNextValue(candidate, value, m_journal); !problem.empty()) {
        ui.MessageBox(problem, kInputCaption, MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    // With digits enabled and the addresses of the first digits the same, the
    // number would overwrite itself.
    for (unsigned i = 0; enable && i < bytes; ++i)
        for (unsigned j = i + 1; j < bytes; ++j)
            if (candidate.digitAddress[i] == candidate.digitAddress[j]) {
                ui.MessageBox(
                    "More than One digit assigned to the same address\nUse Configure "
                    "to give digits " +
                        std::to_string(i) + " and " + std::to_string(j) + " their own addresses",
                    kInputCaption, MsgButtons::Ok, MsgIcon::None);
                return false;
            }
    // Every check has passed; this single assignment makes the edits visible to the rest of the
    // program.
    m_settings = candidate;
    enabledResult = enable ? 1 : 0;
    return true;
}
