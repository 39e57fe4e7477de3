#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineLink.h"
#include "catalogue/BitModes.h"
#include "platform/SqliteStationDatabase.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TempJournal {
    TempJournal() {
        dir = std::filesystem::temp_directory_path() /
              ("vantor-serial-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(dir);
        std::string error;
        db = CSqliteStationDatabase::Open((dir / "station.db").string(), error);
        EXPECT_NE(db, nullptr) << error;
    }
    ~TempJournal() { std::filesystem::remove_all(dir); }
    static inline int counter = 0;
    std::filesystem::path dir;
    std::unique_ptr<CSqliteStationDatabase> db;
};

void Configure(CSerialSettings& settings, SerialStorage storage, unsigned bytes,
               const std::string& next, uint32_t firstAddress = 0x10) {
    settings.storage = storage;
    settings.bytesUsed = bytes;
    settings.nextValue = next;
    for (unsigned k = 0; k < 8; ++k)
        settings.digitAddress[k] = firstAddress + k;
}

// Whether the programming command went out (with or without pre-program check).
bool Programmed(const CEngineLink& link) {
    for (const std::string& text : link.written)
        if (text == "P0\r" || text == "P1\r")
            return true;
    return false;
}

bool Sent(const CEngineLink& link, const std::string& command) {
    for (const std::string& text : link.written)
        if (text == command)
            return true;
    return false;
}

// The example table: every storage type lands byte for byte in RAM and in the
// programmed device, digit 0 at the lowest address.
TEST(SerialDownload, ExampleTableInRamAndDevice) {
    struct Case {
        SerialStorage storage;
        unsigned bytes;
        const char* next;
        Bytes expected;  // at digit addresses 10, 11, ...
        const char* after;
    } const cases[] = {
        {SerialStorage::AsciiDecimal, 4, "42", {0x32, 0x34, 0x30, 0x30}, "43"},
        {SerialStorage::AsciiHex, 3, "1F", {0x46, 0x31, 0x30}, "20"},
        {SerialStorage::Bcd, 2, "123", {0x23, 0x01}, "124"},
        {SerialStorage::Hex, 2, "1A2", {0xA2, 0x01}, "1A3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StorageName(c.storage));
        CSerialBench bench;
        ASSERT_TRUE(bench.Start("VESPERA", "27C010-XX", "0710E6"));
        TempJournal journal;
        bench.journal = journal.db.get();
        Configure(bench.settings, c.storage, c.bytes, c.next);
        ASSERT_TRUE(bench.Program());
        EXPECT_EQ(bench.Digits(bench.engine->Ram()), c.expected);
        EXPECT_EQ(bench.Digits(bench.engine->SocketImage(0)), c.expected);
        EXPECT_EQ(bench.settings.nextValue, c.after);
        EXPECT_EQ(bench.persisted, 1);
        const auto listed = journal.db->List(0, UINT32_MAX);
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->size(), 1u);
        EXPECT_EQ(listed->front().state, CSerialEntry::State::Committed);
        EXPECT_EQ(CSerialSettings::TextOf(c.storage, listed->front().number), c.next);
        EXPECT_TRUE(bench.ui.boxes.empty());
    }
}

// Format A, one record per digit, then the end record, all checked.
TEST(SerialDownload, RecordsAreOnePerDigitThenTheEndRecord) {
    CSerialBench bench;
    ASSERT_TRUE(bench.Start("VESPERA", "27C010-XX", "0710E6"));
    TempJournal journal;
    bench.journal = journal.db.get();
    Configure(bench.settings, SerialStorage::Hex, 1, "5A", 0x1234);
    ASSERT_TRUE(bench.Program());
    EXPECT_TRUE(Sent(*bench.link, "S1 A\r"));
    const Bytes expected = {0x01, 0, 0, 0, 1, 0, 0, 0x12, 0x34, 0x5A, 0x1B,
                            0x01, 0, 0, 0, 0, 0, 0, 0,    0,    0};
    // 01+12+34+5A = A1, two's complement 5F... computed below instead of by hand.
    uint8_t sum = 0;
    for (size_t i = 1; i < 10; ++i)
        sum = static_cast<uint8_t>(sum + expected[i]);
    Bytes withChecksum = expected;
    withChecksum[10] = static_cast<uint8_t>(-sum);
    EXPECT_EQ(bench.link->sentData, withChecksum);
}

