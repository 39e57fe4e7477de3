#pragma once

#include <string>

// This station's name as the station database records it: the host name, and
// the profile after a slash when the run has one (bench3/left).
std::string StationName(const std::string& profile);
