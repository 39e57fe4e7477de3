#include "catalogue/MemoryLimits.h"

#include <cstdio>

#include "common/HexText.h"
#include "operations/BitModes.h"

std::string CMemoryLimits::LimitText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

void CMemoryLimits::SetRamStop(uint32_t value) {
    ramStop = value;
    ramStopText = LimitText(value);
}

void CMemoryLimits::SetRamStart(uint32_t value) {
    ramStart = value;
    ramStartText = LimitText(value);
}

void CMemoryLimits::SetDeviceStart(uint32_t value) {
    deviceStart = value;
    deviceStartText = LimitText(value);
}

void CMemoryLimits::SetDeviceStop(uint32_t value) {
    deviceStop = value;
    deviceStopText = LimitText(value);
    SetRamStop(ramStart + (deviceStop - deviceStart + 1) * static_cast<uint32_t>(bytesPerAddress) -
               1);
}

void CMemoryLimits::SetRamStopText(std::string_view text) {
    SetRamStop(HexTextValue(text));
}

void CMemoryLimits::SetRamStartText(std::string_view text) {
    ramStart = HexTextValue(text);
    ramStartText = text;
}

void CMemoryLimits::SetDeviceStartText(std::string_view text) {
    deviceStart = HexTextValue(text);
    deviceStartText = text;
}

void CMemoryLimits::SetDeviceStopText(std::string_view text) {
    SetDeviceStop(HexTextValue(text));
}

void CMemoryLimits::SetBitMode(uint16_t bitModeId) {
    bytesPerAddress = BitModeBytesPerAddress(bitModeId);
    SetDeviceStop(deviceStop);
}
