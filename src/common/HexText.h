#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The programmer's hexadecimal texts: skip every leading '0' and 'x', then read
// hex digits of either case up to the first other character; no digits give 0.
// Digits beyond 32 bits wrap, as the programmer's own parser does.
uint32_t HexTextValue(std::string_view text);

// A number as the programmer is sent it: upper-case hex without leading zeros.
std::string HexText(uint32_t value);
