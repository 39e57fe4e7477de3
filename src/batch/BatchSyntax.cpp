#include "batch/BatchSyntax.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace batch {

size_t SkipBlanks(std::string_view line, size_t pos) {
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    return pos;
}

CBatchLine ParseLine(std::string_view raw, bool hadNewline) {
    CBatchLine line;
    // A file written on another system ends its lines in CR LF; the CR is no part
    // of a path or a value.
    if (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    // Measured before the comment is cut, so a long comment counts towards the limit, while the CR
    // removed above does not.
    if (raw.size() > kLineRoom) {
        line.kind = CBatchLine::Kind::Error;
        line.text = std::string(raw);
        line.error = "line longer than " + std::to_string(kLineRoom) + " characters";
        return line;
    }
    std::string text(raw);
    if (hadNewline)
        text += '\n';
    const size_t start = SkipBlanks(text, 0);
    text.erase(0, start);
    // The first semicolon cuts wherever it stands, inside quotes too, and takes the newline with
    // it. Only spaces before it are trimmed; a tab stays.
    if (const size_t cut = text.find(';'); cut != std::string::npos) {
        size_t end = cut;
        while (end > 0 && text[end - 1] == ' ')
            --end;
        text.resize(end);
    }
    if (SkipBlanks(text, 0) == text.size())
        return line;
    line.text = text;
    // Tested before the prefix, which would otherwise take the "!" as a prompt flag. The quote
    // must follow directly.
    if (text.size() >= 2 && text[0] == '!' && text[1] == '"') {
        line.kind = CBatchLine::Kind::PromptDefinition;
        return line;
    }
    size_t pos = 0;
    if (text[pos] == '!') {
        line.prompt = true;
        pos = SkipBlanks(text, pos + 1);
    }
    uint64_t count = 0;
    bool tooLarge = false;
    const size_t digits = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        count = count * 10 + static_cast<uint64_t>(text[pos] - '0');
        // Clamping keeps the next step at 10000009 or less, so no number of digits can overflow
        // the counter. The loop still runs on, so that the error can quote the whole number.
        if (count > kMaxRepeat) {
            tooLarge = true;
            count = kMaxRepeat;
        }
        ++pos;
    }
    if (tooLarge) {
        line.kind = CBatchLine::Kind::Error;
        line.error = "repeat count " + text.substr(digits, pos - digits) + " is larger than " +
                     std::to_string(kMaxRepeat);
        return line;
    }
    pos = SkipBlanks(text, pos);
    if (pos < text.size() && text[pos] == '!') {
        line.prompt = true;
        pos = SkipBlanks(text, pos + 1);
    }
    line.repeat = count == 0 ? 1 : static_cast<uint32_t>(count);
    // May equal text.size() when the line holds only a prefix, such as "5".
    line.command = pos;
    line.kind = CBatchLine::Kind::Command;
    return line;
}

// With width 4, "00001F" leaves the digits "1F" and gives "001F". A missing or non-hexadecimal
// argument gives all zeros, with pos moved past the blanks only. On nullopt pos stays at the start
// of the argument.
std::optional<std::string> ParseHexField(std::string_view line, size_t& pos, int width) {
    pos = SkipBlanks(line, pos);
    const std::string zeros(static_cast<size_t>(width), '0');
    if (pos >= line.size() || !IsHexDigit(line[pos]))
        return zeros;
    std::string digits;
    size_t at = pos;
    while (at < line.size() && line[at] == '0')
        ++at;
    while (at < line.size() && IsHexDigit(line[at])) {
        digits += Upper(line[at]);
        ++at;
    }
    if (digits.size() > static_cast<size_t>(width))
        return std::nullopt;
    // The rest of the argument up to the next white space belongs to it.
    while (at < line.size() && !IsBlank(line[at]))
        ++at;
    pos = at;
    return zeros.substr(digits.size()) + digits;
}

std::optional<std::string> ReadHexArgument(std::string_view line, size_t& pos, int width,
                                           std::string& why) {
    const size_t at = SkipBlanks(line, pos);
    if (at < line.size() && !IsHexDigit(line[at])) {
        why = "is not hexadecimal";
        return std::nullopt;
    }
    std::optional<std::string> field = ParseHexField(line, pos, width);
    if (!field)
        why = "has more than " + std::to_string(width) + " hexadecimal digits";
    return field;
}

std::string ReadEditData(std::string_view line, size_t pos, std::string& digits) {
    digits.clear();
    pos = SkipBlanks(line, pos);
    while (pos < line.size() && IsHexDigit(line[pos]) && digits.size() < kLineRoom)
        digits += Upper(line[pos++]);
    if (digits.empty())
        return "no edit data";
    if (digits.size() % 2 != 0)
        return "edit data with an odd number of digits";
    return {};
}

CBatchFileReader::CBatchFileReader(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        m_problem = std::strerror(EISDIR);
        return;
    }
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        m_problem = std::strerror(errno);
}