TEST(SerialDownload, FourSocketsUniqueNumbersThenNextAfterTheLast) {
    CSerialBench bench;
    ASSERT_TRUE(bench.Start("M500", "27C010-XX", "0710E6"));
    TempJournal journal;
    bench.journal = journal.db.get();
    Configure(bench.settings, SerialStorage::AsciiDecimal, 2, "7");
    bench.settings.placement = SerialPlacement::Unique;
    const uint16_t mode = bench.device->bitMode;
    ASSERT_TRUE(bench.Program()) << bench.log.lines.back();
    const char* expected[] = {"07", "08", "09", "10"};
    for (int socket = 0; socket < 4; ++socket) {
        const Bytes digits = bench.Digits(bench.engine->SocketImage(socket));
        EXPECT_EQ(std::string(digits.rbegin(), digits.rend()), expected[socket])
            << "socket " << socket + 1;
    }
    EXPECT_EQ(bench.settings.nextValue, "11");
    // The device's own mode is back after the set mode the download used.
    EXPECT_EQ(bench.device->bitMode, mode);
    EXPECT_EQ(bench.link->written.back(), std::string("SM ") + FindBitMode(mode)->code + " \r");
    const auto listed = journal.db->List(0, 100);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(listed->at(i).number, 7 + i);
        EXPECT_EQ(listed->at(i).socket, static_cast<int>(i + 1));
    }
}

// The Part lets the fourth socket get "0" when 10 no longer fits: a number
// issued again. The run is refused before anything is programmed instead.
TEST(SerialDownload, EndOfTheRangeRefusesToProgram) {
    CSerialBench bench;
    ASSERT_TRUE(bench.Start("M500", "27C010-XX", "0710E6"));
    TempJournal journal;
    bench.journal = journal.db.get();
    Configure(bench.settings, SerialStorage::AsciiDecimal, 1, "7");
    bench.settings.placement = SerialPlacement::Unique;
    EXPECT_FALSE(bench.Program());
    ASSERT_EQ(bench.ui.boxes.size(), 1u);
    EXPECT_NE(bench.ui.boxes[0].text.find("no serial number left"), std::string::npos);
    EXPECT_FALSE(Programmed(*bench.link));
    EXPECT_FALSE(Sent(*bench.link, "I\r"));

    // One socket: 99 is the last two-digit number; it is issued once.
    CSerialBench single;
    ASSERT_TRUE(single.Start("VESPERA", "27C010-XX", "0710E6"));
    single.journal = journal.db.get();
    Configure(single.settings, SerialStorage::AsciiDecimal, 2, "99");
    ASSERT_TRUE(single.Program());
    EXPECT_EQ(single.settings.nextValue, "99");
    EXPECT_FALSE(single.Program());
    EXPECT_EQ(std::count(single.link->written.begin(), single.link->written.end(), "P0\r"), 1);
}

TEST(SerialDownload, OneSocketPlacementWritesOnlyThatImage) {
    CSerialBench bench;
    ASSERT_TRUE(bench.Start("M500", "27C010-XX", "0710E6"));
    TempJournal journal;
    bench.journal = journal.db.get();
    Configure(bench.settings, SerialStorage::AsciiDecimal, 2, "42");
    bench.settings.placement = SerialPlacement::OneSocket;
    bench.settings.socketNumber = 3;
    ASSERT_TRUE(bench.Program());
    const Bytes blank = bench.Digits(bench.engine->SocketImage(0));
    EXPECT_EQ(bench.Digits(bench.engine->SocketImage(2)), (Bytes{'2', '4'}));
    EXPECT_NE(blank, (Bytes{'2', '4'}));
    EXPECT_EQ(bench.Digits(bench.engine->SocketImage(1)), blank);
    EXPECT_EQ(bench.Digits(bench.engine->SocketImage(3)), blank);
    EXPECT_EQ(bench.Digits(bench.engine->Ram(), 2 * 0x20000), (Bytes{'2', '4'}));
    EXPECT_EQ(bench.settings.nextValue, "43");
}

// Socket 1's number goes into the image every socket is copied from; without
// putting the original bytes back, the next run gives sockets 2..4 that number.
TEST(SerialDownload, OneSocketOneLeavesNoNumberForTheNextBlockMove) {
    CSerialBench bench;
    // Flash, so that the same sockets can be programmed again.
    ASSERT_TRUE(bench.Start("M500", "28F010", "3110F1"));
    TempJournal journal;
    bench.journal = journal.db.get();
    Configure(bench.settings, SerialStorage::AsciiDecimal, 2, "42");
    bench.settings.placement = SerialPlacement::OneSocket;
    bench.settings.socketNumber = 1;
    const Bytes original = bench.Digits(bench.engine->Ram());
    ASSERT_TRUE(bench.Program());
    EXPECT_EQ(bench.Digits(bench.engine->SocketImage(0)), (Bytes{'2', '4'}));
    EXPECT_EQ(bench.Digits(bench.engine->Ram()), original);
    ASSERT_TRUE(bench.Program());
    EXPECT_EQ(bench.Digits(bench.engine->SocketImage(0)), (Bytes{'3', '4'}));
    for (int socket = 1; socket < 4; ++socket)
        EXPECT_EQ(bench.Digits(bench.engine->SocketImage(socket)), original) << socket + 1;
}

