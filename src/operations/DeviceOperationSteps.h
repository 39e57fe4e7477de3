// The steps the device commands share across their files: the socket groups'
// lines and which failures name sockets.
#pragma once

#include <cstdint>
#include <string>

#include "resources/MessageIds.h"

namespace device_operations {

// Whether the programmer's answer to a failure says which sockets failed.
bool NamesSockets(StatusCode status);

// How many of the first eight sockets a mask names.
uint32_t SocketsIn(uint16_t mask);

// A figure's line for one socket group (the figure alone for a single group).
std::string GroupLine(int group, int groups, const std::string& figure);

}  // namespace device_operations
