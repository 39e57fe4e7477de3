#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/Dialog.h"
#include "common/SettingsStore.h"
#include "resources/MessageIds.h"

// The application's port settings and data path as read at start-up.
struct CAppSettings {
    int portIndex = 0;  // 0-3 COM1-COM4, 4-6 LPT1-LPT3; above 6 opens COM1
    uint32_t baudRate = 9600;
    int stopBits = 1;
    char parity = 'N';
    int dataBits = 8;
    std::string dataPath;  // always ends in "/"
};

// A data directory always ends in "/", so that a file name can follow it.
void EnsureTrailingSlash(std::string& path);

// Section "Port". Returns true when any value was missing or malformed and its
// default was taken.
bool ReadPortSettings(CSettingsStore& store, CAppSettings& settings);

// "Files"/"DataPath"; empty means the current directory, and when that cannot
// be read, installedDataDir. Then reads the port settings. Always true.
bool ReadDataPath(CSettingsStore& store, CAppSettings& settings,
                  const std::string& installedDataDir);

// The logical port names kept in settings, dialogs and batch files: 0-3 are
// "COM1".."COM4", 4-6 "LPT1".."LPT3". Any other index is the port it opens,
// "COM1".
std::string PortName(int portIndex);
inline constexpr int kPortCount = 7;
// The port an index opens: any index outside 0-6 (a stored "COM9") is COM1.
inline int OpenedPort(int portIndex) {
    return portIndex >= 0 && portIndex < kPortCount ? portIndex : 0;
}

// Section "Devices": the device file behind each logical port. Missing or empty
// entries give /dev/ttyS0-3 for COM1-COM4 and the printer devices /dev/lp0-2 for
// LPT1-LPT3.
std::string PortDevicePath(CSettingsStore& store, int portIndex);
void SetPortDevicePath(CSettingsStore& store, int portIndex, const std::string& path);

// The second entry of an LPT port, "LPT1Parport".."LPT3Parport": the parport
// device its registers are driven through when the printer device gets no
// answer. Empty (the default) means the parport at 0x378, 0x278 or 0x3BC whose
// programmer answers, then DefaultParportDevice.
std::string ParportDevicePath(CSettingsStore& store, int portIndex);
void SetParportDevicePath(CSettingsStore& store, int portIndex, const std::string& path);
// /dev/parport0-2 for LPT1-LPT3.
std::string DefaultParportDevice(int portIndex);
// True for an LPT port.
inline bool IsParallelPort(int portIndex) {
    return OpenedPort(portIndex) >= 4;
}
// A path that names a parport device (/dev/parportN), which only the register
// transport can drive: given as an LPT port's printer device, it is taken as
// its parport device.
bool IsParportDevice(const std::string& path);

// Where the main window stands, kept current by the window that shows it and
// written by SaveSettings.
struct CWindowLayout {
    std::string dockState;  // the toolkit's docking layout as text
    int showCmd = 5;
    int left = 0;
    int top = 0;
    int right = 640;
    int bottom = 480;
    // -1 until the settings are read, then the stored position or -2 for a
    // stored negative one (the window then picks its own).
    int splitterX = -1;
    int splitterY = -1;
    // The settings hold a position: without one (a first start) the window
    // manager places the window.
    bool placed = false;
};

// "DockState", "AppFrame" and "Splitter", as the main window reads them when it
// is created.
CWindowLayout ReadWindowLayout(CSettingsStore& store);

// The line a programmer answered on, as the link reports it.
struct CSavedPort {
    std::string portName = "COM1";
    uint32_t baudRate = 9600;
    char parity = 'N';
    int stopBits = 1;
    int dataBits = 8;
};

// Everything written at shut-down, gathered by the main window. What this run
// never learned is left out, and the stored value stays: the port when no
// programmer ever answered, the I/O format when it was never restored.
struct CSavedSettings {
    bool deviceSelected = false;
    std::string deviceName;
    std::string manufacturerName;
    std::optional<int> ioFormat;
    unsigned messageLimit = 25;
    std::optional<CSavedPort> port;
    bool highlightLast = false;
    int preCheck = kPreCheckNone;
    int postCheck = kPostCheckNone;
    CWindowLayout layout;
};

void WriteSettings(CSettingsStore& store, const CSavedSettings& saved);

// The data-directory dialog. The window binds the edit field to directory (and
// limits typing to kMaxDirectoryLength); Browse shows the folder browser and
// hands the chosen folder to TakeBrowsedPath. A cancelled browse changes nothing.
class CDataPathDlg : public CDialog {
public:
    static constexpr size_t kMaxDirectoryLength = 80;

    explicit CDataPathDlg(std::string initialDirectory);

    void TakeBrowsedPath(const std::string& path);
    // Refuses a text longer than the field takes (a browsed folder can be), since
    // a cut path would name another directory; otherwise appends "/".
    bool OnOK(CUserInterface& ui) override;

    std::string directory;  // 8090
};

// "Files"/"DataPath", kept at once rather than with the other settings at exit,
// so that a run which ends abnormally does not lose the choice. A store that
// cannot be written is reported to the person; the directory is used anyway.
void StoreDataPath(CUserInterface& ui, CSettingsStore& store, const std::string& directory);

// Runs the data-directory dialog on dataDirectory. On OK stores the choice
// (StoreDataPath), makes it the data directory and the data file path that
// directory + dataFileName, and returns 1; Cancel returns 0 and changes nothing.
int ChooseDataDirectory(CUserInterface& ui, CSettingsStore& store, std::string& dataDirectory,
                        std::string& dataFilePath, const std::string& dataFileName);
