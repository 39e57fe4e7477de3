#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The text rules of a batch file, apart from running anything, so that the
// interpreter, the checker and the fuzz target read a line the same way.
namespace batch {

// Room of the line buffer: 259 characters and the terminator.
inline constexpr size_t kLineRoom = 259;
// A repeat count above this is refused: the run would outlast any shift, and a
// larger one no longer fits the counter.
inline constexpr uint32_t kMaxRepeat = 1000000;

// One line of the file after the comment cut and the prefix.
struct CBatchLine {
    enum class Kind { Empty, PromptDefinition, Command, Error };
    Kind kind = Kind::Empty;
    std::string text;     // the line as run: after the cut, newline kept
    size_t command = 0;   // where the command word starts in text
    uint32_t repeat = 1;  // 1 to kMaxRepeat
    bool prompt = false;  // "!" before or after the count
    std::string error;    // why the line cannot run (Kind::Error)
};

// Cuts, trims and reads the prefix of one line as read from the file (without
// its line end; hadNewline says whether one followed). A line longer than the
// buffer or a repeat count that does not fit is an Error, not two commands.
CBatchLine ParseLine(std::string_view raw, bool hadNewline);

// ParseHexField: one hexadecimal argument as exactly width upper-case digits;
// pos moves past it. nullopt when the argument has more significant digits than
// width: keeping only the first ones would address another place.
std::optional<std::string> ParseHexField(std::string_view line, size_t& pos, int width);
// ParseHexField for an argument of a command: nullopt with why ("has more than
// 6 hexadecimal digits", "is not hexadecimal") for a field that cannot be read.
// A field that is missing altogether reads as zeros; one that starts with some
// other character is a typing error, not a 0.
std::optional<std::string> ReadHexArgument(std::string_view line, size_t& pos, int width,
                                           std::string& why);
// Why the edit data at pos cannot be written ("no edit data", "edit data with
// an odd number of digits"), or empty; digits gets the data, upper-cased.
std::string ReadEditData(std::string_view line, size_t pos, std::string& digits);
// An I/O format number: up to three decimal digits after white space, none
// reading as 0.
unsigned ReadFormatNumber(std::string_view line, size_t pos);
// The value of a ParseHexField result.
uint32_t HexValue(std::string_view digits);

// A double-quoted file name at pos (after white space): Ok with the name, or the
// reason it is not one. Bytes above 0x7F are part of a name (UTF-8 paths).
enum class QuotedName { Ok, NoOpeningQuote, NotClosed };
QuotedName ReadQuotedName(std::string_view line, size_t pos, std::string& name, size_t limit = 260);

// A batch file, line by line. At most kLineRoom + 1 characters of a line are
// kept: enough for the longest line and its CR, and for a longer one to be told
// as one; the rest is read past and dropped, so a line without an end cannot
// fill the memory.
// Why a batch file cannot be run at all ("the batch file cannot be read: No
// such file or directory"), or empty: what both programs say before anything is
// connected.
std::string BatchFileUnreadable(const std::string& path);

class CBatchFileReader {
public:
    explicit CBatchFileReader(const std::string& path);
    ~CBatchFileReader();
    CBatchFileReader(const CBatchFileReader&) = delete;
    CBatchFileReader& operator=(const CBatchFileReader&) = delete;

    // Why the file cannot be read, or empty.
    const std::string& Problem() const { return m_problem; }
    // The next line without its newline; false at the end of the file or once
    // it could not be read further (Problem then says why).
    bool Next(std::string& raw, bool& hadNewline);

private:
    FILE* m_file = nullptr;
    std::string m_problem;
};

// A line or a word of one as a diagnostic shows it: control bytes (a NUL
// included) as \xNN, so that nothing after them is lost or reaches a terminal.
std::string ShownText(std::string_view text);

// A prompt definition ("!" and a double quote at text's start).
struct CPromptDefinition {
    std::string prefix;
    std::string suffix;
    bool numbered = false;
};
CPromptDefinition ParsePromptDefinition(std::string_view text);
inline const char* const kDefaultPromptPrefix = "Insert device ";
inline const char* const kDefaultPromptSuffix = "\ninto programmer socket";

// The text of a display-message command from after its opening quote; beep
// counts the \a escapes.
std::string DecodeDisplayText(std::string_view text, int& beeps);

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
inline bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
size_t SkipBlanks(std::string_view line, size_t pos);

}  // namespace batch
