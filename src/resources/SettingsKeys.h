#pragma once

// Section and key names of the settings store. The store ignores case, so "Com"
// written here finds a "COM" written by an older release.
namespace SettingsKeys {

inline constexpr const char* kFiles = "Files";
inline constexpr const char* kDataPath = "DataPath";

inline constexpr const char* kPort = "Port";
inline constexpr const char* kCom = "Com";
inline constexpr const char* kBaud = "Baud";
inline constexpr const char* kStop = "Stop";
inline constexpr const char* kParity = "Parity";
inline constexpr const char* kData = "Data";

// Logical port name ("COM1".."LPT3") -> device path.
inline constexpr const char* kDevices = "Devices";

inline constexpr const char* kAppFrame = "AppFrame";
inline constexpr const char* kShowCmd = "ShowCmd";
inline constexpr const char* kLeft = "L";
inline constexpr const char* kTop = "T";
inline constexpr const char* kRight = "R";
inline constexpr const char* kBottom = "B";

inline constexpr const char* kSplitter = "Splitter";
inline constexpr const char* kSplitterX = "X";
inline constexpr const char* kSplitterY = "Y";

inline constexpr const char* kPart = "Part";
inline constexpr const char* kDevice = "Device";
inline constexpr const char* kManufacturer = "Manufacturer";

inline constexpr const char* kSettings = "Settings";
inline constexpr const char* kIoFormat = "IOFormat";
inline constexpr const char* kPreProgCheck = "PreProgCheck";
inline constexpr const char* kPostProgCheck = "PostProgCheck";

// The devices last chosen in Select Device, "MANUFACTURER<tab>NAME" under
// Device1 (the newest) to Device10.
inline constexpr const char* kRecentDevices = "RecentDevices";
inline constexpr const char* kRecentDevice = "Device";

// The toolbar's docking layout, kept as the toolkit's own text.
inline constexpr const char* kDockState = "DockState";
inline constexpr const char* kDockLayout = "Layout";

// The "ResponseWindow" section and its keys are strings 9145-9147.

// How many days the run log keeps its rows.
inline constexpr const char* kRunLog = "RunLog";
inline constexpr const char* kKeepDays = "KeepDays";

}  // namespace SettingsKeys
