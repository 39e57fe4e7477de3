/*
 * Checks how the catalogue's lists look entries up and hold them. A manufacturer is found by the
 * first name that contains the text, a device by its whole name in its own case, and both lookups
 * ignore trailing blanks. The later tests hold that device pointers survive growth of the list,
 * that long names and codes are cut, and what remains after everything is deleted.
 */
#include <gtest/gtest.h>

#include "catalogue/ManufacturerList.h"

namespace {

TEST(Catalogue, FindManufacturerTakesTheFirstNameContainingTheText) {
    CManufacturerList list;
    CManufacturer* longer = list.Add("INTEL CORPORATION");
    CManufacturer* exact = list.Add("INTEL");
    CManufacturer* amd = list.Add("AMD");
    // Both names contain INTEL, so the order of adding decides, and the exact name at index 1
    // loses to the longer one.
    EXPECT_EQ(list.FindManufacturer("INTEL"), longer);
    EXPECT_EQ(list.FindManufacturer("AM"), amd);
    EXPECT_EQ(list.FindManufacturer(""), longer);
    EXPECT_EQ(list.FindManufacturer("intel"), nullptr);
    EXPECT_EQ(list.IndexOf(exact), 1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(Catalogue, FindDeviceNeedsTheWholeNameInItsCase) {
    CManufacturer maker("A");
    CDevice* lower = maker.AddDevice("pal16l8", "1");
    CDevice* upper = maker.AddDevice("PAL16L8", "2");
    maker.AddDevice("PAL16L8", "3");
    EXPECT_EQ(maker.Devices().FindDevice("PAL16L8"), upper);
    EXPECT_EQ(maker.Devices().FindDevice("pal16l8"), lower);
    EXPECT_EQ(maker.Devices().FindDevice("PAL16"), nullptr);
    EXPECT_EQ(maker.Devices().FindDevice(""), nullptr);
    // A list without devices answers null as well, so an empty text finds no device, while an
    // empty manufacturer text finds the first maker.
    EXPECT_EQ(CManufacturer("B").Devices().FindDevice(""), nullptr);
}

TEST(Catalogue, LookupsIgnoreTrailingBlanksOnEitherSide) {
    // "27512-XX & 0A1B2C;" keeps the blank before "&" in the name; the default
    // and saved names must find it, and a saved name with a blank must find a
    // file written without.
    CManufacturer maker("INTEL");
    CDevice* spaced = maker.AddDevice("27512-XX ", "0A1B2C");
    CDevice* plain = maker.AddDevice("D27512-XX", "0A1B2D");
    CDevice* tabbed = maker.AddDevice("2764\t\n", "000001");
    const struct {
        const char* name;
        CDevice* found;
    } cases[] = {{"27512-XX", spaced},  {"27512-XX ", spaced}, {"27512-XX  \t", spaced},
                 {"D27512-XX ", plain}, {"2764", tabbed},      {" 27512-XX", nullptr},
                 {"27512-X", nullptr},  {"   ", nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(maker.Devices().FindDevice(c.name), c.found) << '"' << c.name << '"';

    CManufacturerList list;
    CManufacturer* longer = list.Add("INTEL CORP");
    CManufacturer* intel = list.Add("INTEL");
    EXPECT_EQ(list.FindManufacturer("INTEL "), longer);
    EXPECT_EQ(list.FindManufacturer("INTEL\t"), longer);
    // Without its blank the text is empty, and an empty text is contained in the first maker's
    // name.
    EXPECT_EQ(list.FindManufacturer(" "), longer);
    EXPECT_EQ(list.IndexOf(intel), 1);
}

TEST(Catalogue, DevicesKeepTheirAddressWhileTheListGrows) {
    CManufacturer maker("A");
    CDevice* first = maker.AddDevice("FIRST", "000001");
    first->topAddress = 0x7FFF;
    for (int i = 0; i < 5000; ++i)
        maker.AddDevice(std::string("D").append(std::to_string(i)), "ABCDEF");
    // Adding 5000 more devices must not move the first one, since pointers to it are still held.
    // FIRST has index 0, which puts D0 at 1 and D4999 at 5000.
    EXPECT_EQ(maker.Devices()[0], first);
    EXPECT_EQ(first->Name(), "FIRST");
    EXPECT_EQ(first->topAddress, 0x7FFFu);
    EXPECT_EQ(maker.Devices()[5000]->Name(), "D4999");
    EXPECT_EQ(maker.Devices().IndexOf(maker.Devices()[4321]), 4321);
}

TEST(Catalogue, DeviceKeepsTwentyCharactersOfNameAndSixOfCode) {
    const CDevice device("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789");
    EXPECT_EQ(device.Name(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(device.Code(), "012345");
    EXPECT_EQ(device.bitMode, 9174);
    EXPECT_EQ(device.kind, DeviceKind::Prom);
    EXPECT_FALSE(device.HasValidFuse());
}

TEST(Catalogue, DeleteAllEmptiesTheListButKeepsTheBlankDevice) {
    CManufacturerList list;
    list.Add("A")->AddDevice("X", "1");
    // The blank device lives outside the entries, so deleting them must leave its address and its
    // empty name as they were.
    CDevice* blank = &list.BlankDevice();
    list.DeleteAll();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.FindManufacturer(""), nullptr);
    EXPECT_EQ(&list.BlankDevice(), blank);
    EXPECT_EQ(blank->Name(), "");
}

}  // namespace
