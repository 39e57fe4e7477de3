#pragma once

#include <cstdint>

#include "app/AppSettings.h"

// Settings holding one Communication Setup choice, everything else at its default.
inline CAppSettings CommsChoice(int port, uint32_t baud, int dataBits, int stopBits, char parity) {
    CAppSettings settings;
    settings.portIndex = port;
    settings.baudRate = baud;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.parity = parity;
    return settings;
}
