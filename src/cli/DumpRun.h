#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CApplication;

// vantor-batch --dump START:END: the programmer's RAM in the memory editor's
// hex-and-text layout, read page by page as the editor reads them.
struct CDumpRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

// The --help text of the option.
extern const char* const kDumpHelp;

// The value of --dump: empty, or why it is wrong usage.
std::string ParseDumpRange(const std::string& value, std::optional<CDumpRange>& range);

// Writes the range through write (false: the output is gone, the dump stops);
// the programmer is left as the editor leaves it. 0, or 1 with the reason.
int RunDump(CApplication& app, const CDumpRange& range,
            const std::function<bool(const std::string&)>& write, std::string& reason);