TEST(SerialDownload, RefusedModesAndPlacements) {
    struct Case {
        uint16_t mode;
        SerialPlacement placement;
        const char* message;  // start of the box; null: programmed
    } const cases[] = {
        {9230, SerialPlacement::Same, "Programming aborted -- serialisaton mode not supported"},
        {9230, SerialPlacement::Unique, "Programming aborted -- serialisaton mode not supported"},
        {9234, SerialPlacement::Unique, "Programming aborted -- 32 Bit Gang serialisaton mode"},
        {9234, SerialPlacement::Same, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CSerialBench bench;
        ASSERT_TRUE(bench.Start("M500", "27C010-XX", "0710E6"));
        TempJournal journal;
        bench.journal = journal.db.get();
        Configure(bench.settings, SerialStorage::AsciiDecimal, 2, "5");
        bench.settings.placement = c.placement;
        bench.device->bitMode = c.mode;
        const bool programmed = bench.Program();
        EXPECT_EQ(programmed, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(bench.ui.boxes.size(), 1u);
            EXPECT_EQ(bench.ui.boxes[0].text.rfind(c.message, 0), 0u) << bench.ui.boxes[0].text;
            // Refused: the reservation went back, the number is free again.
            const auto listed = journal.db->List(0, 100);
            ASSERT_TRUE(listed);
            EXPECT_TRUE(listed->empty());
            EXPECT_EQ(bench.settings.nextValue, "5");
        } else {
            EXPECT_EQ(bench.Digits(bench.engine->Ram()), (Bytes{'5', '0'}));
        }
    }
}

// A download that did not get through must not be followed by programming: the
// device would get no number or the previous one.
TEST(SerialDownload, FailedDownloadDoesNotProgramAndReleasesTheNumber) {
    CSerialBench bench;
    ASSERT_TRUE(bench.Start("VESPERA", "27C010-XX", "0710E6"));
    TempJournal journal;
    bench.journal = journal.db.get();
    Configure(bench.settings, SerialStorage::AsciiDecimal, 2, "5");
    bench.link->failSendData = true;
    EXPECT_FALSE(bench.Program());
    EXPECT_FALSE(Programmed(*bench.link));
    bench.link->failSendData = false;
    ASSERT_TRUE(bench.Program());
    const auto listed = journal.db->List(0, 100);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().number, 5u);
}

TEST(SerialDownload, SetModeIsRestoredWhenTheDownloadFailsAfterTheSwitch) {
    CSerialBench bench;
    ASSERT_TRUE(bench.Start("M500", "27C010-XX", "0710E6"));
    TempJournal journal;
    bench.journal = journal.db.get();
    Configure(bench.settings, SerialStorage::AsciiDecimal, 2, "5");
    bench.settings.placement = SerialPlacement::Unique;
    const uint16_t mode = bench.device->bitMode;
    bench.link->failSendData = true;
    EXPECT_FALSE(bench.Program());
    std::string last;
    for (const std::string& text : bench.link->written)
        if (text.rfind("SM ", 0) == 0)
            last = text;
    EXPECT_EQ(last, std::string("SM ") + FindBitMode(mode)->code + " \r");
}

