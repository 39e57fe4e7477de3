/*
 * Turns setup text into values, fault descriptions into Fault entries and sizes into byte counts,
 * and words the message for an unknown model. Both parsers read numbers through ParseNumber and
 * leave their result untouched when they return false.
 */
#include "sim/Options.h"

#include <cctype>
#include <cstdlib>

#include "sim/Models.h"

namespace sim {

namespace {

bool ParseNumber(const std::string& text, int base, uint32_t& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    unsigned long long number = std::strtoull(text.c_str(), &end, base);
    // strtoull wraps negatives, so -18446744073709551615 would come out as 1 and pass the range
    // test; a leading minus is therefore refused by itself. Overflow yields the largest value and
    // fails the range test.
    if (*end != '\0' || number > 0xFFFFFFFFull || text[0] == '-')
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// Empty fields are kept and there is at least one part, so parts[0] exists even for empty text. In
// the last round pos - start is huge and substr cuts it at the end.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(separator, start);
        parts.push_back(text.substr(start, pos - start));
        if (pos == std::string::npos)
            return parts;
        start = pos + 1;
    }
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool ParseFault(const std::string& text, std::vector<Fault>& faults, std::string& error) {
    // kind, whether it names commands, whether the number is required, default
    static const struct {
        const char* name;
        Fault::Kind kind;
        bool commands;
        bool needsNumber;
        uint32_t defaultCount;
    } kinds[] = {
        {"silence", Fault::Kind::SilenceAfter, true, true, 0},
        {"hangup", Fault::Kind::HangUp, false, true, 0},
        {"garbage", Fault::Kind::Garbage, true, false, 16},
        {"overlong", Fault::Kind::Overlong, true, false, 9000},
        {"status", Fault::Kind::Status, true, true, 0},
        {"socket-fail", Fault::Kind::SocketFail, false, true, 0},
        {"not-empty", Fault::Kind::NotEmpty, false, false, 0},
        {"trickle", Fault::Kind::Trickle, false, true, 0},
        {"no-answer", Fault::Kind::NoAnswer, true, false, 0},
        {"stall", Fault::Kind::Stall, false, true, 0},
    };
    std::vector<std::string> parts = Split(text, ':');
    for (const auto& entry : kinds) {
        if (parts[0] != entry.name)
            continue;
        // Kinds that name commands have them in field 1 and the number in field 2, as in
        // silence:R6:3. For the others the number is field 1, as in hangup:100. Leaving out an
        // optional number, as in garbage:R6, keeps the default, here 16.
        size_t numberIndex = entry.commands ? 2 : 1;
        if (parts.size() > numberIndex + 1 || (entry.commands && parts.size() < 2)) {
            error = "fault '" + text + "': wrong number of fields";
            return false;
        }
        Fault fault{entry.kind, "", entry.defaultCount};
        if (parts.size() > numberIndex) {
            int base = entry.kind == Fault::Kind::Status ? 16 : 10;
            if (!ParseNumber(parts[numberIndex], base, fault.count)) {
                error = "fault '" + text + "': bad number '" + parts[numberIndex] + "'";
                return false;
            }
        } else if (entry.needsNumber) {
            error = "fault '" + text + "': a number is needed";
            return false;
        }
        if (entry.kind == Fault::Kind::Status && fault.count > 0xFF) {
            error = "fault '" + text + "': a status has two hex digits";
            return false;
        }
        if (!entry.commands) {
            faults.push_back(fault);
            return true;
        }
        // The checks are done by now, so a bad text appends nothing. The commands share one count,
        // and an empty field gives "", which stands for any command.
        for (const std::string& command : Split(parts[1], ',')) {
            fault.command = Upper(command);
            faults.push_back(fault);
        }
        return true;
    }
    error = "unknown fault '" + parts[0] + "'";
    return false;
}

bool ParseSize(const std::string& text, uint32_t& size) {
    if (text.empty())
        return false;
    uint64_t factor = 1;
    std::string digits = text;
    char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    if (last == 'K' || last == 'M') {
        factor = last == 'K' ? 1024 : 1024 * 1024;
        digits.pop_back();
    }
    uint32_t value = 0;
    // A bare 0x is too short to count as hex and then fails as decimal.
    bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (!ParseNumber(hex ? digits.substr(2) : digits, hex ? 16 : 10, value))
        return false;
    // The product is 64 bits wide, so 4097M is refused as too large instead of wrapping to 1M.
    // 256M is exactly the limit and passes.
    uint64_t total = value * factor;
    if (total == 0 || total > 0x10000000ull)
        return false;  // up to 256 MiB
    size = static_cast<uint32_t>(total);
    return true;
}

std::string UnknownModelText(const std::string& model) {
    std::string text = "unknown model '" + model + "' (one of";
    const char* separator = " ";
    for (const ModelInfo& info : Models()) {
        text += separator;
        text += info.name;
        separator = ", ";
    }
    return text + ")";
}

}  // namespace sim
