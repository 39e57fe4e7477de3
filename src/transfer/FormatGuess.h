#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The translation format a file is most likely in, for when nobody named one.
// The programmer converts the file itself; this only chooses which of its
// formats to tell it, by table index (CIoFormatTable).

// For a file to send: from its first bytes, else from its name's extension.
std::optional<size_t> GuessSendFormat(const std::string& path);
// The same from bytes already read (the start of the file) and the file name.
std::optional<size_t> GuessFormatFromContent(std::string_view head);
// For a file to receive, or when the content says nothing: the extension alone.
std::optional<size_t> GuessFormatFromName(std::string_view path);

// A format named on a command line: its name (any case) or its one-character
// code; nullopt when it is neither.
std::optional<size_t> ParseFormatName(std::string_view text);
