/*
 * Holds the logic of the communication dialog and the search for serial devices to offer in it.
 * Opening the dialog passes the stored settings through the OnSelect methods, which keep the list
 * positions and choice in step. Path edits go to the entry of the port selected at that moment, so
 * the port must be selected before its path is changed. Detection lists device names, filters and
 * sorts them, then adds product names from sysfs or the by-id links.
 */
#include "app/CommsSetupDlg.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "resources/DialogIds.h"

namespace {

// The order matters: the constructor builds the list entries from these arrays, and the OnSelect
// methods use a list position as an index into them.
constexpr uint32_t kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 115200};
constexpr char kParities[] = {'N', 'O', 'E'};

// ttyS10 after ttyS9.
bool DeviceOrder(const std::string& a, const std::string& b) {
    const auto split = [](const std::string& s) {
        // Splits a name into its text and trailing number: "ttyS10" gives ("ttyS", 10) and "ttyS9"
        // gives ("ttyS", 9). Compared as plain text, ttyS10 would come before ttyS9. A name
        // without a number gets -1 and sorts ahead of number 0.
        size_t digits = s.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1])))
            --digits;
        const std::string number = s.substr(digits);
        return std::make_pair(s.substr(0, digits), number.empty() ? -1L : std::stol(number));
    };
    return split(a) < split(b);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The serial core reports the UART type; 0 means no port answers at that address.
bool HasUart(const std::string& sysTtyDirectory, const std::string& name) {
    std::ifstream type(sysTtyDirectory + name + "/type");
    int value = 0;
    // A type file that is missing or does not hold a number fails the extraction and counts as no
    // UART.
    return type >> value && value != 0;
}

// The product file of the USB device behind a tty: a few levels above the tty's
// device link (the interface, then the device), empty for anything else.
std::string SysfsProduct(const std::string& sysTtyDirectory, const std::string& name) {
    std::error_code error;
    std::filesystem::path device =
        std::filesystem::canonical(sysTtyDirectory + name + "/device", error);
    if (error)
        return "";
    // Looks at the device directory itself and at up to three parents, stopping earlier at the
    // root. A product file that is missing or blank does not end the climb.
    for (int level = 0; level < 4 && device.has_relative_path(); ++level) {
        std::ifstream file(device / "product");
        std::string product;
        if (file && std::getline(file, product)) {
            while (!product.empty() && std::isspace(static_cast<unsigned char>(product.back())))
                product.pop_back();
            if (!product.empty())
                return product;
        }
        device = device.parent_path();
    }
    return "";
}

}  // namespace

CCommsSetupDlg::CCommsSetupDlg(const CAppSettings& initial,
                               const std::array<std::string, kPortCount>& paths,
                               std::vector<CDetectedPort> detectedPorts)
    : CDialog(CommsSetupDlg::kTemplate),
      choice(initial),
      devicePaths(paths),
      m_detectedPorts(std::move(detectedPorts)) {
    // Reads the member, not the parameter, which was already moved from in the initialiser list.
    // m_detected keeps the same order, so a position means the same port in both lists.
    for (const CDetectedPort& port : m_detectedPorts)
        m_detected.push_back(port.path);
    for (int n = 1; n <= 4; ++n)
        m_ports.push_back("COM" + std::to_string(n));
    for (int n = 1; n <= 3; ++n)
        m_ports.push_back("LPT" + std::to_string(n));
    for (uint32_t rate : kBaudRates)
        m_bauds.push_back(std::to_string(rate));
    for (char letter : kParities)
        m_parities.push_back(std::string(1, letter));
    m_stopBits = {"1", "2"};
}

int CCommsSetupDlg::Find(const std::vector<std::string>& entries, const std::string& text) {
    const auto it = std::find(entries.begin(), entries.end(), text);
    // A text that is not listed gives position 0, so callers get a valid position as long as the
    // list is not empty.
    return it == entries.end() ? 0 : static_cast<int>(it - entries.begin());
}

void CCommsSetupDlg::OnInitDialog(CUserInterface&) {
    // OnSelectPort ignores positions outside the list, so a stored index such as 8 is first turned
    // into 0. Otherwise it would stay in choice.portIndex, which indexes devicePaths unchecked.
    OnSelectPort(OpenedPort(choice.portIndex));
    OnSelectBaud(Find(m_bauds, std::to_string(choice.baudRate)));
    OnSelectStopBits(Find(m_stopBits, std::to_string(choice.stopBits)));
    // This also sets the data bits again: stored settings of parity 'N' with 7 data bits become 8
    // as the dialog opens.
    OnSelectParity(Find(m_parities, std::string(1, choice.parity)));
}

