#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "serialisation/StationDatabase.h"

// A reservation's request as the journal tests make it: one device and
// programmer, the numbers from from up to largest in range, one a socket.
inline CSerialRequest TestRequest(uint64_t from, std::vector<int> sockets, std::string range,
                                  uint64_t largest) {
    CSerialRequest request;
    request.range = std::move(range);
    request.from = from;
    request.largest = largest;
    request.sockets = std::move(sockets);
    request.device = "27C010-XX";
    request.programmer = "00000001";
    return request;
}
