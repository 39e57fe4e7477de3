/*
 * Runs the programmer link against a scripted transport and checks both directions: the exact text
 * sent and what is made of the answer. A test queues the expected command with its answer, calls
 * one operation, then compares the returned code, the output value and the logged waits, so the
 * script has to be queued before the call. Most tests walk a table of cases through one shared
 * fixture, whose logs of waits, sleeps, purges and written text grow from case to case unless
 * cleared. Codes are compared by message number, and an operation's failure may zero its output,
 * leave it alone or give it a fixed text, which the prefilled variables bring to light.
 */
#include <cstring>
#include <functional>
#include <optional>

#include "LinkTestSupport.h"
#include "link/ProgrammerLink.h"
#include "link/StopSignal.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Silence means that the command went out and nothing came back; WriteFails means that it did not
// go out, so there is nothing to wait for. Many operations return the same code for both, but the
// logged waits differ.
enum class Outcome { Reply, Silence, WriteFails };

// The reply text counts only with Outcome::Reply; Script passes it on in that case and ignores it
// in the others.
struct Answer {
    Outcome outcome;
    std::string reply;
};

const Answer kSilence{Outcome::Silence, {}};
const Answer kWriteFails{Outcome::WriteFails, {}};
// The text is the raw reply with its line ends and prompt, not just the value. The helpers used
// with it add those: StatusReply("0A") is "\r\n0A\r\n>" and ValueReply("0") is "0\r\n\r\n00\r\n>".
Answer Reply(const std::string& text) {
    return {Outcome::Reply, text};
}

// Queues one exchange and must run before the operation that sends the command; an operation that
// sends several needs one call for each, in sending order. A new Outcome needs its own case here,
// or nothing would be queued for it.
void Script(CScriptedLink& link, const std::string& command, const Answer& answer) {
    switch (answer.outcome) {
        case Outcome::Reply:
            link.Expect(command, answer.reply);
            break;
        case Outcome::Silence:
            link.ExpectNoReply(command);
            break;
        case Outcome::WriteFails:
            link.ExpectWriteFailure(command);
            break;
    }
}

using StatusOperation = std::function<StatusCode(CProgrammerLink&, CUserInterface*)>;

// One operation bound to its arguments, with the complete text it must send, carriage return
// included, and the time-out in milliseconds it must ask for.
struct StatusRow {
    const char* name;
    StatusOperation run;
    const char* command;
    uint32_t timeout;
};

// Two time-outs occur: 10000 ms for settings, and 86400000 ms, which is 24 * 60 * 60 * 1000 or a
// whole day, for work such as programming or verifying. Some texts follow from a rule: a zero flag
// programs with P1 and a non-zero one with P0; an offset of 40 sevens goes out as 31; fuse value 5
// becomes "1" in mode 1, where just zero or non-zero counts, but "05" in mode 0. The bit mode
// keeps a blank before its carriage return.
const StatusRow kStatusRows[] = {
    {"EmulationOn", [](auto& l, auto w) { return l.EmulationOn(w); }, "M1\r", 10000},
    {"EmulationOff", [](auto& l, auto w) { return l.EmulationOff(w); }, "M0\r", 10000},
    {"SelectDefaultDevice", [](auto& l, auto w) { return l.SelectDefaultDevice(w); }, "S0 06E0E5\r",
     10000},
    {"SendUpdate", [](auto& l, auto w) { return l.SendUpdate(w); }, "U\r", 86400000},
    {"SendIoFormat", [](auto& l, auto w) { return l.SendIoFormat(w, "82"); }, "S1 82\r", 10000},
    {"SendRamStart number", [](auto& l, auto w) { return l.SendRamStart(w, 0x1ffu); }, "SR 1FF\r",
     10000},
    {"SendRamStart text", [](auto& l, auto w) { return l.SendRamStart(w, "0x01ff"); },
     "SR 0x01ff\r", 10000},
    {"SendRamStop number", [](auto& l, auto w) { return l.SendRamStop(w, 0u); }, "SE 0\r", 10000},
    {"SendRamStop text", [](auto& l, auto w) { return l.SendRamStop(w, "7FFFF"); }, "SE 7FFFF\r",
     10000},
    {"SendDeviceStart number", [](auto& l, auto w) { return l.SendDeviceStart(w, 0xabcdu); },
     "SD ABCD\r", 10000},
    {"SendDeviceStart text", [](auto& l, auto w) { return l.SendDeviceStart(w, "10"); }, "SD 10\r",
     10000},
    {"SendOffset", [](auto& l, auto w) { return l.SendOffset(w, "-100"); }, "SO -100\r", 10000},
    {"SendOffset argument cut to 31",
     [](auto& l, auto w) { return l.SendOffset(w, std::string(40, '7')); },
     "SO 7777777777777777777777777777777\r", 10000},
    {"SendSocket", [](auto& l, auto w) { return l.SendSocket(w, 12); }, "SS 12\r", 10000},
    {"ProgramDevice flag 1", [](auto& l, auto w) { return l.ProgramDevice(w, 1); }, "P0\r",
     86400000},
    {"ProgramDevice flag -1", [](auto& l, auto w) { return l.ProgramDevice(w, -1); }, "P0\r",
     86400000},
    {"ProgramDevice flag 0", [](auto& l, auto w) { return l.ProgramDevice(w, 0); }, "P1\r",
     86400000},
    {"LoadDevice", [](auto& l, auto w) { return l.LoadDevice(w); }, "L\r", 86400000},
    {"VerifyDevice", [](auto& l, auto w) { return l.VerifyDevice(w); }, "V\r", 86400000},
    {"EmptyCheck", [](auto& l, auto w) { return l.EmptyCheck(w); }, "E\r", 86400000},
    {"VectorTest", [](auto& l, auto w) { return l.VectorTest(w); }, "T\r", 86400000},
    {"Fill", [](auto& l, auto w) { return l.Fill(w, "FF"); }, "F FF\r", 86400000},
    {"FillUnprogrammed", [](auto& l, auto w) { return l.FillUnprogrammed(w); }, "S4\r", 86400000},
    {"BlockMove", [](auto& l, auto w) { return l.BlockMove(w); }, "BM\r", 86400000},
    {"SendLsb even", [](auto& l, auto w) { return l.SendLsb(w, 1); }, "SBE\r", 10000},
    {"SendLsb odd", [](auto& l, auto w) { return l.SendLsb(w, 0); }, "SBO\r", 10000},
    {"SendFuses mode 1 set", [](auto& l, auto w) { return l.SendFuses(w, 5, 1); }, "S3 1\r", 10000},
    {"SendFuses mode 1 clear", [](auto& l, auto w) { return l.SendFuses(w, 0, 1); }, "S3 0\r",
     10000},
    {"SendFuses mode 0 pads to two digits", [](auto& l, auto w) { return l.SendFuses(w, 5, 0); },
     "S3 05\r", 10000},
    {"SendFuses mode 2 wide value", [](auto& l, auto w) { return l.SendFuses(w, 0x1a2b3, 2); },
     "S3 1A2B3\r", 10000},
    {"SelectDevice", [](auto& l, auto w) { return l.SelectDevice(w, "0A1B2C"); }, "S0 0A1B2C\r",
     10000},
    {"ProbeIoFormat", [](auto& l, auto w) { return l.ProbeIoFormat(w, "K"); }, "S1 K\r", 10000},
    {"SendBitMode", [](auto& l, auto w) { return l.SendBitMode(w, "010108"); }, "SM 010108 \r",
     10000},
};

