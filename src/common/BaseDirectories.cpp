/*
 * Builds a per-user directory path from the environment, read afresh at each call.
 */
#include "common/BaseDirectories.h"

#include <cstdlib>

std::string XdgBaseDirectory(const char* variable, const char* homeDefault) {
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    // With HOME unset, ".config" gives "/.config".
    return std::string(home ? home : "") + "/" + homeDefault;
}
