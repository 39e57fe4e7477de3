#include "app/SettingsSummary.h"

#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/Manufacturer.h"
#include "resources/StringTable.h"

namespace {

// Each label serves twice: as the key of its row and as the string-table number of its caption.
constexpr unsigned kManufacturer = 9108;
constexpr unsigned kDevice = 9110;
constexpr unsigned kProgrammingMode = 9111;
constexpr unsigned kPreChecks = 9112;
constexpr unsigned kPostChecks = 9171;
constexpr unsigned kSerialisation = 9152;
constexpr unsigned kSecurityFuses = 9113;
constexpr unsigned kEmulation = 9160;
constexpr unsigned kRamStart = 9114;
constexpr unsigned kDeviceStart = 9115;
constexpr unsigned kDeviceStop = 9116;

// The names of the check choices, in the order of their values.
constexpr unsigned kPreCheckNames = 9223;   // 9223-9225 for 8159-8161
constexpr unsigned kPostCheckNames = 9227;  // 9227-9228 for 8163-8164

constexpr const char* kNone = "None";
constexpr const char* kNotApplicable = "N/A";

std::string EnabledText(bool on) {
    return on ? "Enabled" : "Disabled";
}

}  // namespace

// A repeated call returns at once, so emulationAvailable counts only in the call that builds the
// rows. The captions are loaded here and not again by Refresh.
void CSettingsSummary::Build(bool emulationAvailable) {
    if (IsBuilt())
        return;
    struct Initial {
        unsigned label;
        const char* value;
    } const rows[] = {
        {kManufacturer, kNone},      {kDevice, kNone},
        {kProgrammingMode, "8 Bit"}, {kPreChecks, "Illegal Bit Check"},
        {kPostChecks, kNone},        {kSerialisation, "Enabled"},
        {kSecurityFuses, "Enabled"}, {kEmulation, "Enabled"},
        {kRamStart, "000000"},       {kDeviceStart, "000000"},
        {kDeviceStop, "000000"},
    };
    for (const Initial& row : rows) {
        // The row is left out altogether; Refresh may still set it, because Set passes over a
        // label that has no row.
        if (row.label == kEmulation && !emulationAvailable)
            continue;
        m_rows.push_back({row.label, LoadString(row.label), row.value});
    }
}

void CSettingsSummary::Refresh(const CDeviceContext& context) {
    const CDevice* device = context.currentDevice;
    Set(kManufacturer, context.currentManufacturer ? context.currentManufacturer->Name() : kNone);
    Set(kDevice, device ? std::string(device->Name()) : kNone);
    // The distance from the first choice picks the name: kPreCheckNone gives 9223 and the value
    // after it 9224. There is no range check, so a value one below kPreCheckNone would wrap round
    // to string 9222.
    Set(kPreChecks, LoadString(kPreCheckNames + unsigned(context.preCheck - kPreCheckNone)));
    Set(kPostChecks, LoadString(kPostCheckNames + unsigned(context.postCheck - kPostCheckNone)));
    Set(kSecurityFuses, EnabledText(context.fusesEnabled != 0));
    // The lines below read the device's kind, so this return also guards them against a null
    // device.
    if (!device) {
        for (unsigned label : {kRamStart, kDeviceStart, kDeviceStop, kSerialisation, kEmulation})
            Set(label, kNotApplicable);
        return;
    }
    const bool prom = device->kind == DeviceKind::Prom;
    if (prom)
        Set(kProgrammingMode, LoadString(device->bitMode));
    else
        Set(kProgrammingMode, kNotApplicable);
    // Serialisation is ruled out for Pld devices only, whereas emulation and the address rows need
    // a Prom.
    Set(kSerialisation, device->kind == DeviceKind::Pld
                            ? kNotApplicable
                            : EnabledText(context.serialisationEnabled != 0));
    // Only state 2 shows as enabled; every other state of a Prom reads "Disabled".
    Set(kEmulation, prom ? EnabledText(context.emulationState == 2) : kNotApplicable);
    Set(kRamStart, prom ? context.limits.RamStartText() : kNotApplicable);
    Set(kDeviceStart, prom ? context.limits.DeviceStartText() : kNotApplicable);
    Set(kDeviceStop, prom ? context.limits.DeviceStopText() : kNotApplicable);
}

// Returns null for a label without a row, such as emulation when Build left it out. The pointer
// refers to the row itself, so a later Refresh changes the text behind it.
const std::string* CSettingsSummary::Value(unsigned label) const {
    for (const Row& row : m_rows)
        if (row.label == label)
            return &row.value;
    return nullptr;
}

void CSettingsSummary::Set(unsigned label, std::string value) {
    for (Row& row : m_rows)
        if (row.label == label) {
            row.value = std::move(value);
            return;
        }
}
