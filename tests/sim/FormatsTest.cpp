/*
 * Exercises codecs picked by a one-character code, which carry bytes between a file and an
 * inclusive window of a RAM buffer. MakeDecoder ties a decoder to the buffer and window, Feed
 * takes the file in pieces and reports a DecodeStatus, and Finish settles a stream that stopped
 * while still InProgress. Encode goes the other way and returns an empty file when it refuses.
 * Hand-made and refused files test the decoders alone; later tests decode what Encode wrote or
 * check its exact text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/formats/Formats.h"
#include "tests/sim/FormatsTestSupport.h"

namespace sim {
namespace {

using testing::Bytes;
using testing::DecodeAll;
using testing::Pattern;

// Marks RAM that a decoder has not written, so that a stray write shows up.
constexpr uint8_t kFill = 0xEE;

// The stop address is the last byte of the window, not one past it, hence the + 1: {4, 7} gives
// four bytes. The window has to lie inside ram, since nothing is clipped here.
std::vector<uint8_t> Window(const std::vector<uint8_t>& ram, const RamWindow& w) {
    return {ram.begin() + w.start, ram.begin() + w.stop + 1};
}

TEST(FormatsTest, SupportedCodesAreTheSevenCodecs) {
    for (char code : std::string("0459ADI")) {
        std::vector<uint8_t> ram(16);
        // The three entry points have to agree on a code: true, a decoder and a non-empty file
        // here, and false, null and an empty file in the loop below.
        EXPECT_TRUE(IsSupportedFormat(code)) << code;
        EXPECT_NE(MakeDecoder(code, ram, {0, 15, 0}, 8), nullptr) << code;
        EXPECT_FALSE(Encode(code, ram, {0, 15, 0}, 8).empty()) << code;
    }
    // The explicit length 17 takes in the zero byte after the 16 letters and digits; without it
    // the string would stop there and code 0 would go untested. The lower-case a, d and i show
    // that codes are case-sensitive.
    for (char code : std::string("12368BCEFGHJKadi\0", 17)) {
        std::vector<uint8_t> ram(16);
        EXPECT_FALSE(IsSupportedFormat(code)) << code;
        EXPECT_EQ(MakeDecoder(code, ram, {0, 15, 0}, 8), nullptr) << code;
        EXPECT_TRUE(Encode(code, ram, {0, 15, 0}, 8).empty()) << code;
    }
}

TEST(FormatsTest, BinaryFillsTheWindowFromItsStartWhateverTheOffset) {
    // The offset would put RAM 4 at file address 0x1004, but binary data carries no addresses, so
    // the first byte of the file still goes to RAM 4.
    const RamWindow window{4, 7, 0x1000};
    std::vector<uint8_t> ram(12, kFill);
    auto decoder = MakeDecoder('D', ram, window, 8);
    const uint8_t first[] = {1, 2, 3};
    const uint8_t last[] = {4};
    EXPECT_EQ(decoder->Feed(first, 3), DecodeStatus::InProgress);
    EXPECT_EQ(decoder->Feed(last, 1), DecodeStatus::Complete);
    EXPECT_EQ(ram, (std::vector<uint8_t>{kFill, kFill, kFill, kFill, 1, 2, 3, 4, kFill, kFill,
                                         kFill, kFill}));
    // A byte past the full window is one too many even after Complete.
    EXPECT_EQ(decoder->Feed(last, 1), DecodeStatus::OutOfRange);
    EXPECT_EQ(ram[8], kFill);
}

TEST(FormatsTest, BinaryShortAndLongFiles) {
    // The window 1 to 8 holds 8 bytes. A shorter binary file, even an empty one, is complete,
    // because the format has no length or end mark that could be missing.
    struct Case {
        size_t length;
        DecodeStatus expected;
    } cases[] = {
        {0, DecodeStatus::Complete},
        {3, DecodeStatus::Complete},
        {8, DecodeStatus::Complete},
        {9, DecodeStatus::OutOfRange},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> ram(10, kFill);
        const auto file = Pattern(c.length, 7);
        EXPECT_EQ(DecodeAll('D', file, ram, {1, 8, 0}), c.expected) << c.length;
        // With 9 bytes the first 8 are stored before the ninth is refused, so the comparison
        // covers min(9, 8) = 8 bytes.
        const size_t stored = std::min<size_t>(c.length, 8);
        EXPECT_TRUE(
            std::equal(file.begin(), file.begin() + static_cast<long>(stored), ram.begin() + 1))
            << c.length;
        EXPECT_EQ(ram[0], kFill);
        EXPECT_EQ(ram[9], kFill);
    }
}

TEST(FormatsTest, WindowIsClippedToTheRamBuffer) {
    // The window claims 6 to 100 but the buffer ends at 7, so only 2 bytes can be encoded, and a
    // third decoded byte is out of range.
    std::vector<uint8_t> ram(8, kFill);
    const auto encoded = Encode('D', ram, {6, 100, 0}, 8);
    EXPECT_EQ(encoded.size(), 2u);
    EXPECT_EQ(DecodeAll('D', Pattern(3, 1), ram, {6, 100, 0}), DecodeStatus::OutOfRange);
    // The decoder must not grow the vector to fit the window.
    EXPECT_EQ(ram.size(), 8u);
    // This record puts 0x41 at address 8, inside the window as given but one past the end of the
    // buffer, so the clipped bound has to decide for addressed formats too.
    EXPECT_EQ(DecodeAll('I', Bytes(":0100080041B6\r\n"), ram, {6, 100, 0}),
              DecodeStatus::OutOfRange);
}

// Hand-made files whose every field was worked out by hand, so the decoders
// are checked against the format and not against our own encoders.
TEST(FormatsTest, DecodesHandMadeFiles) {
    // In the segment case the base is 0x0FFA * 16 = 0xFFA0. The first byte, at record address
    // 0xFFFF, lands at 0x1FF9F; the next wraps to record address 0 and so lands at 0xFFA0, not at
    // 0x1FFA0.
    struct Case {
        char code;
        // Some literals are split after a hex escape because a hex digit follows: \x02 and 10
        // written together would be read as one long escape.
        std::string file;
        // The offset is added to a RAM address to get the file address, so decoding subtracts it.
        // In the first case 0x12345678 less 0x12345670 is RAM 8; in the last, fuse 0 less -0x10 is
        // RAM 0x10.
        RamWindow window;
        // In the JEDEC cases one RAM byte takes one fuse, and fuses that no L field sets get the F
        // default: QF12 with F1, L2 00 and L10 01 leaves fuses 0, 1 and 4 to 9 at 1. The {8,
        // kFill} entry says that nothing is written past the 8 fuses of QF8.
        std::vector<std::pair<uint32_t, uint8_t>> expected;  // RAM address, value
    } cases[] = {
        {'I',
         ":020000041234B4\r\n:02567800AABBCB\r\n:0400000512345678E3\r\n:00000001FF\r\n",
         {0, 31, 0x12345670},
         {{8, 0xAA}, {9, 0xBB}}},
        // A segment record wraps inside its 64 KiB segment.
        {'4',
         ":020000020FFAF3\r\n:03FFFF0011223399\r\n:0400000300001000E9\r\n:00000001FF",
         {0, 0x20000, 0},
         {{0x1FF9F, 0x11}, {0xFFA0, 0x22}, {0xFFA1, 0x33}}},
        {'I', ":020000020FFAF3\n:01000000ff00\n:00000001ff\n", {0, 0x20000, 0}, {{0xFFA0, 0xFF}}},
        {'5',
         "S0030000FC\r\nS1051000AABB85\r\nS206001010CCDD30\r\nS30700001020EEFFDB\r\nS5030003F9\r\nS"
         "9030000FC\r\n",
         {0, 0xFF, 0x1000},
         {{0, 0xAA}, {1, 0xBB}, {0x10, 0xCC}, {0x11, 0xDD}, {0x20, 0xEE}, {0x21, 0xFF}}},
        {'5',
         "S206123456CCDDB4\nS804000000FB\n",
         {0x10, 0x20, 0x123446},
         {{0x10, 0xCC}, {0x11, 0xDD}}},
        {'A',
         std::string("\x01\x00\x00\x00\x02\x00\x00\x10\x05\xAA\xBB\x84\x01\0\0\0\0\0\0\0\0\0", 22),
         {0, 0xFF, 0x1000},
         {{5, 0xAA}, {6, 0xBB}}},
        {'9',
         "junk\x02 $A1000,\r\n01 02\r\n$A1010.FF \x03$S0104,\r\n",
         {0, 0xFF, 0x1000},
         {{0, 1}, {1, 2}, {0x10, 0xFF}}},
        {'9',
         "\x02"
         "10%20%\x03",
         {0, 3, 0},
         {{0, 0x10}, {1, 0x20}}},
        {'0',
         "\x02*\r\nQF8*\r\nF0*\r\nL0 1010*\r\nC0005*\r\n\x03"
         "04F5",
         {0, 9, 0},
         {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, kFill}}},
        {'0',
         "\x02"
         "Design note*\r\nQP24* QF12*\r\nN a note*F1*\r\nL2 0\r\n0*\r\nL10 01*\r\nC00FE*\r\n\x03"
         "0EBD",
         {0, 11, 0},
         {{0, 1},
          {1, 1},
          {2, 0},
          {3, 0},
          {4, 1},
          {5, 1},
          {6, 1},
          {7, 1},
          {8, 1},
          {9, 1},
          {10, 0},
          {11, 1}}},
        // A zero transmission checksum stands for one not computed.
        {'0',
         "\x02*QF4*L0 0110*\x03"
         "0000",
         {0x10, 0x13, -0x10},
         {{0x10, 0}, {0x11, 1}, {0x12, 1}, {0x13, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // One byte more than 0x20000, because the widest window here stops at 0x20000 and that
        // address is included.
        std::vector<uint8_t> ram(0x20001, kFill);
        EXPECT_EQ(DecodeAll(c.code, Bytes(c.file), ram, c.window), DecodeStatus::Complete);
        // Counting changes over the whole buffer catches stray writes that a look at the listed
        // addresses would miss.
        size_t changed = 0;
        for (size_t i = 0; i < ram.size(); ++i)
            changed += ram[i] != kFill;
        size_t expectedChanged = 0;
        for (const auto& [address, value] : c.expected) {
            EXPECT_EQ(ram[address], value) << std::hex << address;
            // A value equal to kFill cannot be seen as a change, so it is left out on this side as
            // well. The first S-record case decodes 0xEE at 0x20, so only five of its six bytes
            // count.
            expectedChanged += value != kFill;
        }
        EXPECT_EQ(changed, expectedChanged) << "bytes written beyond the expected ones";
    }
}

TEST(FormatsTest, RefusedFiles) {
    // The length has to be spelled out, as a plain literal would end at the first zero byte and
    // leave just the leading 1.
    const std::string endRecordA("\x01\0\0\0\0\0\0\0\0\0", 10);
    struct Case {
        const char* what;
        char code;
        std::string file;
        // Malformed is for a file that breaks its format, OutOfRange for data that does not fit
        // the window 0 to 15. The huge count case expects OutOfRange from the header alone, with
        // no data behind it.
        DecodeStatus expected;
    } cases[] = {
        {"intel bad checksum", 'I', ":0100000041BF\r\n", DecodeStatus::Malformed},
        {"intel bad hex digit", 'I', ":01000000G1BE\r\n", DecodeStatus::Malformed},
        {"intel truncated record", 'I', ":0100000041", DecodeStatus::Malformed},
        {"intel unknown record type", 'I', ":00000006FA\r\n", DecodeStatus::Malformed},
        {"intel end record with data", 'I', ":0100000100FE\r\n", DecodeStatus::Malformed},
        {"intel short address record", 'I', ":0100000410EB\r\n", DecodeStatus::Malformed},
        {"intel text between records", 'I', "\r\n \tx", DecodeStatus::Malformed},
        {"intel beyond window", 'I', ":0200100041426B\r\n", DecodeStatus::OutOfRange},
        {"intel straddles window end", 'I', ":02000F0041426C\r\n", DecodeStatus::OutOfRange},
        {"intel below offset", 'I', ":020000021000EC\r\n:0100000041BE\r\n",
         DecodeStatus::OutOfRange},
        {"srec bad checksum", '5', "S104000041BB\r\n", DecodeStatus::Malformed},
        {"srec bad hex digit", '5', "S10400004XBA\r\n", DecodeStatus::Malformed},
        {"srec truncated", '5', "S1040000", DecodeStatus::Malformed},
        {"srec reserved S4", '5', "S4030000FC\r\n", DecodeStatus::Malformed},
        {"srec count too small for address", '5', "S30300FC\r\n", DecodeStatus::Malformed},
        {"srec wrong record count", '5', "S5030001FB\r\n", DecodeStatus::Malformed},
        {"srec terminator with data", '5', "S904000000FB\r\n", DecodeStatus::Malformed},
        {"srec beyond window", '5',
         "S1040010"
         "41AA\r\n",
         DecodeStatus::OutOfRange},
        {"records bad checksum", 'A',
         std::string("\x01\0\0\0\x01\0\0\0\0\x41\xBF", 11) + endRecordA, DecodeStatus::Malformed},
        {"records wrong type", 'A', std::string("\x02\0\0\0\x01\0\0\0\0\x41\xBE", 11),
         DecodeStatus::Malformed},
        {"records truncated", 'A', std::string("\x01\0\0\0\x02\0\0\0\0\x41", 10),
         DecodeStatus::Malformed},
        {"records count beyond window", 'A', std::string("\x01\0\0\0\x11\0\0\0\0", 9),
         DecodeStatus::OutOfRange},
        {"records huge count", 'A', std::string("\x01\xFF\xFF\xFF\xFF\0\0\0\0", 9),
         DecodeStatus::OutOfRange},
        {"records end with address", 'A', std::string("\x01\0\0\0\0\0\0\0\x01\xFF", 10),
         DecodeStatus::Malformed},
        {"ascii bad hex digit", '9',
         "\x02"
         "0G \x03",
         DecodeStatus::Malformed},
        {"ascii three digits", '9',
         "\x02"
         "012 \x03",
         DecodeStatus::Malformed},
        {"ascii cut pair", '9', "\x02$A0,0", DecodeStatus::Malformed},
        {"ascii cut address", '9', "\x02$A10", DecodeStatus::Malformed},
        {"ascii empty address", '9', "\x02$A,01 \x03", DecodeStatus::Malformed},
        {"ascii unknown command", '9', "\x02$B10,\x03", DecodeStatus::Malformed},
        {"ascii sum mismatch", '9', "\x02$S0001,01 \x03", DecodeStatus::Malformed},
        {"ascii no stx", '9', "01 02 \x03", DecodeStatus::Malformed},
        {"ascii beyond window", '9', "\x02$A10,01 \x03", DecodeStatus::OutOfRange},
        {"jedec no etx", '0', "\x02*QF4*L0 0110*", DecodeStatus::Malformed},
        {"jedec bad transmission sum", '0',
         "\x02*QF4*L0 0110*\x03"
         "1234",
         DecodeStatus::Malformed},
        {"jedec bad fuse checksum", '0',
         "\x02*QF4*L0 0110*C0007*\x03"
         "0000",
         DecodeStatus::Malformed},
        {"jedec fuses before count", '0',
         "\x02*L0 0110*QF4*\x03"
         "0000",
         DecodeStatus::Malformed},
        {"jedec fuse past count", '0',
         "\x02*QF4*L2 111*\x03"
         "0000",
         DecodeStatus::Malformed},
        {"jedec bad fuse character", '0',
         "\x02*QF4*L0 012*\x03"
         "0000",
         DecodeStatus::Malformed},
        {"jedec hex fuse list", '0',
         "\x02*QF4*K0 F*\x03"
         "0000",
         DecodeStatus::Malformed},
        {"jedec etx inside field", '0',
         "\x02*QF4*L0 01\x03"
         "0000",
         DecodeStatus::Malformed},
        {"jedec bad default", '0',
         "\x02*QF4*F2*\x03"
         "0000",
         DecodeStatus::Malformed},
        {"jedec fuse beyond window", '0',
         "\x02*QF40*L16 1*\x03"
         "0000",
         DecodeStatus::OutOfRange},
        {"jedec default beyond window", '0',
         "\x02*QF17*F0*\x03"
         "0000",
         DecodeStatus::OutOfRange},
        {"binary too long", 'D', std::string(17, 'x'), DecodeStatus::OutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> ram(32, kFill);
        // A file cut off inside a record leaves Feed at InProgress, so its verdict comes from the
        // Finish call inside DecodeAll.
        EXPECT_EQ(DecodeAll(c.code, Bytes(c.file), ram, {0, 15, 0}), c.expected);
        // A record must be held back until all of it is accepted: in the straddling case the byte
        // for RAM 15 would fit, yet it is not written because the one for 16 does not. Binary has
        // no records, so its first 16 bytes are already stored when the 17th is refused.
        if (c.code != 'D') {
            EXPECT_EQ(ram, std::vector<uint8_t>(32, kFill)) << "a refused record reached RAM";
        }
        EXPECT_TRUE(std::all_of(ram.begin() + 16, ram.end(), [](uint8_t b) { return b == kFill; }));
    }
}

TEST(FormatsTest, RefusedDecoderStaysRefused) {
    std::vector<uint8_t> ram(16, kFill);
    auto decoder = MakeDecoder('I', ram, {0, 15, 0}, 8);
    // The record bytes 01 and 41 add up to 0x42, so the checksum BE brings the sum to 0x100 and BF
    // misses by one.
    const auto bad = Bytes(":0100000041BF\r\n");
    const auto good = Bytes(":0100000041BE\r\n");
    EXPECT_EQ(decoder->Feed(bad.data(), bad.size()), DecodeStatus::Malformed);
    // The refusal sticks: a correct record and then Finish get the same status, and the last check
    // shows that the correct record was not loaded.
    EXPECT_EQ(decoder->Feed(good.data(), good.size()), DecodeStatus::Malformed);
    EXPECT_EQ(decoder->Finish(), DecodeStatus::Malformed);
    EXPECT_EQ(ram[0], kFill);
}

TEST(FormatsTest, CompleteAtEndRecordIgnoresWhatFollows) {
    // The Intel and S-record files go on with a record that holds 0x42 for address 0, so reading
    // past the end record would change ram[0] from 0x41. In the ASCII hex case the late 42 would
    // land in ram[1].
    struct Case {
        char code;
        std::string file;
    } cases[] = {
        {'I', ":0100000041BE\r\n:00000001FF\r\n:0100000042BD\r\n"},
        {'5', "S104000041BA\r\nS9030000FC\r\nS104000042B9\r\n"},
        {'9',
         "\x02"
         "41 \x03"
         "42 "},
        {'A', std::string("\x01\0\0\0\x01\0\0\0\0\x41\xBE", 11) +
                  std::string("\x01\0\0\0\0\0\0\0\0\0", 10) + "junk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<uint8_t> ram(4, kFill);
        auto decoder = MakeDecoder(c.code, ram, {0, 3, 0}, 8);
        const auto file = Bytes(c.file);
        // The whole file goes in with one call, so the decoder has to stop by itself part-way
        // through the data.
        EXPECT_EQ(decoder->Feed(file.data(), file.size()), DecodeStatus::Complete);
        EXPECT_EQ(decoder->Finish(), DecodeStatus::Complete);
        EXPECT_EQ(ram, (std::vector<uint8_t>{0x41, kFill, kFill, kFill}));
    }
}

TEST(FormatsTest, StreamThatStopsBetweenRecordsIsComplete) {
    struct Case {
        char code;
        size_t endBytes;  // the end record (ASCII hex: ETX and the sum after it)
    } cases[] = {{'I', 13}, {'5', 12}, {'A', 10}, {'9', 10}};
    const auto ram = Pattern(64, 17);
    // Addresses 0 to 39 keep the S-record file to 16-bit types, whose terminator is 10 characters
    // and a line end, the 12 bytes cut for '5'. Higher addresses would make it longer.
    const RamWindow window{0, 39, 0};
    for (const auto& c : cases) {
        auto file = Encode(c.code, ram, window, 8);
        // For Intel this cuts 13 bytes, the 11 characters of :00000001FF and its line end, so what
        // is left stops exactly between two records.
        file.resize(file.size() - c.endBytes);
        std::vector<uint8_t> copy(64, kFill);
        auto decoder = MakeDecoder(c.code, copy, window, 8);
        // Without an end mark Feed cannot tell that the file is over, so Finish has to turn
        // InProgress into Complete. A stop inside a record is Malformed instead, as RefusedFiles
        // checks.
        EXPECT_EQ(decoder->Feed(file.data(), file.size()), DecodeStatus::InProgress) << c.code;
        EXPECT_EQ(decoder->Finish(), DecodeStatus::Complete) << c.code;
        EXPECT_EQ(Window(copy, window), Window(ram, window)) << c.code;
    }
}

// Every file decodes the same whichever way the line chops it, and none is
// Complete before its end mark.
TEST(FormatsTest, SplitFeedsAtEveryByte) {
    struct Case {
        char code;
        // The offset 0xFEF0 puts the window at file addresses 0xFFF0 to 0x10017, so splits also
        // fall inside extended Intel address records and S2 records. For '0' the negative offset
        // brings RAM 0x100 back to fuse 0.
        RamWindow window;
        size_t trailingBytes;  // after the end mark
    } cases[] = {
        {'0', {0x100, 0x127, -0x100}, 0}, {'4', {0x100, 0x127, 0xFEF0}, 2},
        {'I', {0x100, 0x127, 0xFEF0}, 2}, {'5', {0x100, 0x127, 0xFEF0}, 2},
        {'9', {0x100, 0x127, 0xFEF0}, 9}, {'A', {0x100, 0x127, 0xFEF0}, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> ram = Pattern(0x140, 3);
        // A fuse is a single bit, so a byte such as 0x37 would come back as 1 and fail the
        // comparison. Keeping the low bit gives data that survives the trip.
        if (c.code == '0')
            std::transform(ram.begin(), ram.end(), ram.begin(), [](uint8_t b) { return b & 1; });
        const auto file = Encode(c.code, ram, c.window, 8);
        // An empty file would make file.size() - trailingBytes wrap round to a huge size_t in the
        // loop.
        ASSERT_FALSE(file.empty()) << c.code;
        // Both ends are included: split 0 starts with an empty Feed and the last split finishes
        // with one, and neither may disturb the status.
        for (size_t split = 0; split <= file.size(); ++split) {
            std::vector<uint8_t> copy(ram.size(), kFill);
            auto decoder = MakeDecoder(c.code, copy, c.window, 8);
            DecodeStatus status = decoder->Feed(file.data(), split);
            // Complete is due as soon as the last byte of the end mark is in. For a 100-byte Intel
            // file that is from split 98 on, when only the line end is left.
            ASSERT_EQ(status, split < file.size() - c.trailingBytes ? DecodeStatus::InProgress
                                                                    : DecodeStatus::Complete)
                << c.code << " split " << split;
            status = decoder->Feed(file.data() + split, file.size() - split);
            ASSERT_EQ(status, DecodeStatus::Complete) << c.code << " split " << split;
            ASSERT_EQ(Window(copy, c.window), Window(ram, c.window))
                << c.code << " split " << split;
        }
        std::vector<uint8_t> copy(ram.size(), kFill);
        auto decoder = MakeDecoder(c.code, copy, c.window, 8);
        DecodeStatus status = DecodeStatus::InProgress;
        // With one byte per call, nothing longer, such as a hex pair or an address, arrives whole,
        // so the decoder has to carry its state across calls.
        for (uint8_t b : file)
            status = decoder->Feed(&b, 1);
        EXPECT_EQ(status, DecodeStatus::Complete) << c.code << " byte by byte";
        EXPECT_EQ(Window(copy, c.window), Window(ram, c.window)) << c.code;
    }
}

// Encode then decode into fresh RAM gives the window back and writes nothing
// else, for windows at the edges that matter: address-width changes, 64 KiB
// boundaries, offsets either way, a single byte, the top of the 32-bit space.
TEST(FormatsTest, EveryFormatRoundTrips) {
    // File addresses are RAM address plus offset: {0x10, 0x8F, 0xFFC0} covers 0xFFD0 to 0x1004F,
    // and the last window reaches 0x3FF + 0xFFFFFC00 = 0xFFFFFFFF.
    const RamWindow cases[] = {
        {0, 0, 0},
        {0, 0xFF, 0},
        {0x10, 0x8F, 0xFFC0},        // crosses 0xFFFF: S2 and a second segment
        {0x100, 0x1FF, 0xFFFE00},    // crosses 0xFFFFFF: S3
        {0x200, 0x2FF, -0x200},      // a negative offset back to address 0
        {0x300, 0x340, 0xFFF0000},   // above 1 MiB: the 16-bit flavour needs linear records
        {0x3F0, 0x3FF, 0xFFFFFC00},  // ends at the last 32-bit address
    };
    for (const auto& window : cases) {
        for (char code : std::string("0459ADI")) {
            SCOPED_TRACE(::testing::Message() << code << " window " << std::hex << window.start
                                              << "-" << window.stop << " offset " << window.offset);
            // A fuse count of 2^32 does not fit the JEDEC fuse numbers.
            if (code == '0' && window.stop + window.offset > 0xFFFFFFFE)
                continue;
            // 0x400 bytes just hold the highest stop, 0x3FF; a window that ends later needs a
            // larger buffer here.
            std::vector<uint8_t> ram = Pattern(0x400, window.start + 11);
            if (code == '0')
                std::transform(ram.begin(), ram.end(), ram.begin(),
                               [](uint8_t b) { return b & 1; });
            const auto file = Encode(code, ram, window, 8);
            ASSERT_FALSE(file.empty());
            std::vector<uint8_t> copy(ram.size(), kFill);
            EXPECT_EQ(DecodeAll(code, file, copy, window), DecodeStatus::Complete);
            EXPECT_EQ(Window(copy, window), Window(ram, window));
            // Window sees only the inside, so both sides are checked for kFill. A window that
            // starts at 0 leaves the first range empty, and one that stops at 0x3FF the second.
            EXPECT_TRUE(std::all_of(copy.begin(), copy.begin() + window.start,
                                    [](uint8_t b) { return b == kFill; }));
            EXPECT_TRUE(std::all_of(copy.begin() + window.stop + 1, copy.end(),
                                    [](uint8_t b) { return b == kFill; }));
        }
    }
}

TEST(FormatsTest, DataWidthDoesNotChangeByteAddressing) {
    const auto ram = Pattern(64, 5);
    const RamWindow window{8, 39, 0x2000};
    for (char code : std::string("459AI")) {
        const auto file = Encode(code, ram, window, 8);
        for (int width : {16, 32}) {
            // Identical files at 8, 16 and 32 bits mean that file addresses count bytes, not
            // words: RAM 8 is 0x2008 at each width.
            EXPECT_EQ(Encode(code, ram, window, width), file) << code << " " << width;
            std::vector<uint8_t> copy(64, kFill);
            EXPECT_EQ(DecodeAll(code, file, copy, window, width), DecodeStatus::Complete);
            EXPECT_EQ(Window(copy, window), Window(ram, window)) << code << " " << width;
        }
    }
}

// Splits at line feeds and drops carriage returns wherever they stand. A last line without a line
// feed is kept, a final line feed adds no empty line, and blank lines in between come out as empty
// strings.
std::vector<std::string> Lines(const std::vector<uint8_t>& file) {
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c : file) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

TEST(FormatsTest, SRecordTypeFollowsTheHighestAddress) {
    // The window is 16 bytes, so the last address is offset + 15: 0xFFF0 ends at 0xFFFF and fits
    // S1, 0xFFF1 ends at 0x10000 and needs S2, and 0xFFFFF1 ends at 0x1000000 and needs S3. The
    // last address decides, even though the record's own start would fit the narrower type.
    struct Case {
        int64_t offset;
        char data;
        char terminator;
    } cases[] = {
        {0xFFF0, '1', '9'}, {0xFFF1, '2', '8'}, {0xFFFFF0, '2', '8'}, {0xFFFFF1, '3', '7'}};
    const auto ram = Pattern(16, 9);
    for (const auto& c : cases) {
        const auto lines = Lines(Encode('5', ram, {0, 15, c.offset}, 8));
        // Header, one data record, count and terminator. The check is fatal because lines[3] is
        // read below.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "S0030000FC");
        EXPECT_EQ(lines[1].substr(0, 2), std::string("S") + c.data) << std::hex << c.offset;
        EXPECT_EQ(lines[2], "S5030001FB");
        EXPECT_EQ(lines[3].substr(0, 2), std::string("S") + c.terminator) << std::hex << c.offset;
    }
}

TEST(FormatsTest, IntelFlavoursChooseTheirExtendedRecords) {
    const auto ram = Pattern(64, 13);
    struct Case {
        char code;
        // 64 bytes from 0xFFFE0 end at 0x10001F, past 1 MiB, so '4' uses linear records for the
        // whole file, even for the part at 0xF0000 that a segment record could reach.
        int64_t offset;
        // Listed in file order. The base starts at 0, so addresses below 64 KiB need no extended
        // record, and crossing 0xFFFF gives one record rather than two.
        std::vector<std::string> extended;
    } cases[] = {
        {'4', 0, {}},
        {'I', 0xFFE0, {":020000040001F9"}},
        {'4', 0xFFE0, {":020000021000EC"}},
        {'4', 0xEFFE0, {":02000002E0001C", ":02000002F0000C"}},  // the last segment below 1 MiB
        {'4',
         0xFFFE0,
         {":02000004000FEB", ":020000040010EA"}},  // past 1 MiB only linear records reach
        {'I', 0x123FFE0, {":020000040123D6", ":020000040124D5"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> extended;
        const auto lines = Lines(Encode(c.code, ram, {0, 63, c.offset}, 8));
        // A colon, 2 count digits and 4 address digits come first, so the record type is at
        // positions 7 and 8. A line shorter than 7 characters would make substr throw.
        for (const auto& line : lines)
            if (line.substr(7, 2) == "02" || line.substr(7, 2) == "04")
                extended.push_back(line);
        EXPECT_EQ(extended, c.extended) << c.code << std::hex << " " << c.offset;
        EXPECT_EQ(lines.back(), ":00000001FF");
    }
}

TEST(FormatsTest, EncodersRefuseAddressesTheyCannotWrite) {
    const auto ram = Pattern(32, 1);
    for (char code : std::string("0459AI")) {
        // RAM 4 with offset -5 is file address -1, and on the next line RAM 15 with 0xFFFFFFF8 is
        // 0x100000007, past 32 bits. With -4 the first address is 0, which is still allowed.
        EXPECT_TRUE(Encode(code, ram, {4, 15, -5}, 8).empty()) << code;
        EXPECT_TRUE(Encode(code, ram, {0, 15, 0xFFFFFFF8}, 8).empty()) << code;
        EXPECT_FALSE(Encode(code, ram, {4, 15, -4}, 8).empty()) << code;
    }
    // Binary files hold no addresses, so an offset the other formats refuse does not matter.
    EXPECT_FALSE(Encode('D', ram, {4, 15, -5}, 8).empty());
}

TEST(FormatsTest, JedecEncodingIsAFuseMap) {
    std::vector<uint8_t> ram(80, 0);
    ram[0] = 1;
    ram[9] = 0xFF;  // any non-zero byte is a blown fuse
    ram[65] = 1;
    // The 70 fuses overflow the 64 of the first L field, so fuse 65 becomes the second digit of
    // L00064.
    const auto file = Encode('0', ram, {0, 69, 0}, 8);
    const std::string text(file.begin(), file.end());
    // C0005 adds up the fuses packed eight to a byte, lowest fuse in bit 0: fuse 0 gives 1, fuse 9
    // is bit 1 of byte 1 and gives 2, and fuse 65 is bit 1 of byte 8 and gives 2.
    const std::string expectedBody = std::string("\x02*\r\nQF70*\r\nL00000 ") + "1000000001" +
                                     std::string(54, '0') + "*\r\nL00064 010000*\r\nC0005*\r\n\x03";
    // Fatal, because the substr after the body would throw on a shorter text.
    ASSERT_EQ(text.substr(0, expectedBody.size()), expectedBody);
    // The transmission sum runs from STX to ETX, both included, and keeps its low 16 bits, which
    // is why four digits are enough.
    unsigned sum = 0;
    for (char c : expectedBody)
        sum += static_cast<uint8_t>(c);
    char expectedSum[5];
    std::snprintf(expectedSum, sizeof expectedSum, "%04X", sum & 0xFFFF);
    // Comparing all of the rest also shows that nothing follows the sum.
    EXPECT_EQ(text.substr(expectedBody.size()), expectedSum);
}

}  // namespace
}  // namespace sim
