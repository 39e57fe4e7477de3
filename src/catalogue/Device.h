#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/IoFormatTable.h"

// What the programmer reports a device to be. Proms have limits, bit modes and
// emulation; Plds have vector tests and open link counts.
enum class DeviceKind : uint16_t { Prom = 0, Other = 1, Pld = 2 };

inline constexpr uint16_t kBitMode8Bit = 9174;  // "8 Bit"

// One device type of the catalogue, and what the programmer last reported for it.
// The name and code are held inline: a catalogue of tens of thousands of devices
// then costs one allocation per block of devices, not three per device.
class CDevice {
public:
    static constexpr size_t kNameLength = 20;
    static constexpr size_t kCodeLength = 6;
    static constexpr size_t kFormatSlots = CIoFormatTable::kCount;  // one a format
    static constexpr size_t kFuseSlots = 34;                        // entries 0 to 31 are used

    CDevice() = default;
    // Longer texts keep their first kNameLength and kCodeLength characters.
    CDevice(std::string_view name, std::string_view code);

    std::string_view Name() const { return {m_name, m_nameLength}; }
    std::string_view Code() const { return {m_code, m_codeLength}; }

    // Back to what a device has before it was ever selected; name and code stay.
    void ResetReportedValues();
    bool HasValidFuse() const;

    uint32_t topAddress = 0;
    uint16_t dataWidth = 0;
    DeviceKind kind = DeviceKind::Prom;
    uint16_t bitMode = kBitMode8Bit;
    uint8_t formatSupported[kFormatSlots] = {};  // 1 when the programmer takes the format
    uint8_t fuseValid[kFuseSlots] = {};          // 1 when the fuse can be programmed

private:
    char m_name[kNameLength] = {};
    char m_code[kCodeLength] = {};
    uint8_t m_nameLength = 0;
    uint8_t m_codeLength = 0;
};
