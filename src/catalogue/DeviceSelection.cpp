#include "catalogue/DeviceSelection.h"

#include "catalogue/BitModeDlg.h"
#include "catalogue/BitModes.h"
#include "catalogue/CommandFrame.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/DeviceSelectDlg.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/ManufacturerList.h"
#include "catalogue/ResponseLog.h"
#include "catalogue/ResultDlg.h"
#include "catalogue/Statistics.h"
#include "common/HexText.h"
#include "common/SettingsStore.h"
#include "link/ProgrammerLink.h"
#include "resources/CommandIds.h"
#include "resources/SettingsKeys.h"

namespace {

// Both pointers change together, so the context does not pair a device with a manufacturer it was
// not picked with.
void SetCurrent(CDeviceContext& context, CManufacturer* manufacturer, CDevice* device) {
    context.currentManufacturer = manufacturer;
    context.currentDevice = device;
}

}  // namespace

// Read from the context on each call and not cached, so steps that run after a fallback see the
// device that was put back. Null while nothing is selected.
CDevice* CDeviceSelection::Device() const {
    return m_env.context.currentDevice;
}

void CDeviceSelection::AddText(const std::string& text) {
    m_env.log.AddText(text);
}

// --- restoring the selection ---------------------------------------------------------

CManufacturer* CDeviceSelection::DefaultManufacturer() {
    // A missing catalogue takes the same path as a catalogue without the default name: two boxes,
    // the quit flag and null.
    CManufacturer* manufacturer =
        m_env.context.catalogue
            ? m_env.context.catalogue->FindManufacturer(m_env.facts.pldOnly ? "AMD" : "INTEL")
            : nullptr;
    if (manufacturer)
        return manufacturer;
    m_env.ui.MessageBox("Data File Invalid", "", MsgButtons::Ok, MsgIcon::Information);
    m_env.ui.MessageBox("Quit application.", "", MsgButtons::Ok, MsgIcon::Information);
    m_quitRequested = true;
    return nullptr;
}

CDevice* CDeviceSelection::DefaultDevice(CManufacturer& manufacturer) {
    const CDeviceList& devices = manufacturer.Devices();
    // The PLD-only model has one candidate. The others try "27512-XX" and then the same part under
    // "D27512-XX" before giving up.
    if (CDevice* device = devices.FindDevice(m_env.facts.pldOnly ? "PAL16L8" : "27512-XX")) {
        return device;
    }
    if (!m_env.facts.pldOnly) {
        if (CDevice* device = devices.FindDevice("D27512-XX"))
            return device;
    }
    m_env.ui.MessageBox(
        "Warning! An error was encountered in the data file.\nSome devices will be missing from "
        "the Device Select dialog box.",
        "", MsgButtons::Ok, MsgIcon::Information);
    // The blank device is the catalogue's own object, not a fresh one, so its reported values are
    // reset before it is handed out. The catalogue must not be null here; RestoreSavedSelection
    // has checked that before it calls.
    CDevice& blank = m_env.context.catalogue->BlankDevice();
    blank.ResetReportedValues();
    return &blank;
}

// Null has two causes: no catalogue, or no default manufacturer. Only the second sets the quit
// flag, so a caller has to ask QuitRequested to tell them apart. In both cases the context keeps
// its old selection.
CDevice* CDeviceSelection::RestoreSavedSelection(bool quiet) {
    CDeviceContext& context = m_env.context;
    if (!context.catalogue)
        return nullptr;
    const std::string deviceName =
        m_env.settings.GetString(SettingsKeys::kPart, SettingsKeys::kDevice, "");
    const std::string manufacturerName =
        m_env.settings.GetString(SettingsKeys::kPart, SettingsKeys::kManufacturer, "");

    CManufacturer* manufacturer = context.catalogue->FindManufacturer(manufacturerName);
    CDevice* device = manufacturer ? manufacturer->Devices().FindDevice(deviceName) : nullptr;
    if (!device) {
        // quiet silences just this box; the boxes of DefaultManufacturer and DefaultDevice still
        // appear.
        if (!quiet) {
            m_env.ui.MessageBox(manufacturer ? "Selected device not found in data file.\nSelecting "
                                               "default device."
                                             : "Selected manufacturer not found in data "
                                               "file.\nSelecting default device.",
                                "", MsgButtons::Ok, MsgIcon::None);
        }
        // Manufacturer and device are replaced as a pair: even when the saved manufacturer was
        // found, the default device is looked up under the default manufacturer.
        manufacturer = DefaultManufacturer();
        device = manufacturer ? DefaultDevice(*manufacturer) : nullptr;
    }
    if (!device)
        return nullptr;
    SetCurrent(context, manufacturer, device);
    // The previous pair is made equal to the current one, so if the programmer refuses the
    // restored code, the fallback in SelectDeviceOnProgrammer lands on this same device.
    context.previousManufacturer = manufacturer;
    context.previousDevice = device;
    return device;
}

