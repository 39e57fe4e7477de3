#pragma once

#include <string>

// The program's numbered texts: messages, command lines sent to the programmer,
// status-bar prompts, captions. Everything a person or the programmer reads is
// loaded from here by number when it is used.

// The text of a number; empty when the table has no such entry.
std::string LoadString(unsigned number);
bool HasString(unsigned number);

// printf-style formatting of a table text, cut to at most 255 characters as the
// programmer's command buffer requires. Only table texts are ever used as the
// format; text that a person or the programmer typed goes in as an argument.
std::string FormatString(unsigned number, ...);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr size_t kMaxFormattedLength = 255;
