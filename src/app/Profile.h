#pragma once

#include <string>

// A production station runs one instance per programmer; each keeps its
// settings in a file of its own, "<program>-NAME.ini", so that no instance
// overwrites another's port, device or data directory.

// NAME becomes part of a file name, so it is kept to what cannot leave the
// settings directory or hide a file: letters, digits, ".", "_" and "-", not
// starting with "." or "-", at most 64 characters.
bool IsValidProfileName(const std::string& name);

// The application name of the settings store: kSettingsApplicationName alone
// without a profile, with "-NAME" for one.
std::string SettingsApplicationName(const std::string& profile);
