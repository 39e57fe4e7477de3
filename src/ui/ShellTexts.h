#pragma once

// Texts of the About and splash boxes that are this program's own.
inline constexpr const char* kMakersNotice =
    "Control program for Tolm International Ltd. device programmers";

inline constexpr const char* kLegalNotice =
    "This program is protected by copyright law and international treaties.\n"
    "It is provided as it is, without warranty of any kind.\n"
    "Programming changes a device for good: check the device, the data\n"
    "and the settings before every run, and keep a copy of the data.\n"
    "Program only devices and data that you are entitled to use.";
