/*
 * Checks how a serial number is stepped, encoded, stored, packed into download records and edited
 * in two dialogs. One settings object carries the storage type, the width in bytes, the next value
 * and an address for each digit; the tests change it directly, through an in-memory store or
 * through a dialog. The dialog tests call OnInitDialog first, then fill the fields as a user
 * would, then call OnOK and compare its result with the data behind the dialog.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/Device.h"
#include "common/SettingsStore.h"
#include "serialisation/DownloadRecord.h"
#include "serialisation/SerialSettings.h"
#include "serialisation/SerialisationDlg.h"
#include "testing/ScriptedUserInterface.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The last number follows from both type and width: two ASCII decimal bytes end at 99, while one
// BCD byte holds two digits, so 9 may still go on to 10.
TEST(SerialSettings, AdvanceStopsAtTheEndOfTheRangeInsteadOfWrapping) {
    struct Case {
        SerialStorage storage;
        unsigned bytes;
        const char* next;
        const char* after;  // null: the end of the range, the value stays
    } const cases[] = {
        {SerialStorage::AsciiDecimal, 2, "99", nullptr},
        {SerialStorage::AsciiDecimal, 2, "98", "99"},
        {SerialStorage::Hex, 1, "FF", nullptr},
        {SerialStorage::Hex, 2, "FF", "100"},
        {SerialStorage::AsciiHex, 8, "FFFFFFFF", nullptr},  // the 32-bit sum would wrap to 0
        {SerialStorage::Bcd, 4, "99999999", nullptr},
        {SerialStorage::Bcd, 1, "9", "10"},
        {SerialStorage::AsciiDecimal, 8, "9", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(StorageName(c.storage)) + " " + c.next);
        CSerialSettings settings;
        settings.storage = c.storage;
        settings.bytesUsed = c.bytes;
        settings.nextValue = c.next;
        EXPECT_EQ(settings.AdvanceSerialNumber(), c.after != nullptr);
        EXPECT_EQ(settings.nextValue, c.after ? c.after : c.next);
    }
}

// Unused leading positions are filled with the character 0 in the ASCII types and with zero
// half-bytes in the others, so BCD 123 in two bytes becomes 01 23. Refusal is an empty vector,
// never a shortened number.
TEST(SerialSettings, EncodingRightAlignsAndRefusesWhatDoesNotFit) {
    struct Case {
        SerialStorage storage;
        unsigned bytes;
        const char* text;
        Bytes expected;  // most significant first; empty: refused
    } const cases[] = {
        {SerialStorage::AsciiDecimal, 4, "42", {'0', '0', '4', '2'}},
        {SerialStorage::AsciiHex, 3, "1F", {'0', '1', 'F'}},
        {SerialStorage::Bcd, 2, "123", {0x01, 0x23}},
        {SerialStorage::Bcd, 3, "12", {0x00, 0x00, 0x12}},
        {SerialStorage::Hex, 2, "1A2", {0x01, 0xA2}},
        {SerialStorage::Hex, 4, "FFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}},
        {SerialStorage::AsciiDecimal, 2, "123", {}},
        {SerialStorage::AsciiDecimal, 2, "1A", {}},
        {SerialStorage::Bcd, 2, "1A", {}},
        {SerialStorage::Hex, 5, "1", {}},  // BCD and Hex hold 4 bytes at most
        {SerialStorage::Hex, 1, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(StorageName(c.storage)) + " " + c.text);
        CSerialSettings settings;
        settings.storage = c.storage;
        settings.bytesUsed = c.bytes;
        EXPECT_EQ(settings.Encode(c.text), c.expected);
    }
}

TEST(SerialSettings, StoredKeysAreReadAsTheyAreKeptAndCorrectedWhereTheNumberStaysTheSame) {
    CMemorySettingsStore store;
    store.WriteInt("Serialisation", "DataLength", 4);
    store.WriteString("Serialisation", "StartAddress", "1F");
    store.WriteInt("Serialisation", "SocketType", 7);
    store.WriteString("Serialisation", "NextValue", "0042");
    store.WriteInt("Serialisation", "Enable", 5);
    CSerialSettings settings;
    int enabled = 0;
    settings.Read(store, enabled);
    // The stored 5 is read as a plain 1, and the unknown socket type 7 falls back to Same.
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(settings.placement, SerialPlacement::Same);
    EXPECT_EQ(settings.nextValue, "42");
    // With only StartAddress stored, it gives the address of the last digit and the others count
    // down from it: four digits ending at 1F begin at 1F - 3 = 1C. Entries past the width stay 0.
    const uint32_t expected[8] = {0x1C, 0x1D, 0x1E, 0x1F, 0, 0, 0, 0};
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(settings.digitAddress[k], expected[k]) << k;

    // Zero rises to the minimum of 1, but -3 lands on the maximum of 8, not on 1. The maximum
    // depends on the type: a stored 6 drops to 4 for types 2 and 3 and stays 6 for type 1.
    struct Length {
        int stored;
        int storage;
        unsigned expected;
    } const lengths[] = {{0, 0, 1}, {12, 0, 8}, {-3, 0, 8}, {6, 2, 4}, {6, 3, 4}, {6, 1, 6}};
    for (const Length& l : lengths) {
        CMemorySettingsStore s;
        s.WriteInt("Serialisation", "DataLength", l.stored);
        s.WriteInt("Serialisation", "Storage", l.storage);
        CSerialSettings read;
        read.Read(s, enabled);
        EXPECT_EQ(read.bytesUsed, l.expected) << l.stored << " " << l.storage;
    }

    // A value that is no number of the type is kept and refused, never guessed.
    CMemorySettingsStore bad;
    bad.WriteString("Serialisation", "NextValue", "1A");
    bad.WriteInt("Serialisation", "DataLength", 2);
    CSerialSettings refused;
    refused.Read(bad, enabled);
    EXPECT_EQ(refused.nextValue, "1A");
    // No Storage key was written, so the default decimal type applies and the letter A is what
    // fails.
    EXPECT_EQ(refused.Problem(), "Enter Next Value In Decimal");
}

TEST(SerialSettings, WrittenKeysReadBackAndStartAddressIsNeverWritten) {
    CSerialSettings settings;
    settings.storage = SerialStorage::Bcd;
    settings.placement = SerialPlacement::OneSocket;
    settings.socketNumber = 3;
    settings.bytesUsed = 3;
    settings.nextValue = "123456";
    settings.digitAddress[2] = 0xABCDEF;
    CMemorySettingsStore store;
    settings.Write(store, 1);
    // Addresses are stored as hex text padded to eight digits.
    EXPECT_EQ(store.GetString("Serialisation", "Adr2", ""), "00ABCDEF");
    EXPECT_EQ(store.GetString("Serialisation", "StartAddress", "absent"), "absent");
    CSerialSettings read;
    int enabled = 0;
    read.Read(store, enabled);
    EXPECT_EQ(enabled, 1);
    // The journal reserves numbers per range name, so a name that changed on the way through the
    // store would put the same setup into another range.
    EXPECT_EQ(read.RangeName(), settings.RangeName());
    EXPECT_EQ(read.nextValue, "123456");
    EXPECT_EQ(read.socketNumber, 3);
    EXPECT_EQ(read.placement, SerialPlacement::OneSocket);
}

TEST(DownloadRecord, DataAndEndRecords) {
    const uint8_t data[] = {0x12, 0x34};
    // The layout is a leading 1, four length bytes, four address bytes, the data and a checksum,
    // high byte first. The checksum is the two's complement of the sum of what follows the leading
    // 1: 2+0+1+2+3+12+34 is 4E in hex, so the last byte is B2.
    EXPECT_EQ(CDownloadRecord::Data(0x00010203, data, 2),
              (Bytes{0x01, 0, 0, 0, 2, 0x00, 0x01, 0x02, 0x03, 0x12, 0x34, 0x100 - 0x4E}));
    // The same layout with length 0 and no data; the sum is 0, and so is the checksum.
    EXPECT_EQ(CDownloadRecord::End(), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CDownloadRecord::Data("10203", "1234"), CDownloadRecord::Data(0x10203, data, 2));
    // An odd number of hex digits is padded in front, so ABC becomes 0A BC. The sum 2+0A+BC is C8,
    // which gives the checksum 38.
    EXPECT_EQ(CDownloadRecord::Data("0", "ABC"), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0, 0x0A, 0xBC,
                                                        static_cast<uint8_t>(-(2 + 0x0A + 0xBC))}));
    EXPECT_TRUE(CDownloadRecord::Data("12G", "00").empty());
    EXPECT_TRUE(CDownloadRecord::Data("12", "0Z").empty());
}

// The top address FF makes 0 to FF the valid range. OK writes through to the settings held here,
// so the fixture is declared before the dialog and outlives it.
struct DialogFixture {
    DialogFixture() : device("27C010", "0710E6") {
        device.topAddress = 0xFF;
        device.dataWidth = 8;
    }
    CDevice device;
    CSerialSettings settings;
    CScriptedUserInterface ui;
};

TEST(SerialisationDlg, OkChecksInOrderAndCommitsOnlyWhenAllPass) {
    struct Case {
        SerialStorage storage;
        const char* bytes;
        const char* next;
        const char* message;  // null: accepted
    } const cases[] = {
        {SerialStorage::Bcd, "5", "1", "Maximum Data Length is set for 8 digits"},
        {SerialStorage::AsciiDecimal, "0", "1", "Minimum Data Length is set for 1 digit"},
        {SerialStorage::AsciiDecimal, "4", "12345", "Next Value Greater\nThan 4 bytes"},
        {SerialStorage::Bcd, "4", "12345", nullptr},
        {SerialStorage::AsciiDecimal, "2", "1A", "Enter Next Value In Decimal"},
        {SerialStorage::Hex, "2", "1G", "Enter Next Value In Hex"},
        {SerialStorage::Bcd, "2", "1A", "Enter Next Value In BCD"},
        {SerialStorage::AsciiHex, "2", "1a", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " " + c.next);
        DialogFixture f;
        CSerialisationDlg dialog(f.settings, &f.device, 0, 1, nullptr);
        dialog.OnInitDialog(f.ui);
        // With a single socket there is no placement to choose.
        EXPECT_FALSE(dialog.placementVisible);
        dialog.OnEnable(true);
        dialog.storage = c.storage;
        dialog.bytesUsedText = c.bytes;
        dialog.nextValueText = c.next;
        // Distinct addresses inside the device keep the address checks quiet, so an expected
        // message can only come from the length or the value.
        for (unsigned k = 0; k < 8; ++k)
            dialog.addresses[k] = k;
        const bool accepted = dialog.OnOK(f.ui);
        EXPECT_EQ(accepted, c.message == nullptr);
        if (c.message) {
            // Exactly one box: checking stops at the first failure, unlike in the address dialog
            // below.
            ASSERT_EQ(f.ui.boxes.size(), 1u);
            EXPECT_EQ(f.ui.boxes[0].text, c.message);
            EXPECT_EQ(f.ui.boxes[0].caption, "Error In Input");
            // Cancel now keeps the settings as they were before the dialog.
            EXPECT_EQ(f.settings.storage, SerialStorage::AsciiDecimal);
            // In the decimal cases the storage type would look unchanged either way; there the
            // width and the address show that nothing was committed.
            EXPECT_EQ(f.settings.bytesUsed, 1u);
            EXPECT_EQ(f.settings.digitAddress[1], 0u);
        } else {
            EXPECT_EQ(f.settings.storage, c.storage);
            EXPECT_EQ(dialog.enabledResult, 1);
            EXPECT_EQ(f.settings.digitAddress[1], 1u);
        }
    }
}

TEST(SerialisationDlg, RefusedSocketKeepsEverythingAndUnsetAddressesAreRefused) {
    DialogFixture f;
    f.settings.placement = SerialPlacement::Unique;
    CSerialisationDlg dialog(f.settings, &f.device, 1, 4, nullptr);
    dialog.OnInitDialog(f.ui);
    ASSERT_TRUE(dialog.placementVisible);
    EXPECT_FALSE(dialog.socketEnabled);
    dialog.OnPlacement(2);
    EXPECT_TRUE(dialog.socketEnabled);
    // The dialog was given four sockets, so 5 is just out of range.
    dialog.socketText = "5";
    dialog.bytesUsedText = "3";
    dialog.nextValueText = "7";
    EXPECT_FALSE(dialog.OnOK(f.ui));
    EXPECT_EQ(f.ui.beeps.size(), 1u);
    // The chosen placement and width are not at fault, yet neither is written, because one refused
    // field holds back the whole set.
    EXPECT_EQ(f.settings.placement, SerialPlacement::Unique);
    EXPECT_EQ(f.settings.bytesUsed, 1u);

    // Socket fixed; the three digits all still at 0 would overwrite one byte.
    dialog.OnSocketDown();
    EXPECT_EQ(dialog.socketText, "4");
    EXPECT_FALSE(dialog.OnOK(f.ui));
    ASSERT_FALSE(f.ui.boxes.empty());
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the message.
    EXPECT_EQ(f.ui.boxes.back().text.rfind("More than One digit", 0), 0u);
    // Only the three digits in use need different addresses; the other five stay at 0 together
    // without being refused.
    for (unsigned k = 0; k < 3; ++k)
        dialog.addresses[k] = 0x10 + k;
    EXPECT_TRUE(dialog.OnOK(f.ui));
    EXPECT_EQ(f.settings.placement, SerialPlacement::OneSocket);
    EXPECT_EQ(f.settings.socketNumber, 4);
    EXPECT_EQ(f.settings.nextValue, "7");
}

TEST(SerialAddressDlg, ChecksAndEndianPresets) {
    DialogFixture f;
    uint32_t addresses[8] = {};
    CSerialAddressDlg dialog(&f.device, 3, addresses);
    dialog.OnInitDialog(f.ui);
    EXPECT_TRUE(dialog.digitEnabled[2]);
    EXPECT_FALSE(dialog.digitEnabled[3]);
    // Counts down from the address of digit 0 and wraps below zero to the top address: 0, FF, FE.
    dialog.OnResetBigEndian(f.ui);
    EXPECT_EQ(dialog.digitText[1], "FF");
    EXPECT_EQ(dialog.digitText[2], "FE");
    dialog.digitText[0] = "FE";
    // Counts up from digit 0 and wraps past the top address: FE, FF, 0.
    dialog.OnResetLittleEndian(f.ui);
    EXPECT_EQ(dialog.digitText[1], "FF");
    EXPECT_EQ(dialog.digitText[2], "0");

    // 100 is one past the top address FF, and XY is not hex; each gets its own message, in digit
    // order.
    dialog.digitText[1] = "100";
    dialog.digitText[2] = "XY";
    EXPECT_FALSE(dialog.OnOK(f.ui));
    ASSERT_EQ(f.ui.boxes.size(), 2u);  // every box is tested
    EXPECT_EQ(f.ui.boxes[0].text, "Address not in device range");
    EXPECT_EQ(f.ui.boxes[1].text, "Please Enter Hex Digits");
    EXPECT_EQ(addresses[1], 0u);

    // Lower case is accepted and the values are compared, not the text, so fe clashes with FE.
    dialog.digitText[1] = "fe";
    dialog.digitText[2] = "1";
    EXPECT_FALSE(dialog.OnOK(f.ui));  // digits 0 and 1 both at FE
    // The addresses need not be adjacent or in order: FE, FD and 1 pass.
    dialog.digitText[1] = "FD";
    EXPECT_TRUE(dialog.OnOK(f.ui));
    EXPECT_EQ(addresses[0], 0xFEu);
    EXPECT_EQ(addresses[1], 0xFDu);
    EXPECT_EQ(addresses[2], 0x1u);
}

}  // namespace
