#include "catalogue/MemoryLimits.h"

#include <cstdio>

#include "catalogue/BitModes.h"
#include "common/HexText.h"

std::string CMemoryLimits::LimitText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

void CMemoryLimits::Store(uint32_t& field, std::string& fieldText, uint32_t value) {
    field = value;
    fieldText = LimitText(value);
}

void CMemoryLimits::StoreText(uint32_t& field, std::string& fieldText, std::string_view text) {
    field = HexTextValue(text);
    fieldText = text;
}

void CMemoryLimits::SetRamStop(uint32_t value) {
    Store(ramStop, ramStopText, value);
}

void CMemoryLimits::SetRamStart(uint32_t value) {
    Store(ramStart, ramStartText, value);
}

void CMemoryLimits::SetDeviceStart(uint32_t value) {
    Store(deviceStart, deviceStartText, value);
}

void CMemoryLimits::SetDeviceStop(uint32_t value) {
    Store(deviceStop, deviceStopText, value);
    // With ramStart 100, deviceStart 0, deviceStop FF (all hex) and 2 bytes per address, the RAM
    // stop becomes 100 + 100 * 2 - 1 = 2FF.
    SetRamStop(ramStart + (deviceStop - deviceStart + 1) * static_cast<uint32_t>(bytesPerAddress) -
               1);
}

void CMemoryLimits::SetRamStopText(std::string_view text) {
    SetRamStop(HexTextValue(text));
}

void CMemoryLimits::SetRamStartText(std::string_view text) {
    StoreText(ramStart, ramStartText, text);
}

void CMemoryLimits::SetDeviceStartText(std::string_view text) {
    StoreText(deviceStart, deviceStartText, text);
}

void CMemoryLimits::SetDeviceStopText(std::string_view text) {
    SetDeviceStop(HexTextValue(text));
}

void CMemoryLimits::SetBitMode(uint16_t bitModeId) {
    bytesPerAddress = BitModeBytesPerAddress(bitModeId);
    // The unchanged stop is set again because SetDeviceStop is what recomputes ramStop with the
    // new width.
    SetDeviceStop(deviceStop);
}