void CDeviceSelection::SelectRestoredDevice() {
    if (m_env.context.ioFormats) {
        // The index has to be set before the transaction below, which tests it against the formats
        // the device takes. With 21 formats, a stored 20 is kept, while 21 or -1 becomes 0.
        const int index =
            m_env.settings.GetInt(SettingsKeys::kSettings, SettingsKeys::kIoFormat, 0);
        // The index also addresses the device's format table: a stored number
        // outside it must not.
        m_env.context.ioFormats->currentIndex =
            index >= 0 && static_cast<size_t>(index) < CIoFormatTable::kCount
                ? static_cast<size_t>(index)
                : 0;
    }
    if (Device())
        SelectDeviceOnProgrammer(Device()->Code());
}

// The result tells whether a device was found, not whether the programmer accepted it; for that,
// see the context's deviceSelected and the last status.
int CDeviceSelection::RestoreSelection() {
    if (!RestoreSavedSelection(false))
        return 0;
    SelectRestoredDevice();
    return 1;
}

// --- the Select Device command -------------------------------------------------------

void CDeviceSelection::OnSelectDevice() {
    CCommandFrame frame(m_env.busy, m_env.lastStatus, m_env.ui, false);
    if (!frame.Entered())
        return;
    CDeviceContext& context = m_env.context;
    context.previousManufacturer = context.currentManufacturer;
    context.previousDevice = context.currentDevice;
    if (!context.catalogue)
        return;

    CDeviceSelectDlg dialog(*context.catalogue, context.currentManufacturer, context.currentDevice);
    dialog.recentDevices = context.recentDevices;
    if (m_env.ui.RunModal(dialog) != IDOK || !dialog.chosenDevice) {
        SetCurrent(context, context.previousManufacturer, context.previousDevice);
        m_env.ui.RefreshViews();
        return;
    }
    SetCurrent(context, dialog.chosenManufacturer, dialog.chosenDevice);
    context.RememberRecentDevice(dialog.chosenManufacturer->Name(),
                                 std::string(dialog.chosenDevice->Name()));
    m_env.ui.RefreshViews();
    SelectDeviceOnProgrammer(dialog.chosenDevice->Code());
}

// --- the selection transaction -------------------------------------------------------

