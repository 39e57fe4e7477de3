#pragma once

// Bytes written and read straight at the link's serial port, without its
// protocol: the wire's own time (and the simulator's) that the link is measured
// against.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/System.h"
#include "link/PosixSerialPort.h"

struct CRawPace {
    size_t burst = 0;      // bytes between pauses; 0 writes without any
    uint32_t pauseMs = 0;  // after each burst
};

// Writes every byte, waiting while the port's queue is full. False when the
// port fails.
inline bool WriteRaw(CPosixSerialPort& port, CSystem& system, const uint8_t* bytes, size_t count,
                     CRawPace pace = {}) {
    size_t sent = 0;
    size_t sincePause = 0;
    while (sent < count) {
        const size_t wanted =
            pace.burst ? std::min(count - sent, pace.burst - sincePause) : count - sent;
        const int accepted = port.Write(bytes + sent, wanted);
        if (accepted < 0)
            return false;
        sent += static_cast<size_t>(accepted);
        sincePause += static_cast<size_t>(accepted);
        if (pace.burst && sincePause == pace.burst) {
            system.Sleep(pace.pauseMs);
            sincePause = 0;
        } else if (static_cast<size_t>(accepted) < wanted) {
            // Well inside the time the queue takes to drain at any baud rate.
            port.ClearLastError();
            system.SleepMicroseconds(500);
        }
    }
    return true;
}

// Reads until at least `least` bytes have come and the last is the prompt.
// False after timeoutMs of silence or when the port fails.
inline bool ReadRawReply(CPosixSerialPort& port, size_t least, std::string& reply,
                         int timeoutMs = 5000) {
    reply.clear();
    while (reply.empty() || reply.size() < least || reply.back() != '>') {
        if (port.WaitReadable(timeoutMs, -1) != 1)
            return false;
        uint8_t buffer[4096];
        const int n = port.Read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        reply.append(buffer, buffer + n);
    }
    return true;
}

// A reply that ends in the programmer's status 00 and its prompt.
inline bool Confirmed(const std::string& reply) {
    static const std::string kClosing = "\r\n00\r\n>";
    return reply.size() >= kClosing.size() &&
           reply.compare(reply.size() - kClosing.size(), kClosing.size(), kClosing) == 0;
}

// One command and its confirmed reply.
inline bool ExchangeRaw(CPosixSerialPort& port, CSystem& system, const std::string& command) {
    std::string reply;
    return WriteRaw(port, system, reinterpret_cast<const uint8_t*>(command.data()),
                    command.size()) &&
           ReadRawReply(port, 1, reply) && Confirmed(reply);
}
