#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "common/Dialog.h"

// A serial port found on this machine: the path to open and, for an adapter,
// its product name. An adapter udev gave a /dev/serial/by-id/ name is offered
// under that name first (it stays the same after replugging or a reboot, where
// ttyUSBn may not) and under its kernel name beside it.
struct CDetectedPort {
    CDetectedPort(std::string devicePath, std::string productName = "")
        : path(std::move(devicePath)), product(std::move(productName)) {}
    CDetectedPort(const char* devicePath) : path(devicePath) {}

    std::string path;
    std::string product;  // empty when nothing names it
    bool operator==(const CDetectedPort&) const = default;
};

// "Communication Setup": the port and the serial line settings, and the device
// path each logical port stands for (controls in CommsSetupDlg::). The values
// follow the selections at once; the data bits always follow the parity.
class CCommsSetupDlg : public CDialog {
public:
    // devicePaths: the path each logical port opens now, by port index.
    CCommsSetupDlg(const CAppSettings& choice,
                   const std::array<std::string, kPortCount>& devicePaths,
                   std::vector<CDetectedPort> detectedPorts);

    void OnInitDialog(CUserInterface& ui) override;

    void OnSelectPort(int position);
    void OnSelectBaud(int position);
    void OnSelectParity(int position);
    void OnSelectStopBits(int position);
    // The person typed or picked a device path for the selected port.
    void OnDevicePathChanged(const std::string& path);

    const std::vector<std::string>& PortEntries() const { return m_ports; }
    const std::vector<std::string>& BaudEntries() const { return m_bauds; }
    const std::vector<std::string>& ParityEntries() const { return m_parities; }
    const std::vector<std::string>& StopBitsEntries() const { return m_stopBits; }
    // Serial devices found on this machine, offered for the device path.
    const std::vector<std::string>& DetectedDevices() const { return m_detected; }
    const std::vector<CDetectedPort>& DetectedPorts() const { return m_detectedPorts; }
    // How a detected port is offered: its path, and its product in brackets.
    static std::string PortLabel(const CDetectedPort& port);

    int portSelection = 0;
    int baudSelection = 0;
    int paritySelection = 0;
    int stopBitsSelection = 0;

    CAppSettings choice;  // the five port settings follow the selections
    // Device path of the selected port, as shown in the path field.
    const std::string& DevicePath() const { return devicePaths[choice.portIndex]; }
    std::array<std::string, kPortCount> devicePaths;
    // The second entry of LPT1-LPT3: the parport device of the register
    // transport, tried when the printer device gets no answer; empty for the
    // search by base address.
    static constexpr int kParallelPortCount = 3;
    std::array<std::string, kParallelPortCount> parportPaths;
    // The parport entry of the selected port; null for a COM port.
    std::string* ParportPath();
    void OnParportPathChanged(const std::string& path);
    // Why the port could not be used the last time (empty when it could): a path
    // that does not exist, a device another program holds, a missing permission.
    // The window shows it so that the person knows what to change.
    std::string lastFailure;

private:
    static int Find(const std::vector<std::string>& entries, const std::string& text);

    std::vector<std::string> m_ports;
    std::vector<std::string> m_bauds;
    std::vector<std::string> m_parities;
    std::vector<std::string> m_stopBits;
    std::vector<std::string> m_detected;
    std::vector<CDetectedPort> m_detectedPorts;
};

// Serial devices worth offering: every /dev/ttyUSB* and /dev/ttyACM*, and the
// /dev/ttyS* that have a UART behind them (the kernel creates ttyS0-31 whether
// or not one is fitted). Sorted by name, numbers in numeric order.
std::vector<std::string> DetectSerialDevices(
    const std::string& devDirectory = "/dev/",
    const std::string& sysTtyDirectory = "/sys/class/tty/");

// The same devices with their product names (the sysfs product file of the USB
// device, else the by-id name), each adapter with a by-id name offered first
// under that name and then under its kernel name.
std::vector<CDetectedPort> DetectSerialPorts(
    const std::string& devDirectory = "/dev/",
    const std::string& sysTtyDirectory = "/sys/class/tty/",
    const std::string& byIdDirectory = "/dev/serial/by-id/");

// The product a by-id name tells: "usb-FTDI_FT232R_USB_UART_A10K5Q2X-if00-port0"
// gives "FTDI FT232R USB UART A10K5Q2X" (udev's vendor, model and serial).
std::string ProductFromById(const std::string& byIdName);