void CDeviceSelection::SelectDeviceOnProgrammer(std::string_view code, bool keepCounts) {
    CDeviceContext& context = m_env.context;
    CUserInterface& ui = m_env.ui;
    if (!keepCounts)
        m_env.statistics.ResetStatistics();

    const StatusCode status = m_env.link.SelectDevice(&ui, std::string(code));
    // Only silence stops here: a reply that reads as no status at all is the
    // programmer refusing the code like any other refusal.
    if (status == kCommError && !m_env.link.ReplyArrived()) {
        // The programmer may hold any device now: until a selection succeeds, the
        // device commands refuse and the status reads as the failure it is.
        AddText("Select Device Comm Error");
        m_env.lastStatus = kCommError;
        context.deviceSelected = 0;
        return;
    }
    m_env.lastStatus = status;
    const std::string selected = std::string(Device() ? Device()->Name() : "") + " Selected";
    if (status == kSuccess) {
        context.deviceSelected = 1;
        AddText(selected);
    } else if (status == kWrongAdaptor) {
        AddText(selected);
        m_env.log.AddMessage(kWrongAdaptor);
        context.deviceSelected = 1;
        ui.RefreshViews();
    } else {
        ShowResult(ui, kDeviceNotSupported, kCaptionDeviceSelection);
        m_env.log.AddMessage(kDeviceNotSupported);
        SetCurrent(context, context.previousManufacturer, context.previousDevice);
        ui.RefreshViews();
    }
    CDevice* device = Device();
    if (!device)
        return;

    ReadDeviceDetails();

    OnGetIOFormats();
    if (CIoFormatTable* formats = context.ioFormats) {
        if (!device->formatSupported[formats->currentIndex]) {
            for (size_t i = 0; i < CIoFormatTable::kCount; ++i) {
                if (!device->formatSupported[i])
                    continue;
                formats->currentIndex = i;
                if (m_env.link.SendIoFormat(&ui, CIoFormatTable::Code(i)) != kSuccess) {
                    AddText("Error, I/O format could not be selected.");
                }
                break;
            }
        }
    }

    ReadValidFuses();
    context.fusesEnabled = 0;

    if (device->kind != DeviceKind::Pld) {
        ReadRamStart();
        ReadRamStop();
        ReadDeviceStart();
    }

    // A size that cannot be read is 0; cutting the limits to it would leave no
    // device range at all, so they are then left as the programmer gave them.
    const uint32_t ramSize = GetProgrammerRamSize();
    if (ramSize != 0 && context.limits.RamStop() > ramSize) {
        ui.MessageBox(
            "Warning - Device addressing range is greater than the\navailable programmer memory. "
            "Setting Device Stop to fit.",
            "", MsgButtons::Ok, MsgIcon::Error);
        const uint32_t size = GetProgrammerRamSize();
        if (size != 0) {
            m_env.link.SendRamStop(&ui, size);
            int devicesPerSet = 0, gangs = 0;
            int bytesPerWord = ReadBitModeGeometry(devicesPerSet, gangs);
            // Without the programmer's word size the limits' own bytes per address
            // stand in: the device range then still fits the RAM.
            if (bytesPerWord <= 0)
                bytesPerWord = context.limits.BytesPerAddress();
            context.limits.SetRamStop(size);
            context.limits.SetDeviceStop(size / static_cast<uint32_t>(bytesPerWord));
        }
    }
    ui.RefreshViews();
}

void CDeviceSelection::ReadDeviceDetails() {
    CDevice* device = Device();
    if (!device)
        return;
    if (m_env.facts.pldOnly) {
        device->kind = DeviceKind::Pld;
    } else {
        std::string reply;
        const StatusCode status = m_env.link.QueryDeviceDetails(&m_env.ui, reply);
        if (status == kCommError && !m_env.link.ReplyArrived()) {
            AddText("Com Error Getting Device Details");
            return;
        }
        // A programmer that answers with a status has no address range for the
        // device to report: a logic device.
        if (status != kSuccess) {
            device->kind = DeviceKind::Pld;
        } else {
            device->kind = DeviceKind::Prom;
            ParseDeviceDetails(reply);
        }
        // The programmer's own answer about the kind has the last word and overrides the guess
        // made from the details reply; without an answer the guess stands.
        int kind = 0;
        if (m_env.link.QueryDeviceKind(&m_env.ui, kind))
            device->kind = static_cast<DeviceKind>(kind);
    }
    m_env.ui.RefreshViews();
}

void CDeviceSelection::ParseDeviceDetails(std::string_view reply) {
    CDevice* device = Device();
    if (!device)
        return;
    // The fields are hexadecimal and separated by slashes. In "FFFF/10/0" the top address is FFFF
    // and the width text is "10", that is 16 bits; whatever follows the second slash is ignored.
    // Without a slash the whole reply is the address and the width text is empty.
    const size_t slash = reply.find('/');
    device->topAddress = HexTextValue(reply.substr(0, slash));
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : reply.substr(slash + 1);
    device->dataWidth = static_cast<uint16_t>(HexTextValue(rest.substr(0, rest.find('/'))));
    // Runs after the width is stored, because the mode is worked out from dataWidth.
    ReadCurrentBitMode();
}

