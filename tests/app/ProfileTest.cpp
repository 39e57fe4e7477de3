/*
 * Checks which profile names are accepted and how an accepted one becomes part of the settings
 * file's name.
 */
#include "app/Profile.h"

#include <gtest/gtest.h>

namespace {

// Dots, dashes and underscores are accepted inside a name, as in "line-3.socket_2", but a leading
// dot or dash is refused.
TEST(Profile, ANameStaysInsideTheSettingsDirectory) {
    const std::pair<const char*, bool> cases[] = {
        {"left", true},         {"line-3.socket_2", true},
        {"A1", true},           {"", false},
        {".", false},           {"..", false},
        {"../x", false},        {"a/b", false},
        {".hidden", false},     {"-x", false},
        {"with space", false},  {"tab\t", false},
        {"caf\xC3\xA9", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(IsValidProfileName(name), valid) << name;
    // The longest accepted name has 64 characters.
    EXPECT_TRUE(IsValidProfileName(std::string(64, 'a')));
    EXPECT_FALSE(IsValidProfileName(std::string(65, 'a')));
}

TEST(Profile, TheSettingsFileIsTheProgramsNameWithTheProfile) {
    EXPECT_EQ(SettingsApplicationName(""), "Vantor 95");
    EXPECT_EQ(SettingsApplicationName("left"), "Vantor 95-left");
}

}  // namespace
