/*
 * Guesses which entry of the format table fits a file, first from its content and then from its
 * extension. GuessSendFormat reads the start of the file and hands it to GuessFormatFromContent;
 * when that finds nothing, or the file cannot be opened, GuessFormatFromName decides. The content
 * tests recognise text layouts, so plain binary and POF files are found by extension alone.
 * ParseFormatName stands apart and matches a typed name or code against the table. No state is
 * kept between calls.
 */
#include "transfer/FormatGuess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "catalogue/IoFormatTable.h"

namespace {

// Table indices of the formats a file can be recognised as.
constexpr size_t kJedec = 0;
constexpr size_t kIntel16 = 4;
constexpr size_t kMotorola = 5;
constexpr size_t kAsciiHexSpace = 9;
constexpr size_t kTolmBinary = 10;
constexpr size_t kBinary = 13;
constexpr size_t kPof = 17;
constexpr size_t kIntel32 = 18;

// Also the mark of a cut-off head: GuessFormatFromContent takes a head of exactly this size as
// truncated, so reader and test must share this constant.
constexpr size_t kHeadSize = 64 * 1024;

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The number of records in head when every line that is not empty is one by
// isRecord, else 0.
template <typename IsRecord>
size_t RecordLines(std::string_view head, IsRecord isRecord) {
    size_t records = 0;
    size_t pos = 0;
    while (pos < head.size()) {
        // CR LF yields an empty line between the two characters, which is skipped below, so all
        // three line endings work.
        size_t end = head.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = head.size();
        std::string_view line = head.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty())
            continue;
        if (!isRecord(line))
            return 0;
        ++records;
    }
    return records;
}

// Lines of ":LLAAAATT..." records; the kind of the extended address records
// decides between the segment and the linear variant.
std::optional<size_t> IntelHex(std::string_view head) {
    bool linear = false;
    const size_t records = RecordLines(head, [&linear](std::string_view line) {
        // Eleven characters are the colon plus length, address, type and checksum of a record
        // without data, as in ":00000001FF". The size test must come before begin() + 11 is
        // formed.
        if (line[0] != ':' || line.size() < 11 ||
            !std::all_of(line.begin() + 1, line.begin() + 11, IsHex))
            return false;
        // Columns 7 and 8 hold the record type: in ":020000040001F9" they are "04", an extended
        // linear address, which selects kIntel32. Without such a record the answer stays kIntel16.
        if (line[7] == '0' && line[8] == '4')
            linear = true;
        return true;
    });
    if (records == 0)
        return std::nullopt;
    return linear ? kIntel32 : kIntel16;
}

bool SRecords(std::string_view head) {
    return RecordLines(head, [](std::string_view line) {
               return line.size() >= 4 && (line[0] == 'S' || line[0] == 's') && line[1] >= '0' &&
                      line[1] <= '9' && IsHex(line[2]) && IsHex(line[3]);
           }) > 0;
}

bool AsciiHexSpace(std::string_view head) {
    // Pairs of hex digits with spaces between, perhaps framed by STX/ETX and
    // address marks ("$A0000,").
    size_t pairs = 0;
    size_t i = 0;
    while (i < head.size()) {
        const char c = head[i];
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\x02' || c == '\x03') {
            ++i;
            continue;
        }
        // An address mark is skipped up to its comma or line end. The extra step may leave i one
        // past the size, which also ends the loop.
        if (c == '$' || c == '%') {
            while (i < head.size() && head[i] != ',' && head[i] != '\n')
                ++i;
            ++i;
            continue;
        }
        // A pair must not be followed by a third hex digit: "4F 20" counts as two pairs, while
        // "4F20" makes the whole head fail.
        if (i + 1 < head.size() && IsHex(c) && IsHex(head[i + 1]) &&
            (i + 2 == head.size() || !IsHex(head[i + 2]))) {
            ++pairs;
            i += 2;
            continue;
        }
        return false;
    }
    return pairs > 0;
}

bool Jedec(std::string_view head) {
    // STX, a design note, then "*"-terminated fields such as QF, F, L, C.
    const size_t stx = head.find('\x02');
    // npos is the largest size_t, so a missing STX fails here too.
    if (stx > 16)  // npos included
        return false;
    std::string_view rest = head.substr(stx + 1);
    return rest.find('*') != std::string_view::npos;
}

}  // namespace

std::optional<size_t> GuessFormatFromContent(std::string_view head) {
    size_t start = 0;
    while (start < head.size() && std::isspace(static_cast<unsigned char>(head[start])))
        ++start;
    std::string_view text = head.substr(start);
    if (text.empty())
        return std::nullopt;
    // Tested before ASCII hex because both may start with STX; the "*" tells them apart.
    if (Jedec(head))
        return kJedec;
    // A head cut off in the middle of a line leaves its last line unfinished.
    if (head.size() == kHeadSize) {
        // One unfinished record would make RecordLines return 0 for the whole head, so the text
        // ends at its last newline.
        const size_t lastLine = text.find_last_of('\n');
        if (lastLine != std::string_view::npos)
            text = text.substr(0, lastLine + 1);
    }
    // A leading colon settles the matter: if the records are malformed the result is nullopt and
    // no other layout is tried.
    if (text[0] == ':')
        return IntelHex(text);
    if ((text[0] == 'S' || text[0] == 's') && SRecords(text))
        return kMotorola;
    if (AsciiHexSpace(text))
        return kAsciiHexSpace;
    return std::nullopt;
}

std::optional<size_t> GuessFormatFromName(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".hex" gives nullopt, "a.b.S19" gives
    // "s19".
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    const std::string extension = Lower(name.substr(dot + 1));
    static const struct {
        const char* extension;
        size_t format;
    } kExtensions[] = {
        {"tbn", kTolmBinary}, {"int", kIntel16},  {"ihx", kIntel16},  {"hex", kIntel32},
        {"src", kMotorola},   {"s19", kMotorola}, {"s28", kMotorola}, {"s37", kMotorola},
        {"srec", kMotorola},  {"mot", kMotorola}, {"bin", kBinary},   {"jed", kJedec},
        {"jdc", kJedec},      {"pof", kPof},
    };
    for (const auto& entry : kExtensions)
        if (extension == entry.extension)
            return entry.format;
    return std::nullopt;
}

std::optional<size_t> GuessSendFormat(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string head(kHeadSize, '\0');
        ssize_t n = 0;
        size_t got = 0;
        // A read may return less than asked, so it repeats until the buffer is full or a read
        // returns 0 or fails; what arrived by then is still judged.
        while (got < head.size() && (n = ::read(fd, head.data() + got, head.size() - got)) > 0)
            got += static_cast<size_t>(n);
        ::close(fd);
        // Drops the zero padding, which would otherwise count as content and make a short file
        // look cut off.
        head.resize(got);
        if (std::optional<size_t> format = GuessFormatFromContent(head))
            return format;
    }
    return GuessFormatFromName(path);
}

std::optional<size_t> ParseFormatName(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Names are tried over the whole table before codes, so a one-character name would win over an
    // equal code.
    for (size_t i = 0; i < CIoFormatTable::kCount; ++i)
        if (Lower(text) == Lower(CIoFormatTable::Name(i)))
            return i;
    if (text.size() == 1) {
        const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        for (size_t i = 0; i < CIoFormatTable::kCount; ++i)
            if (CIoFormatTable::Code(i)[0] == code)
                return i;
    }
    return std::nullopt;
}