void CDeviceSelection::ReadCurrentBitMode() {
    CDevice* device = Device();
    if (!device)
        return;
    int devicesPerSet = 0, gangs = 0;
    const int bytesPerWord = ReadBitModeGeometry(devicesPerSet, gangs);
    // Only the device falls back to 8 bit; the limits keep the mode and set size they had.
    if (bytesPerWord < 0) {
        device->bitMode = kBitMode8Bit;
        return;
    }
    const uint16_t id = BitModeFromGeometry(device->dataWidth, devicesPerSet, gangs, bytesPerWord);
    m_env.context.limits.SetDevicesPerSet(devicesPerSet);
    m_env.context.limits.SetBitMode(id);
    device->bitMode = id;
}

int CDeviceSelection::ReadBitModeGeometry(int& devicesPerSet, int& gangs) {
    // What a status reply of 0 would give read as a mode: no sets, no gangs, and
    // a fifth character that is neither "0" nor "1".
    devicesPerSet = 0;
    gangs = 0;
    int bytesPerWord = 4;
    if (m_env.link.QueryBitMode(&m_env.ui, devicesPerSet, gangs, bytesPerWord) != kSuccess) {
        AddText("Error:Getting Current Bit Mode");
        return -1;
    }
    return bytesPerWord;
}

int CDeviceSelection::ReadLsb() {
    int even = 0;
    if (m_env.link.QueryLsb(&m_env.ui, even) != kSuccess) {
        AddText("Error Getting the LSB");
        return -1;
    }
    return even;
}

// Fills formatSupported by trying each code in turn. When the programmer falls silent, the flags
// not yet reached keep their earlier values.
void CDeviceSelection::OnGetIOFormats() {
    CDevice* device = Device();
    for (size_t i = 0; i < CIoFormatTable::kCount; ++i) {
        const StatusCode status = m_env.link.ProbeIoFormat(&m_env.ui, CIoFormatTable::Code(i));
        // A refusal of any kind marks the format as not taken; only silence stops.
        if (status == kCommError && !m_env.link.ReplyArrived()) {
            AddText("OnGetIOFormats: Error Getting IO Format");
            return;
        }
        if (device)
            device->formatSupported[i] = status == kSuccess ? 1 : 0;
    }
}

void CDeviceSelection::ReadValidFuses() {
    CDevice* device = Device();
    for (int i = 0; i < 32; ++i) {
        // Only fuse 0 is probed on the PLD-only model. The loop continues instead of stopping so
        // that flags 1 to 31 are cleared.
        if (m_env.facts.pldOnly && i > 0) {
            if (device)
                device->fuseValid[i] = 0;
            continue;
        }
        const StatusCode status = m_env.link.ProbeFuse(&m_env.ui, i);
        if (status == kCommError) {
            AddText("Error getting valid security fuses");
            return;
        }
        if (device)
            device->fuseValid[i] = status == kSuccess ? 1 : 0;
    }
    SetFuses(0);
}

void CDeviceSelection::ReadRamStart() {
    uint32_t value = 0;
    if (m_env.link.QueryRamStart(&m_env.ui, value) == kSuccess) {
        m_env.context.limits.SetRamStart(value);
    } else {
        AddText("Error Getting RAM start");
    }
}

void CDeviceSelection::ReadRamStop() {
    uint32_t value = 0;
    const StatusCode status = m_env.link.QueryRamStop(&m_env.ui, value);
    if (status == kSuccess) {
        m_env.context.limits.SetRamStop(value);
    } else {
        AddText(m_env.link.ReplyArrived() ? "Invalid Address For RAM Stop"
                                          : "Com Error Getting Ram Stop");
    }
}

