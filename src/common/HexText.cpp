/*
 * Converts between 32-bit numbers and the programmer's hexadecimal text.
 */
#include "common/HexText.h"

#include <cstdio>

uint32_t HexTextValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == '0' || text[i] == 'x'))
        ++i;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        // Each digit shifts the earlier ones up four bits: "0x1F" skips "0x", then gives 1 and 1 *
        // 16 + 15 = 31.
        value = (value << 4) | digit;
    }
    return value;
}

std::string HexText(uint32_t value) {
    char text[16];
    // Eight digits at most, so the buffer suffices; zero gives "0".
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}
