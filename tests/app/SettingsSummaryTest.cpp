/*
 * Builds the settings summary with and without its emulation row, fills it from a device context
 * and compares the text of its rows. Build() lays out the rows with their initial text, Refresh()
 * then rewrites them from the context, and Value() finds a row's text by its label number. Value()
 * gives a null pointer for a row that was not built, so the tests dereference it only for rows
 * they know to be present.
 */
#include <gtest/gtest.h>

#include "app/SettingsSummary.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/Manufacturer.h"

namespace {

std::vector<std::string> Labels(const CSettingsSummary& summary) {
    std::vector<std::string> labels;
    for (const auto& row : summary.Rows())
        labels.push_back(row.labelText);
    return labels;
}

}  // namespace

TEST(SettingsSummary, RowsInOrderAndTheEmulationRowOnlyWhereAvailable) {
    CSettingsSummary with;
    with.Build(true);
    EXPECT_EQ(Labels(with), (std::vector<std::string>{
                                "Manufacturer", "Device", "Programming Mode", "Pre Program Checks",
                                "Post Program Checks", "Serialisation", "Security Fuses",
                                "EPROM Emulation", "Ram Start", "Device Start", "Device Stop"}));
    // No Refresh() has run yet, so these are the texts Build() itself puts in the rows.
    EXPECT_EQ(*with.Value(9111), "8 Bit");
    EXPECT_EQ(*with.Value(9112), "Illegal Bit Check");
    EXPECT_EQ(*with.Value(9114), "000000");

    CSettingsSummary without;
    without.Build(false);
    EXPECT_EQ(without.Rows().size(), 10u);
    EXPECT_EQ(without.Value(9160), nullptr);
    without.Build(true);  // built once: the row does not appear later
    EXPECT_EQ(without.Rows().size(), 10u);
}

// Runs one context through three device kinds. Everything except the kind stays the same, so a
// text that turns into "N/A" does so because of the kind alone.
TEST(SettingsSummary, ValuesFollowTheDeviceKind) {
    CManufacturer maker("ACME");
    CDevice* device = maker.AddDevice("27C512", "0A1B2C");
    device->bitMode = 9176;  // "16 Bit Odd"
    CDeviceContext context;
    context.currentManufacturer = &maker;
    context.currentDevice = device;
    // Addresses are shown as six upper-case hexadecimal digits: 0x100 becomes "000100" and 0x7FFF
    // becomes "007FFF".
    context.limits.SetRamStart(0x100);
    context.limits.SetDeviceStart(0);
    context.limits.SetDeviceStop(0x7FFF);
    context.preCheck = 8161;
    context.postCheck = 8164;
    context.fusesEnabled = 1;
    context.serialisationEnabled = 1;
    context.emulationState = 2;

    struct Case {
        DeviceKind kind;
        const char* mode;
        const char* serialisation;
        const char* emulation;
        const char* ramStart;
        const char* deviceStop;
    } const cases[] = {
        {DeviceKind::Prom, "16 Bit Odd", "Enabled", "Enabled", "000100", "007FFF"},
        {DeviceKind::Other, "N/A", "Enabled", "N/A", "N/A", "N/A"},
        {DeviceKind::Pld, "N/A", "N/A", "N/A", "N/A", "N/A"},
    };
    for (const Case& c : cases) {
        // The context points at this same device, so changing the kind here is enough. The summary
        // is built anew for each case, so no text is carried over from the previous kind.
        device->kind = c.kind;
        CSettingsSummary summary;
        summary.Build(true);
        summary.Refresh(context);
        EXPECT_EQ(*summary.Value(9108), "ACME");
        EXPECT_EQ(*summary.Value(9110), "27C512");
        EXPECT_EQ(*summary.Value(9111), c.mode) << int(c.kind);
        EXPECT_EQ(*summary.Value(9112), "Empty Check");
        EXPECT_EQ(*summary.Value(9171), "Memory Checksum");
        EXPECT_EQ(*summary.Value(9152), c.serialisation) << int(c.kind);
        EXPECT_EQ(*summary.Value(9113), "Enabled");
        EXPECT_EQ(*summary.Value(9160), c.emulation) << int(c.kind);
        EXPECT_EQ(*summary.Value(9114), c.ramStart) << int(c.kind);
        EXPECT_EQ(*summary.Value(9115), device->kind == DeviceKind::Prom ? "000000" : "N/A");
        EXPECT_EQ(*summary.Value(9116), c.deviceStop) << int(c.kind);
    }

    // Back to the kind that shows every row, now with the switches off. Emulation state 1 reads
    // "Disabled" where state 2 read "Enabled" above.
    device->kind = DeviceKind::Prom;
    context.emulationState = 1;
    context.serialisationEnabled = 0;
    context.fusesEnabled = 0;
    CSettingsSummary summary;
    summary.Build(true);
    summary.Refresh(context);
    EXPECT_EQ(*summary.Value(9160), "Disabled");
    EXPECT_EQ(*summary.Value(9152), "Disabled");
    EXPECT_EQ(*summary.Value(9113), "Disabled");
}

TEST(SettingsSummary, WithoutADeviceTheModeKeepsItsLastText) {
    CManufacturer maker("ACME");
    CDevice* device = maker.AddDevice("27C1024", "0A1B2C");
    device->bitMode = 9177;
    CDeviceContext context;
    context.currentManufacturer = &maker;
    context.currentDevice = device;
    CSettingsSummary summary;
    summary.Build(true);
    summary.Refresh(context);
    // The second Refresh() runs on the same summary. The mode row is left alone when there is no
    // device, so it still holds "16 Bit Even" from mode 9177, while the other rows checked fall
    // back to "None" or "N/A".
    context.currentDevice = nullptr;
    context.currentManufacturer = nullptr;
    summary.Refresh(context);
    EXPECT_EQ(*summary.Value(9108), "None");
    EXPECT_EQ(*summary.Value(9110), "None");
    EXPECT_EQ(*summary.Value(9111), "16 Bit Even");
    for (unsigned label : {9114u, 9115u, 9116u, 9152u, 9160u})
        EXPECT_EQ(*summary.Value(label), "N/A") << label;
    EXPECT_EQ(*summary.Value(9112), "None");
    EXPECT_EQ(*summary.Value(9171), "None");
}
