/*
 * Checks the bit mode table and the code built on it, with the expected ids written out as
 * literals. The first tests tie table entries to their display names and fallback values, then
 * follow the path from socket count and model to a family, and from a family and a geometry to one
 * mode id. The later ones check which modes a family offers at a data width, and how the dialog
 * turns that list, the device's width and its current mode into a selection and lane texts.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "catalogue/BitModeDlg.h"
#include "catalogue/BitModes.h"
#include "catalogue/Device.h"
#include "resources/StringTable.h"
#include "testing/ScriptedUserInterface.h"

namespace {

TEST(BitModes, TableEntriesAgreeWithTheirNames) {
    // Every mode's code ends in its word width, its bytes follow the width, and a
    // lane is sent exactly for the modes named Odd or Even.
    int count = 0;
    for (unsigned id = 9100; id < 9300; ++id) {
        const CBitModeEntry* entry = FindBitMode(static_cast<uint16_t>(id));
        if (!entry)
            continue;
        ++count;
        const std::string name = LoadString(id);
        const std::string code = entry->code;
        // A shorter code would make substr(4) throw or come back empty, so the test stops here
        // before stoi sees it.
        ASSERT_EQ(code.size(), 6u) << id;
        const int width = std::stoi(code.substr(4));
        EXPECT_EQ(name.substr(0, name.find(' ')), std::to_string(width)) << id;
        const bool odd = name.ends_with("Odd"), even = name.ends_with("Even");
        EXPECT_EQ(entry->lane, odd ? 0 : even ? 1 : -1) << id;
        EXPECT_EQ(entry->bytesPerAddress, width / 8) << id;
    }
    // The total fits three runs of ids, 9174 to 9191, 9200 to 9220 and 9229 to 9242: 18 + 21 + 14
    // = 53. A new mode needs a new total here and in the list test.
    EXPECT_EQ(count, 53);
    // The group count cannot be read off the first four digits alone: "040116" has 8 groups while
    // "040216" has 4. A code is not unique either, since 9188 and 9231 both carry "040108", so
    // lookups must go by id.
    struct Row {
        uint16_t id;
        const char* code;
        int bytes, groups;
    } const rows[] = {
        {9174, "010108", 1, 1}, {9182, "010216", 2, 2}, {9185, "010132", 4, 4},
        {9188, "040108", 1, 4}, {9203, "080108", 1, 8}, {9206, "040116", 2, 8},
        {9213, "040216", 2, 4}, {9231, "040108", 1, 4}, {9242, "010232", 4, 2},
        {9175, "010116", 2, 1},
    };
    for (const Row& row : rows) {
        ASSERT_NE(FindBitMode(row.id), nullptr);
        EXPECT_STREQ(FindBitMode(row.id)->code, row.code) << row.id;
        EXPECT_EQ(BitModeBytesPerAddress(row.id), row.bytes) << row.id;
        EXPECT_EQ(SocketGroupCount(row.id), row.groups) << row.id;
    }
    // Apart from 0, these ids sit at the edges of the runs. The lookup gives null for them, yet
    // both helpers answer 1, so a caller with an unknown mode gets one byte and one group.
    for (uint16_t outside : {0, 9173, 9192, 9199, 9221, 9228, 9243}) {
        EXPECT_EQ(FindBitMode(outside), nullptr) << outside;
        EXPECT_EQ(BitModeBytesPerAddress(outside), 1);
        EXPECT_EQ(SocketGroupCount(outside), 1);
    }
}

TEST(BitModes, FamiliesOfTheDialogAndOfTheMapping) {
    using F = BitModeFamily;
    // The two functions can disagree for the same hardware. Model 55 with 8 sockets is GangSet for
    // the dialog but EightLane for the mapping, and model 147 with 4 sockets is the reverse, so
    // one cannot replace the other.
    struct Row {
        int sockets, model;
        F dialog, geometry;
    } const rows[] = {
        {1, 136, F::SingleSocket, F::SingleSocket}, {4, 141, F::FourLane, F::FourLane},
        {8, 136, F::FourLane, F::FourLane},         {4, 55, F::GangSet, F::GangSet},
        {8, 55, F::GangSet, F::EightLane},          {4, 147, F::EightLane, F::GangSet},
        {8, 122, F::EightLane, F::EightLane},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DialogBitModeFamily(row.sockets, row.model), row.dialog) << row.model;
        EXPECT_EQ(GeometryBitModeFamily(row.sockets, row.model), row.geometry) << row.model;
    }
}

TEST(BitModes, GeometryMapsToModes) {
    using F = BitModeFamily;
    // Some rows fit no exact mode, and what they give differs by family. W 16, B 2 and L -1 gives
    // 9174 for SingleSocket and GangSet, but FourLane gives 9236, the same as for L 0. EightLane
    // still lands on a wide mode such as 9220 for W 16, while its W 32 row gives 9174.
    struct Row {
        F family;
        int W, S, G, B, L;
        uint16_t id;
    } const rows[] = {
        {F::SingleSocket, 8, 1, 1, 1, -1, 9174}, {F::SingleSocket, 8, 1, 1, 2, 0, 9175},
        {F::SingleSocket, 8, 1, 1, 4, 1, 9178},  {F::SingleSocket, 16, 1, 1, 2, 1, 9177},
        {F::SingleSocket, 16, 1, 1, 2, 0, 9176}, {F::SingleSocket, 16, 1, 1, 4, 0, 9179},
        {F::SingleSocket, 32, 1, 1, 4, 1, 9180}, {F::SingleSocket, 16, 1, 1, 2, -1, 9174},
        {F::SingleSocket, 32, 1, 1, 2, 1, 9174}, {F::SingleSocket, 16, 1, 1, 1, 1, 9174},
        {F::FourLane, 8, 1, 2, 2, 0, 9232},      {F::FourLane, 8, 1, 1, 4, 0, 9234},
        {F::FourLane, 8, 2, 2, 1, 0, 9230},      {F::FourLane, 8, 2, 1, 2, 1, 9233},
        {F::FourLane, 8, 4, 1, 1, -1, 9231},     {F::FourLane, 16, 1, 4, 2, 1, 9235},
        {F::FourLane, 16, 1, 4, 2, 0, 9236},     {F::FourLane, 16, 1, 4, 2, -1, 9236},
        {F::FourLane, 16, 1, 2, 4, 1, 9241},     {F::FourLane, 16, 2, 2, 2, 0, 9238},
        {F::FourLane, 16, 4, 1, 2, 1, 9239},     {F::FourLane, 8, 1, 4, 1, 1, 9229},
        {F::FourLane, 32, 1, 1, 4, 1, 9229},     {F::GangSet, 8, 1, 4, 1, 0, 9181},
        {F::GangSet, 8, 4, 1, 1, 0, 9188},       {F::GangSet, 8, 1, 2, 2, 0, 9182},
        {F::GangSet, 8, 2, 1, 2, 0, 9189},       {F::GangSet, 8, 1, 1, 4, 0, 9185},
        {F::GangSet, 16, 1, 2, 2, 1, 9183},      {F::GangSet, 16, 2, 1, 2, 1, 9190},
        {F::GangSet, 16, 1, 2, 2, 0, 9184},      {F::GangSet, 16, 2, 1, 2, 0, 9191},
        {F::GangSet, 16, 1, 1, 4, 1, 9186},      {F::GangSet, 16, 2, 1, 4, 0, 9187},
        {F::GangSet, 16, 2, 1, 4, 1, 9174},      {F::GangSet, 16, 1, 2, 2, -1, 9174},
        {F::GangSet, 32, 1, 1, 4, 1, 9174},      {F::EightLane, 8, 8, 1, 1, 0, 9203},
        {F::EightLane, 8, 4, 2, 1, 0, 9202},     {F::EightLane, 8, 2, 4, 1, 0, 9201},
        {F::EightLane, 8, 1, 8, 1, 0, 9200},     {F::EightLane, 8, 4, 1, 2, 0, 9206},
        {F::EightLane, 8, 2, 2, 2, 0, 9205},     {F::EightLane, 8, 1, 4, 2, 0, 9204},
        {F::EightLane, 8, 2, 1, 4, 0, 9208},     {F::EightLane, 8, 1, 2, 4, 0, 9207},
        {F::EightLane, 16, 8, 1, 2, 1, 9215},    {F::EightLane, 16, 4, 2, 2, 1, 9213},
        {F::EightLane, 16, 2, 4, 2, 1, 9211},    {F::EightLane, 16, 1, 8, 2, 1, 9209},
        {F::EightLane, 16, 8, 1, 2, 0, 9216},    {F::EightLane, 16, 4, 2, 2, 0, 9214},
        {F::EightLane, 16, 2, 4, 2, 0, 9212},    {F::EightLane, 16, 1, 8, 2, 0, 9210},
        {F::EightLane, 16, 4, 1, 4, 1, 9219},    {F::EightLane, 16, 1, 4, 4, 1, 9217},
        {F::EightLane, 16, 4, 1, 4, 0, 9220},    {F::EightLane, 16, 1, 4, 4, 0, 9218},
        {F::EightLane, 16, 4, 1, 2, -1, 9220},   {F::EightLane, 16, 2, 1, 1, 1, 9218},
        {F::EightLane, 32, 1, 1, 4, 1, 9174},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(BitModeForGeometry(row.family, row.W, row.S, row.G, row.B, row.L), row.id)
            << static_cast<int>(row.family) << " W" << row.W << " S" << row.S << " G" << row.G
            << " B" << row.B << " L" << row.L;
    }
}

TEST(BitModes, ListsOfferOnlyModesOfTheirWidth) {
    using F = BitModeFamily;
    std::set<uint16_t> all;
    for (F family : {F::SingleSocket, F::FourLane, F::GangSet, F::EightLane}) {
        for (int width : {8, 16}) {
            for (uint16_t id : BitModeList(family, width)) {
                ASSERT_NE(FindBitMode(id), nullptr) << id;
                const bool wideName =
                    LoadString(id).ends_with("Odd") || LoadString(id).ends_with("Even");
                if (family != F::SingleSocket) {
                    EXPECT_EQ(wideName, width == 16) << id;
                }
                all.insert(id);
            }
        }
        // Equal data pointers mean that width 32 uses the very list of width 16, so an index
        // stands for the same mode at both.
        EXPECT_EQ(BitModeList(family, 32).data(), BitModeList(family, 16).data());
    }
    EXPECT_EQ(all.size(), 53u);  // every mode can be chosen somewhere
    // List order matters because the dialog's selection is an index into it: 9236 comes before
    // 9235, which the four-lane dialog case finds at index 1.
    EXPECT_EQ(BitModeList(F::FourLane, 16)[0], 9236);
    EXPECT_EQ(BitModeList(F::GangSet, 8)[1], 9188);
}

struct DialogCase {
    const char* what;
    int sockets, model, width;
    uint16_t deviceMode;
    int selection;
    size_t items;
    const char* high;
    const char* low;
};

TEST(BitModeDlg, OpensOnTheDeviceModeWithItsLaneTexts) {
    const DialogCase cases[] = {
        {"single 8 bit", 1, 101, 8, 9175, 1, 3, "", ""},
        {"single 16 bit odd", 1, 101, 16, 9176, 0, 4, "Even Addresses", "Odd Addresses"},
        {"single 16 bit even", 1, 101, 16, 9177, 1, 4, "Odd Addresses", "Even Addresses"},
        {"single, mode of another list selects the first", 1, 101, 16, 9174, 0, 4, "", ""},
        {"four-lane", 4, 141, 16, 9235, 1, 8, "Odd Addresses", "Even Addresses"},
        {"gang/set", 4, 55, 8, 9185, 4, 5, "", ""},
        {"eight-lane, mode outside selects nothing", 8, 122, 8, 9174, -1, 9, "", ""},
        {"eight-lane wide", 8, 147, 32, 9220, 11, 12, "Even Addresses", "Odd Addresses"},
    };
    for (const DialogCase& c : cases) {
        CDevice device("27C1024", "0A1B2C");
        device.dataWidth = static_cast<uint16_t>(c.width);
        device.bitMode = c.deviceMode;
        CBitModeDlg dialog(device, c.sockets, c.model);
        CScriptedUserInterface ui;
        dialog.OnInitDialog(ui);
        EXPECT_EQ(dialog.TemplateId(), 6004);
        EXPECT_EQ(dialog.selection, c.selection) << c.what;
        EXPECT_EQ(dialog.items.size(), c.items) << c.what;
        // The chosen id stays the device's mode even when the list lacks it. With 9174 the
        // single-socket case highlights item 0 and the eight-lane case nothing, yet chosenId is
        // 9174 in both.
        EXPECT_EQ(dialog.chosenId, c.deviceMode) << c.what;
        // Captions follow the data width, not the texts: the 16 bit device on 9174 shows them with
        // both texts empty.
        EXPECT_EQ(dialog.laneCaptionsShown, c.width > 8) << c.what;
        EXPECT_EQ(dialog.highText, c.high) << c.what;
        EXPECT_EQ(dialog.lowText, c.low) << c.what;
    }
}

TEST(BitModeDlg, ChoosingAnItemChangesTheModeAndTexts) {
    CDevice device("27C1024", "0A1B2C");
    device.dataWidth = 16;
    device.bitMode = 9176;
    CBitModeDlg dialog(device, 1, 101);
    CScriptedUserInterface ui;
    dialog.OnInitDialog(ui);
    EXPECT_EQ(dialog.items[3], "32 Bit Even");
    dialog.OnSelectMode(3);
    EXPECT_EQ(dialog.chosenId, 9180);
    EXPECT_EQ(dialog.highText, "Odd Addresses");
    dialog.OnSelectMode(7);  // outside the list: nothing changes
    // 9180 came from the valid choice before, so a bad index keeps the last choice and does not go
    // back to the device's 9176.
    EXPECT_EQ(dialog.chosenId, 9180);
    EXPECT_EQ(dialog.selection, 3);
}

}  // namespace
