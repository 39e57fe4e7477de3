#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The programmer RAM range and device address range of the selected device.
// ramStop = ramStart + (deviceStop - deviceStart + 1) * bytesPerAddress - 1 (in
// 32 bits) holds after every change of deviceStop or of the bit mode; setting
// ramStart or deviceStart does not re-establish it, so callers set the device
// stop last. Each value has a text beside it, "%06X" of the value unless said.
class CMemoryLimits {
public:
    void SetRamStop(uint32_t value);
    void SetRamStart(uint32_t value);
    void SetDeviceStart(uint32_t value);
    // Re-establishes ramStop.
    void SetDeviceStop(uint32_t value);

    // Texts go through the hex-text rule. The RAM stop and device stop texts are
    // then rewritten from the value; the RAM start and device start texts stay
    // as given.
    void SetRamStopText(std::string_view text);
    void SetRamStartText(std::string_view text);
    void SetDeviceStartText(std::string_view text);
    void SetDeviceStopText(std::string_view text);

    void SetDevicesPerSet(int value) { devicesPerSet = value; }
    // Takes the bytes per address of a bit-mode id and re-establishes ramStop.
    void SetBitMode(uint16_t bitModeId);

    int BytesPerAddress() const { return bytesPerAddress; }
    int DevicesPerSet() const { return devicesPerSet; }
    uint32_t RamStop() const { return ramStop; }
    uint32_t RamStart() const { return ramStart; }
    uint32_t DeviceStart() const { return deviceStart; }
    uint32_t DeviceStop() const { return deviceStop; }
    const std::string& RamStopText() const { return ramStopText; }
    const std::string& RamStartText() const { return ramStartText; }
    const std::string& DeviceStartText() const { return deviceStartText; }
    const std::string& DeviceStopText() const { return deviceStopText; }

    // "%06X": at least six digits, more when the value needs them.
    static std::string LimitText(uint32_t value);

private:
    // A value with its "%06X" text; a value read from a text that is kept as given.
    static void Store(uint32_t& field, std::string& fieldText, uint32_t value);
    static void StoreText(uint32_t& field, std::string& fieldText, std::string_view text);

    int bytesPerAddress = 1;
    int devicesPerSet = 1;
    uint32_t ramStop = 0;
    uint32_t ramStart = 0;
    uint32_t deviceStart = 0;
    uint32_t deviceStop = 0;
    std::string ramStopText = "00000000";
    std::string ramStartText = "00000000";
    std::string deviceStopText = "00000000";
    std::string deviceStartText = "00000000";
};
