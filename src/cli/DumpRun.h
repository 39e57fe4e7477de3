#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class CRellWinApp;

// vantor-batch --dump START:END: the programmer's RAM in the memory editor's
// hex-and-text layout, read page by page as the editor reads them.
struct CDumpRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

// The --help lines of the option and of the exit status it adds.
extern const char* const kDumpUsage;
extern const char* const kDumpExitStatus;

// 1: arg is --dump (its value taken from argv[i + 1], i advanced); 0: another
// option; -1: wrong usage, problem says why.
int ParseDumpOption(int argc, char** argv, int& i, std::optional<CDumpRange>& range,
                    std::string& problem);

// Prints the range to out; the programmer is left as the editor leaves it.
// Returns the exit status.
int RunDump(CRellWinApp& app, const CDumpRange& range, std::FILE* out, std::FILE* errors);
