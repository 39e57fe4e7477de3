#include "catalogue/IoFormatTable.h"

#include <cctype>

namespace {

struct Format {
    const char* code;
    const char* name;
    bool binary;   // any byte may be data, the closing sequence's too
    bool counted;  // the upload carries exactly the bytes of the RAM area
};

constexpr Format kFormats[CIoFormatTable::kCount] = {
    {"0", "Jedec No.3", false, false},
    {"1", "Signetics", false, false},
    {"2", "Palasm Hex", false, false},
    {"3", "X-Plot", false, false},
    {"4", "Intel 16 Bit", false, false},
    {"5", "Motorola S-Record", false, false},
    {"6", "Tek-Hex", false, false},
    {"7", "Extended Tek Hex", false, false},
    {"8", "Tolm Hex", false, false},
    {"9", "ASCII Hex Space", false, false},
    {"A", "Tolm Binary", true, false},
    {"B", "DEC Binary", true, false},
    {"C", "Binary Rubout", true, false},
    {"D", "Binary", true, true},
    {"E", "TI SDS-Mac", false, false},
    {"F", "Fairchild Fairbug", false, false},
    {"G", "MOS Technology", false, false},
    {"H", "POF", true, false},
    {"I", "Intel 32 Bit", false, false},
    {"J", "LOF", false, false},
    {"K", "JAM", false, false},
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

namespace {

const Format* FormatOfCode(std::string_view code) {
    for (const Format& format : kFormats)
        if (code == format.code)
            return &format;
    return nullptr;
}

}  // namespace

bool CIoFormatTable::IsBinary(std::string_view code) {
    const Format* format = FormatOfCode(code);
    return format && format->binary;
}

bool CIoFormatTable::IsCounted(std::string_view code) {
    const Format* format = FormatOfCode(code);
    return format && format->counted;
}

// Returns the code, not the index: "pof" matches "POF" and gives "H".
std::string CIoFormatTable::CodeForName(std::string_view name) {
    for (const Format& format : kFormats) {
        if (EqualIgnoringCase(format.name, name))
            return format.code;
    }
    return {};
}
