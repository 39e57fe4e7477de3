/*
 * Parses the text of an integer box in one pass over spaces, digits and spaces, and writes value
 * only after the form and range checks pass.
 */
#include "common/Dialog.h"

#include <cctype>
#include <cstdio>

bool ReadIntegerBox(CUserInterface& ui, const std::string& text, uint32_t minimum, uint32_t maximum,
                    const char* notInteger, uint32_t& value) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    uint64_t number = 0;
    const size_t digits = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // Growth stops once number exceeds maximum, so a long text can't overflow 64 bits: with
        // maximum 255, "99999" stops at 999 and is rejected as out of range.
        if (number <= maximum)
            number = number * 10 + static_cast<uint64_t>(text[pos] - '0');
        ++pos;
    }
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos == digits || pos != text.size()) {
        ui.MessageBox(notInteger, "", MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    if (number < minimum || number > maximum) {
        char range[80];
        std::snprintf(range, sizeof range, "Please enter an integer between %u and %u.",
                      static_cast<unsigned>(minimum), static_cast<unsigned>(maximum));
        ui.MessageBox(range, "", MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}
