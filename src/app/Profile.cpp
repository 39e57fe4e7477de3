/*
 * Checks a profile name and derives from it the application name under which the settings are
 * stored.
 */
#include "app/Profile.h"

#include <cctype>

#include "app/Application.h"

namespace {

constexpr size_t kLongestProfileName = 64;

}  // namespace

bool IsValidProfileName(const std::string& name) {
    if (name.empty() || name.size() > kLongestProfileName || name[0] == '.' || name[0] == '-')
        return false;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // The 0x80 test comes first because isalnum may accept further letters in some locales.
        if (!(byte < 0x80 && (std::isalnum(byte) || c == '.' || c == '_' || c == '-')))
            return false;
    }
    return true;
}

std::string SettingsApplicationName(const std::string& profile) {
    return profile.empty() ? kSettingsApplicationName
                           : std::string(kSettingsApplicationName) + "-" + profile;
}
