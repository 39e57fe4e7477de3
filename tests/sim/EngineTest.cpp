/*
 * Drives the simulated programmer through its text protocol and compares whole replies, prompt
 * included, with the expected bytes. A test builds a CHarness, sends lines with Command or
 * Download, and looks past the replies at the engine's RAM and socket images where a status alone
 * would not prove the effect. Settings such as window, format, mode and device persist in a unit
 * between commands, so the order of lines within a test matters. Tests about timing use Write,
 * Poll and a limited Drain, because a plain Drain runs the clock on to the end of the work.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "EngineHarness.h"
#include "sim/Checks.h"
#include "sim/UpdateImage.h"

namespace sim::testing {
namespace {

// Byte i holds i times step, cut to eight bits. Pattern(256) therefore contains each value from 00
// to FF once and adds up to 32640, or 7F80.
std::string Pattern(size_t n, int step = 1) {
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(i * static_cast<size_t>(step));
    return data;
}

// Keeps the low 16 bits, as the unit's checksum reply does: an erased 64 KiB device sums to
// FF0000, which gives "0000".
std::string Hex4(uint32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

// One line to send, without its carriage return, and the complete answer. The version test reuses
// the first field for a model name.
struct Exchange {
    const char* command;
    std::string reply;
};

// A fresh single-socket unit with its power-on device, 27512-XX (64 KiB EPROM).
TEST(EngineTest, AnswersEveryCommandOfAFreshUnit) {
    // All rows run in order on one unit. The queries come first because they expect power-on
    // values that later rows change. Several pairs probe a limit from both sides: R5 reports FFFFF
    // as the last RAM address, so SR FFFFF is accepted and SR 100000 gets 13. S0 6E0E5 shows that
    // the leading zero of a device code may be left out.
    const Exchange table[] = {
        {"", Status("1F")},          {"XYZ", Status("0A")},
        {"R6 1", Status("0A")},      {"R6", Value("101-5.90")},
        {"r6", Value("101-5.90")},   {"R@", Value("21101001")},
        {"R5", Value("000FFFFF")},   {"R9", Value("00FFFF/08/00")},
        {"RH", Value("01/EPROM")},   {"RM", Value("010108")},
        {"RB", Value("EVEN")},       {"R3", Value("000000000000")},
        {"RR", Value("000000")},     {"RE", Value("00FFFF")},
        {"RD", Value("000000")},     {"RF", Value("00")},
        {"RG", Value("01")},         {"PPR %d ", Value("0")},
        {"M", Value("0")},           {"R7", Value(Hex4(0xFF * 0x10000))},
        {"SR 100000", Status("13")}, {"SR FFFFF", Status("00")},
        {"SR ZZ", Status("0A")},     {"SR", Status("0A")},
        {"SE 0x1F", Status("00")},   {"SD 10000", Status("13")},
        {"SD FFFF", Status("00")},   {"SO 12345678", Status("00")},
        {"SQ 100000", Status("13")}, {"S1 D", Status("00")},
        {"S1 0", Status("0A")},      {"S1 K", Status("0A")},
        {"S1 DD", Status("0A")},     {"S0 123456", Status("0A")},
        {"S0", Status("0A")},        {"S0 6E0E5", Status("00")},
        {"S3 1", Status("0A")},      {"S3 0", Status("00")},
        {"SM 010116", Status("00")}, {"SM 010216", Status("20")},
        {"SM 0101", Status("20")},   {"SM 010108 ", Status("00")},
        {"SBO", Status("00")},       {"SBE", Status("00")},
        {"SS 3", Status("00")},      {"SS 4", Status("0A")},
        {"PPS 2 ", Status("00")},    {"PPS 3 ", Status("0A")},
        {"F 1FF", Status("0A")},     {"F A5", Status("00")},
        {"S4", Status("00")},        {"BM", Status("00")},
        {"M1", Status("00")},        {"M0", Status("00")},
        {"T", Status("0A")},         {"E", Status("00")},
        {"REMOTE", Status("0A")},    {"U", Status("1A")},
    };
    CHarness sim;
    for (const Exchange& row : table)
        EXPECT_EQ(sim.Command(row.command), row.reply) << '"' << row.command << '"';
    // A line longer than the unit's buffer is refused as a whole.
    EXPECT_EQ(sim.Command(std::string(300, 'R')), Status("0A"));
    // A normal answer here shows that no tail of the overlong line was left behind to be read as
    // the start of this command.
    EXPECT_EQ(sim.Command("R6"), Value("101-5.90"));
}

// The link takes a reply of eight characters or more as a value, the RAM size
// needs thirteen, and the fuse query also decodes characters 3 and 4 as status.
TEST(EngineTest, EveryValueReplyIsLongEnoughForItsReader) {
    // The PLD-only model is included because its R9 is the one value command that may answer with
    // a bare status.
    for (const char* model : {"VESPERA", "M502", "KV20A"}) {
        CHarness sim(model);
        for (const CommandSpec& entry : kCommands) {
            if (entry.shape != Shape::Value)
                continue;
            // The argument is the literal text " %d ", sent unformatted with its blanks, the same
            // form as the PPR row in the table above.
            std::string reply =
                sim.Command(std::string(entry.word) + (entry.argument ? " %d " : ""));
            // A bare status is seven characters: two line ends, two digits and the prompt. A value
            // adds its own text and another line end, so even a one-digit value makes ten.
            if (reply.size() < 8) {
                // Only a PLD's details may be a status reply.
                EXPECT_EQ(entry.command, Command::ReadDetails) << model << ' ' << entry.word;
                continue;
            }
            EXPECT_EQ(reply.substr(reply.size() - 7), Status("00")) << model << ' ' << entry.word;
            // The prompt character may stand only at the very end, so a value must not contain
            // one.
            EXPECT_EQ(reply.find('>'), reply.size() - 1) << model << ' ' << entry.word;
            size_t lineEnd = reply.find('\r');
            EXPECT_GT(lineEnd, 0u) << model << ' ' << entry.word;
            if (entry.command == Command::ReadRamSize) {
                EXPECT_GE(reply.size(), 13u);
            }
            // Characters 3 and 4 of the value itself must read as 00. On a fresh unit the reply is
            // 000000000000, so they do.
            if (entry.command == Command::ReadFuses) {
                EXPECT_EQ(reply.substr(2, 2), "00");
            }
        }
    }
}

TEST(EngineTest, VersionRepliesFollowTheModelTable) {
    // The first column is the model here, and each row gets a fresh unit. The KV20A row breaks the
    // number-and-dash form of the others, so a reader cannot rely on the dash.
    const Exchange table[] = {
        {"NIMBO", Value("55-4.12")}, {"LUMEN48", Value("119-3.40")}, {"M503", Value("122-2.07")},
        {"M201", Value("127-1.55")}, {"M501", Value("136-2.11")},    {"M500", Value("141-2.30")},
        {"M502", Value("147-2.02")}, {"KV20A", Value("20A V1.07")},  {"LUMEN32", Value("102-3.21")},
    };
    for (const Exchange& row : table)
        EXPECT_EQ(CHarness(row.command).Command("R6"), row.reply) << row.command;
}

TEST(EngineTest, TheCrcIsTheStandardCrc32InAnyPieces) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    // CBF43926 is the published check value of CRC-32 for the text "123456789".
    EXPECT_EQ(Crc32(bytes, check.size()), 0xCBF43926u);
    // The third argument takes the result of the preceding piece, here four bytes and then five.
    // Chaining works on finished results, with no separate closing step for the caller.
    EXPECT_EQ(Crc32(bytes + 4, 5, Crc32(bytes, 4)), 0xCBF43926u);
    EXPECT_EQ(Crc32(bytes, 0), 0u);
}

// Follows one 256-byte window from RAM to device and back. A blank device passes E and fails V
// with 02; after P1 the two results swap over, with E now answering 04.
TEST(EngineTest, ProgramVerifyAndEmptyCheckFollowTheDevice) {
    CHarness sim;
    ASSERT_EQ(sim.Command("S1 D"), Status("00"));
    ASSERT_EQ(sim.Command("SE FF"), Status("00"));
    ASSERT_EQ(sim.Download(Pattern(256)), Status("00"));
    EXPECT_EQ(sim.Command("E"), Status("00"));
    EXPECT_EQ(sim.Command("V"), Status("02"));
    EXPECT_EQ(sim.Command("P1"), Status("00"));
    EXPECT_EQ(sim.Command("V"), Status("00"));
    EXPECT_EQ(sim.Command("E"), Status("04"));
    std::vector<uint8_t> image = sim.engine->SocketImage(0);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 256), Pattern(256));
    EXPECT_EQ(image[256], 0xFF);  // outside the window the device is untouched

    // The expected checksum is computed from the data rather than read from the unit. It comes to
    // 7F80 for this pattern.
    uint32_t sum = 0;
    for (unsigned char c : Pattern(256))
        sum += c;
    EXPECT_EQ(sim.Command("R7"), Value(Hex4(sum)));
    std::string data = Pattern(256);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X",
                  Crc32(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    EXPECT_EQ(sim.Command("R4"), Value(crc));

    // Fill changes RAM and leaves the device alone, so V fails again. L then copies the device
    // into RAM, and the old checksum returning proves that the data came back.
    EXPECT_EQ(sim.Command("F 00"), Status("00"));
    EXPECT_EQ(sim.Command("V"), Status("02"));
    EXPECT_EQ(sim.Command("L"), Status("00"));
    EXPECT_EQ(sim.Command("R7"), Value(Hex4(sum)));
}

// Tries the three PPS settings on an EPROM holding 0F while RAM asks for F0. The order matters:
// settings 1 and 2 must leave the device as it was, and setting 0 comes last because it really
// writes.
TEST(EngineTest, PreProgramChecksRefuseWhatTheDeviceCannotTake) {
    CHarness sim;
    sim.Command("SE FF");
    sim.Command("F 0F");
    ASSERT_EQ(sim.Command("P1"), Status("00"));
    sim.Command("F F0");
    // An EPROM cannot set the bits 0F cleared: the illegal-bit check refuses
    // before anything is written, programming without it fails after.
    EXPECT_EQ(sim.Command("PPS 1 "), Status("00"));
    EXPECT_EQ(sim.Command("P0"), Status("03"));
    // Still 0F, so the refusal came before any write.
    EXPECT_EQ(sim.engine->SocketImage(0)[0], 0x0F);
    // Setting 2 requires an empty device and gives 04, the same code that E gives for one that is
    // not blank.
    EXPECT_EQ(sim.Command("PPS 2 "), Status("00"));
    EXPECT_EQ(sim.Command("P0"), Status("04"));
    EXPECT_EQ(sim.Command("PPS 0 "), Status("00"));
    EXPECT_EQ(sim.Command("P0"), Status("01"));
    // Programming an EPROM can only clear bits: 0F combined with F0 leaves 00, which differs from
    // the wanted F0 and explains the 01.
    EXPECT_EQ(sim.engine->SocketImage(0)[0], 0x00);

    // Flash is erased by programming, so no bit is illegal.
    ASSERT_EQ(sim.Command("S0 3210F2"), Status("00"));
    sim.Command("SE FF");
    sim.Command("F 0F");
    sim.Command("P1");
    sim.Command("F F0");
    // The check has to be switched on again, because the EPROM part ended with setting 0. Without
    // it the 00 below would prove nothing about illegal bits.
    sim.Command("PPS 1 ");
    EXPECT_EQ(sim.Command("P0"), Status("00"));
    EXPECT_EQ(sim.engine->SocketImage(0)[0], 0xF0);
}

// The window holds the bytes 0 to 15, which are eight 16-bit words. An 8-bit device takes one byte
// of each word, so device 1 receives 1, 3, 5 up to 15.
TEST(EngineTest, SixteenBitModeSplitsWordsOverDeviceNumbers) {
    CHarness sim;
    sim.Command("S1 D");
    sim.Command("SE F");
    ASSERT_EQ(sim.Download(Pattern(16)), Status("00"));
    ASSERT_EQ(sim.Command("SM 010116 "), Status("00"));
    EXPECT_EQ(sim.Command("RM"), Value("010116"));
    // Device 1 (the odd bytes) in the socket.
    ASSERT_EQ(sim.Command("SS 1"), Status("00"));
    ASSERT_EQ(sim.Command("P1"), Status("00"));
    std::vector<uint8_t> image = sim.engine->SocketImage(0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(image[static_cast<size_t>(i)], 2 * i + 1) << i;
    // Sixteen window bytes fill only eight device addresses, so the next one must still be blank.
    EXPECT_EQ(image[8], 0xFF);
    // R7 adds just the bytes meant for the selected device: 64, or 0040, and not the 120 of the
    // whole window.
    EXPECT_EQ(sim.Command("R7"), Value(Hex4(1 + 3 + 5 + 7 + 9 + 11 + 13 + 15)));
}

TEST(EngineTest, OddLaneSwapsTheBytesOfAWideDevice) {
    CHarness sim;
    ASSERT_EQ(sim.Command("S0 1B10E8"), Status("00"));  // 16-bit EPROM
    // The middle field is the device width in hex: 10 here is 16 bits, against 08 for the power-on
    // device.
    EXPECT_EQ(sim.Command("R9"), Value("00FFFF/10/00"));
    sim.Command("S1 D");
    sim.Command("SE 3");
    // A plain literal works because it contains no zero byte; a zero would end the string early,
    // and such data needs an explicit length.
    ASSERT_EQ(sim.Download("\x11\x22\x33\x44"), Status("00"));
    ASSERT_EQ(sim.Command("SBO"), Status("00"));
    EXPECT_EQ(sim.Command("RB"), Value("ODD"));
    ASSERT_EQ(sim.Command("P1"), Status("00"));
    std::vector<uint8_t> image = sim.engine->SocketImage(0);
    // Each pair of bytes changes places, while the pairs themselves keep their order.
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "\x22\x11\x44\x33");
    EXPECT_EQ(sim.Command("SM 010108"), Status("20"));  // narrower than the device
}

// In the SM number the first pair is the set size, the second the copies of the set and the third
// the word width: 080108 is one set of eight, and 080208 would need sixteen sockets. The refused
// mode must leave 080108 in force, since P1 relies on it.
TEST(EngineTest, EightSocketGangAndSetModes) {
    Options options = DemoOptions("M502");
    options.occupied = 0x7F;  // socket 8 empty
    CHarness sim(options);
    EXPECT_EQ(sim.Command("RM"), Value("010808"));
    EXPECT_EQ(sim.Command("RG"), Value("7F"));
    sim.Command("S1 D");
    // The download needs a window of 128 bytes for eight blocks of 16. It is narrowed to one block
    // before programming.
    sim.Command("SE 7F");
    ASSERT_EQ(sim.Download(Pattern(128)), Status("00"));
    sim.Command("SE F");  // the window is one block; set member k takes block k
    ASSERT_EQ(sim.Command("SM 080108"), Status("00"));
    ASSERT_EQ(sim.Command("SM 080208"), Status("20"));  // sixteen sockets
    ASSERT_EQ(sim.Command("P1"), Status("00"));
    for (int k = 0; k < 7; ++k) {
        std::vector<uint8_t> image = sim.engine->SocketImage(k);
        EXPECT_EQ(image[0], 16 * k) << k;
        EXPECT_EQ(image[15], 16 * k + 15) << k;
        uint32_t sum = 0;
        // For socket 2 the block holds 32 to 47, which adds up to 632, or 0278. SS chooses the set
        // member whose block R7 adds up.
        for (int i = 0; i < 16; ++i)
            sum += static_cast<uint32_t>(16 * k + i);
        ASSERT_EQ(sim.Command("SS " + std::to_string(k)), Status("00"));
        EXPECT_EQ(sim.Command("R7"), Value(Hex4(sum))) << k;
    }
    // Index 7 is the empty socket, which reads as blank although the set had a block for it.
    EXPECT_EQ(sim.engine->SocketImage(7)[0], 0xFF);
    // This model numbers its sockets 0 to 7, so 8 is already past the end.
    EXPECT_EQ(sim.Command("SS 8"), Status("0A"));
}

// SS runs from 1 to 4 on this model, while the eight-socket one above starts at 0. RG reports a
// bit mask, so four sockets give 0F.
TEST(EngineTest, FourSocketModelCountsSocketsFromOne) {
    CHarness sim("NIMBO");
    EXPECT_EQ(sim.Command("RM"), Value("010408"));
    EXPECT_EQ(sim.Command("SS 0"), Status("0A"));
    EXPECT_EQ(sim.Command("SS 4"), Status("00"));
    EXPECT_EQ(sim.Command("SS 5"), Status("0A"));
    EXPECT_EQ(sim.Command("RG"), Value("0F"));
}

// The four-socket model knows no vector test and answers words it does not know
// with a code the status table lacks; a known command it refuses is still 0A.
TEST(EngineTest, FourSocketModelAnswersUnknownWordsOutsideTheStatusTable) {
    // The rows pair an unknown word with a known command given a bad argument, and set other
    // models beside NIMBO to show that 1F belongs to it alone among those tried.
    const struct {
        const char* model;
        const char* command;
        const char* status;
    } cases[] = {
        {"NIMBO", "T", "1F"},    {"NIMBO", "XYZ", "1F"}, {"NIMBO", "S1 K", "0A"},
        {"NIMBO", "R6 1", "0A"}, {"M500", "T", "0A"},    {"M500", "XYZ", "0A"},
        {"VESPERA", "T", "0A"},  {"KV20A", "XYZ", "0A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHarness(c.model).Command(c.command), Status(c.status))
            << c.model << ' ' << c.command;
}

// Its four sockets share 32 data lines: a wide device takes the lines of two or
// four sockets, from power-on and in every mode it is given.
TEST(EngineTest, FourSocketModelSharesItsDataLinesBetweenWideDevices) {
    // A mode fits when set size times copies times word width is at most 32. 010216 uses exactly
    // 32 lines, while 010416 would need 64 and gets 20.
    CHarness sim("NIMBO");
    ASSERT_EQ(sim.Command("S0 1C10E8"), Status("00"));  // 16-bit EPROM
    EXPECT_EQ(sim.Command("RM"), Value("010216"));
    EXPECT_EQ(sim.Command("RG"), Value("03"));
    EXPECT_EQ(sim.Command("SM 010416"), Status("20"));
    EXPECT_EQ(sim.Command("SM 020116"), Status("00"));
    // A 32-bit word built from 16-bit devices takes two of them, so RG stays at 03.
    EXPECT_EQ(sim.Command("SM 010132"), Status("00"));
    EXPECT_EQ(sim.Command("RG"), Value("03"));
    ASSERT_EQ(sim.Command("S0 3510F5"), Status("00"));  // 32-bit flash
    EXPECT_EQ(sim.Command("RM"), Value("010132"));
    EXPECT_EQ(sim.Command("RG"), Value("01"));
    EXPECT_EQ(sim.Command("SM 010232"), Status("20"));
    // Selecting a device also replaces the mode: 010132 was in force, and the 8-bit part brings
    // 010408 back without an SM.
    ASSERT_EQ(sim.Command("S0 0320E3"), Status("00"));  // 8-bit EPROM
    EXPECT_EQ(sim.Command("RM"), Value("010408"));
    // Two copies of a 16-bit word made of 8-bit devices occupy all four sockets, hence 0F.
    EXPECT_EQ(sim.Command("SM 010216"), Status("00"));
    EXPECT_EQ(sim.Command("RG"), Value("0F"));
}

TEST(EngineTest, FillAndBlockMoveStayInsideTheRam) {
    Options options = DemoOptions();
    options.ramSize = 0x1000;
    CHarness sim(options);
    sim.Command("SR 10");
    sim.Command("SE 1F");
    ASSERT_EQ(sim.Command("F 5A"), Status("00"));
    // The source is 10 to 1F and the target 18 to 27, so they share eight bytes. With the fill, 10
    // to 27 must hold 5A and the bytes on either side must stay FF.
    ASSERT_EQ(sim.Command("SQ 18"), Status("00"));  // overlapping, forwards
    ASSERT_EQ(sim.Command("BM"), Status("00"));
    // This is the engine's live buffer and not a copy; the count at the end depends on it to see
    // what S4 did.
    const std::vector<uint8_t>& ram = sim.engine->Ram();
    EXPECT_EQ(ram[0x0F], 0xFF);
    for (int a = 0x10; a < 0x28; ++a)
        EXPECT_EQ(ram[static_cast<size_t>(a)], 0x5A) << a;
    EXPECT_EQ(ram[0x28], 0xFF);
    // Sixteen bytes from FF8 would end at 1007, past the last address FFF, so the move is refused.
    ASSERT_EQ(sim.Command("SQ FF8"), Status("00"));
    EXPECT_EQ(sim.Command("BM"), Status("13"));
    ASSERT_EQ(sim.Command("S4"), Status("00"));
    EXPECT_EQ(std::count(ram.begin(), ram.end(), 0xFF), 0x1000);
}

TEST(EngineTest, SecurityFusesAreProgrammedAndLoadedBack) {
    CHarness sim;
    ASSERT_EQ(sim.Command("S0 4110A1"), Status("00"));  // micro with fuses 0 and 1
    EXPECT_EQ(sim.Command("RH"), Value("04/MICRO"));
    // The argument is a bit mask of fuses. This device has bits 0 and 1, so 4 is refused and 03
    // selects both.
    EXPECT_EQ(sim.Command("S3 4"), Status("0A"));
    ASSERT_EQ(sim.Command("S3 03"), Status("00"));
    EXPECT_EQ(sim.Command("R3"), Value("000000000003"));
    ASSERT_EQ(sim.Command("P1"), Status("00"));
    // Clears the unit's own setting first; otherwise the final R3 would show 3 even if L had read
    // nothing from the device.
    sim.Command("S3 0");
    ASSERT_EQ(sim.Command("L"), Status("00"));
    EXPECT_EQ(sim.Command("R3"), Value("000000000003"));
}

TEST(EngineTest, DownloadAndUploadThroughTheFormats) {
    CHarness sim;
    sim.Command("S1 4");
    sim.Command("SR 100");
    sim.Command("SE 1FF");
    sim.Command("SO 1000");  // file addresses 1100... land at RAM 100...
    // The record carries four bytes for address 1100. Its length, address, type and data add up to
    // 34D, and B3 is what brings the low byte to zero.
    const std::string hex = ":04110000DEADBEEFB3\r\n:00000001FF\r\n";
    EXPECT_EQ(sim.Download(hex), Status("00"));
    const std::vector<uint8_t>& ram = sim.engine->Ram();
    EXPECT_EQ(ram[0x100], 0xDE);
    EXPECT_EQ(ram[0x103], 0xEF);

    // The same data out as S-records and back into a second unit.
    sim.Command("S1 5");
    // Narrows the window to 100 to 103, so the upload carries just the four downloaded bytes.
    sim.Command("SE 103");
    std::string upload = sim.Command("O");
    ASSERT_GE(upload.size(), 7u);
    EXPECT_EQ(upload.substr(upload.size() - 7), Status("00"));
    CHarness other;
    other.Command("S1 5");
    other.Command("SR 100");
    other.Command("SE 103");
    // The second unit subtracts the same offset on input, so this works only if the upload added
    // 1000 to the RAM addresses.
    other.Command("SO 1000");
    // The last seven characters are the unit's status and not file data, so they are cut off
    // before the file is sent on.
    EXPECT_EQ(other.Download(upload.substr(0, upload.size() - 7)), Status("00"));
    EXPECT_EQ(other.engine->Ram()[0x102], 0xBE);

    sim.Command("S1 4");
    sim.Command("SO 0");
    EXPECT_EQ(sim.Download(hex), Status("08"));  // 1100 is outside 100-103
    // Z is not a hex digit. A malformed record gives 0B, as distinct from the 08 for a sound
    // record outside the window.
    EXPECT_EQ(sim.Download(":0411Z\r\n"), Status("0B"));
    EXPECT_EQ(sim.Command("R6"), Value("101-5.90"));  // back in command mode
}

// Binary data has no end mark, so 200 ms of silence closes the download. That figure comes from
// DemoOptions.
TEST(EngineTest, BinaryDownloadEndsBySilenceAndRefusesExtraBytes) {
    CHarness sim;
    sim.Command("S1 D");
    sim.Command("SE 3");
    sim.Write("I\r");
    sim.Write("\x01\x02\x03\x04");
    // The limit lies 1 ms before the silence runs out, so Drain returns without moving the clock.
    // The fifth byte therefore still belongs to the same download and overfills the four-byte
    // window.
    EXPECT_EQ(sim.Drain(sim.now + 199), "");  // a full window may still be followed by more
    sim.Write("\x05");
    EXPECT_EQ(sim.Drain(), Status("08"));
    // The length is given explicitly. Two bytes replace 01 02, and the 03 left at address 2 shows
    // that the refused download had already stored its first four bytes.
    EXPECT_EQ(sim.Download(std::string("\x09\x08", 2)),
              Status("00"));  // short file: the rest stays
    EXPECT_EQ(sim.engine->Ram()[0], 9);
    EXPECT_EQ(sim.engine->Ram()[2], 3);
}

TEST(EngineTest, PldOnlyModel) {
    CHarness sim("KV20A");
    EXPECT_EQ(sim.engine->Device()->name, "PAL16L8");
    EXPECT_EQ(sim.Command("R9"), Status("00"));
    EXPECT_EQ(sim.Command("RH"), Value("05/PLD"));
    EXPECT_EQ(sim.Command("SM 010108"), Status("0A"));
    // The mask has one valid bit on this device: 1 is accepted and 2 is not.
    EXPECT_EQ(sim.Command("S3 1"), Status("00"));
    EXPECT_EQ(sim.Command("S3 2"), Status("0A"));
    EXPECT_EQ(sim.Command("T"), Status("0A"));  // no vectors yet; this model knows no 16
    EXPECT_EQ(sim.Command("REMOTE"), Status("00"));
    EXPECT_EQ(sim.Command("U"), Status("0A"));
    ASSERT_EQ(sim.Command("S1 0"), Status("00"));
    // The literal is split after \x03 because a hex escape takes in all hex digits that follow;
    // joined up, the zeros of the checksum would become part of the escape.
    const std::string jedec =
        "\x02*QF2048*F0*L0000 1101*\x03"
        "0000";
    ASSERT_EQ(sim.Download(jedec), Status("00"));
    // F0 sets the default to 0 and the L field contains three ones, so the count is 3.
    EXPECT_EQ(sim.Command("R4"), Value("3"));  // open links
    EXPECT_EQ(sim.Command("P1"), Status("00"));
    EXPECT_EQ(sim.Command("T"), Status("00"));
    // The upload ends with the prompt alone.
    std::string upload = sim.Command("O");
    ASSERT_FALSE(upload.empty());
    EXPECT_EQ(upload.back(), '>');
    EXPECT_EQ(upload.find('>'), upload.size() - 1);
    // On this model a normal status at the end would be taken for part of the uploaded file, so
    // its absence is checked explicitly.
    EXPECT_EQ(upload.find("\r\n00\r\n>"), std::string::npos);
}

TEST(EngineTest, VectorTestNeedsDownloadedVectors) {
    CHarness sim;
    const auto& all = sim.engine->Profiles().All();
    // Looks the part up by name so that the test does not depend on its code in the data file. The
    // assertion below must come before gal is used, as the search may find nothing.
    auto gal = std::find_if(all.begin(), all.end(),
                            [](const DeviceProfile& p) { return p.name == "GAL16V8"; });
    ASSERT_NE(gal, all.end());
    ASSERT_EQ(sim.Command("S0 " + gal->code), Status("00"));
    EXPECT_EQ(sim.Command("T"), Status("16"));
    sim.Command("S1 0");
    ASSERT_EQ(sim.Download("\x02*QF2194*F0*L0010 11*\x03"
                           "0000"),
              Status("00"));
    // Programming is the only step between this answer and the 00 below, so 0E comes from the
    // blank device and not from the downloaded file.
    EXPECT_EQ(sim.Command("T"), Status("0E"));  // the device was never programmed
    sim.Command("P1");
    EXPECT_EQ(sim.Command("T"), Status("00"));
}

TEST(EngineTest, FirmwareUpdateChecksTheImage) {
    // Zero stands for an intact image, so byte 0 itself cannot be chosen for damage.
    struct Case {
        const char* model;
        const char* imageModel;
        size_t corruptAt;  // 0: intact
        const char* status;
    };
    const Case cases[] = {
        {"VESPERA", "VESPERA", 0, "00"},  {"VESPERA", "M201", 0, "1A"},
        {"VESPERA", "VESPERA", 20, "14"}, {"M201", "M201", 0, "00"},
        {"M201", "VESPERA", 0, "1A"},
    };
    for (const Case& c : cases) {
        CHarness sim(c.model);
        std::vector<uint8_t> image = MakeUpdateImage(*FindModel(c.imageModel), "7.01", 300);
        // Flips one bit before the image is encoded. The transfer file around it stays well
        // formed, so the fault is found by the check of the image (14) and not by the download.
        if (c.corruptAt)
            image[c.corruptAt] ^= 0x40;
        std::vector<uint8_t> file =
            Encode('A', image, {0, static_cast<uint32_t>(image.size() - 1), 0}, 8);
        std::string text(file.begin(), file.end());
        std::string status;
        // The model's flag decides the order. One kind opens with U and judges after the data; the
        // other takes an ordinary download, which succeeds even for a bad image, and judges it on
        // U.
        if (FindModel(c.model)->updateCommandFirst) {
            // "U" first, then the image, then the verdict.
            sim.Write("U\r");
            // Poll reads the reply without moving the clock. Drain would run on through any
            // waiting event, and silence is what ends a download.
            std::vector<uint8_t> opened = sim.engine->Poll(sim.now);
            ASSERT_EQ(std::string(opened.begin(), opened.end()), Status("00"));
            sim.Write(text);
            status = sim.Drain();
        } else {
            sim.Command("S1 A");
            sim.Command("SR 0");
            sim.Command("SE FFFFF");
            ASSERT_EQ(sim.Download(text), Status("00"));
            status = sim.Command("U");
        }
        EXPECT_EQ(status, Status(c.status)) << c.model << ' ' << c.imageModel;
        // An accepted image changes the version R6 reports, and a refused one must not: VESPERA
        // answers 101-7.01 after the first case and 101-5.90 after the second.
        const std::string expected =
            std::string(FindModel(c.model)->code) + "-" +
            (std::string(c.status) == "00" ? "7.01" : FindModel(c.model)->version);
        EXPECT_EQ(sim.Command("R6"), Value(expected)) << c.model;
    }
}

// After Z the unit stays silent even for a valid command. The empty line both ends that state and
// gets its usual 1F.
TEST(EngineTest, LocalModeIgnoresCommandsUntilAnEmptyLine) {
    CHarness sim;
    EXPECT_EQ(sim.Command("Z"), Status("00"));
    EXPECT_EQ(sim.Command("R6"), "");
    EXPECT_EQ(sim.Command(""), Status("1F"));
    EXPECT_EQ(sim.Command("R6"), Value("101-5.90"));
}

TEST(EngineTest, DelaysHoldTheReplyAndTheNextCommand) {
    Options options = DemoOptions();
    options.delays["P1"] = 5000;
    CHarness sim(options);
    // Both commands arrive at time 0, but R6 has to wait behind the delayed P1.
    sim.Write("P1\rR6\r");
    // The next event at 5000 lies beyond the limit, so Drain returns nothing and leaves the clock
    // at 0. The clock is then set by hand to test both sides of the edge.
    EXPECT_EQ(sim.Drain(4999), "");
    sim.now = 4999;
    EXPECT_TRUE(sim.engine->Poll(sim.now).empty());
    sim.now = 5000;
    std::vector<uint8_t> out = sim.engine->Poll(sim.now);
    EXPECT_EQ(std::string(out.begin(), out.end()), Status("00") + Value("101-5.90"));
}

TEST(EngineTest, BaudRatePacesTheReply) {
    Options options = DemoOptions();
    // At ten bits on the line for each byte, 1200 baud gives 120 bytes a second.
    options.baud = 1200;  // 8.33 ms a byte
    CHarness sim(options);
    sim.Write("R6\r");
    // "101-5.90\r\n\r\n00\r\n>": 17 bytes, the last done at 141.7 ms
    EXPECT_EQ(sim.engine->Poll(100).size(), 12u);
    // Poll returns just the bytes finished since the last call. By 100 ms 12 are out, by 141 ms
    // 16, and the last follows at 142.
    EXPECT_EQ(sim.engine->Poll(141).size(), 4u);
    EXPECT_EQ(sim.engine->Poll(142).size(), 1u);
}

TEST(EngineTest, NeverStopsAnsweringWhateverItIsSent) {
    Options options = DemoOptions();
    options.ramSize = 0x1000;
    CHarness sim(options);
    std::string noise;
    // A fixed seed makes the noise the same on each run, so a failure can be repeated. The
    // multiplication wraps at 32 bits by design, and bits 16 to 23 are used.
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(x >> 16));
    }
    sim.Write(noise);
    sim.Drain();
    sim.Command("");  // ends a download or local mode the noise may have begun
    sim.Command("");
    // The full version text shows more than that the unit still answers: the noise has not changed
    // its firmware either.
    EXPECT_EQ(sim.Command("R6"), Value("101-5.90"));
}

}  // namespace
}  // namespace sim::testing
