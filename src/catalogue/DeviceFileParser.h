#pragma once

#include <string>
#include <string_view>

class CManufacturerList;
class CUserInterface;

// Reads a device data file: manufacturer headers ("#NAME") each followed by a
// block of "NAME & CODE;" entries closed by ".". Appends to list (it never
// empties it). Returns 1 when the end of the file was reached, also after
// format errors, which are told to the person in message boxes naming path;
// 0 when the file cannot be opened or memory ran out adding a manufacturer.
// outOfMemory, when given, is set when memory ran out, so that the caller can
// end the program.
int LoadDeviceList(const std::string& path, CManufacturerList& list, CUserInterface& ui,
                   bool* outOfMemory = nullptr);

// The same over the bytes of a file already read; path only names it in messages.
int ParseDeviceList(std::string text, const std::string& path, CManufacturerList& list,
                    CUserInterface& ui, bool* outOfMemory = nullptr);
