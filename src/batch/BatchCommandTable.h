#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "resources/CommandIds.h"

class CBatchProcessor;

namespace batch {

// What may follow a command word, in order. The interpreter, --check and the
// reference read a command's arguments from here, so they cannot disagree.
enum class Arg : uint8_t {
    None,
    Hex1,
    Hex2,
    Hex6,
    Hex8,
    Size6,         // a hex6 size, never 0: one less would wrap to the top of RAM
    FileName,      // "path", not empty
    SendFile,      // "path" of a file to send
    Directory,     // "directory"; "" is the current directory
    EditData,      // hexadecimal digits, two a byte
    FormatNumber,  // decimal, 0 to 20
    Digit,         // one decimal digit
    DigitIndex,    // a digit number, 0 to 7
    Word,          // letters
    Parity,        // E or O, optional
    Text,          // up to a closing quote
};

struct CBatchCommand;
using BatchHandler = void (CBatchProcessor::*)(const CBatchCommand& command, size_t argument);

// One command of the batch language. A line runs the command whose word is the
// longest one its first four letters start with, so that "OLC" takes every
// fourth letter but B and L.
struct CBatchCommand {
    std::string_view word;  // the letters tested, upper case
    Arg args[4];
    bool needsDevice;
    BatchHandler handler;
    const char* help;
    // The menu item that does what the command does: its name names the
    // command in the run log and the events, as the same item run from the menu.
    CommandId menuCommand = 0;
};

// The command table.
std::span<const CBatchCommand> BatchCommands();

// The first four characters of a command, upper-cased: what recognition reads.
std::string CommandWord(std::string_view line, size_t start);
// The command a word runs, or null.
const CBatchCommand* FindCommand(std::string_view word);
// An unknown word is refused for want of a device when every command that
// shares its longest known beginning needs one ("DX", "OLZZ"; not "OX", as OP
// needs none): the device is tested before the letters that did not match.
bool UnknownWordNeedsDevice(std::string_view word);
// The digits of a hexadecimal argument; 0 for any other.
int HexWidth(Arg arg);
// The arguments as the reference writes them ("hex6 hex6 hex2").
std::string ArgumentSyntax(const CBatchCommand& command);
// The word, its arguments and its help: "MEF hex6 hex6 hex2: fill RAM ...".
std::string CommandUsage(const CBatchCommand& command);

// Why the arguments at pos cannot be read at all, or empty: too many digits or
// no hexadecimal number in a hexadecimal argument, a size of 0, an empty file
// name. Such a line is not run; the run and --check both refuse it.
std::string ArgumentProblem(const CBatchCommand& command, std::string_view line, size_t pos);

}  // namespace batch
