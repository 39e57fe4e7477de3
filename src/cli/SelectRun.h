#pragma once

#include <string>

class CApplication;
class CManufacturerList;
class CTerminalUserInterface;

// --select: selects the one device wanted names (its code, its name or
// MANUFACTURER/NAME, ignoring case) on the programmer. The exit status, with
// the one-line reason when it is not 0; candidates of an ambiguous name are
// listed on the person's side first.
int SelectDevice(CApplication& app, CTerminalUserInterface& ui, const std::string& wanted,
                 std::string& reason);

// --list-devices: every device whose name contains text, in any case, as
// tab-separated escaped lines on the run's output.
void ListDevices(const CManufacturerList& catalogue, const std::string& text,
                 CTerminalUserInterface& ui);
