#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoProgram.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"

namespace {

// The programmer is started on the shipped demo data, then asked to take one
// device after another through the real serial link; what the program learns
// of each must be what the simulated unit holds for it.
struct SelectionCase {
    const char* model;
    const char* manufacturer;
    const char* device;
    DeviceKind kind;
    uint32_t topAddress;  // 0 where nothing is asked (the PLD-only model)
    uint16_t dataWidth;
    uint16_t bitMode;
    const char* formats;  // accepted format codes, in table order (those the unit converts)
    uint32_t fuses;       // valid fuse bits
    int bytesPerAddress;
    uint32_t deviceStop;
    uint32_t ramStop;
    bool ramWarning;  // the device needs more RAM than the unit has
};

std::string AcceptedFormats(const CDevice& device) {
    std::string codes;
    for (size_t i = 0; i < CIoFormatTable::kCount; ++i) {
        if (device.formatSupported[i])
            codes += CIoFormatTable::Code(i);
    }
    return codes;
}

uint32_t ValidFuses(const CDevice& device) {
    uint32_t mask = 0;
    for (int i = 0; i < 32; ++i) {
        if (device.fuseValid[i])
            mask |= 1u << i;
    }
    return mask;
}

TEST(SelectionOverPty, DevicesOfTheDemoDataAreDescribedByTheSimulatedUnit) {
    const SelectionCase cases[] = {
        // An EPROM on a single-socket unit.
        {"VESPERA", "INTEL", "27C010-XX", DeviceKind::Prom, 0x1FFFF, 8, 9174, "459ADI", 0, 1,
         0x1FFFF, 0x1FFFF, false},
        // A 16-bit EPROM: two bytes of RAM per device address, even lane low.
        {"VESPERA", "INTEL", "27C4096-XX", DeviceKind::Prom, 0x3FFFF, 16, 9177, "459ADI", 0, 2,
         0x3FFFF, 0x7FFFF, false},
        // A microcontroller with three security fuses.
        {"VESPERA", "INTEL", "VX87C52", DeviceKind::Other, 0x1FFF, 8, 9174, "459ADI", 0x7, 1,
         0x1FFF, 0x1FFF, false},
        // A PLD on the PLD-only unit: no details or limits asked, fuse 0 only.
        {"KV20A", "AMD", "GAL22V10", DeviceKind::Pld, 0, 0, 9174, "0", 0x1, 1, 0, 0, false},
        // Four sockets sharing their data lines: a 16-bit device gangs over two.
        {"NIMBO", "INTEL", "27C4096-XX", DeviceKind::Prom, 0x3FFFF, 16, 9183, "459ADI", 0, 2,
         0x3FFFF, 0x7FFFF, false},
        // Eight sockets: the unit's default mode gangs the device over all of them.
        {"M502", "INTEL", "27C010-XX", DeviceKind::Prom, 0x1FFFF, 8, 9200, "459ADI", 0, 1, 0x1FFFF,
         0x1FFFF, false},
        // A 2 MB device in a 1 MB unit: the limits are cut to the RAM.
        {"M502", "INTEL", "29W160DB", DeviceKind::Prom, 0xFFFFF, 16, 9209, "459ADI", 0, 2, 0x7FFFF,
         0xFFFFF, true},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.device);
        DemoProgram program;
        ASSERT_TRUE(program.Start(c.model));
        CApplication& app = *program.app;
        const CScriptedUserInterface& ui = program.ui;
        ASSERT_EQ(app.outcome, StartupOutcome::Ready);
        ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.front().text;

        CDeviceContext& context = app.Document().context;
        CManufacturer* manufacturer = app.catalogue.FindManufacturer(c.manufacturer);
        ASSERT_NE(manufacturer, nullptr);
        CDevice* device = manufacturer->Devices().FindDevice(c.device);
        ASSERT_NE(device, nullptr);
        context.previousManufacturer = context.currentManufacturer;
        context.previousDevice = context.currentDevice;
        context.currentManufacturer = manufacturer;
        context.currentDevice = device;
        app.MainFrame().DeviceSelection().SelectDeviceOnProgrammer(device->Code());

        EXPECT_EQ(context.currentDevice, device);
        EXPECT_EQ(app.Document().Messages().back(), std::string(device->Name()) + " Selected");
        EXPECT_EQ(device->kind, c.kind);
        EXPECT_EQ(device->topAddress, c.topAddress);
        EXPECT_EQ(device->dataWidth, c.dataWidth);
        EXPECT_EQ(device->bitMode, c.bitMode);
        EXPECT_EQ(AcceptedFormats(*device), c.formats);
        EXPECT_EQ(ValidFuses(*device), c.fuses);
        // The format in use is one the device takes.
        ASSERT_NE(context.ioFormats, nullptr);
        EXPECT_TRUE(device->formatSupported[context.ioFormats->currentIndex]);
        EXPECT_EQ(context.fusesEnabled, 0);

        EXPECT_EQ(context.limits.BytesPerAddress(), c.bytesPerAddress);
        EXPECT_EQ(context.limits.RamStart(), 0u);
        EXPECT_EQ(context.limits.DeviceStart(), 0u);
        EXPECT_EQ(context.limits.DeviceStop(), c.deviceStop);
        EXPECT_EQ(context.limits.RamStop(), c.ramStop);
        EXPECT_EQ(ui.boxes.size(), c.ramWarning ? 1u : 0u);
        if (c.ramWarning && !ui.boxes.empty()) {
            EXPECT_EQ(ui.boxes[0].text.rfind("Warning - Device addressing range", 0), 0u);
        }
        // No step of the transaction reported a failure.
        for (const std::string& line : app.Document().Messages()) {
            EXPECT_EQ(line.find("Error"), std::string::npos) << line;
            EXPECT_EQ(line.find("Invalid"), std::string::npos) << line;
        }
    }
}

}  // namespace