TEST(SerialDownload, StoredValuesThatBreakTheInvariantsAreRefusedNotEncoded) {
    struct Case {
        SerialStorage storage;
        unsigned bytes;
        const char* next;
        uint32_t firstAddress;
    } const cases[] = {
        {SerialStorage::AsciiDecimal, 2, "1A", 0x10},    // hex digits for a decimal type
        {SerialStorage::AsciiDecimal, 2, "123", 0x10},   // too many digits
        {SerialStorage::Bcd, 5, "1", 0x10},              // more bytes than BCD holds
        {SerialStorage::AsciiDecimal, 2, "1", 0x1FFFF},  // digit 1 past the device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        CSerialBench bench;
        ASSERT_TRUE(bench.Start("VESPERA", "27C010-XX", "0710E6"));
        TempJournal journal;
        bench.journal = journal.db.get();
        Configure(bench.settings, c.storage, c.bytes, c.next, c.firstAddress);
        EXPECT_FALSE(bench.Program());
        EXPECT_EQ(bench.ui.boxes.size(), 1u);
        EXPECT_TRUE(bench.link->sentData.empty());
        EXPECT_FALSE(Programmed(*bench.link));
    }
    // Unset addresses all 0: two digits on one byte.
    CSerialBench bench;
    ASSERT_TRUE(bench.Start("VESPERA", "27C010-XX", "0710E6"));
    TempJournal journal;
    bench.journal = journal.db.get();
    Configure(bench.settings, SerialStorage::AsciiDecimal, 3, "1");
    bench.settings.digitAddress[1] = bench.settings.digitAddress[2] = 0;
    bench.settings.digitAddress[0] = 0;
    EXPECT_FALSE(bench.Program());
    ASSERT_EQ(bench.ui.boxes.size(), 1u);
    EXPECT_NE(bench.ui.boxes[0].text.find("more than one digit"), std::string::npos);
}

TEST(SerialDownload, NoJournalNoSerialisation) {
    CSerialBench bench;
    ASSERT_TRUE(bench.Start("VESPERA", "27C010-XX", "0710E6"));
    Configure(bench.settings, SerialStorage::AsciiDecimal, 2, "5");
    EXPECT_FALSE(bench.Program());
    ASSERT_EQ(bench.ui.boxes.size(), 1u);
    EXPECT_NE(bench.ui.boxes[0].text.find("station database"), std::string::npos);
    EXPECT_TRUE(bench.link->written.empty() || !Programmed(*bench.link));
    EXPECT_FALSE(Sent(*bench.link, "I\r"));
}

// A word of several devices: "Insert Device n" for each lane in turn, one
// reservation for the word, committed and advanced only once the lane is back at 0.
TEST(SerialDownload, LanesShareOneNumberAndAdvanceAfterTheLast) {
    struct Case {
        const char* name;
        const char* code;
        uint16_t mode;
        int lanes;
    } const cases[] = {
        // Flash: the one socket takes each device of the word in turn.
        {"28F010", "3110F1", 9178, 4},    // 8-bit devices in "32 Bit"
        {"28F010", "3110F1", 9175, 2},    // 8-bit devices in "16 Bit"
        {"29F800BT", "3310F3", 9180, 2},  // 16-bit devices in "32 Bit Even"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CSerialBench bench;
        ASSERT_TRUE(bench.Start("VESPERA", c.name, c.code));
        TempJournal journal;
        bench.journal = journal.db.get();
        Configure(bench.settings, SerialStorage::AsciiDecimal, 2, "30");
        bench.device->bitMode = c.mode;
        for (int lane = 0; lane < c.lanes; ++lane) {
            ASSERT_TRUE(bench.Program());
            ASSERT_EQ(bench.ui.boxes.size(), static_cast<size_t>(lane + 1));
            EXPECT_EQ(bench.ui.boxes.back().text, "Insert Device " + std::to_string(lane));
            EXPECT_EQ(bench.ui.boxes.back().caption, "Program Device");
            const auto listed = journal.db->List(0, 100);
            ASSERT_TRUE(listed);
            ASSERT_EQ(listed->size(), 1u);
            const bool last = lane == c.lanes - 1;
            EXPECT_EQ(listed->front().state,
                      last ? CSerialEntry::State::Committed : CSerialEntry::State::Reserved);
            EXPECT_EQ(bench.settings.nextValue, last ? "31" : "30");
        }
        // A word abandoned after its first device (the lane set back to 0):
        // that device keeps 31, the next word starts at 32.
        ASSERT_TRUE(bench.Program());
        bench.context.deviceLane = 0;
        ASSERT_TRUE(bench.Program());
        const auto abandoned = journal.db->List(31, 32);
        ASSERT_TRUE(abandoned);
        ASSERT_EQ(abandoned->size(), 2u);
        EXPECT_EQ(abandoned->at(0).state, CSerialEntry::State::Committed);
        EXPECT_EQ(abandoned->at(1).state, CSerialEntry::State::Reserved);
        // Cancel at "Insert Device 0" of a new word: 32 is kept as used (its
        // device exists), the number reserved for the cancelled word goes back.
        bench.context.deviceLane = 0;
        bench.ui.AnswerNext(IDCANCEL);
        EXPECT_FALSE(bench.Program());
        const auto listed = journal.db->List(0, 100);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->size(), 3u);
        EXPECT_EQ(listed->back().state, CSerialEntry::State::Committed);
    }
}

}  // namespace