TEST_F(ScriptedLinkTest, StatusOperationsSendTheirTextWithTheirTimeOutAndDecodeTheReply) {
    // "21" has no message of its own and "-1" is not two hexadecimal digits, so both end in
    // kCommError, the code that silence and a failed write give as well. ReplyArrived is what
    // tells these cases apart afterwards.
    const struct {
        Answer answer;
        StatusCode expected;
    } outcomes[] = {
        {Reply(StatusReply("00")), kSuccess},
        {Reply(StatusReply("01")), kProgramFail},
        {Reply(StatusReply("21")), kCommError},
        {Reply(StatusReply("-1")), kCommError},
        {kSilence, kCommError},
        {kWriteFails, kCommError},
    };
    for (const auto& row : kStatusRows) {
        for (const auto& outcome : outcomes) {
            SCOPED_TRACE(row.name);
            // The check below wants exactly one wait, so those of the previous case must go first.
            link.waits.clear();
            Script(link, row.command, outcome.answer);
            EXPECT_EQ(row.run(link, &ui), outcome.expected);
            // Only an answer counts as one: a refusal and silence are not the same.
            EXPECT_EQ(link.ReplyArrived(), outcome.answer.outcome == Outcome::Reply);
            // The command is remembered with its carriage return, and also when writing it failed.
            EXPECT_EQ(link.LastCommand(), row.command);
            if (outcome.answer.outcome == Outcome::WriteFails) {
                // With the day-long time-outs in the table, waiting here would hold the caller for
                // an answer to a command that did not go out.
                EXPECT_TRUE(link.waits.empty()) << "waited after a failed write";
            } else {
                // Exactly one wait with the row's time-out: a second wait or a repeated command
                // would show up as an extra element.
                EXPECT_THAT(link.waits, ElementsAre(row.timeout));
            }
        }
    }
}

TEST_F(ScriptedLinkTest, UnknownCodeMeansNotSupportedForDestinationAndFuseProbe) {
    // The fuse probe sends a mask with the one bit set, in hexadecimal: bit 4 gives 1 << 4 = 0x10
    // and bit 31 gives 80000000. Bit 32 has to give 0, which a plain shift does not promise, as
    // shifting a 32-bit value by 32 is undefined in C++.
    const struct {
        const char* name;
        StatusOperation run;
        const char* command;
    } rows[] = {
        {"SendDestination number", [](auto& l, auto w) { return l.SendDestination(w, 0x8000u); },
         "SQ 8000\r"},
        {"SendDestination text", [](auto& l, auto w) { return l.SendDestination(w, "0"); },
         "SQ 0\r"},
        {"ProbeFuse bit 0", [](auto& l, auto w) { return l.ProbeFuse(w, 0); }, "S3 1\r"},
        {"ProbeFuse bit 4", [](auto& l, auto w) { return l.ProbeFuse(w, 4); }, "S3 10\r"},
        {"ProbeFuse bit 31", [](auto& l, auto w) { return l.ProbeFuse(w, 31); }, "S3 80000000\r"},
        {"ProbeFuse bit 32", [](auto& l, auto w) { return l.ProbeFuse(w, 32); }, "S3 0\r"},
    };
    // For other commands "1F" decodes to 9060, the number of kCommError, which is also the result
    // of silence. These operations turn it into kNotSupported, so they have to look at whether a
    // reply arrived and not just at the decoded number.
    const struct {
        Answer answer;
        StatusCode expected;
    } outcomes[] = {
        {Reply(StatusReply("00")), kSuccess},
        {Reply(StatusReply("09")), kSecurityFuseFail},
        {Reply(StatusReply("1F")), kNotSupported},
        {Reply(StatusReply("0A")), kNotSupported},
        // Silence is not a missing function.
        {kSilence, kCommError},
        {kWriteFails, kCommError},
    };
    for (const auto& row : rows) {
        for (const auto& outcome : outcomes) {
            SCOPED_TRACE(row.name);
            link.waits.clear();
            Script(link, row.command, outcome.answer);
            EXPECT_EQ(row.run(link, &ui), outcome.expected);
        }
    }
}

