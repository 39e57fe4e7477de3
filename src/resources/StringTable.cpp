/*
 * Looks up numbered texts in a constant table and formats them printf-style. Lookups go through
 * Find, a binary search, and both format functions end in FormatV, which sets the length limit. A
 * number without an entry gives an empty string.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace {

struct Entry {
    unsigned number;
    const char* text;
};

constexpr Entry kTable[] = {
#include "resources/StringTable.inc"
};

// Equal neighbours fail too: the binary search could reach only one of them.
constexpr bool IsSorted() {
    for (size_t i = 1; i < std::size(kTable); ++i) {
        if (kTable[i - 1].number >= kTable[i].number)
            return false;
    }
    return true;
}
static_assert(IsSorted(), "string table numbers must be unique and ascending");

const Entry* Find(unsigned number) {
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), number,
                                     [](const Entry& e, unsigned n) { return e.number < n; });
    return it != std::end(kTable) && it->number == number ? it : nullptr;
}

std::string FormatV(const char* format, va_list args) {
    // The extra byte holds the closing NUL. A 300-character result is cut to 255 while vsnprintf
    // returns 300, so n serves only as the error test.
    char buffer[kMaxFormattedLength + 1];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    return n < 0 ? std::string() : std::string(buffer);
}

}  // namespace

std::string LoadString(unsigned number) {
    const Entry* e = Find(number);
    return e ? e->text : std::string();
}

bool HasString(unsigned number) {
    return Find(number) != nullptr;
}

// The compiler cannot check the arguments against a table text; their types must match its
// conversions.
std::string FormatString(unsigned number, ...) {
    const Entry* e = Find(number);
    if (!e)
        return {};
    va_list args;
    va_start(args, number);
    std::string text = FormatV(e->text, args);
    va_end(args);
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}
