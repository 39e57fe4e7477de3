#pragma once

// The program's name in its window title, before the model and the device.
inline constexpr const char* kWindowTitleName = "Vantor 95";

// Texts of the About and splash boxes that are this program's own.
inline constexpr const char* kMakersNotice =
    "Control program for Tolm International Ltd. device programmers";

inline constexpr const char* kLegalNotice =
    "This program is protected by copyright law and international treaties.\n"
    "It is provided as it is, without warranty of any kind.\n"
    "Programming changes a device for good: check the device, the data\n"
    "and the settings before every run, and keep a copy of the data.\n"
    "Program only devices and data that you are entitled to use.";

// Put when the person asks to stop a command the programmer is working on.
inline constexpr const char* kAbandonQuestion =
    "Abandon the operation? The programmer may still be working.";