std::string BatchFileUnreadable(const std::string& path) {
    const CBatchFileReader reader(path);
    return reader.Problem().empty() ? std::string()
                                    : "the batch file cannot be read: " + reader.Problem();
}

CBatchFileReader::~CBatchFileReader() {
    if (m_file)
        (void)std::fclose(m_file);  // read only: nothing is lost
}

bool CBatchFileReader::Next(std::string& raw, bool& hadNewline) {
    raw.clear();
    hadNewline = false;
    if (!m_file)
        return false;
    int c;
    while ((c = std::getc(m_file)) != EOF) {
        if (c == '\n') {
            hadNewline = true;
            return true;
        }
        if (raw.size() <= kLineRoom)
            raw += static_cast<char>(c);
    }
    if (std::ferror(m_file)) {
        m_problem = std::strerror(errno);
        return false;
    }
    return !raw.empty();
}

std::string ShownText(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

unsigned ReadFormatNumber(std::string_view line, size_t pos) {
    pos = SkipBlanks(line, pos);
    unsigned number = 0;
    for (int digits = 0; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '9';
         ++digits)
        number = number * 10 + static_cast<unsigned>(line[pos++] - '0');
    return number;
}

// Expects hexadecimal digits only and does not check them; beyond eight digits the high ones are
// shifted out. "1F" gives 1 * 16 + 15 = 31.
uint32_t HexValue(std::string_view digits) {
    uint32_t value = 0;
    for (const char c : digits) {
        const char u = Upper(c);
        value = value * 16 + static_cast<uint32_t>(u <= '9' ? u - '0' : u - 'A' + 10);
    }
    return value;
}

// The closing quote must come while name is still shorter than limit, so the longest name has
// limit - 1 characters. An empty pair of quotes is Ok with an empty name. On NotClosed, name holds
// what was read so far.
QuotedName ReadQuotedName(std::string_view line, size_t pos, std::string& name, size_t limit) {
    name.clear();
    pos = SkipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != '"')
        return QuotedName::NoOpeningQuote;
    ++pos;
    while (pos < line.size() && name.size() < limit) {
        // Unsigned, because a signed char above 0x7F would be negative and fail the control
        // character test below.
        const auto c = static_cast<unsigned char>(line[pos]);
        if (c == '"')
            return QuotedName::Ok;
        if (c < 0x20 || c == 0x7F)
            return QuotedName::NotClosed;
        name += static_cast<char>(c);
        ++pos;
    }
    return QuotedName::NotClosed;
}

namespace {

// Up to the end, a closing quote or (when stopAtMark) "%1"; "\n" is a line break.
std::string PromptText(std::string_view text, size_t& pos, bool stopAtMark, bool& atMark) {
    std::string out;
    atMark = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"' || c == '\n')
            break;
        if (stopAtMark && c == '%' && pos + 1 < text.size() && text[pos + 1] == '1') {
            atMark = true;
            // Leaves pos behind the mark, where the caller's next call reads the suffix.
            pos += 2;
            return out;
        }
        if (c == '\\' && pos + 1 < text.size() && text[pos + 1] == 'n') {
            out += '\n';
            pos += 2;
            continue;
        }
        out += c;
        ++pos;
    }
    return out;
}

}  // namespace

// Expects text that ParseLine marked as PromptDefinition. !"Place %1 here" gives the prefix "Place
// ", the suffix " here" and numbered set; without the mark all the text is prefix.
CPromptDefinition ParsePromptDefinition(std::string_view text) {
    CPromptDefinition definition;
    if (text.size() >= 3 && text.substr(0, 3) == "!\"\"") {
        definition.prefix = kDefaultPromptPrefix;
        definition.suffix = kDefaultPromptSuffix;
        definition.numbered = true;
        return definition;
    }
    size_t pos = 2;
    bool atMark = false;
    definition.prefix = PromptText(text, pos, true, atMark);
    if (atMark) {
        definition.numbered = true;
        bool unused = false;
        // No stop at a mark this time, so a second "%1" stays in the suffix as plain text.
        definition.suffix = PromptText(text, pos, false, unused);
    }
    return definition;
}

std::string DecodeDisplayText(std::string_view text, int& beeps) {
    std::string out;
    beeps = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"')
            break;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size())
            break;
        // Upper makes "\n" and "\N" the same escape. An unknown escape drops both its characters.
        switch (Upper(text[pos++])) {
            case '"':
                out += '"';
                break;
            case '\'':
                out += '\'';
                break;
            case '?':
                out += '?';
                break;
            case '\\':
                out += '\\';
                break;
            case 'B':
                out += '\b';
                break;
            case 'F':
                out += '\f';
                break;
            case 'N':
                out += '\n';
                break;
            case 'R':
                out += '\r';
                break;
            case 'T':
                out += '\t';
                break;
            case 'V':
                out += '\v';
                break;
            case 'A':
                ++beeps;
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace batch
