/*
 * Tests the Communication Setup dialog and the search for serial devices that feeds its list of
 * paths. The dialog turns stored settings into list selections and keeps its choice up to date
 * with every selection, so the tests call its handlers directly and read the result without
 * pressing OK. The searches take their directories as arguments, which lets the tests build small
 * imitations of /dev and /sys under the temporary directory and remove them at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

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
    // The order matters as much as the content, because selections are indexes into these lists:
    // baud selection 3 means 9600 and parity selection 2 means E.
    EXPECT_EQ(dlg.BaudEntries(), (std::vector<std::string>{"1200", "2400", "4800", "9600", "19200",
                                                           "38400", "115200"}));
    EXPECT_EQ(dlg.ParityEntries(), (std::vector<std::string>{"N", "O", "E"}));
    EXPECT_EQ(dlg.StopBitsEntries(), (std::vector<std::string>{"1", "2"}));
}

// One set of stored settings with the selections and the values the dialog must show for it.
struct InitCase {
    CAppSettings stored;
    int port, baud, parity, stop;  // selections after initialisation
    CAppSettings values;           // what OK would take
};

TEST(CommsSetupDlg, InitialisationSelectsTheStoredValuesAndTheDataBitsFollowTheParity) {
    // The stored data bits are not kept: parity N gives 8 and O or E gives 7. In the first case
    // 19200 is entry 4, E is entry 2 and two stop bits are entry 1, while the stored 8 data bits
    // become 7.
    const InitCase cases[] = {
        {CommsChoice(1, 19200, 8, 2, 'E'), 1, 4, 2, 1, CommsChoice(1, 19200, 7, 2, 'E')},
        {CommsChoice(6, 115200, 7, 1, 'N'), 6, 6, 0, 0, CommsChoice(6, 115200, 8, 1, 'N')},
        // 57600 is not offered: the first entry is selected and taken.
        {CommsChoice(0, 57600, 8, 1, 'O'), 0, 0, 1, 0, CommsChoice(0, 1200, 7, 1, 'O')},
        // Values no entry shows fall back to the first entry of each list.
        {CommsChoice(0, 9600, 8, 3, 'X'), 0, 3, 0, 0, CommsChoice(0, 9600, 8, 1, 'N')},
    };
    for (const InitCase& c : cases) {
        // The baud rate differs in every case, so it is enough to name the one that failed.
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
    // An index outside the list gives 9600, unlike a stored rate that is not offered, which takes
    // the first entry, 1200.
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
    // The edit goes into the slot of the port selected at that moment, so selecting another port
    // and coming back must not lose it.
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
    // Plain empty files stand in for the devices, so the search may go by name alone here. tty0,
    // null and lp0 must be passed over.
    for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB10", "ttyUSB2", "ttyACM0",
                             "tty0", "null", "lp0"})
        std::ofstream(dev / name);
    // A ttyS name can exist without hardware behind it. Type 0 or a missing type file leaves the
    // port out, so of the four only ttyS0 and ttyS10 are offered.
    const std::pair<const char*, const char*> uartTypes[] = {
        {"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS10", "4"}};  // ttyS2 has no type at all
    for (const auto& [name, type] : uartTypes) {
        std::filesystem::create_directories(sys / name);
        std::ofstream(sys / name / "type") << type << "\n";
    }
    const std::string d = dev.string() + "/";
    // Numbers in the names are compared as numbers: ttyUSB2 comes before ttyUSB10, which plain
    // text order would reverse.
    EXPECT_EQ(DetectSerialDevices(d, sys.string() + "/"),
              (std::vector<std::string>{d + "ttyACM0", d + "ttyS0", d + "ttyS10", d + "ttyUSB2",
                                        d + "ttyUSB10"}));
    std::filesystem::remove_all(root);
    // Directories that do not exist give an empty list, not an exception.
    EXPECT_TRUE(DetectSerialDevices(d, sys.string() + "/").empty());
}

TEST(DetectSerialPorts, OffersTheByIdNameFirstAndNamesTheAdaptersProduct) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("vantor-by-id-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path dev = root / "dev";
    const fs::path sys = root / "sys/class/tty";
    const fs::path byId = dev / "serial/by-id";
    fs::create_directories(byId);
    for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS0"})
        std::ofstream(dev / name);
    // ttyUSB0: the USB device two levels above the tty's device link has a product file.
    const fs::path usb = root / "sys/devices/pci0000:00/usb1/1-1";
    fs::create_directories(usb / "1-1:1.0/ttyUSB0");
    std::ofstream(usb / "product") << "FT232R USB UART\n";
    fs::create_directories(sys / "ttyUSB0");
    // The search follows this link to 1-1:1.0/ttyUSB0 and finds the product file two levels up, in
    // 1-1.
    fs::create_symlink(usb / "1-1:1.0/ttyUSB0", sys / "ttyUSB0/device");
    // ttyACM0: no product file; udev's by-id name tells it.
    fs::create_directories(sys / "ttyACM0");
    // ttyS0: a UART, no adapter, no by-id name.
    fs::create_directories(sys / "ttyS0");
    std::ofstream(sys / "ttyS0/type") << "4\n";
    // The link is relative to the by-id directory: two levels up from dev/serial/by-id is dev,
    // where ttyUSB0 lies.
    fs::create_symlink("../../ttyUSB0", byId / "usb-FTDI_FT232R_USB_UART_A10K5Q2X-if00-port0");
    fs::create_symlink("../../ttyACM0", byId / "usb-Acme_Gang_Programmer_0042-if00");

    const std::string d = dev.string() + "/";
    const std::string b = byId.string() + "/";
    // Entries follow the order of the kernel names, each by-id name directly before the device it
    // links to, and both carry the same product. A product file is preferred to the text of the
    // by-id name, which is why the adapter's serial number is missing from the ttyUSB0 entries.
    EXPECT_EQ(DetectSerialPorts(d, sys.string() + "/", b),
              (std::vector<CDetectedPort>{
                  {b + "usb-Acme_Gang_Programmer_0042-if00", "Acme Gang Programmer 0042"},
                  {d + "ttyACM0", "Acme Gang Programmer 0042"},
                  {d + "ttyS0", ""},
                  {b + "usb-FTDI_FT232R_USB_UART_A10K5Q2X-if00-port0", "FT232R USB UART"},
                  {d + "ttyUSB0", "FT232R USB UART"},
              }));
    // The dialog offers the paths, and labels them with the product.
    CCommsSetupDlg dlg(CommsChoice(0, 9600, 8, 1, 'N'), {},
                       DetectSerialPorts(d, sys.string() + "/", b));
    EXPECT_EQ(dlg.DetectedDevices().front(), b + "usb-Acme_Gang_Programmer_0042-if00");
    EXPECT_EQ(CCommsSetupDlg::PortLabel(dlg.DetectedPorts()[3]),
              b + "usb-FTDI_FT232R_USB_UART_A10K5Q2X-if00-port0 (FT232R USB UART)");
    // A port without a product is labelled with its path alone, with no empty brackets.
    EXPECT_EQ(CCommsSetupDlg::PortLabel(dlg.DetectedPorts()[2]), d + "ttyS0");
    // Without a by-id directory (no udev) the kernel names are offered alone.
    fs::remove_all(byId);
    // Three remain: ttyACM0, ttyS0 and ttyUSB0.
    EXPECT_EQ(DetectSerialPorts(d, sys.string() + "/", b).size(), 3u);
    fs::remove_all(root);
}

TEST(DetectSerialPorts, TheProductOfAByIdName) {
    // The bus prefix and everything from the -if part on are dropped, and underscores become
    // spaces. Other hyphens belong to the product and stay, as in CP-102. A name without that
    // pattern comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"usb-FTDI_FT232R_USB_UART_A10K5Q2X-if00-port0", "FTDI FT232R USB UART A10K5Q2X"},
        {"usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
         "Prolific Technology Inc. USB-Serial Controller"},
        {"usb-1a86_USB2.0-Serial-if00-port0", "1a86 USB2.0-Serial"},
        {"pci-Moxa_CP-102-if01", "Moxa CP-102"},
        {"odd-name", "odd-name"},
    };
    for (const auto& [name, product] : cases)
        EXPECT_EQ(ProductFromById(name), product) << name;
}

}  // namespace