// The numbers do not follow the order of the codes (02 is 9055, 03 is 9061, 09 is 9056), so they
// cannot be computed from the code and are all spelled out. Codes from 21 up share 9060 with 17
// and 1F, and lower-case digits count like upper-case ones.
TEST_F(ScriptedLinkTest, StatusDigitsMapToMessageNumbers) {
    const struct {
        const char* digits;
        StatusCode message;
    } cases[] = {
        {"00", 0},
        {"01", 9054},
        {"02", 9055},
        {"03", 9061},
        {"04", 9062},
        {"05", 9067},
        {"06", 9068},
        {"07", 9118},
        {"08", 9069},
        {"09", 9056},
        {"0A", 9065},
        {"0B", 9070},
        {"0C", 9119},
        {"0D", 9058},
        {"0E", 9057},
        {"0F", 9120},
        {"10", 9071},
        {"11", 9072},
        {"12", 9121},
        {"13", 9122},
        {"14", 9123},
        {"15", 9059},
        {"16", 9081},
        {"17", 9060},
        {"18", 9124},
        {"19", 9125},
        {"1A", 9126},
        {"1B", 9127},
        {"1C", 9128},
        {"1D", 9129},
        {"1E", 9066},
        {"1F", 9060},
        {"20", 9243},
        {"21", 9060},
        {"FF", 9060},
        {"0a", 9065},
        {"1e", 9066},
        // Not two hexadecimal digits: a garbled answer, never a pass.
        {"x5", 9060},
        {"5Z", 9060},
        {"ZZ", 9060},
        {"  ", 9060},
        {"0 ", 9060},
    };
    for (const auto& c : cases) {
        Script(link, "L\r", Reply(StatusReply(c.digits)));
        EXPECT_EQ(link.LoadDevice(&ui), c.message) << c.digits;
        // A garbled status fails the command but is still an answer, so a caller can tell it from
        // a programmer that said nothing.
        EXPECT_TRUE(link.ReplyArrived()) << c.digits;
    }
    // The general rule itself still reads what hexadecimal digits there are.
    Script(link, "L\r", Reply(StatusReply("x5")));
    // Called just to fill the response buffer, as DecodeStatus takes no argument and works on the
    // last reply. It reads "x5" like "05" and gives 9067, while LoadDevice returned 9060 for the
    // same reply in the loop above.
    link.LoadDevice(&ui);
    EXPECT_EQ(link.DecodeStatus(), 9067);
}

TEST_F(ScriptedLinkTest, StatusIsTakenFromTheThirdAndFourthCharactersWhateverTheLength) {
    // The position alone decides. In "\r\n01>" the two line-end characters are followed by "01",
    // so the result is 9054; in "AB05 long..." the "05" gives 9067 although other text leads.
    // "\r\n1>" yields "1>", which is not a hexadecimal pair, and "\r\n>" has no fourth character
    // at all.
    const struct {
        const char* reply;
        StatusCode message;
    } cases[] = {
        {">", kCommError},
        {"\r\n>", kCommError},
        {"\r\n1>", kCommError},
        {"\r\n01>", 9054},
        {"AB05 long value line\r\n>", 9067},
        {"\r\n04 and more text\r\n>", 9062},
    };
    for (const auto& c : cases) {
        Script(link, "V\r", Reply(c.reply));
        EXPECT_EQ(link.VerifyDevice(&ui), c.message) << c.reply;
    }
}

// A link built without a transport must still give each caller a defined result instead of using a
// null pointer. The queries fall back to the same texts as after silence: "NONE" and "00000001".
TEST(ProgrammerLink, NullTransportFailsEveryCommandWithCommError) {
    CFakeSystem system;
    CScriptedUserInterface ui;
    CProgrammerLink link(system);
    EXPECT_EQ(link.LoadDevice(&ui), kCommError);
    EXPECT_EQ(link.SendRamStart(&ui, 0u), kCommError);
    std::string version, identity;
    link.QueryVersion(&ui, version);
    link.QueryIdentity(&ui, identity);
    EXPECT_EQ(version, "NONE");
    EXPECT_EQ(identity, "00000001");
    EXPECT_FALSE(link.Probe(&ui));
    EXPECT_EQ(link.QueryPreCheck(&ui), -1);
    uint8_t buffer[4];
    // The upload reports kSuccess even here; that nothing came shows in the buffer, which is
    // filled with dollar signs.
    EXPECT_EQ(link.UploadBlock(&ui, buffer, sizeof buffer), kSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "$$$$");
    uint32_t flags = 7;
    EXPECT_EQ(link.CheckConnection(flags), 0);
    EXPECT_EQ(link.LastError(), "");
    // The line settings are only remembered.
    const CLineSettings asked{19200, 'E', 7, 2, 3, 12};
    EXPECT_EQ(link.Configure(asked), 0);
    const CLineSettings kept = link.LineSettings();
    EXPECT_EQ(kept.baudRate, 19200u);
    EXPECT_EQ(kept.parity, 'E');
    EXPECT_EQ(kept.dataBits, 7);
    EXPECT_EQ(kept.stopBits, 2);
}

// --- identification ------------------------------------------------------------------

