#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CommsChoice.h"
#include "app/CommsSetupDlg.h"
#include "testing/ScriptedUserInterface.h"

namespace {

TEST(CommsSetupDlg, ListsHoldTheSevenPortsAndTheLineSettings) {
    CCommsSetupDlg dlg(CAppSettings{}, {}, {});
    EXPECT_EQ(dlg.TemplateId(), 6002);
    EXPECT_EQ(dlg.PortEntries(),
              (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}));
    EXPECT_EQ(dlg.BaudEntries(), (std::vector<std::string>{"1200", "2400", "4800", "9600", "19200",
                                                           "38400", "115200"}));
    EXPECT_EQ(dlg.ParityEntries(), (std::vector<std::string>{"N", "O", "E"}));
    EXPECT_EQ(dlg.StopBitsEntries(), (std::vector<std::string>{"1", "2"}));
}

struct InitCase {
    CAppSettings stored;
    int port, baud, parity, stop;  // selections after initialisation
    CAppSettings values;           // what OK would take
};

TEST(CommsSetupDlg, InitialisationSelectsTheStoredValuesAndTheDataBitsFollowTheParity) {
    const InitCase cases[] = {
        {CommsChoice(1, 19200, 8, 2, 'E'), 1, 4, 2, 1, CommsChoice(1, 19200, 7, 2, 'E')},
        {CommsChoice(6, 115200, 7, 1, 'N'), 6, 6, 0, 0, CommsChoice(6, 115200, 8, 1, 'N')},
        // 57600 is not offered: the first entry is selected and taken.
        {CommsChoice(0, 57600, 8, 1, 'O'), 0, 0, 1, 0, CommsChoice(0, 1200, 7, 1, 'O')},
        // Values no entry shows fall back to the first entry of each list.
        {CommsChoice(0, 9600, 8, 3, 'X'), 0, 3, 0, 0, CommsChoice(0, 9600, 8, 1, 'N')},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.stored.baudRate);
        CCommsSetupDlg dlg(c.stored, {}, {});
        CScriptedUserInterface ui;
        dlg.OnInitDialog(ui);
        EXPECT_EQ(dlg.portSelection, c.port);
        EXPECT_EQ(dlg.baudSelection, c.baud);
        EXPECT_EQ(dlg.paritySelection, c.parity);
        EXPECT_EQ(dlg.stopBitsSelection, c.stop);
        EXPECT_EQ(dlg.choice.portIndex, c.values.portIndex);
        EXPECT_EQ(dlg.choice.baudRate, c.values.baudRate);
        EXPECT_EQ(dlg.choice.dataBits, c.values.dataBits);
        EXPECT_EQ(dlg.choice.stopBits, c.values.stopBits);
        EXPECT_EQ(dlg.choice.parity, c.values.parity);
    }
}

TEST(CommsSetupDlg, SelectionsChangeTheValuesAtOnce) {
    CCommsSetupDlg dlg(CommsChoice(0, 9600, 8, 1, 'N'), {}, {});
    CScriptedUserInterface ui;
    dlg.OnInitDialog(ui);
    dlg.OnSelectParity(1);
    EXPECT_EQ(dlg.choice.parity, 'O');
    EXPECT_EQ(dlg.choice.dataBits, 7);
    dlg.OnSelectParity(0);
    EXPECT_EQ(dlg.choice.dataBits, 8);
    dlg.OnSelectBaud(6);
    EXPECT_EQ(dlg.choice.baudRate, 115200u);
    dlg.OnSelectBaud(7);  // no such entry
    EXPECT_EQ(dlg.choice.baudRate, 9600u);
    dlg.OnSelectStopBits(1);
    EXPECT_EQ(dlg.choice.stopBits, 2);
    dlg.OnSelectPort(5);
    EXPECT_EQ(dlg.choice.portIndex, 5);
}

TEST(CommsSetupDlg, TheDevicePathFollowsTheSelectedPort) {
    std::array<std::string, kPortCount> paths = {"/dev/ttyS0",   "/dev/ttyUSB0",  "/dev/ttyS2",
                                                 "/dev/ttyS3",   "/dev/parport0", "/dev/parport1",
                                                 "/dev/parport2"};
    CCommsSetupDlg dlg(CommsChoice(1, 9600, 8, 1, 'N'), paths, {"/dev/ttyUSB0"});
    CScriptedUserInterface ui;
    dlg.OnInitDialog(ui);
    EXPECT_EQ(dlg.DevicePath(), "/dev/ttyUSB0");
    dlg.OnSelectPort(2);
    dlg.OnDevicePathChanged("/dev/ttyACM0");
    EXPECT_EQ(dlg.DevicePath(), "/dev/ttyACM0");
    dlg.OnSelectPort(1);
    EXPECT_EQ(dlg.DevicePath(), "/dev/ttyUSB0");
    EXPECT_EQ(dlg.devicePaths[2], "/dev/ttyACM0");
    EXPECT_EQ(dlg.DetectedDevices(), std::vector<std::string>{"/dev/ttyUSB0"});
}

TEST(DetectSerialDevices, OffersUsbAndAcmDevicesAndOnlyTheUartsThatExist) {
    const auto root =
        std::filesystem::temp_directory_path() / ("vantor-detect-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const auto dev = root / "dev";
    const auto sys = root / "sys";
    std::filesystem::create_directories(dev);
    for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB10", "ttyUSB2", "ttyACM0",
                             "tty0", "null", "lp0"})
        std::ofstream(dev / name);
    const std::pair<const char*, const char*> uartTypes[] = {
        {"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS10", "4"}};  // ttyS2 has no type at all
    for (const auto& [name, type] : uartTypes) {
        std::filesystem::create_directories(sys / name);
        std::ofstream(sys / name / "type") << type << "\n";
    }
    const std::string d = dev.string() + "/";
    EXPECT_EQ(DetectSerialDevices(d, sys.string() + "/"),
              (std::vector<std::string>{d + "ttyACM0", d + "ttyS0", d + "ttyS10", d + "ttyUSB2",
                                        d + "ttyUSB10"}));
    std::filesystem::remove_all(root);
    EXPECT_TRUE(DetectSerialDevices(d, sys.string() + "/").empty());
}

}  // namespace