void CCommsSetupDlg::OnSelectPort(int position) {
    if (position < 0 || position >= kPortCount)
        return;
    portSelection = position;
    choice.portIndex = position;
}

void CCommsSetupDlg::OnSelectBaud(int position) {
    baudSelection = position;
    // Unlike the other selections, a position outside the list is not ignored here but sets the
    // rate to 9600.
    choice.baudRate = position >= 0 && position < static_cast<int>(std::size(kBaudRates))
                          ? kBaudRates[position]
                          : 9600;
}

void CCommsSetupDlg::OnSelectParity(int position) {
    if (position < 0 || position >= static_cast<int>(std::size(kParities)))
        return;
    paritySelection = position;
    choice.parity = kParities[position];
    choice.dataBits = choice.parity == 'N' ? 8 : 7;
}

void CCommsSetupDlg::OnSelectStopBits(int position) {
    if (position < 0 || position > 1)
        return;
    stopBitsSelection = position;
    choice.stopBits = position + 1;
}

void CCommsSetupDlg::OnDevicePathChanged(const std::string& path) {
    devicePaths[choice.portIndex] = path;
}

std::string* CCommsSetupDlg::ParportPath() {
    // The parport entries start at LPT1, which is port index 4, so index 5 uses entry 1. The
    // pointer leads into this dialog's own array, and writing through it changes the stored path.
    return IsParallelPort(choice.portIndex) ? &parportPaths[OpenedPort(choice.portIndex) - 4]
                                            : nullptr;
}

void CCommsSetupDlg::OnParportPathChanged(const std::string& path) {
    if (std::string* entry = ParportPath())
        *entry = path;
}

std::vector<std::string> DetectSerialDevices(const std::string& devDirectory,
                                             const std::string& sysTtyDirectory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(devDirectory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // USB and ACM names are accepted as they are; only ttyS names need the UART check. A
            // device directory that cannot be opened leaves the list empty.
            if (StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM") ||
                (StartsWith(name, "ttyS") && HasUart(sysTtyDirectory, name)))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end(), DeviceOrder);
    for (std::string& name : names)
        name = devDirectory + name;
    return names;
}

std::string CCommsSetupDlg::PortLabel(const CDetectedPort& port) {
    return port.product.empty() ? port.path : port.path + " (" + port.product + ")";
}

std::string ProductFromById(const std::string& byIdName) {
    std::string name = byIdName;
    // At most one bus prefix is removed, and only from the start, so the same text further on in
    // the name stays.
    for (const char* bus : {"usb-", "pci-", "platform-"}) {
        if (StartsWith(name, bus)) {
            name.erase(0, std::string(bus).size());
            break;
        }
    }
    // udev appends the interface ("-if00") and, for multi-port chips, the port.
    if (const size_t interface = name.rfind("-if"); interface != std::string::npos)
        name.erase(interface);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

std::vector<CDetectedPort> DetectSerialPorts(const std::string& devDirectory,
                                             const std::string& sysTtyDirectory,
                                             const std::string& byIdDirectory) {
    // Kernel name -> the by-id names that point to it.
    std::map<std::string, std::vector<std::string>> byId;
    std::error_code error;
    // The error code keeps a missing by-id directory from throwing; the loop then has nothing to
    // visit and ports are listed by kernel name alone.
    for (const auto& entry : std::filesystem::directory_iterator(byIdDirectory, error)) {
        std::error_code linkError;
        // Only the last component of the link target is used: "../../ttyUSB0" is filed under
        // "ttyUSB0". Entries that are not symbolic links set linkError and are skipped.
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError)
            byId[target.filename().string()].push_back(entry.path().filename().string());
    }
    std::vector<CDetectedPort> ports;
    for (const std::string& path : DetectSerialDevices(devDirectory, sysTtyDirectory)) {
        // Undoes the prefixing in DetectSerialDevices to get back the kernel name, the key used in
        // byId and sysfs. The directory arguments are joined to names without a separator, so they
        // must end in "/".
        const std::string name = path.substr(devDirectory.size());
        std::vector<std::string>& links = byId[name];
        // Directory order is unspecified; sorting makes both the order of the offered links and
        // the name taken from links.front() repeatable.
        std::sort(links.begin(), links.end());
        std::string product = SysfsProduct(sysTtyDirectory, name);
        if (product.empty() && !links.empty())
            product = ProductFromById(links.front());
        for (const std::string& link : links)
            ports.emplace_back(byIdDirectory + link, product);
        ports.emplace_back(path, product);
    }
    return ports;
}