TEST_F(ScriptedLinkTest, ProbeCountsTheProgrammerPresentOnlyForAnUnknownOrUnsupportedCode) {
    // The probe sends a bare carriage return up to four times and stops at the first reply,
    // whatever it says. A present programmer is expected to reject the empty command, so "1F",
    // "0A" or the unlisted "23" prove it, while a "00" ends the search with false.
    const struct {
        std::vector<Answer> tries;
        bool present;
    } cases[] = {
        {{Reply(StatusReply("1F"))}, true},
        {{Reply(StatusReply("0A"))}, true},
        {{Reply(StatusReply("00"))}, false},
        {{Reply(StatusReply("01"))}, false},
        {{kSilence, kSilence, Reply(StatusReply("1F"))}, true},
        {{kSilence, kWriteFails, kSilence, Reply(StatusReply("23"))}, true},
        {{kSilence, kSilence, kSilence, kSilence}, false},
        {{kSilence, kSilence, kSilence, Reply(StatusReply("00"))}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        link.waits.clear();
        // Counts the tries that were waited for, silent ones included. Silence, failed write,
        // silence, reply makes three waits of 1000 ms, not four.
        size_t replies = 0;
        for (const auto& answer : cases[i].tries) {
            Script(link, "\r", answer);
            if (answer.outcome != Outcome::WriteFails)
                ++replies;
        }
        EXPECT_EQ(link.Probe(&ui), cases[i].present);
        EXPECT_EQ(link.waits, std::vector<uint32_t>(replies, 1000));
    }
}

TEST_F(ScriptedLinkTest, QueryVersionTakesTheFirstLineAndPadsAShortModelCode) {
    // A first line of "55-2.1" gains a zero and becomes "055-2.1", while "155-2.1" stays. A status
    // reply begins with a carriage return, so its first line is empty and the result is "NONE".
    // Without any carriage return the whole reply is taken, prompt included.
    const struct {
        Answer answer;
        const char* version;
    } cases[] = {
        {Reply("55-2.1\r\n>"), "055-2.1"},
        {Reply("155-2.1\r\n" + StatusReply("00")), "155-2.1"},
        {Reply("5.3\r\n>"), "NONE"},
        {Reply("ABCD\n>"), "ABCD\n>"},  // only CR ends the version
        {Reply("1234>"), "1234>"},
        {Reply(StatusReply("00")), "NONE"},
        {kSilence, "NONE"},
        {kWriteFails, "NONE"},
    };
    for (const auto& c : cases) {
        Script(link, "R6\r", c.answer);
        // Prefilled to show that the query overwrites the text even when it fails, unlike the
        // memory queries further down, which leave theirs alone.
        std::string version = "old";
        link.QueryVersion(&ui, version);
        EXPECT_EQ(version, c.version);
    }
    // The waits are not cleared between the cases, so this covers the whole table at once.
    EXPECT_THAT(link.waits, ::testing::Each(10000u));
}

TEST_F(ScriptedLinkTest, QueryIdentityIsTheFirstEightCharactersOfTheReply) {
    // The length tells an identity from a status: "\r\n0A\r\n>" is 2 + 2 + 3 = 7 characters and
    // becomes "unknown", while "12345\r\n>" is 5 + 3 = 8 and is taken, line end and prompt
    // included. "unknown" means that something answered, "00000001" that nothing did.
    const struct {
        Answer answer;
        const char* identity;
    } cases[] = {
        {Reply(StatusReply("0A")), "unknown"},
        {Reply(StatusReply("1F")), "unknown"},
        {Reply("12345678901\r\n>"), "12345678"},
        // Seven characters or fewer are a status, whatever it says.
        {Reply("ABC\r\n>"), "unknown"},
        {Reply(StatusReply("00")), "unknown"},
        {Reply("12345\r\n>"), "12345\r\n>"},  // eight: taken as it stands
        {kSilence, "00000001"},
        {kWriteFails, "00000001"},
    };
    for (const auto& c : cases) {
        Script(link, "R@\r", c.answer);
        std::string identity;
        link.QueryIdentity(&ui, identity);
        EXPECT_EQ(identity, c.identity);
    }
}

TEST_F(ScriptedLinkTest, QueryEmulationReadsTheFirstCharacterOfAValueReply) {
    // The result is the digit plus one for "0" and "1", and 0 for whatever else happens, so 0 does
    // not tell silence from an unexpected value. The fourth row starts with "0" but lacks the
    // closing status of a value reply, so its digit is not trusted.
    const struct {
        Answer answer;
        int state;
    } cases[] = {
        {Reply(ValueReply("0")), 1},
        {Reply(ValueReply("1")), 2},
        {Reply(ValueReply("2")), 0},
        {Reply("0\r\n\r\n>"), 0},
        {Reply(StatusReply("00")), 0},
        {kSilence, 0},
        {kWriteFails, 0},
    };
    for (const auto& c : cases) {
        Script(link, "M\r", c.answer);
        EXPECT_EQ(link.QueryEmulation(&ui), c.state) << c.answer.reply;
    }
    EXPECT_THAT(link.waits, ::testing::Each(1000u));
}

TEST_F(ScriptedLinkTest, ReturnToLocalWaitsForTheReplyOnlyFromALumen48OnAParallelPort) {
    // Both conditions must hold, a port named LPT and the lumen48 flag; each one alone is among
    // the cases that do not wait.
    const struct {
        const char* port;
        bool lumen48;
        bool waits;
    } cases[] = {
        {"COM1", false, false},
        {"COM2", true, false},
        {"LPT1", false, false},
        {"LPT2", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        link.Script().Rename(c.port);
        link.waits.clear();
        // The counter runs on through the whole test, so each case compares against its own
        // starting value.
        const int purges = link.purges;
        // A reply is scripted in all four cases, also where it is not waited for. There the second
        // purge has to remove it, or the next command could take it for its own answer.
        link.Expect("Z\r", StatusReply("00"));
        EXPECT_EQ(link.ReturnToLocal(&ui, c.lumen48), kSuccess);
        EXPECT_EQ(link.waits.size(), c.waits ? 1u : 0u);
        if (c.waits) {
            EXPECT_THAT(link.waits, ElementsAre(500u));
        }
        // The one before every command, and on a port where no reply is awaited
        // whatever comes in answer.
        EXPECT_EQ(link.purges - purges, c.waits ? 1 : 2);
    }
    // Returning to local mode reports kSuccess even if the command could not be written, so its
    // result says nothing about whether the programmer got it.
    link.ExpectWriteFailure("Z\r");
    EXPECT_EQ(link.ReturnToLocal(&ui, false), kSuccess);
}

// --- queries of numbers and texts ---------------------------------------------------

TEST_F(ScriptedLinkTest, RamStartAndStopQueriesReadTheFirstLineAsHex) {
    using Query = std::function<StatusCode(CProgrammerLink&, CUserInterface*, uint32_t&)>;
    const Query ramStart = [](auto& l, auto w, uint32_t& v) { return l.QueryRamStart(w, v); };
    const Query ramStop = [](auto& l, auto w, uint32_t& v) { return l.QueryRamStop(w, v); };
    // The two queries differ on a status reply: "0A" is kCommError for the start address but
    // kNotSupported for the stop address. Line ends before the number are skipped, and a leading
    // "x" does no harm: "x3FFFF" reads as 0x3FFFF.
    const struct {
        const char* name;
        const Query& run;
        const char* command;
        Answer answer;
        StatusCode result;
        uint32_t value;
    } cases[] = {
        {"start value", ramStart, "RR\r", Reply(ValueReply("001FFF")), kSuccess, 0x1FFF},
        {"start after line ends", ramStart, "RR\r", Reply("\r\n\r\n7fff\r\n>"), kSuccess, 0x7FFF},
        {"start status", ramStart, "RR\r", Reply(StatusReply("0A")), kCommError, 0},
        {"start silence", ramStart, "RR\r", kSilence, kCommError, 0},
        {"stop value", ramStop, "RE\r", Reply(ValueReply("x3FFFF")), kSuccess, 0x3FFFF},
        {"stop status", ramStop, "RE\r", Reply(StatusReply("0A")), kNotSupported, 0},
        // A bare "00" holds no address to read.
        {"stop status success", ramStop, "RE\r", Reply(StatusReply("00")), kCommError, 0},
        {"stop silence", ramStop, "RE\r", kSilence, kCommError, 0},
        {"stop write failure", ramStop, "RE\r", kWriteFails, kCommError, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.waits.clear();
        Script(link, c.command, c.answer);
        // A value no case expects, which shows that a failed query sets the output to 0 instead of
        // leaving it alone.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(c.run(link, &ui, value), c.result);
        EXPECT_EQ(value, c.value);
        if (c.answer.outcome != Outcome::WriteFails) {
            EXPECT_THAT(link.waits, ElementsAre(60000u));
        }
    }
}

TEST_F(ScriptedLinkTest, QueryRamSizeWantsThirteenCharacters) {
    // "8000\r\n\r\n00\r\n>" is 4 + 4 + 2 + 3 = 13 characters and is read as a size. A shorter
    // reply is decoded as a status from its third and fourth characters: the 12 characters of
    // "\r\n0D00000\r\n>" give "0D" and so kProgrammerMemoryFail, while "800\r\n..." gives "0\r",
    // which is no code.
    const struct {
        Answer answer;
        StatusCode result;
        uint32_t size;
    } cases[] = {
        {Reply("8000\r\n\r\n00\r\n>"), kSuccess, 0x8000},  // 13 characters
        {Reply("\r\n\r\n8000\r\n\r\n00\r\n>"), kSuccess, 0x8000},
        {Reply("800\r\n\r\n00\r\n>"), kCommError, 0},  // 12: no status in its place
        {Reply(StatusReply("00")), kCommError, 0},     // a bare "00" holds no size
        {Reply("\r\n0D00000\r\n>"), kProgrammerMemoryFail, 0},
        {kSilence, kCommError, 0},
    };
    for (const auto& c : cases) {
        Script(link, "R5\r", c.answer);
        uint32_t size = 0xDEAD;
        EXPECT_EQ(link.QueryRamSize(&ui, size), c.result) << c.answer.reply;
        EXPECT_EQ(size, c.size) << c.answer.reply;
    }
}

TEST_F(ScriptedLinkTest, QueryDeviceStartCopiesTheWholeValueReply) {
    // The caller gets the raw reply with its line ends and closing status, not a number or a
    // trimmed line as from the other address queries.
    const std::string reply = ValueReply("0100");
    link.Expect("RD\r", reply);
    std::string text;
    EXPECT_EQ(link.QueryDeviceStart(&ui, text), kSuccess);
    EXPECT_EQ(text, reply);

    link.Expect("RD\r", StatusReply("0A"));
    // Set again to show that a status reply and, further down, silence leave the caller's text
    // untouched.
    text = "kept";
    EXPECT_EQ(link.QueryDeviceStart(&ui, text), kNotSupported);
    EXPECT_EQ(text, "kept");

    link.ExpectNoReply("RD\r");
    EXPECT_EQ(link.QueryDeviceStart(&ui, text), kCommError);
    EXPECT_THAT(link.waits, ::testing::Each(60000u));
}

TEST_F(ScriptedLinkTest, MemoryQueriesLabelTheFirstLine) {
    using Query = std::function<StatusCode(CProgrammerLink&, CUserInterface*, std::string&)>;
    // The CRC and the link count send the same command and wait equally long; just the label put
    // before the answer differs.
    const struct {
        const char* name;
        Query run;
        const char* command;
        uint32_t timeout;
        const char* label;
    } rows[] = {
        {"checksum", [](auto& l, auto w, auto& t) { return l.QueryChecksum(w, t); }, "R7\r", 60000,
         "Checksum = "},
        {"crc", [](auto& l, auto w, auto& t) { return l.QueryCrc(w, t); }, "R4\r", 86400000,
         "CRC = "},
        {"link count", [](auto& l, auto w, auto& t) { return l.QueryLinkCount(w, t); }, "R4\r",
         86400000, "Open Link Count = "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        link.waits.clear();
        std::string text = "kept";
        link.Expect(row.command, StatusReply("0D"));
        EXPECT_EQ(row.run(link, &ui, text), kProgrammerMemoryFail);
        EXPECT_EQ(text, "kept");
        link.ExpectNoReply(row.command);
        EXPECT_EQ(row.run(link, &ui, text), kCommError);
        EXPECT_EQ(text, "kept");
        link.Expect(row.command, ValueReply("00A5F3"));
        EXPECT_EQ(row.run(link, &ui, text), kSuccess);
        EXPECT_EQ(text, std::string(row.label) + "00A5F3");
        // Here a line feed alone ends the first line, so "34" is dropped. The version query
        // differs: it stops at a carriage return and would keep the line feed.
        link.Expect(row.command, "12AB\n34\r\n00\r\n>");
        EXPECT_EQ(row.run(link, &ui, text), kSuccess);
        EXPECT_EQ(text, std::string(row.label) + "12AB");
        EXPECT_THAT(link.waits, ::testing::Each(row.timeout));
    }
}

TEST_F(ScriptedLinkTest, LongFirstLineIsCutTo255Characters) {
    link.Expect("R7\r", ValueReply(std::string(400, '9')));
    std::string text;
    EXPECT_EQ(link.QueryChecksum(&ui, text), kSuccess);
    // The limit covers label and value together: "Checksum = " takes 11 characters, which leaves
    // 244 of the 400 nines.
    EXPECT_EQ(text.size(), 255u);
    EXPECT_TRUE(text.starts_with("Checksum = 999"));
}

// --- sockets and checks ---------------------------------------------------------------

TEST_F(ScriptedLinkTest, OccupiedSocketsFallBackToTheFailedSocketsOnAStatusReply) {
    // A status reply to RG leads to a second question, RF, whose value is used instead. Silence or
    // a failed write does not, so a dead line costs one time-out and not two. A value wider than
    // the mask keeps its low 16 bits: 0x1F00F becomes 0xF00F. An empty mask may mean no sockets or
    // no usable answer.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, Answer>> script;
        uint16_t mask;
    } cases[] = {
        {"value", {{"RG\r", Reply(ValueReply("00FF"))}}, 0xFF},
        {"value wider than 16 bits", {{"RG\r", Reply(ValueReply("1F00F"))}}, 0xF00F},
        {"status then failed value",
         {{"RG\r", Reply(StatusReply("00"))}, {"RF\r", Reply(ValueReply("0005"))}},
         5},
        {"status then failed status",
         {{"RG\r", Reply(StatusReply("0A"))}, {"RF\r", Reply(StatusReply("0A"))}},
         0},
        {"status then failed silence", {{"RG\r", Reply(StatusReply("00"))}, {"RF\r", kSilence}}, 0},
        {"silence", {{"RG\r", kSilence}}, 0},
        {"write failure", {{"RG\r", kWriteFails}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.waits.clear();
        for (const auto& [command, answer] : c.script)
            Script(link, command, answer);
        EXPECT_EQ(link.QueryOccupiedSockets(&ui), c.mask);
        EXPECT_THAT(link.waits, ::testing::Each(1000u));
    }
    link.Expect("RF\r", ValueReply("8001"));
    EXPECT_EQ(link.QueryFailedSockets(&ui), 0x8001);
}

TEST_F(ScriptedLinkTest, PreCheckChoicesAreNumberedFrom8159) {
    // The number sent is the choice minus 8159, so 8162 goes out as 3. The blank before the
    // carriage return is part of the expected text.
    link.Expect("PPS 0 \r", StatusReply("00"));
    link.SendPreCheck(&ui, 8159);
    link.Expect("PPS 3 \r", StatusReply("0A"));
    link.SendPreCheck(&ui, 8162);
    link.ExpectNoReply("PPS 1 \r");
    link.SendPreCheck(&ui, 8160);

    // The way back adds 8159 to the digit, so "2" gives 8161, and line ends before the digit are
    // skipped. The result -1 stands for no usable value and lies outside the range of choices.
    const struct {
        Answer answer;
        int choice;
    } cases[] = {
        {Reply(ValueReply("2")), 8161},
        {Reply(ValueReply("0")), 8159},
        {Reply("\r\n3\r\n\r\n00\r\n>"), 8162},
        {Reply(StatusReply("00")), -1},
        {kSilence, -1},
        {kWriteFails, -1},
    };
    for (const auto& c : cases) {
        // The placeholder goes out as it stands: the programmer expects it so.
        Script(link, "PPR %d \r", c.answer);
        EXPECT_EQ(link.QueryPreCheck(&ui), c.choice) << c.answer.reply;
    }
    EXPECT_THAT(link.waits, ::testing::Each(10000u));
}

// --- device parameters ------------------------------------------------------------------

TEST_F(ScriptedLinkTest, QueryDeviceDetailsCopiesAnyReply) {
    // The text is filled whenever something arrived, even if the result is a failure: "0A" returns
    // kNotSupported and still hands over the raw reply. Just silence leaves the old text, so a
    // caller must go by the result and not by whether the text changed.
    const struct {
        Answer answer;
        StatusCode result;
        const char* text;
    } cases[] = {
        {Reply(ValueReply("27C256 32K")), kSuccess, "27C256 32K\r\n\r\n00\r\n>"},
        {Reply(StatusReply("0A")), kNotSupported, "\r\n0A\r\n>"},
        {kSilence, kCommError, "kept"},
    };
    for (const auto& c : cases) {
        Script(link, "R9\r", c.answer);
        std::string text = "kept";
        EXPECT_EQ(link.QueryDeviceDetails(&ui, text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ScriptedLinkTest, QueryDeviceKindFromTheSecondCharacter) {
    // The second character names the kind: 1 to 3 a PROM, 5 a PLD, 4 and 6 another device. It
    // counts only if the first character is "0" or the third is "/": "A3/" passes by its slash,
    // "15" has neither. A status reply has a line feed in second place and fits no kind.
    const struct {
        Answer answer;
        int kind;  // -1: left alone
    } cases[] = {
        {Reply(ValueReply("01")), CProgrammerLink::kKindProm},
        {Reply(ValueReply("02")), CProgrammerLink::kKindProm},
        {Reply(ValueReply("A3/")), CProgrammerLink::kKindProm},
        {Reply(ValueReply("04")), CProgrammerLink::kKindOther},
        {Reply(ValueReply("96/x")), CProgrammerLink::kKindOther},
        {Reply(ValueReply("05")), CProgrammerLink::kKindPld},
        {Reply(ValueReply("07")), -1},
        {Reply(ValueReply("15")), -1},  // neither "/" third nor "0" first
        {Reply(StatusReply("05")), -1},
        {kSilence, -1},
    };
    for (const auto& c : cases) {
        Script(link, "RH\r", c.answer);
        int kind = -1;
        // The -1 in the table serves twice: the query must return false and must leave the
        // variable as it was set. This works as long as no kKind constant is -1 itself.
        EXPECT_EQ(link.QueryDeviceKind(&ui, kind), c.kind != -1) << c.answer.reply;
        EXPECT_EQ(kind, c.kind) << c.answer.reply;
    }
}

TEST_F(ScriptedLinkTest, QueryBitModeSplitsTheValueIntoItsFields) {
    // The five characters split into two, two and one: "32081" gives 32, 08 and 1. The last digit
    // is translated, not copied: 0 becomes 1, 1 becomes 2, and both 2 and 3 become 4.
    const struct {
        Answer answer;
        StatusCode result;
        int first, second, third;
    } cases[] = {
        {Reply(ValueReply("08160")), kSuccess, 8, 16, 1},
        {Reply(ValueReply("32081")), kSuccess, 32, 8, 2},
        {Reply(ValueReply("16162")), kSuccess, 16, 16, 4},
        {Reply(ValueReply("32083")), kSuccess, 32, 8, 4},
        // Too short to hold the five characters of a mode: nothing is read.
        {Reply(ValueReply("0808")), kCommError, -1, -1, -1},
        {Reply(StatusReply("00")), kCommError, -1, -1, -1},
        {Reply(StatusReply("20")), kWrongBitMode, -1, -1, -1},
        {kSilence, kCommError, -1, -1, -1},
    };
    for (const auto& c : cases) {
        Script(link, "RM\r", c.answer);
        // Preset to -1 because a failure must leave all three untouched, unlike the address
        // queries, which set their output to 0.
        int first = -1, second = -1, third = -1;
        EXPECT_EQ(link.QueryBitMode(&ui, first, second, third), c.result) << c.answer.reply;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(third, c.third);
    }
}

TEST_F(ScriptedLinkTest, QueryLsbIsEvenOnlyForE) {
    // The flag has the meaning that SendLsb uses: 1 goes with E, as in "SBE", and 0 with O. The
    // comparison is case-sensitive, so "e" counts as not even.
    const struct {
        Answer answer;
        StatusCode result;
        int flag;
    } cases[] = {
        {Reply(ValueReply("E")), kSuccess, 1},
        {Reply(ValueReply("O")), kSuccess, 0},
        {Reply(ValueReply("e")), kSuccess, 0},
        {Reply(StatusReply("0A")), kNotSupported, -1},
        {kSilence, kCommError, -1},
    };
    for (const auto& c : cases) {
        Script(link, "RB\r", c.answer);
        int flag = -1;
        EXPECT_EQ(link.QueryLsb(&ui, flag), c.result);
        EXPECT_EQ(flag, c.flag);
    }
    EXPECT_THAT(link.waits, ::testing::Each(60000u));
}

TEST_F(ScriptedLinkTest, QueryFusesTakesTheValueOnlyWhenTheStatusIsSuccess) {
    // In "0100A" the third and fourth characters are "00", so the query succeeds with 0x100A. In
    // "0F02" they are "02", which gives kVerifyFail and value 0 although the closing status is
    // "00". A bare "00" reply passes as a status but carries no value, hence kCommError.
    const struct {
        Answer answer;
        StatusCode result;
        uint32_t value;
    } cases[] = {
        // The status comes from the third and fourth characters of a value reply.
        {Reply("0100A\r\n" + StatusReply("00")), kSuccess, 0x100A},
        {Reply("0F02\r\n" + StatusReply("00")), kVerifyFail, 0},
        {Reply(StatusReply("00")), kCommError, 0},
        {kSilence, kCommError, 0},
    };
    for (const auto& c : cases) {
        Script(link, "R3\r", c.answer);
        uint32_t value = 0xDEAD;
        EXPECT_EQ(link.QueryFuses(&ui, value), c.result) << c.answer.reply;
        EXPECT_EQ(value, c.value);
    }
    EXPECT_THAT(link.waits, ::testing::Each(1000u));
}

// --- blocks ---------------------------------------------------------------------------------

TEST_F(ScriptedLinkTest, DownloadBlockSendsTheDataAfterTheCommandAndPausesTwoSeconds) {
    const std::string data = "\x02\x00\x10\x00\xAA\x55";
    // The empty answer means that the command itself is not acknowledged. The status comes after
    // the data, so the whole exchange has one wait, the 60000 ms checked below.
    link.Expect("I\r", "");
    link.Expect(data, StatusReply("0B"));
    EXPECT_EQ(link.DownloadBlock(&ui, reinterpret_cast<const uint8_t*>(data.data()), data.size()),
              kFileDownloadError);
    EXPECT_THAT(link.written, ElementsAre("I\r", data));
    EXPECT_THAT(system.sleeps, ElementsAre(2000u));
    EXPECT_THAT(link.waits, ElementsAre(60000u));

    link.ExpectWriteFailure("I\r");
    EXPECT_EQ(link.DownloadBlock(&ui, reinterpret_cast<const uint8_t*>(data.data()), data.size()),
              kCommError);

    link.Expect("I\r", "");
    link.ExpectNoReply(data);
    EXPECT_EQ(link.DownloadBlock(&ui, reinterpret_cast<const uint8_t*>(data.data()), data.size()),
              kCommError);

    // Data that did not all go out is a failure, whatever the programmer says
    // of the part it got.
    link.Expect("I\r", "");
    link.ExpectWriteFailure(data);
    // A failed write brings no answer of its own, so a success status is put in by hand. If the
    // result of the write were ignored, this "00" would turn the broken download into kSuccess.
    link.Script().Arrive(StatusReply("00"));
    EXPECT_EQ(link.DownloadBlock(&ui, reinterpret_cast<const uint8_t*>(data.data()), data.size()),
              kCommError);
}

TEST_F(ScriptedLinkTest, UploadBlockCopiesWhatArrivedAndLeavesDollarsForTheRest) {
    // A short or even empty upload still returns kSuccess, so the dollar signs are the caller's
    // sign of how much came. The first row has a zero byte among its data, which is why its length
    // is given explicitly and the comparison below takes four characters instead of stopping at
    // the zero.
    const struct {
        const char* name;
        Answer answer;
        const char* expected;
    } cases[] = {
        {"whole block", Reply(std::string("AB\0D", 4) + StatusReply("00")), "AB\0D"},
        {"short block", Reply("AB"), "AB$$"},
        {"nothing", kSilence, "$$$$"},
        {"write failure", kWriteFails, "$$$$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.waits.clear();
        system.sleeps.clear();
        Script(link, "O\r", c.answer);
        // Values other than dollar signs, so that the fill must come from the call itself, also
        // when the command could not be written.
        uint8_t buffer[4] = {1, 2, 3, 4};
        const StatusCode result = link.UploadBlock(&ui, buffer, sizeof buffer);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), std::string(c.expected, 4));
        if (c.answer.outcome == Outcome::WriteFails) {
            EXPECT_EQ(result, kCommError);
        } else {
            EXPECT_EQ(result, kSuccess);
            EXPECT_THAT(link.waits, ElementsAre(10000u));
            EXPECT_THAT(system.sleeps, ElementsAre(100u));
        }
    }
}

TEST_F(ScriptedLinkTest, UploadLargerThanTheReplyBufferStaysInBounds) {
    // Must stay above kResponseSize - 1. One place of the reply buffer is kept for the closing
    // zero, so at most kResponseSize - 1 bytes can be copied and the rest of the caller's buffer
    // keeps its dollar signs.
    const size_t count = 9000;
    std::vector<uint8_t> buffer(count);
    link.Expect("O\r", std::string(count, 'Q') + StatusReply("00"));
    EXPECT_EQ(link.UploadBlock(&ui, buffer.data(), count), kSuccess);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 'Q'),
              static_cast<long>(CProgrammerLink::kResponseSize - 1));
    EXPECT_EQ(buffer.back(), '$');
}

// --- the response buffer ---------------------------------------------------------------------

TEST_F(ScriptedLinkTest, ReplyLongerThanTheBufferIsAFailedExchangeAndTheNextReplyIsClean) {
    link.Expect("R9\r", std::string(9000, 'D') + StatusReply("00"));
    std::string text = "kept";
    EXPECT_EQ(link.QueryDeviceDetails(&ui, text), kCommError);
    EXPECT_TRUE(link.LastReplyOverflowed());
    EXPECT_TRUE(link.ReplyArrived());  // an answer, if not one to read
    // The stored part ends one short of the buffer size, so the closing zero still fits and the
    // response stays a valid C string.
    EXPECT_EQ(link.ReplyLength(), CProgrammerLink::kResponseSize - 1);
    EXPECT_EQ(link.Response()[CProgrammerLink::kResponseSize - 1], '\0');

    // What did not fit must be gone by now. Were some of the D characters still in line, the
    // status would be read from them and not from the "02" of this reply.
    link.Expect("L\r", StatusReply("02"));
    EXPECT_EQ(link.LoadDevice(&ui), kVerifyFail);
}

}  // namespace

namespace {

// After a stop signal nothing goes to the programmer but the return to local
// mode: not the rest of a step, not a download, not an upload.
TEST_F(ScriptedLinkTest, AfterAStopSignalOnlyTheReturnToLocalModeGoesOut) {
    // The stop signal is shared by the whole process and not part of the fixture. The destructor
    // clears it on every way out of the test, or the tests after it would find their commands
    // refused.
    struct Cleared {
        ~Cleared() { CStopSignal::Clear(); }
    } cleared;
    CStopSignal::Raise();
    uint32_t address = 1;
    EXPECT_EQ(link.QueryRamStop(&ui, address), kCommError);
    EXPECT_EQ(link.SendBitMode(&ui, "010108"), kCommError);
    EXPECT_EQ(link.ProgramDevice(&ui, 0), kCommError);
    EXPECT_EQ(link.BeginDownload(&ui), kCommError);
    // The same bytes that ReturnToLocal sends, but written directly. They are refused, so the
    // exception belongs to that operation and not to the text "Z\r".
    const uint8_t zero[] = {'Z', '\r'};
    EXPECT_EQ(link.Write(zero, sizeof zero), -1);
    // Checked before the return to local mode is scripted: the refused commands must not have
    // reached the transport at all.
    EXPECT_THAT(link.written, IsEmpty());
    link.Expect("Z\r", "");
    EXPECT_EQ(link.ReturnToLocal(&ui, false), kSuccess);
    EXPECT_THAT(link.written, ElementsAre("Z\r"));
}

// A wait the person cut short leaves the programmer working: its late answer
// must not be taken for the next command's, so the next command waits for it
// first, or is refused and says why.
TEST_F(ScriptedLinkTest, NothingIsSentWhileAReplyIsOutstanding) {
    // Silence alone does not block the link: the memory queries above go on with a normal exchange
    // after it. Here the interrupt makes the difference, as the wait ends long before the day that
    // P1 is allowed.
    link.ExpectNoReply("P1\r");
    ui.interrupt = true;
    EXPECT_EQ(link.ProgramDevice(&ui, 0), kCommError);
    // Taken back so that the next command's wait for the late answer is not cut short by the same
    // request.
    ui.interrupt = false;
    EXPECT_TRUE(link.ReplyOutstanding());

    // Still busy: the bit mode is not sent, and the reason names the command.
    EXPECT_EQ(link.SendBitMode(&ui, "010108"), kCommError);
    EXPECT_THAT(link.written, ElementsAre("P1\r"));
    // The reason quotes the command without its carriage return.
    EXPECT_THAT(link.LastError(), HasSubstr("has not yet answered \"P1\""));

    // The late 00 of P1 comes: it is dropped, and the bit mode gets its own answer.
    link.Script().Arrive(StatusReply("00"));
    // The answer differs from the late "00" on purpose: if that one were taken for the bit mode's,
    // the result would be kSuccess instead of 9070.
    link.Expect("SM 010108 \r", StatusReply("0B"));
    EXPECT_EQ(link.SendBitMode(&ui, "010108"), 9070);
    EXPECT_FALSE(link.ReplyOutstanding());
    // The refusal's text is gone once a command gets its answer, even though the status in that
    // answer is a failure.
    EXPECT_EQ(link.LastError(), "");
    EXPECT_THAT(link.written, ElementsAre("P1\r", "SM 010108 \r"));
}

// The closing status of a download is decoded strictly.
TEST_F(ScriptedLinkTest, ADownloadsClosingStatusIsDecodedStrictly) {
    const std::string data = "S9030000FC\r\n";
    // In the second reply the third and fourth characters are a line end, so the "07" further on
    // is not looked for. In the third they are "Z0"; a reading that just skipped what is not a
    // digit would make 0, a success, out of it.
    const struct {
        std::string reply;
        StatusCode status;
    } cases[] = {
        {StatusReply("00"), kSuccess},
        {"C\x17\r\n07\r\n>", kCommError},
        {"\r\nZ0\r\n>", kCommError},
        {StatusReply("0B"), 9070},
    };
    for (const auto& c : cases) {
        link.Expect("I\r", "");
        link.Expect(data, c.reply);
        // The three steps must run in this order. If the first fails, the rest would test nothing,
        // so the test ends here.
        ASSERT_EQ(link.BeginDownload(&ui), kSuccess);
        EXPECT_EQ(link.DownloadData(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0);
        EXPECT_EQ(link.EndDownload(&ui, 1000), c.status) << ::testing::PrintToString(c.reply);
    }
}

}  // namespace
