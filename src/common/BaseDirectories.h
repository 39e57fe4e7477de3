#pragma once

#include <string>

// The directory an XDG base-directory variable names (XDG_CONFIG_HOME,
// XDG_DATA_HOME), or $HOME/homeDefault when it is unset, empty or relative:
// a relative value is to be ignored, so that settings and the station database
// never land in whatever directory a program happened to start in, and both
// variables follow the one rule.
std::string XdgBaseDirectory(const char* variable, const char* homeDefault);
