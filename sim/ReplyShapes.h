// Every command the simulated programmer understands, with the shape of its
// reply. This table is the one place where reply shapes are decided; the engine
// dispatches on it.
//
// Shapes on the wire:
//   Status  "\r\nXX\r\n>": XX the status in two upper-case hex digits.
//   Value   VALUE "\r\n" then the status reply "\r\n00\r\n>". The reader takes the
//           value from the first line and needs eight characters or more in all,
//           which every value here gives (the shortest, "0\r\n" plus seven, is ten).
//           A refused query answers with the status reply alone.
//   Stream  the encoded RAM window, then the status reply "\r\n00\r\n>" as trailer
//           (">" alone on the models with the short upload ending).
//   Data    "I": no reply yet; the stream that follows ends with the status reply.
//   Local   "Z": status reply 00, then silence until an empty command line.
#pragma once

#include <cstddef>

namespace sim {

enum class Shape { Status, Value, Stream, Data, Local };

enum class Command {
    Empty,
    ReadCrc,
    ReadRamSize,
    ReadVersion,
    ReadChecksum,
    ReadDetails,
    ReadRamStart,
    ReadRamStop,
    ReadDeviceStart,
    ReadLane,
    ReadBitMode,
    ReadKind,
    ReadFuses,
    ReadIdentity,
    ReadFailed,
    ReadOccupied,
    ReadPreCheck,
    ReadEmulation,
    Program,
    ProgramNoCheck,
    Load,
    Verify,
    EmptyCheck,
    VectorTest,
    SelectDevice,
    SelectFormat,
    SetFuses,
    FillBlank,
    Fill,
    SelectSocket,
    SetBitMode,
    SetOddLane,
    SetEvenLane,
    SetRamStart,
    SetRamStop,
    SetDeviceStart,
    SetOffset,
    SetDestination,
    BlockMove,
    SetPreCheck,
    EmulationOn,
    EmulationOff,
    Download,
    Upload,
    Update,
    Local,
    Remote,
};

struct CommandSpec {
    const char* word;  // first word of the command line, upper case
    Command command;
    Shape shape;
    bool argument;  // takes an argument after the word
};

// clang-format off
inline constexpr CommandSpec kCommands[] = {
    // An empty line is the control program's presence probe: status 1F, a code
    // the status table does not list.
    {"",       Command::Empty,           Shape::Status, false},
    // CRC-32 of the selected socket group's RAM as 8 hex digits; on a PLD without
    // the JAM format current, the open link count (1 bits of the fuse map) in decimal.
    {"R4",     Command::ReadCrc,         Shape::Value,  false},
    // Highest programmer RAM address, 8 hex digits (the reader wants 13 characters).
    {"R5",     Command::ReadRamSize,     Shape::Value,  false},
    // Version: model code, "-" and version ("55-4.12", "101-5.90"), or "20A V1.07".
    {"R6",     Command::ReadVersion,     Shape::Value,  false},
    // 16-bit byte sum of the selected socket group's RAM, 4 hex digits.
    {"R7",     Command::ReadChecksum,    Shape::Value,  false},
    // "TTTTTT/WW/00": top address and data width in bits, both hex. A PLD has no
    // such details: status reply 00 alone, which the reader takes as a PLD.
    {"R9",     Command::ReadDetails,     Shape::Value,  false},
    // RAM start, RAM stop, device start: 6 hex digits (more when needed).
    {"RR",     Command::ReadRamStart,    Shape::Value,  false},
    {"RE",     Command::ReadRamStop,     Shape::Value,  false},
    {"RD",     Command::ReadDeviceStart, Shape::Value,  false},
    // "EVEN" or "ODD": which byte lane goes to the low data lines.
    {"RB",     Command::ReadLane,        Shape::Value,  false},
    // The six-digit bit-mode code SSGGWW in force.
    {"RM",     Command::ReadBitMode,     Shape::Value,  false},
    // "0K/NAME": K the device family digit (1-3 memory, 4 and 6 other, 5 PLD).
    {"RH",     Command::ReadKind,        Shape::Value,  false},
    // Security fuse setting as "0000" and 8 hex digits. The reader also decodes a
    // status from characters 3 and 4 of this reply, so they must read as 0.
    {"R3",     Command::ReadFuses,       Shape::Value,  false},
    // Identity: the unit's 8-digit serial number.
    {"R@",     Command::ReadIdentity,    Shape::Value,  false},
    // Failed and occupied socket masks of the last device operation, 2 hex digits.
    {"RF",     Command::ReadFailed,      Shape::Value,  false},
    {"RG",     Command::ReadOccupied,    Shape::Value,  false},
    // Pre-program check in force, decimal (0 none, 1 illegal bit, 2 empty). The
    // control program sends the argument unformatted ("PPR %d "); it is ignored.
    {"PPR",    Command::ReadPreCheck,    Shape::Value,  true},
    // Emulation state: "0" off, "1" on.
    {"M",      Command::ReadEmulation,   Shape::Value,  false},
    // Device operations: status 00, or the failure (01 program, 02 verify,
    // 03 illegal bit, 04 not empty, 05 connection, 0E vectors, 16 no vectors).
    {"P0",     Command::Program,         Shape::Status, false},
    {"P1",     Command::ProgramNoCheck,  Shape::Status, false},
    {"L",      Command::Load,            Shape::Status, false},
    {"V",      Command::Verify,          Shape::Status, false},
    {"E",      Command::EmptyCheck,      Shape::Status, false},
    {"T",      Command::VectorTest,      Shape::Status, false},
    // Settings: status 00, 0A for what the device or unit does not take, 13 for an
    // address outside the RAM or the device, 20 for a bit mode that does not fit.
    {"S0",     Command::SelectDevice,    Shape::Status, true},
    {"S1",     Command::SelectFormat,    Shape::Status, true},
    {"S3",     Command::SetFuses,        Shape::Status, true},
    {"S4",     Command::FillBlank,       Shape::Status, false},
    {"F",      Command::Fill,            Shape::Status, true},
    {"SS",     Command::SelectSocket,    Shape::Status, true},
    {"SM",     Command::SetBitMode,      Shape::Status, true},
    {"SBO",    Command::SetOddLane,      Shape::Status, false},
    {"SBE",    Command::SetEvenLane,     Shape::Status, false},
    {"SR",     Command::SetRamStart,     Shape::Status, true},
    {"SE",     Command::SetRamStop,      Shape::Status, true},
    {"SD",     Command::SetDeviceStart,  Shape::Status, true},
    {"SO",     Command::SetOffset,       Shape::Status, true},
    {"SQ",     Command::SetDestination,  Shape::Status, true},
    {"BM",     Command::BlockMove,       Shape::Status, false},
    {"PPS",    Command::SetPreCheck,     Shape::Status, true},
    {"M1",     Command::EmulationOn,     Shape::Status, false},
    {"M0",     Command::EmulationOff,    Shape::Status, false},
    // Download into the RAM window in the current format; the status follows the
    // data: 00, 08 data outside the window, 0B malformed data or lost bytes.
    {"I",      Command::Download,        Shape::Data,   false},
    {"O",      Command::Upload,          Shape::Stream, false},
    // Flash the image in RAM: 00, 1A an image that is not for this unit, 14 a
    // damaged image. On the model that takes "U" first, 00 opens the image stream.
    {"U",      Command::Update,          Shape::Status, false},
    {"Z",      Command::Local,           Shape::Local,  false},
    // The lettered model's return to remote mode after a device operation.
    {"REMOTE", Command::Remote,          Shape::Status, false},
};
// clang-format on

// nullptr for a word the programmer does not know (the model's unknown-word status).
const CommandSpec* FindCommand(const char* word);

}  // namespace sim
