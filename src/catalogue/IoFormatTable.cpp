/*
 * Translates between a format's index, code and name through one constant table in which the row
 * position is the index.
 */
#include "catalogue/IoFormatTable.h"

#include <cctype>

namespace {

struct Format {
    const char* code;
    const char* name;
};

// Reordering rows would change the meaning of stored indexes. Fewer rows than kCount would leave
// null names for CodeForName to read.
constexpr Format kFormats[CIoFormatTable::kCount] = {
    {"0", "Jedec No.3"},
    {"1", "Signetics"},
    {"2", "Palasm Hex"},
    {"3", "X-Plot"},
    {"4", "Intel 16 Bit"},
    {"5", "Motorola S-Record"},
    {"6", "Tek-Hex"},
    {"7", "Extended Tek Hex"},
    {"8", "Tolm Hex"},
    {"9", "ASCII Hex Space"},
    {"A", "Tolm Binary"},
    {"B", "DEC Binary"},
    {"C", "Binary Rubout"},
    {"D", "Binary"},
    {"E", "TI SDS-Mac"},
    {"F", "Fairchild Fairbug"},
    {"G", "MOS Technology"},
    {"H", "POF"},
    {"I", "Intel 32 Bit"},
    {"J", "LOF"},
    {"K", "JAM"},
};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters: tolower is undefined for negative values, which a plain char may hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* CIoFormatTable::Code(size_t index) {
    return kFormats[index < kCount ? index : 0].code;
}

const char* CIoFormatTable::Name(size_t index) {
    return kFormats[index < kCount ? index : 0].name;
}

// Returns the code, not the index: "pof" matches "POF" and gives "H".
std::string CIoFormatTable::CodeForName(std::string_view name) {
    for (const Format& format : kFormats) {
        if (EqualIgnoringCase(format.name, name))
            return format.code;
    }
    return {};
}
