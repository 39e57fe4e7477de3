#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/Dialog.h"

class CProgrammerInfo;
class CSystem;

// "About Vantor 95 Windows Application": the program's version, the connected
// programmer's model, revision and serial number, and the free disk space.
class CAboutBox : public CDialog {
public:
    // directory: where the free space is measured (the current directory).
    CAboutBox(const CProgrammerInfo& info, CSystem& system, std::string directory = ".");

    static constexpr const char* kCaption = "About Vantor 95 Windows Application";
    // The identity kept when the programmer did not report one.
    static constexpr const char* kNoIdentity = "00000001";

    void OnInitDialog(CUserInterface& ui) override;

    // "%luKB Free" below 10 MB, "%luMB Free" from 10 MB, both truncated;
    // "Unavailable" when the space could not be read.
    static std::string FreeSpaceText(std::optional<uint64_t> freeBytes);

    std::string version;           // 3006
    std::string modelName;         // 3003
    std::string revision;          // 3005
    bool showSerialNumber = true;  // 3004 and its label 3007
    std::string serialNumber;      // 3004
    std::string freeDiskSpace;     // 8012

private:
    const CProgrammerInfo& m_info;
    CSystem& m_system;
    std::string m_directory;
};

// The About command: the box for the main window's programmer information.
void ShowAboutBox(CUserInterface& ui, const CProgrammerInfo& info, CSystem& system);
