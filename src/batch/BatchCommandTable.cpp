/*
 * Holds the table of batch commands and the functions that find a row in it, describe it and test
 * a line's arguments against it. A line's first letters go through CommandWord to FindCommand, and
 * the row found there then guides ArgumentProblem over the rest of the line. ArgumentSyntax and
 * CommandUsage build help text from the same rows, so a change to a row changes recognition,
 * argument test and help together. The rows are constant and no function here keeps state between
 * calls. Handlers are stored as member pointers and are not called here.
 */
#include "batch/BatchCommandTable.h"

#include "batch/BatchProcessor.h"
#include "batch/BatchSyntax.h"

#include <algorithm>
#include <optional>

namespace batch {

namespace {

using P = CBatchProcessor;
using A = Arg;

// Kinds that are written alike share a name: Size6 shows as hex6 although ArgumentProblem refuses
// a 0 there, and DigitIndex shows as d although it stops at 7. Text has a closing quote only,
// because the opening one is the command word itself.
const char* ArgumentName(Arg arg) {
    switch (arg) {
        case Arg::Hex1:
            return "hex1";
        case Arg::Hex2:
            return "hex2";
        case Arg::Hex6:
        case Arg::Size6:
            return "hex6";
        case Arg::Hex8:
            return "hex8";
        case Arg::FileName:
        case Arg::SendFile:
            return "\"file\"";
        case Arg::Directory:
            return "\"directory\"";
        case Arg::EditData:
            return "data";
        case Arg::FormatNumber:
            return "n";
        case Arg::Digit:
        case Arg::DigitIndex:
            return "d";
        case Arg::Word:
            return "word";
        case Arg::Parity:
            return "[E|O]";
        case Arg::Text:
            return "text\"";
        case Arg::None:
            break;
    }
    // None ends up here. The switch has no default, so a compiler that warns about unhandled
    // enumerators can point out a new kind without a name.
    return "";
}

}  // namespace

// A width of 0 doubles as "not hexadecimal", and ArgumentProblem branches on it. A new hexadecimal
// kind left out here would end the argument walk there without being read.
int HexWidth(Arg arg) {
    switch (arg) {
        case Arg::Hex1:
            return 1;
        case Arg::Hex2:
            return 2;
        case Arg::Hex6:
        case Arg::Size6:
            return 6;
        case Arg::Hex8:
            return 8;
        default:
            return 0;
    }
}

// Row order does not affect recognition, since FindCommand compares word lengths. Handlers shared
// by several rows may tell them apart by the letters of the word, as DeviceOperation and
// MemoryCheck do with the second one, so renaming a word means looking at its handler too.
// Argument slots a row leaves out become Arg::None because that enumerator is 0.
std::span<const CBatchCommand> BatchCommands() {
    // Recognition reads the letters of a word at fixed places; the longest word of
    // this table a line's letters start with is its command.
    static const CBatchCommand kCommands[] = {
        {"\"", {A::Text}, false, &P::DisplayMessage, "show the text with OK and Cancel"},
        {"DE", {}, true, &P::DeviceOperation, "empty check", kCmdEmptyCheck},
        {"DL",
         {},
         true,
         &P::DeviceOperation,
         "load the device into the programmer's RAM",
         kCmdLoad},
        {"DP",
         {},
         true,
         &P::DeviceOperation,
         "program, with serial numbers when serialisation is on",
         kCmdProgram},
        {"DS",
         {A::Hex6},
         true,
         &P::SelectDevice,
         "select the device by its six-digit code",
         kCmdSelectDevice},
        {"DT", {}, true, &P::DeviceOperation, "vector test", kCmdVectorTest},
        {"DV", {}, true, &P::DeviceOperation, "verify", kCmdVerify},
        {"FRF", {A::FormatNumber}, true, &P::TransferParameter, "I/O format by number"},
        {"FRR", {A::Hex6}, true, &P::TransferParameter, "RAM start of the next receive"},
        {"FRS", {A::Size6}, true, &P::TransferParameter, "size of the next receive"},
        {"FRP", {A::Hex6}, true, &P::TransferParameter, "RAM stop of the next receive"},
        {"FRO", {A::Hex8}, true, &P::TransferParameter, "offset of the next receive"},
        {"FR",
         {A::FileName},
         true,
         &P::ReceiveFile,
         "receive the RAM area into the file",
         kCmdReceiveFile},
        {"FSF", {A::FormatNumber}, true, &P::TransferParameter, "I/O format by number"},
        {"FSR", {A::Hex6}, true, &P::TransferParameter, "RAM start of the next send"},
        {"FSS", {A::Size6}, true, &P::TransferParameter, "size of the next send"},
        {"FSP", {A::Hex6}, true, &P::TransferParameter, "RAM stop of the next send"},
        {"FSO", {A::Hex8}, true, &P::TransferParameter, "offset of the next send"},
        {"FS",
         {A::SendFile},
         true,
         &P::SendFile,
         "send the file into the programmer's RAM",
         kCmdSendFile},
        {"MC", {}, true, &P::MemoryCheck, "CRC (not for PLDs)", kCmdCrc},
        {"MH", {}, true, &P::MemoryCheck, "checksum", kCmdChecksum},
        {"MO", {}, true, &P::MemoryCheck, "open link count (PLDs only)", kCmdLinkCount},
        {"ML",
         {A::Hex6, A::Hex6, A::Hex6},
         true,
         &P::Limits,
         "memory limits: RAM start, device start, device stop",
         kCmdLimits},
        {"MEF",
         {A::Hex6, A::Hex6, A::Hex2},
         true,
         &P::Fill,
         "fill RAM from start to stop with a value",
         kCmdFill},
        {"MEU", {}, true, &P::FillUnprogrammed, "fill RAM with the unprogrammed state", kCmdFill},
        {"ME",
         {A::Hex6, A::EditData},
         true,
         &P::EditMemory,
         "write bytes into RAM at an address",
         kCmdEditMemory},
        {"OD",
         {A::Directory},
         true,
         &P::DataFile,
         "read the device data file from the directory",
         kCmdDataFiles},
        {"OP",
         {A::Word},
         false,
         &P::PreCheck,
         "pre-program check: NONE, BIT or EMPTY",
         kCmdProgramChecks},
        {"OM",
         {A::Hex1, A::Hex1, A::Hex2, A::Parity},
         true,
         &P::BitMode,
         "bit mode: devices a set, gangs, width, even or odd",
         kCmdBitMode},
        {"OS", {A::Hex8}, true, &P::SecurityFuse, "security fuse mask", kCmdSecurityFuse},
        {"OL0", {}, true, &P::SerialisationSwitch, "serialisation off", kCmdSerialisation},
        {"OL1", {}, true, &P::SerialisationSwitch, "serialisation on", kCmdSerialisation},
        {"OLAD",
         {},
         true,
         &P::SerialStorageType,
         "serial numbers stored as ASCII decimal",
         kCmdSerialisation},
        {"OLAH",
         {},
         true,
         &P::SerialStorageType,
         "serial numbers stored as ASCII hex",
         kCmdSerialisation},
        {"OLBD",
         {},
         true,
         &P::SerialStorageType,
         "serial numbers stored as BCD",
         kCmdSerialisation},
        {"OLBH",
         {},
         true,
         &P::SerialStorageType,
         "serial numbers stored as hex",
         kCmdSerialisation},
        {"OLBU",
         {A::Digit},
         true,
         &P::SerialBytesUsed,
         "bytes a serial number takes",
         kCmdSerialisation},
        {"OLNV", {A::Hex8}, true, &P::SerialNextValue, "the next serial number", kCmdSerialisation},
        {"OLC",
         {A::DigitIndex, A::Hex8},
         true,
         &P::SerialDigitAddress,
         "address of one digit",
         kCmdSerialisation},
        {"OLCB",
         {},
         true,
         &P::SerialEndian,
         "digit addresses descending from digit 0's",
         kCmdSerialisation},
        {"OLCL",
         {},
         true,
         &P::SerialEndian,
         "digit addresses ascending from digit 0's",
         kCmdSerialisation},
        {"OLSS",
         {},
         true,
         &P::SerialSocketPlacement,
         "every socket the same number",
         kCmdSerialisation},
        {"OLSU",
         {},
         true,
         &P::SerialSocketPlacement,
         "every socket its own number",
         kCmdSerialisation},
        {"OLSO",
         {A::Digit},
         true,
         &P::SerialSocketPlacement,
         "only the socket given has a number",
         kCmdSerialisation},
        {"Z0", {}, false, &P::Local, "programmer to local mode"},
        {"Z1", {}, false, &P::Reconnect, "reconnect, and select the current device again"},
    };
    // The array is static, so the span and the row pointers FindCommand hands out stay valid after
    // the call.
    return kCommands;
}

// Blanks are not skipped, so start must already be at the first letter. A line with fewer than
// four characters left gives a shorter word, and a start at or past the end gives an empty one.
std::string CommandWord(std::string_view line, size_t start) {
    std::string word;
    for (size_t i = start; i < line.size() && i < start + 4; ++i)
        word += Upper(line[i]);
    return word;
}

// A row matches when its whole word begins the given one, and the longest match wins. "FRX1"
// matches FR alone and receives a file, while "MEF0" matches both ME and MEF and becomes a fill,
// so an edit address starting with F needs a blank after ME. A lone "D" contains no complete row
// word and gives null.
const CBatchCommand* FindCommand(std::string_view word) {
    const CBatchCommand* found = nullptr;
    for (const CBatchCommand& command : BatchCommands())
        if (word.starts_with(command.word) && (!found || command.word.size() > found->word.size()))
            found = &command;
    return found;
}

// The first pass measures the longest beginning the word shares with a row, the second looks for a
// row with that beginning that runs without a device. For "MX" one letter is shared and the M rows
// all need a device, so the result is true; for "ZZ" the Z rows need none, so it is false.
bool UnknownWordNeedsDevice(std::string_view word) {
    size_t known = 0;
    for (const CBatchCommand& command : BatchCommands()) {
        size_t shared = 0;
        while (shared < word.size() && shared < command.word.size() &&
               word[shared] == command.word[shared])
            ++shared;
        known = std::max(known, shared);
    }
    // Not even the first letter is known, or the word is empty, so there is no group of commands
    // to judge by.
    if (known == 0)
        return false;
    for (const CBatchCommand& command : BatchCommands())
        if (command.word.starts_with(word.substr(0, known)) && !command.needsDevice)
            return false;
    return true;
}

// The first None ends the list, so a row must fill its slots from the front. OM uses all four and
// has no None, and there the end of the array stops the loop: "hex1 hex1 hex2 [E|O]".
std::string ArgumentSyntax(const CBatchCommand& command) {
    std::string syntax;
    for (const Arg arg : command.args) {
        if (arg == Arg::None)
            break;
        if (!syntax.empty())
            syntax += ' ';
        syntax += ArgumentName(arg);
    }
    return syntax;
}

// A command without arguments gets no gap either, so DE reads "DE: empty check".
std::string CommandUsage(const CBatchCommand& command) {
    const std::string syntax = ArgumentSyntax(command);
    // The display message's quote opens its text: no blank between them.
    const char* gap = syntax.empty() || command.word == "\"" ? "" : " ";
    return std::string(command.word) + gap + syntax + ": " + command.help;
}

// pos is a copy, so the caller's position stays put and the handler reads the arguments again from
// the start. The walk stops at the first problem, and an empty result means only that nothing
// tested here was wrong.
std::string ArgumentProblem(const CBatchCommand& command, std::string_view line, size_t pos) {
    int number = 0;
    for (const Arg arg : command.args) {
        ++number;
        // Each pass relies on the reader having moved pos past the field, so that the next
        // argument starts where this one ended.
        if (const int width = HexWidth(arg)) {
            std::string why;
            const std::optional<std::string> field = ReadHexArgument(line, pos, width, why);
            if (!field)
                return "argument " + std::to_string(number) + " " + why;
            // Only sizes refuse 0; a RAM start of 0 is a plain Hex6 and passes.
            if (arg == Arg::Size6 && HexValue(*field) == 0)
                return "a size of 0";
            continue;
        }
        if (arg == Arg::FileName || arg == Arg::SendFile) {
            std::string name;
            // Only a properly quoted but empty name is refused here. A missing or unclosed quote
            // gives no problem and is left to the command.
            if (ReadQuotedName(line, pos, name) == QuotedName::Ok && name.empty())
                return "empty file name";
            return {};
        }
        // The digit is stepped over rather than ending the walk, so the address behind it is
        // tested too: in "OLC3 1000" the 3 is passed and 1000 is then read as Hex8.
        if (arg == Arg::DigitIndex) {
            pos = SkipBlanks(line, pos);
            if (pos >= line.size() || line[pos] < '0' || line[pos] > '7')
                return {};  // the command's own error box
            ++pos;
            continue;
        }
        // The remaining kinds are not judged here, and nothing behind them is looked at. In OM the
        // three hexadecimal fields have been tested by the time Parity ends the walk.
        return {};
    }
    return {};
}

}  // namespace batch
