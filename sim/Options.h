// How a simulated programmer is set up: model, RAM, timing and faults.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

// A misbehaviour on demand. `command` is the first word of a command line ("R@",
// "PPR", "P0"; "" for any); it is matched without regard to case.
struct Fault {
    enum class Kind {
        SilenceAfter,  // stop a reply after `count` bytes
        HangUp,        // close the line after `count` bytes of a transfer
        Garbage,       // `count` stray bytes before the reply
        Overlong,      // a reply of `count` bytes (default 9000) before the status
        Status,        // refuse the command with status `count`
        SocketFail,    // socket `count` (from 1) fails the device operations
        NotEmpty,      // socket `count` (0 = all) holds a device that is not blank
        Trickle,       // one byte every `count` ms
        NoAnswer,      // no reply at all to the command
        Stall,         // stop reading the line `count` bytes into a download
    };
    Kind kind;
    std::string command;
    uint32_t count = 0;
};

// Parses "silence:R6:3", "hangup:100", "garbage:R6:5", "overlong:R9",
// "status:S0:10", "socket-fail:3", "not-empty:2", "trickle:5",
// "no-answer:R@,PPR,M", "stall:4096". Numbers are decimal except the status, which is hex.
// Appends one fault per command named; false with the reason on a bad text.
bool ParseFault(const std::string& text, std::vector<Fault>& faults, std::string& error);

struct Options {
    std::string model = "VESPERA";
    uint32_t ramSize = 0x100000;  // bytes
    // Device data file with profiles; empty takes the model's file from dataDir
    // and, when that is missing too, a few built-in devices.
    std::string profilesPath;
    std::string dataDir;
    std::string serial;                      // R@ identity; empty derives one from the model
    std::map<std::string, uint32_t> delays;  // command word -> ms before its reply
    // The line's rate both ways, 10 bits per byte: replies go out at it and a host
    // reads what it is sent no faster. 0: no line rate.
    uint32_t baud = 0;
    std::vector<Fault> faults;
    uint32_t rxBuffer = 0;                 // download receive buffer in bytes; 0: unlimited
    uint32_t rxRate = 0;                   // bytes per second it drains
    uint32_t downloadSilenceMs = 1000;     // a download ends after this silence
    uint32_t downloadFirstByteMs = 10000;  // longest wait for the first data byte
    int occupied = -1;                     // socket mask holding devices; -1: all
    // Every Program finds blank devices in the sockets, as when an operator puts
    // a new part in after each one: a production run of many devices.
    bool freshDevices = false;
    // Every command line received, as sent (without its CR). A host calls it on
    // its own thread.
    std::function<void(const std::string&)> commandLog;
    // A host also appends each command line to this file, one per line.
    std::string logPath;
};

// Parses "512K", "1M", "0x8000" or "65536"; false for anything else.
bool ParseSize(const std::string& text, uint32_t& size);

// "unknown model 'X' (one of NIMBO, VESPERA, ...)": the same words in all three
// programs, so that a mistyped model shows the right ones.
std::string UnknownModelText(const std::string& model);

}  // namespace sim
