#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "common/Dialog.h"

// "Communication Setup": the port and the serial line settings, and the device
// path each logical port stands for (controls in CommsSetupDlg::). The values
// follow the selections at once; the data bits always follow the parity.
class CCommsSetupDlg : public CDialog {
public:
    // devicePaths: the path each logical port opens now, by port index.
    CCommsSetupDlg(const CAppSettings& choice,
                   const std::array<std::string, kPortCount>& devicePaths,
                   std::vector<std::string> detectedDevices);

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

    int portSelection = 0;
    int baudSelection = 0;
    int paritySelection = 0;
    int stopBitsSelection = 0;

    CAppSettings choice;  // the five port settings follow the selections
    // Device path of the selected port, as shown in the path field.
    const std::string& DevicePath() const { return devicePaths[choice.portIndex]; }
    std::array<std::string, kPortCount> devicePaths;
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
};

// Serial devices worth offering: every /dev/ttyUSB* and /dev/ttyACM*, and the
// /dev/ttyS* that have a UART behind them (the kernel creates ttyS0-31 whether
// or not one is fitted). Sorted by name, numbers in numeric order.
std::vector<std::string> DetectSerialDevices(
    const std::string& devDirectory = "/dev/",
    const std::string& sysTtyDirectory = "/sys/class/tty/");