int CDeviceSelection::ReadDeviceStart() {
    std::string reply;
    if (m_env.link.QueryDeviceStart(&m_env.ui, reply) != kSuccess) {
        AddText("Invalid Address For Device Start");
        return 0;
    }
    // Leading line breaks are skipped: in "\r\n0400" the number starts at position 2. A reply of
    // nothing but line breaks gives a start of 0.
    const size_t start = reply.find_first_not_of("\r\n");
    m_env.context.limits.SetDeviceStart(
        start == std::string::npos ? 0 : HexTextValue(std::string_view(reply).substr(start)));
    // The device stop is not queried but taken from the top address, so ReadDeviceDetails must
    // have run before.
    if (Device())
        m_env.context.limits.SetDeviceStop(Device()->topAddress);
    return 1;
}

uint32_t CDeviceSelection::GetProgrammerRamSize() {
    uint32_t size = 0;
    if (m_env.link.QueryRamSize(&m_env.ui, size) == kSuccess)
        return size;
    if (!m_env.facts.pldOnly)
        AddText("Error Obtaining Programmer RAM Size.");
    return 0;
}

void CDeviceSelection::SetFuses(uint32_t mask) {
    // The PLD-only programmer takes the fuses as one on/off digit, the others
    // take the mask itself.
    const StatusCode status = m_env.link.SendFuses(&m_env.ui, mask, m_env.facts.pldOnly ? 1 : 0);
    if (status == kCommError) {
        AddText("Error:Set Fuse Comm Error");
    } else if (status != kSuccess) {
        m_env.log.AddMessage(status);
    }
}

// --- bit modes -----------------------------------------------------------------------

void CDeviceSelection::OnBitMode() {
    CDevice* device = Device();
    if (!device)
        return;
    CBitModeDlg dialog(*device, m_env.facts.bitModeFamily);
    if (m_env.ui.RunModal(dialog) != IDOK)
        return;
    SendBitMode(dialog.chosenId);

    // When the mode cannot be read back the device keeps the mode and set size
    // it was last known to have; the limits follow the chosen mode either way.
    int devicesPerSet = 0, gangs = 0;
    const int bytesPerWord = ReadBitModeGeometry(devicesPerSet, gangs);
    if (bytesPerWord > 0) {
        device->bitMode =
            BitModeFromGeometry(device->dataWidth, devicesPerSet, gangs, bytesPerWord);
        m_env.context.limits.SetDevicesPerSet(devicesPerSet);
    }
    m_env.context.limits.SetBitMode(dialog.chosenId);
    m_env.context.deviceLane = 0;
    m_env.ui.RefreshViews();
}

void CDeviceSelection::SendBitMode(uint16_t bitModeId) {
    const CBitModeEntry* entry = FindBitMode(bitModeId);
    if (!entry)
        return;
    const StatusCode status = m_env.link.SendBitMode(&m_env.ui, entry->code);
    if (status == kCommError) {
        AddText("Error:Set BitMode Comm Error");
        return;
    }
    if (status != kSuccess) {
        m_env.log.AddMessage(status);
        return;
    }
    // A negative lane means the mode has no even or odd half to choose. The LSB is sent only after
    // the mode itself was accepted.
    if (entry->lane >= 0)
        SetLsb(entry->lane);
}

// A refusal is not logged and shows only in the result of 0.
int CDeviceSelection::SetLsb(int even) {
    const StatusCode status = m_env.link.SendLsb(&m_env.ui, even);
    if (status == kCommError)
        AddText("Com Error Setting LSB");
    return status == kSuccess ? 1 : 0;
}

uint16_t CDeviceSelection::BitModeFromGeometry(int dataWidth, int devicesPerSet, int gangs,
                                               int bytesPerWord) {
    const BitModeFamily family = m_env.facts.bitModeFamily;
    int lsb = ReadLsb();
    if (family == BitModeFamily::SingleSocket && dataWidth == 32)
        lsb = ReadLsb();
    return BitModeForGeometry(family, dataWidth, devicesPerSet, gangs, bytesPerWord, lsb);
}

void RegisterSelectionCommands(CCommandRouter& router,
                               const std::function<CDeviceSelection()>& selection) {
    router.SetCommand(kCmdSelectDevice, [selection] { selection().OnSelectDevice(); });
    router.SetCommand(kCmdBitMode, [selection] { selection().OnBitMode(); });
}
