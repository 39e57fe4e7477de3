#pragma once

#include <cstdio>
#include <string>

// Reads a batch file without a programmer and writes FILE:LINE: message for
// every line that would fail before reaching one; 0 when clean, 6 otherwise.
// Commands and their arguments are read from the interpreter's own table and
// with its own readers, so a line --check passes is one the run runs. FILE is
// shownName when given (standard input read from a copy).
int CheckBatchFile(const std::string& path, FILE* out, const std::string& shownName = "");
