#pragma once

#include <string>
#include <string_view>

class CManufacturerList;
class CResponseLog;
class CUserInterface;

// What one load met beyond its result.
struct CDeviceListReport {
    bool outOfMemory = false;  // the program must end
    bool interrupted = false;  // the person asked to stop; the list holds what was read
    int formatErrors = 0;
};

// The boxes one load shows for format errors; further errors are counted in one
// more box. A garbage file would otherwise stack a box per line.
inline constexpr int kMaxFormatErrorBoxes = 3;

// Reads a device data file: manufacturer headers ("#NAME") each followed by a
// block of "NAME & CODE;" entries closed by ".". Appends to list (it never
// empties it). Returns 1 when the end of the file was reached, also after
// format errors; 0 when the file cannot be opened, memory ran out adding a
// manufacturer, or the person interrupted a long load (ui's InterruptRequested).
// Every format error goes to log, with its line, when one is given; the first
// kMaxFormatErrorBoxes are also told in message boxes naming path, the rest in
// one box that counts them.
int LoadDeviceList(const std::string& path, CManufacturerList& list, CUserInterface& ui,
                   CResponseLog* log = nullptr, CDeviceListReport* report = nullptr);

// The same over the bytes of a file already read; path only names it in messages.
int ParseDeviceList(std::string_view text, const std::string& path, CManufacturerList& list,
                    CUserInterface& ui, CResponseLog* log = nullptr,
                    CDeviceListReport* report = nullptr);
