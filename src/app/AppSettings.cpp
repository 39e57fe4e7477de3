/*
 * Turns the text and numbers of a settings store into port settings, a data directory and a window
 * layout, and puts the current values back at shut-down. ReadDataPath also calls ReadPortSettings,
 * which replaces malformed values with defaults. Port indices go through OpenedPort before they
 * become names, keys or device paths, so an index outside 0-6 is handled as COM1. The data
 * directory has its own route: ChooseDataDirectory runs the dialog and StoreDataPath saves the
 * choice at once, while WriteSettings leaves that key alone.
 */
#include "app/AppSettings.h"

#include <algorithm>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "resources/DialogIds.h"
#include "resources/SettingsKeys.h"
#include "resources/StringTable.h"

namespace {

using namespace SettingsKeys;

// Index from a stored port name: the fourth character is the port number, and a
// leading "L" moves it past the four COM ports. Without a usable number (none,
// or 0, which would fall before the first port) the first port of the kind is
// taken and false returned.
bool ParsePortName(const std::string& name, int& portIndex) {
    // The digit must stand at position 3, so "COM" and "COM0" fail, and anything after it is
    // ignored: "COM12" reads as port 1. The cast keeps isdigit defined for characters with a
    // negative value.
    const bool numbered =
        name.size() >= 4 && std::isdigit(static_cast<unsigned char>(name[3])) && name[3] != '0';
    // "COM3" gives 2 and "LPT2" gives 1 + 4 = 5. "COM9" gives 8 and still counts as numbered;
    // OpenedPort later turns that index into COM1.
    portIndex = (numbered ? name[3] - '1' : 0) + (!name.empty() && name[0] == 'L' ? 4 : 0);
    return numbered;
}

// The leading decimal number of a text; false when it has none.
bool ParseLeadingNumber(const std::string& text, uint32_t& value) {
    uint64_t number = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checked after each digit, so number never exceeds UINT32_MAX before the next
        // multiplication and the 64-bit arithmetic cannot overflow. "4294967296" is refused, and
        // value keeps what it had.
        if (number > UINT32_MAX)
            return false;
    }
    if (i == 0)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

void EnsureTrailingSlash(std::string& path) {
    // An empty path becomes "/", the root directory, which is why ReadDataPath replaces an empty
    // path before it calls this.
    if (path.empty() || path.back() != '/')
        path += '/';
}

bool ReadPortSettings(CSettingsStore& store, CAppSettings& settings) {
    // Read with impossible defaults so that a missing value counts as replaced.
    bool defaulted = false;

    if (!ParsePortName(store.GetString(kPort, kCom, ""), settings.portIndex))
        defaulted = true;

    if (!ParseLeadingNumber(store.GetString(kPort, kBaud, ""), settings.baudRate)) {
        settings.baudRate = 9600;
        defaulted = true;
    }

    settings.stopBits = store.GetInt(kPort, kStop, 0);
    if (settings.stopBits != 1 && settings.stopBits != 2) {
        settings.stopBits = 1;
        defaulted = true;
    }

    const std::string parity = store.GetString(kPort, kParity, "");
    // Only a single letter counts, in either case: "e" becomes 'E', while "Even" yields '\0' and
    // falls to 'N' below.
    const char letter = parity.size() == 1
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(parity[0])))
                            : '\0';
    if (letter == 'N' || letter == 'E' || letter == 'O') {
        settings.parity = letter;
    } else {
        settings.parity = 'N';
        defaulted = true;
    }

    settings.dataBits = store.GetInt(kPort, kData, 0);
    if (settings.dataBits != 7 && settings.dataBits != 8) {
        settings.dataBits = 8;
        defaulted = true;
    }
    return defaulted;
}

bool ReadDataPath(CSettingsStore& store, CAppSettings& settings,
                  const std::string& installedDataDir) {
    settings.dataPath = store.GetString(kFiles, kDataPath, "");
    if (settings.dataPath.empty()) {
        // The error_code overload reports a failure instead of throwing, for example when the
        // current directory has been deleted.
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        settings.dataPath = error ? installedDataDir : current.string();
    }
    EnsureTrailingSlash(settings.dataPath);
    ReadPortSettings(store, settings);
    return true;
}

std::string PortName(int portIndex) {
    portIndex = OpenedPort(portIndex);
    return portIndex < 4 ? "COM" + std::to_string(portIndex + 1)
                         : "LPT" + std::to_string(portIndex - 3);
}

std::string PortDevicePath(CSettingsStore& store, int portIndex) {
    const std::string name = PortName(portIndex);
    // The device number is one less than the digit in the name, worked out on the character
    // itself: for "LPT2", '2' - 1 is '1', giving /dev/lp1. This relies on PortName producing
    // one-digit numbers.
    const std::string fallback = name[0] == 'C'
                                     ? "/dev/ttyS" + std::string(1, static_cast<char>(name[3] - 1))
                                     : "/dev/lp" + std::string(1, static_cast<char>(name[3] - 1));
    const std::string path = store.GetString(kDevices, name, fallback);
    return path.empty() ? fallback : path;
}

void SetPortDevicePath(CSettingsStore& store, int portIndex, const std::string& path) {
    // The key is the name of the opened port, so index 9 writes the COM1 entry.
    store.WriteString(kDevices, PortName(portIndex), path);
}

std::string ParportDevicePath(CSettingsStore& store, int portIndex) {
    if (!IsParallelPort(portIndex))
        return {};
    return store.GetString(kDevices, PortName(portIndex) + "Parport", "");
}

void SetParportDevicePath(CSettingsStore& store, int portIndex, const std::string& path) {
    if (IsParallelPort(portIndex))
        store.WriteString(kDevices, PortName(portIndex) + "Parport", path);
}

