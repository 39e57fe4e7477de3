/*
 * Turns device data text into a list of profiles and looks them up by code. LoadFile reads a file
 * whole and hands it to LoadText, which walks the manufacturer blocks and cuts out the entries;
 * what follows the "&" of an entry goes to ParseEntryTail for the code and the keys. Profiles
 * collect in m_profiles across loads, and the first one with a given code value stays. ParseHex
 * reads codes in entries and in lookups alike, so both compare as numbers.
 */
#include "sim/Profiles.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

bool IsHexDigit(char c) {
    // The cast matters: isxdigit is undefined for a negative char, which a byte of 0x80 or more
    // can be.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The character must have passed IsHexDigit; 'f' and 'F' both give 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

const char* DefaultFormats(DeviceClass kind) {
    // Fuse-map formats for logic, data formats for everything else.
    return kind == DeviceClass::Pld ? "0123HJK" : "456789ABCDEFGI";
}

// An unknown word returns false and leaves kind as it was, so ParseEntryTail can ignore the result
// and keep the default, an EPROM.
bool ParseKind(const std::string& word, DeviceClass& kind) {
    static const struct {
        const char* word;
        DeviceClass kind;
    } kinds[] = {{"eprom", DeviceClass::Eprom}, {"eeprom", DeviceClass::Eeprom},
                 {"flash", DeviceClass::Flash}, {"micro", DeviceClass::Micro},
                 {"pld", DeviceClass::Pld},     {"other", DeviceClass::Other}};
    for (const auto& entry : kinds) {
        if (word == entry.word) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

// The text between "&" and ";": the code, then the profile keys.
void ParseEntryTail(const std::string& tail, DeviceProfile& profile) {
    size_t pos = 0;
    while (pos < tail.size() && !IsHexDigit(tail[pos]))
        ++pos;
    size_t start = pos;
    // The code takes six digits at most. Of "06E0E5FF" the "FF" stays behind and is passed over
    // below as a word without "=".
    while (pos < tail.size() && pos - start < 6 && IsHexDigit(tail[pos]))
        ++pos;
    profile.code = tail.substr(start, pos - start);
    profile.codeValue = ParseHex(profile.code);

    bool formatsGiven = false;
    long links = -1;
    std::istringstream words(tail.substr(pos));
    std::string word;
    while (words >> word) {
        size_t eq = word.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = word.substr(0, eq);
        std::string value = word.substr(eq + 1);
        if (key == "kind") {
            ParseKind(value, profile.kind);
        } else if (key == "width") {
            int width = std::atoi(value.c_str());
            // Another number, or text that atoi reads as 0, leaves the default of 8.
            if (width == 8 || width == 16 || width == 32)
                profile.width = width;
        } else if (key == "top") {
            profile.top = ParseHex(value);
        } else if (key == "links") {
            links = std::atol(value.c_str());
        } else if (key == "io") {
            profile.formats = value;
            formatsGiven = true;
        } else if (key == "fuse") {
            profile.validFuses = ParseHex(value);
        }
    }
    // Settled after the loop because kind may follow the other keys. A PLD overrides any width and
    // top it was given: links=2048 gives top 2047, and so does a missing or non-positive count.
    if (profile.IsPld()) {
        profile.width = 8;
        profile.top = links > 0 ? static_cast<uint32_t>(links - 1) : 2047;
    }
    // The flag decides, not an empty string, so "io=" keeps an empty list.
    if (!formatsGiven)
        profile.formats = DefaultFormats(profile.kind);
}

}  // namespace

uint32_t ParseHex(const std::string& text, size_t* digits) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == '0' || text[pos] == 'x'))
        ++pos;
    uint32_t value = 0;
    while (pos < text.size() && IsHexDigit(text[pos])) {
        // More than eight significant digits push the highest ones out: 123456789 gives
        // 0x23456789.
        value = (value << 4) | static_cast<uint32_t>(HexValue(text[pos]));
        ++pos;
    }
    // The skipped zeros count as read, so "000" is a number and "" is not.
    if (digits)
        *digits = pos;
    return value;
}

uint64_t DeviceProfile::ImageBytes() const {
    // Widened before the addition, since a top of FFFFFFFF would wrap to 0 in 32 bits. A top of
    // FFFF at width 16 gives 65536 * 2 = 131072 bytes.
    return (static_cast<uint64_t>(top) + 1) * static_cast<uint64_t>(width / 8);
}

bool CProfileSet::LoadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read device profiles from '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    LoadText(text.str());
    return true;
}

void CProfileSet::LoadText(const std::string& text) {
    size_t pos = 0;
    const size_t end = text.size();
    auto skipLine = [&] {
        while (pos < end && text[pos] != '\n')
            ++pos;
        if (pos < end)
            ++pos;
    };
    while (pos < end) {
        if (text[pos] != '#') {
            skipLine();
            continue;
        }
        size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string::npos)
            lineEnd = end;
        std::string manufacturer = text.substr(pos + 1, lineEnd - pos - 1);
        while (!manufacturer.empty() &&
               (manufacturer.back() == ' ' || manufacturer.back() == '\r')) {
            manufacturer.pop_back();
        }
        pos = lineEnd;
        // Entries up to the "." that closes the block.
        while (pos < end) {
            while (pos < end && std::isspace(static_cast<unsigned char>(text[pos])))
                ++pos;
            if (pos >= end)
                break;
            // Tested where an entry would start, so a "." inside a name does not end the block.
            if (text[pos] == '.') {
                skipLine();
                break;
            }
            size_t amp = text.find_first_of("&;", pos);
            if (amp == std::string::npos) {
                pos = end;
                break;
            }
            if (text[amp] == ';') {  // an entry without a code ends the block
                pos = amp + 1;
                skipLine();
                break;
            }
            size_t semi = text.find(';', amp);
            // An entry that is never closed is dropped, and loading ends with it.
            if (semi == std::string::npos) {
                pos = end;
                break;
            }
            DeviceProfile profile;
            profile.manufacturer = manufacturer;
            profile.name = text.substr(pos, amp - pos);
            while (!profile.name.empty() && profile.name.back() == ' ')
                profile.name.pop_back();
            ParseEntryTail(text.substr(amp + 1, semi - amp - 1), profile);
            pos = semi + 1;
            // Find sees the profiles of earlier loads too, so text loaded first wins over later
            // text with the same code.
            if (!profile.code.empty() && !Find(profile.code)) {
                m_profiles.push_back(std::move(profile));
            }
        }
    }
}

// The whole string must be hex: "06E0G5" stops after 4 of 6 characters and finds nothing. The
// result points into m_profiles, so a later load can leave it dangling.
const DeviceProfile* CProfileSet::Find(const std::string& code) const {
    size_t digits = 0;
    uint32_t value = ParseHex(code, &digits);
    if (digits == 0 || digits != code.size())
        return nullptr;
    for (const DeviceProfile& profile : m_profiles) {
        if (profile.codeValue == value)
            return &profile;
    }
    return nullptr;
}

const char* CProfileSet::BuiltInText() {
    return "#INTEL\n"
           "27512-XX&06E0E5 kind=eprom width=8 top=FFFF;\n"
           "D27512-XX&06E1E5 kind=eprom width=8 top=FFFF;\n"
           ".\n"
           "#AMD\n"
           "PAL16L8&5F0001 kind=pld links=2048 fuse=1;\n"
           ".\n";
}

}  // namespace sim