std::string DefaultParportDevice(int portIndex) {
    // Index 5 (LPT2) gives 5 - 4 = 1. A COM index would go negative and is held at 0, giving
    // /dev/parport0.
    const int lpt = std::max(0, OpenedPort(portIndex) - 4);
    return "/dev/parport" + std::to_string(lpt);
}

bool IsParportDevice(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searching backwards from position 0 can match only at the beginning, so this is a prefix
    // test on the last path component: "/dev/parport0" matches, "/dev/lp0" and "/dev/parport/0" do
    // not.
    return name.rfind("parport", 0) == 0;
}

CWindowLayout ReadWindowLayout(CSettingsStore& store) {
    CWindowLayout layout;
    layout.dockState = store.GetString(kDockState, kDockLayout, "");
    layout.showCmd = store.GetInt(kAppFrame, kShowCmd, 5);
    // Read as text because the numeric read below gives 0 for a missing entry, the same as for a
    // window stored at the left edge.
    layout.placed = !store.GetString(kAppFrame, kLeft, "").empty();
    layout.left = store.GetInt(kAppFrame, kLeft, 0);
    layout.top = store.GetInt(kAppFrame, kTop, 0);
    layout.right = store.GetInt(kAppFrame, kRight, 640);
    layout.bottom = store.GetInt(kAppFrame, kBottom, 480);
    layout.splitterX = store.GetInt(kSplitter, kSplitterX, 320);
    layout.splitterY = store.GetInt(kSplitter, kSplitterY, 240);
    // Every negative position becomes -2, so -1 keeps its single meaning of settings not read yet.
    if (layout.splitterX < 0)
        layout.splitterX = -2;
    if (layout.splitterY < 0)
        layout.splitterY = -2;
    return layout;
}

// Save is not called here; writing the store out is left to the caller.
void WriteSettings(CSettingsStore& store, const CSavedSettings& saved) {
    const std::string responseWindow = LoadString(kKeyResponseWindow);
    const CWindowLayout& layout = saved.layout;

    store.WriteString(kDockState, kDockLayout, layout.dockState);
    if (saved.deviceSelected) {
        store.WriteString(kPart, kDevice, saved.deviceName);
        store.WriteString(kPart, kManufacturer, saved.manufacturerName);
    }
    if (saved.ioFormat)
        store.WriteInt(kSettings, kIoFormat, *saved.ioFormat);
    store.WriteInt(responseWindow, LoadString(kKeyMessages), static_cast<int>(saved.messageLimit));

    if (const auto& port = saved.port) {
        store.WriteString(kPort, kCom, port->portName);
        // Stored as text, like the parity letter, in the form ReadPortSettings parses: leading
        // digits, and exactly one letter.
        store.WriteString(kPort, kBaud, std::to_string(port->baudRate));
        store.WriteString(kPort, kParity, std::string(1, port->parity));
        store.WriteInt(kPort, kStop, port->stopBits);
        store.WriteInt(kPort, kData, port->dataBits);
    }

    store.WriteInt(responseWindow, LoadString(kKeyHighLight), saved.highlightLast ? 1 : 0);

    // Stored relative to the None constant, so "no check" is saved as 0 whatever the constants'
    // own values are. A reader must add the same constant back.
    store.WriteInt(kSettings, kPreProgCheck, saved.preCheck - kPreCheckNone);
    store.WriteInt(kSettings, kPostProgCheck, saved.postCheck - kPostCheckNone);

    store.WriteInt(kAppFrame, kShowCmd, layout.showCmd);
    store.WriteInt(kAppFrame, kLeft, layout.left);
    store.WriteInt(kAppFrame, kRight, layout.right);
    store.WriteInt(kAppFrame, kTop, layout.top);
    store.WriteInt(kAppFrame, kBottom, layout.bottom);

    store.WriteInt(kSplitter, kSplitterX, layout.splitterX);
    store.WriteInt(kSplitter, kSplitterY, layout.splitterY);
}

CDataPathDlg::CDataPathDlg(std::string initialDirectory)
    : CDialog(DataPathDlg::kTemplate), directory(std::move(initialDirectory)) {}

void CDataPathDlg::TakeBrowsedPath(const std::string& path) {
    if (!path.empty())
        directory = path;
}

bool CDataPathDlg::OnOK(CUserInterface& ui) {
    // Checked before the slash is added; a refusal leaves the text unchanged, so the person can
    // shorten it.
    if (directory.size() > kMaxDirectoryLength) {
        ui.MessageBox(FormatText("Enter no more than %zu characters.", kMaxDirectoryLength), "",
                      MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    // No upper-casing: on a case-sensitive file system that names another directory.
    EnsureTrailingSlash(directory);
    return true;
}

void StoreDataPath(CUserInterface& ui, CSettingsStore& store, const std::string& directory) {
    store.WriteString(kFiles, kDataPath, directory);
    std::string error;
    // A read-only file is told about once; after that error stays empty.
    const FlushResult result = store.Save(error);
    if (result != FlushResult::Written && !error.empty()) {
        ui.MessageBox(error, "", MsgButtons::Ok,
                      result == FlushResult::ReadOnly ? MsgIcon::Information : MsgIcon::Error);
    }
}

int ChooseDataDirectory(CUserInterface& ui, CSettingsStore& store, std::string& dataDirectory,
                        std::string& dataFilePath, const std::string& dataFileName) {
    CDataPathDlg dialog(dataDirectory);
    if (ui.RunModal(dialog) != IDOK)
        return 0;
    StoreDataPath(ui, store, dialog.directory);
    dataDirectory = dialog.directory;
    // Plain joining works because OnOK has ended the directory with "/".
    dataFilePath = dataDirectory + dataFileName;
    return 1;
}
