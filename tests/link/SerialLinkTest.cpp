/*
 * Exercises the serial port and the programmer link on a real pseudo-terminal, where the test
 * holds the master end and the code under test opens the slave by path. Link calls block until a
 * reply, a time-out, an interrupt or a hang-up, so a test that needs an answer during the call
 * starts a peer thread first and joins it afterwards. Settings are checked from both sides: what
 * the port or link reports, and what the terminal itself holds. Port numbers and devices are held
 * exclusively, so links and ports live in the scope of a test, and their release on destruction is
 * part of what is tested.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "LinkTestSupport.h"
#include "PtyPair.h"
#include "common/System.h"
#include "link/PosixSerialPort.h"
#include "testing/SerialTestLink.h"

using ::testing::HasSubstr;

namespace {

// Port numbers are shared by the whole process; each test takes its own.
constexpr int kPort = 1;

// On Linux a termios query on the master returns the slave's settings, so this shows what reached
// the device without a second open of a port that is held exclusively.
termios LineOf(const PtyPair& pty) {
    termios t{};
    tcgetattr(pty.Master(), &t);
    return t;
}

// GoogleTest builds a new fixture for each test, so settings and unread bytes do not carry over.
// Links declared in a test body are destroyed before pty, so the slave is closed while the master
// is still open.
class SerialLinkOnPty : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a usable terminal.
    void SetUp() override { ASSERT_TRUE(pty.Ok()); }

    PtyPair pty;
    CPosixSystem system;
    CScriptedUserInterface ui;
};

TEST_F(SerialLinkOnPty, OpensRawAt9600N81AndIsUsable) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    // The odd start value shows that CheckConnection writes flags instead of leaving it as it was.
    uint32_t flags = 99;
    EXPECT_EQ(link.CheckConnection(flags), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(link.LastError(), "");
    // Port numbers count from zero and COM names from one, so kPort 1 is COM2.
    EXPECT_EQ(link.PortName(), "COM2");
    const termios t = LineOf(pty);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    // CSIZE is a field of several bits, so it is masked and compared whole; CS8 cannot be tested
    // as a single flag.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // ICANON would hold bytes back until a line end, ECHO would send replies back to the
    // programmer, and ISIG would turn some bytes into signals.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // ICRNL would change the CR in replies to LF, and IXON would swallow the bytes 0x11 and 0x13.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    const CLineSettings line = link.LineSettings();
    EXPECT_EQ(line.baudRate, 9600u);
    EXPECT_EQ(line.parity, 'N');
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.stopBits, 1);
}

// Needs no device: ComposeLine only fills in a termios record. The rows depend on their order,
// because the record of an accepted row is the input of the next.
TEST(PosixSerialPort, LineSettingsComposeTheTerminalRecord) {
    const struct {
        uint32_t baud;
        char parity;
        int dataBits, stopBits;
        // Zero or the refusal code. Data bits of 3 and 9 have a code of their own, while 4 data
        // bits and 12345 baud give the general error: termios has no CS4 and no B12345.
        int result;
        speed_t speed;
        // Mark and space parity both need CMSPAR; PARODD tells them apart, set for mark and clear
        // for space. Five data bits expect CSTOPB whether one or two stop bits are asked for.
        tcflag_t cflags;  // of CSIZE, PARENB, PARODD, CMSPAR, CSTOPB
    } cases[] = {
        {19200, 'N', 8, 1, 0, B19200, CS8},
        {115200, 'E', 7, 1, 0, B115200, CS7 | PARENB},
        {1200, 'O', 8, 2, 0, B1200, CS8 | PARENB | PARODD | CSTOPB},
        {4800, 'M', 7, 1, 0, B4800, CS7 | PARENB | PARODD | CMSPAR},
        {2400, 'S', 6, 2, 0, B2400, CS6 | PARENB | CMSPAR | CSTOPB},
        {9600, 'N', 5, 2, 0, B9600, CS5 | CSTOPB},  // one and a half
        {9600, 'N', 5, 1, 0, B9600, CS5 | CSTOPB},
        {57600, 'E', 8, 1, 0, B57600, CS8 | PARENB},
        // Refused: the record keeps 57600 E 8 1.
        {9600, 'n', 8, 1, kSerialBadParity, B57600, CS8 | PARENB},
        {9600, 'X', 8, 1, kSerialBadParity, B57600, CS8 | PARENB},
        {9600, 'N', 9, 1, kSerialBadDataBits, B57600, CS8 | PARENB},
        {9600, 'N', 3, 1, kSerialBadDataBits, B57600, CS8 | PARENB},
        {9600, 'N', 8, 0, kSerialBadStopBits, B57600, CS8 | PARENB},
        {9600, 'N', 8, 3, kSerialBadStopBits, B57600, CS8 | PARENB},
        {9600, 'N', 4, 1, kSerialGeneralError, B57600, CS8 | PARENB},
        {12345, 'N', 8, 1, kSerialGeneralError, B57600, CS8 | PARENB},
    };
    constexpr tcflag_t kMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    termios t{};
    cfmakeraw(&t);
    // Old bits must be cleared as well as new ones set: 1200 O 8 2 leaves CSTOPB in the record,
    // and 4800 M 7 1 right after it expects that bit gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.baud << c.parity << c.dataBits << c.stopBits);
        // ComposeLine gets a copy, which is carried over only when the row is accepted.
        termios next = t;
        EXPECT_EQ(CPosixSerialPort::ComposeLine(next, c.baud, c.parity, c.dataBits, c.stopBits),
                  c.result);
        if (c.result == 0)
            t = next;
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & kMask, c.cflags);
    }
}

// A refused call must change nothing, not even the values in it that are valid by themselves.
TEST_F(SerialLinkOnPty, LineSettingsReachTheDeviceAndRefusedOnesLeaveItAsItWas) {
    CPosixSerialPort port(kPort, pty.SlavePath(), 4096, 1024);
    // The constructor opens the port and cannot return a code, so a failed open shows in LastError
    // and Reason.
    ASSERT_EQ(port.LastError(), 0) << port.Reason();
    EXPECT_EQ(port.SetLine(115200, 'N', 8, 2), 0);
    termios t = LineOf(pty);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));
    // A pseudo-terminal refuses parity: the line stays as it was.
    EXPECT_EQ(port.SetLine(1200, 'E', 8, 1), kSerialGeneralError);
    // Lower-case n is refused for its letter and gets the parity code. E above is a valid letter
    // that the device turns down, hence the general error.
    EXPECT_EQ(port.SetLine(1200, 'n', 8, 1), kSerialBadParity);
    t = LineOf(pty);
    // Both refused calls also asked for 1200 baud, so 115200 here shows that neither was applied
    // in part.
    EXPECT_EQ(cfgetospeed(&t), B115200);
    uint32_t baud;
    char parity;
    int dataBits, stopBits;
    port.GetLine(baud, parity, dataBits, stopBits);
    EXPECT_EQ(baud, 115200u);
    EXPECT_EQ(parity, 'N');
    EXPECT_EQ(dataBits, 8);
    EXPECT_EQ(stopBits, 2);
}

TEST_F(SerialLinkOnPty, LineSettingsKeepThePreviousValueWhenThePortRefuses) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    // The base line for the rows below; each of them differs from it in one value.
    const CLineSettings good{38400, 'N', 8, 2, 3, 12};
    EXPECT_EQ(link.Configure(good), 0);
    // One value refused at a time: it is the error, and the line keeps the one before.
    const struct {
        const char* what;
        CLineSettings asked;
        int result;  // 0: any error code
    } refused[] = {
        {"parity e", {38400, 'e', 8, 2, 3, 12}, kSerialBadParity},
        {"parity E, refused by a pseudo-terminal", {38400, 'E', 8, 2, 3, 12}, kSerialBadParity},
        {"9 data bits", {38400, 'N', 9, 2, 3, 12}, kSerialBadDataBits},
        {"3 stop bits", {38400, 'N', 8, 3, 3, 12}, kSerialBadStopBits},
        {"1234 baud", {1234, 'N', 8, 2, 3, 12}, 0},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Parity E gives kSerialBadParity here, whereas CPosixSerialPort::SetLine reports the same
        // refusal as kSerialGeneralError.
        const int result = link.Configure(c.asked);
        EXPECT_NE(result, 0);
        if (c.result != 0) {
            EXPECT_EQ(result, c.result);
        }
        // The rows share one link, so this also makes sure that the next row starts from the good
        // line again.
        const CLineSettings line = link.LineSettings();
        EXPECT_EQ(line.baudRate, 38400u);
        EXPECT_EQ(line.parity, 'N');
        EXPECT_EQ(line.dataBits, 8);
        EXPECT_EQ(line.stopBits, 2);
        // The settings asked for are still recorded.
        EXPECT_EQ(link.Serial().AskedSettings().parity, c.asked.parity);
    }
    // The device is read once after the five refusals, so a change left behind by one of them
    // without a later repair shows here.
    const termios t = LineOf(pty);
    EXPECT_EQ(cfgetospeed(&t), B38400);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));
}

TEST_F(SerialLinkOnPty, HandshakeSelectors) {
    CPosixSerialPort port(kPort, pty.SlavePath(), 4096, 1024);
    const struct {
        int input, output;
        int result;
        // Can differ from the returned code: input 2 returns the general error while LastError
        // holds kSerialBadInputHandshake.
        int lastError;
        // IXON makes the sender obey the peer's XOFF, and IXOFF makes the receiver send its own.
        // Output 1 alone therefore sets only IXON, and the pair 1,1 sets both.
        tcflag_t iflags;  // of IXON, IXOFF
        tcflag_t cflags;  // of CRTSCTS
    } cases[] = {
        {1, 1, 0, 0, IXON | IXOFF, 0},
        {3, 12, 0, 0, 0, CRTSCTS},
        {4, 0, 0, 0, 0, CRTSCTS},
        {0, 1, 0, 0, IXON, 0},
        {0, 0, 0, 0, 0, 0},
        {13, 0, kSerialNotSupported, kSerialNotSupported, 0, 0},
        {2, 0, kSerialGeneralError, kSerialBadInputHandshake, 0, 0},
        {0, 2, kSerialBadOutputHandshake, kSerialBadOutputHandshake, 0, 0},
        {0, 15, kSerialNotSupported, kSerialNotSupported, 0, 0},
    };
    // The rows run in order on one port. The pair 0,0 clears both kinds of flow control just
    // before the refused rows, so their zeros mean that a refusal switched nothing on.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.input << "," << c.output);
        // Cleared for each row, so that a code left by an earlier row is not read as this one's.
        port.ClearLastError();
        EXPECT_EQ(port.SetHandshake(c.input, c.output), c.result);
        EXPECT_EQ(port.LastError(), c.lastError);
        const termios t = LineOf(pty);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflags);
        EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflags);
    }
    // The start values of -1 show that both are written. The refused rows must leave 0,0, the last
    // accepted pair.
    int input = -1, output = -1;
    port.GetHandshake(input, output);
    EXPECT_EQ(input, 0);
    EXPECT_EQ(output, 0);
}

TEST_F(SerialLinkOnPty, PseudoTerminalHasNoModemLinesSoCtsReadsOn) {
    CPosixSerialPort port(kPort, pty.SlavePath(), 4096, 1024);
    // Each line takes two bits, lowest first, in the order of the comment below. 0x45 is 01 00 01
    // 01: DSR on, break off, RTS on, DTR on. 0x11 is 01 00 01: CD on, RI off, CTS on.
    uint8_t state[4];
    EXPECT_EQ(port.ReadLineState(state), 0);
    // DTR, RTS on, break off, DSR on | CTS on, RI off, CD on | nothing | no errors
    EXPECT_EQ(state[0], 0x45);
    EXPECT_EQ(state[1], 0x11);
    EXPECT_EQ(state[2], 0);
    EXPECT_EQ(state[3], 0);
    port.RefreshModemStatus();
    // A second argument of -1 asks for the state; 0 or 1 sets it. RTS is set to 0 below and then
    // reads back as 0.
    EXPECT_EQ(port.LineControl(kLineCts, -1), 1);
    EXPECT_EQ(port.LineControl(kLineRi, -1), 0);
    EXPECT_EQ(port.LineControl(18, -1), 0);
    EXPECT_EQ(port.LineControl(40, -1), 2);
    EXPECT_EQ(port.LineControl(kLineRts, 0), 0);
    EXPECT_EQ(port.LineControl(kLineRts, -1), 0);
    EXPECT_EQ(port.ModemLine(2), 0);
    EXPECT_EQ(port.ModemLine(1), 1);
    // CTS is driven by the far end, so it can be read but not set.
    EXPECT_EQ(port.LineControl(kLineCts, 1), kSerialNotSupported);
}

TEST_F(SerialLinkOnPty, PortWriteTakesNoMoreThanTheTransmitQueue) {
    CPosixSerialPort port(kPort, pty.SlavePath(), 4096, 1024);
    const std::string data(3000, 'w');
    // Write does not wait for room: it takes what fits and returns that count. Of 3000 bytes 1024
    // go out, and the other 1976 stay with the caller.
    EXPECT_EQ(port.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 1024);
    EXPECT_EQ(port.LastError(), kSerialTransmitFull);
    // Received goes on reading until the line has been quiet for 20 ms, so the size also shows
    // that the rest does not follow later.
    EXPECT_EQ(pty.Received().size(), 1024u);
    port.ClearLastError();
    EXPECT_EQ(port.WriteString("abc"), 3);
    EXPECT_EQ(port.LastError(), 0);
    EXPECT_EQ(pty.Received(), "abc");
}

TEST_F(SerialLinkOnPty, ReadByteOnAnEmptyQueueReturnsAtOnceAndTheChannelWaitsItsTimeOut) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    // The port's own ReadByte only looks at the queue; waiting is left to the channel, which takes
    // the time-out and the user interface.
    EXPECT_EQ(link.Port().ReadByte(), kSerialTimeout);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.Channel().ReadByte(120, &ui), kSerialTimeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    // One millisecond less than the time-out leaves room for rounding.
    EXPECT_GE(waited, std::chrono::milliseconds(119));
    // Sliced: the person's interface kept getting its idle call.
    EXPECT_GE(ui.idleCalls, 2);
    pty.Send("Q");
    EXPECT_EQ(link.Channel().ReadByte(1000, &ui), 'Q');
}

// --- exclusive open and failures --------------------------------------------------------

TEST_F(SerialLinkOnPty, SecondOpenInThisProcessIsRefusedAndTheFirstKeepsWorking) {
    CSerialTestLink first(system, kPort, pty.SlavePath());
    {
        CSerialTestLink second(system, kPort, pty.SlavePath());
        uint32_t flags;
        // This code belongs to a port number already taken in this process. The same device under
        // another number is reported as busy instead, as the next test shows.
        EXPECT_EQ(second.CheckConnection(flags), kSerialAlreadyOpen);
        EXPECT_THAT(second.LastError(), HasSubstr("COM2 is already open"));
        EXPECT_EQ(second.LoadDevice(&ui), kCommError);
    }
    // The refused object gave back nothing it did not hold.
    CPosixSerialPort third(kPort, pty.SlavePath(), 4096, 1024);
    EXPECT_EQ(third.LastError(), kSerialAlreadyOpen);

    // The answer is set up before the call, because LoadDevice blocks this thread until the reply
    // is in.
    pty.AnswerNext(StatusReply("00"));
    EXPECT_EQ(first.LoadDevice(&ui), kSuccess);
    // Answered joins the peer thread before it hands over the text, so the two threads never touch
    // it at once.
    EXPECT_EQ(pty.Answered(), "L\r");
}

TEST_F(SerialLinkOnPty, DeviceHeldElsewhereIsBusyAndFreedWhenReleased) {
    // Another port number on the same device stands for another program.
    auto first = std::make_unique<CSerialTestLink>(system, kPort, pty.SlavePath());
    CSerialTestLink other(system, kPort + 1, pty.SlavePath());
    uint32_t flags;
    EXPECT_EQ(other.CheckConnection(flags), kSerialGeneralError);
    EXPECT_EQ(other.CheckConnection(flags), kSerialGeneralError) << "must keep failing";
    EXPECT_THAT(other.LastError(), HasSubstr("is busy"));
    EXPECT_THAT(other.LastError(), HasSubstr(pty.SlavePath()));
    first.reset();
    // The failed link is still alive with this port number, so success here also shows that a
    // failed open keeps no claim on the number.
    CSerialTestLink again(system, kPort + 1, pty.SlavePath());
    EXPECT_EQ(again.CheckConnection(flags), 0) << again.LastError();
}

// Exclusive mode is the terminal's, not the descriptor's: a run that left it set
// would keep the next run out while anything else still holds the port open.
TEST_F(SerialLinkOnPty, ClosingGivesUpTheExclusiveModeSoASecondRunOpensTheSamePort) {
    // Opened before the link, since a terminal in exclusive mode refuses later opens by ordinary
    // users.
    const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    uint32_t flags;
    for (int run = 0; run < 2; ++run) {
        {
            CSerialTestLink link(system, kPort, pty.SlavePath());
            ASSERT_EQ(link.CheckConnection(flags), 0) << "run " << run << ": " << link.LastError();
            int exclusive = 0;
            // The flag is asked for directly, because a privileged process may open an exclusive
            // terminal anyway and a second open alone would prove nothing. The start values, 0
            // here and 1 below, are the opposite of what is expected, so the call must have
            // written them.
            ASSERT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
            EXPECT_EQ(exclusive, 1) << "held exclusively while open";
        }
        int exclusive = 1;
        ASSERT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0) << "run " << run << " left the port exclusive";
    }
    ::close(holder);
}

TEST_F(SerialLinkOnPty, DeviceLockedByAnotherOpenerIsBusy) {
    const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so one taken through a separate open
    // conflicts even within one process and can stand for another program.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    CSerialTestLink link(system, kPort, pty.SlavePath());
    uint32_t flags;
    EXPECT_NE(link.CheckConnection(flags), 0);
    EXPECT_THAT(link.LastError(), HasSubstr("busy"));
    EXPECT_THAT(link.LastError(), HasSubstr("ModemManager"));
    ::close(holder);
}

TEST(SerialLinkOpen, MissingOrWrongDevicesGiveAReasonNamingThePath) {
    CPosixSystem system;
    CScriptedUserInterface ui;
    const struct {
        // The first path cannot be opened at all; the second one exists but is no terminal.
        const char* path;
        const char* reason;
    } cases[] = {
        {"/dev/vantor-no-such-port", "does not exist"},
        {"/dev/null", "is not a serial port"},
    };
    for (const auto& c : cases) {
        CSerialTestLink link(system, kPort, c.path);
        uint32_t flags;
        EXPECT_EQ(link.CheckConnection(flags), kSerialGeneralError);
        EXPECT_THAT(link.LastError(), HasSubstr(c.path));
        EXPECT_THAT(link.LastError(), HasSubstr(c.reason));
        EXPECT_THAT(link.LastError(), HasSubstr("COM2"));
        EXPECT_EQ(link.LoadDevice(&ui), kCommError);
        EXPECT_EQ(link.LineSettings().baudRate, 9600u);
        // Without a port the settings are only remembered.
        link.Configure({9600, 'E', 8, 1, 3, 12});
        // A pseudo-terminal refuses parity E, but here there is no device to refuse it.
        EXPECT_EQ(link.LineSettings().parity, 'E');
    }
}

// The reason is built from the error number alone, so cases such as missing permission need no
// device in that state.
TEST(SerialLinkOpen, ReasonsTellWhatToDo) {
    const struct {
        int error;
        // Texts that must all occur in the reason. EBUSY and EWOULDBLOCK both read as busy: the
        // first is what opening an exclusive terminal gives, the second what a lock held elsewhere
        // gives. EIO falls back on the system's own error text.
        std::vector<std::string> parts;
    } cases[] = {
        {EACCES, {"No permission", "/dev/ttyUSB0", "COM3", "dialout"}},
        {EPERM, {"dialout"}},
        {EBUSY, {"busy", "another program", "ModemManager", "ID_MM_DEVICE_IGNORE"}},
        {EWOULDBLOCK, {"busy"}},
        {ENOENT, {"does not exist", "/dev/ttyUSB0"}},
        {EIO, {"Cannot open COM3 (/dev/ttyUSB0)", std::strerror(EIO)}},
    };
    for (const auto& c : cases) {
        const std::string reason =
            CPosixSerialPort::OpenFailureReason(c.error, "/dev/ttyUSB0", "COM3");
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        for (const auto& part : c.parts)
            EXPECT_THAT(reason, HasSubstr(part)) << c.error;
    }
}

// --- replies --------------------------------------------------------------------------------

TEST_F(SerialLinkOnPty, ReplyDropsNulXonXoffAndStoresBareCrAsCrLf) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    // The length is passed because the text holds NUL bytes. The literal is split after \x11,
    // since a hex escape would otherwise take the following A and B as further digits.
    pty.AnswerNext(
        std::string("\0\x11"
                    "AB\r12\x13\r\0\n>",
                    13));
    std::string text;
    EXPECT_EQ(link.QueryDeviceDetails(&ui, text), kSuccess);
    // The first CR is followed by 1, so the link adds an LF. In CR NUL LF the NUL is dropped and
    // the LF already completes the pair, so none is added.
    EXPECT_EQ(text, "AB\r\n12\r\n>");
    EXPECT_EQ(link.ResponseLength(), 9u);
    EXPECT_EQ(pty.Answered(), "R9\r");
    EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(SerialLinkOnPty, ReplySplitAnywhereIsCollectedWhole) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    const std::string reply = "\r0A\r\n>";  // a bare CR first: its LF comes from the link
    // A split of 4 is the delicate one: it parts the CR from its LF, and the link must not add an
    // LF before the real one comes.
    for (size_t split = 1; split < reply.size(); ++split) {
        SCOPED_TRACE(split);
        std::thread peer([&] {
            // The peer waits for the command, because bytes that arrive before it are not taken as
            // its reply.
            pty.Received(1000);
            pty.Send(reply.substr(0, split));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pty.Send(reply.substr(split));
        });
        EXPECT_EQ(link.LoadDevice(&ui), kNotSupported);
        // Joined in each pass, as the thread uses split and reply by reference.
        peer.join();
        EXPECT_STREQ(link.Response(), "\r\n0A\r\n>");
    }
}

TEST_F(SerialLinkOnPty, SilenceEndsTheWaitAfterTheTimeOut) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    const uint8_t command[] = {'V', '\r'};
    // Write starts the wait for a reply and WaitResponse ends it, so the command has to go first.
    ASSERT_EQ(link.Write(command, 2), 0);
    pty.Send("\r\n0");  // then nothing
    const auto start = std::chrono::steady_clock::now();
    // WaitResponse gives 0 on a time-out and 1 for a complete reply. This one lacks the closing >
    // and so never completes.
    EXPECT_EQ(link.WaitResponse(&ui, 80), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(79));
    // A time-out also ends the waiting state, otherwise the next Write would be refused. What did
    // arrive stays readable.
    EXPECT_FALSE(link.AwaitingReply());
    EXPECT_STREQ(link.Response(), "\r\n0");
    EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(SerialLinkOnPty, SecondWriteWhileAwaitingIsRefusedAndSendsNothing) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    const uint8_t load[] = {'L', '\r'};
    const uint8_t verify[] = {'V', '\r'};
    EXPECT_EQ(link.Write(load, 2), 0);
    EXPECT_TRUE(link.AwaitingReply());
    EXPECT_EQ(link.Write(verify, 2), -1);
    // Only the first command went out, so the one reply that follows cannot be taken for the
    // answer to the other.
    EXPECT_EQ(pty.Received(), "L\r");
    pty.Send(StatusReply("00"));
    EXPECT_EQ(link.WaitResponse(&ui, 1000), 1);
    EXPECT_EQ(link.Write(verify, 2), 0);
}

TEST_F(SerialLinkOnPty, ReplyTooLongForTheBufferFailsAndTheNextStartsClean) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    std::thread peer([&] {
        pty.Received(1000);
        // The tail is a valid success reply. It must neither rescue this command nor be left for
        // the next one.
        pty.Send(std::string(9000, 'D') + StatusReply("00"));
    });
    std::string text;
    EXPECT_EQ(link.QueryDeviceDetails(&ui, text), kCommError);
    // The long reply must be written to its end before the next peer starts using the master.
    peer.join();
    EXPECT_TRUE(link.LastReplyOverflowed());
    EXPECT_EQ(link.ReplyLength(), CProgrammerLink::kResponseSize - 1);
    pty.AnswerNext(StatusReply("02"));
    // Status 02 means a failed verify, so a leftover 00 from the long reply would show as
    // kSuccess.
    EXPECT_EQ(link.LoadDevice(&ui), kVerifyFail);
    EXPECT_FALSE(link.LastReplyOverflowed());
}

TEST_F(SerialLinkOnPty, ReadBlockTimeOutBoundsTheWholeBlock) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    pty.Send("abc");
    // The time-out covers the block as a whole: three of ten bytes fail it, yet they stay in the
    // buffer.
    EXPECT_FALSE(link.ReadBlock(&ui, 10, 10, 100));
    EXPECT_EQ(link.ResponseLength(), 3u);
    EXPECT_STREQ(link.Response(), "abc");
    pty.Send(std::string("x\0y\r", 4));  // unfiltered
    // A block ends by its count, not by a >, and keeps its NUL and bare CR, unlike a reply.
    EXPECT_TRUE(link.ReadBlock(&ui, 4, 4, 1000));
    EXPECT_EQ(std::string(link.Response(), 4), std::string("x\0y\r", 4));
}

TEST_F(SerialLinkOnPty, PeerHangingUpEndsTheWaitAtOnceAndLaterCommandsFailAtOnce) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    std::thread peer([&] {
        // Waiting for the command first makes the hang-up fall in the middle of the link's wait.
        pty.Received(1000);
        pty.CloseMaster();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.LoadDevice(&ui), kCommError);  // its time-out is a day
    peer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    uint32_t flags;
    EXPECT_EQ(link.CheckConnection(flags), kSerialGeneralError);
    EXPECT_THAT(link.LastError(), HasSubstr("hung up"));
    // An unchanged idle count shows that the next command failed without waiting.
    const int idleBefore = ui.idleCalls;
    EXPECT_EQ(link.VerifyDevice(&ui), kCommError);
    EXPECT_EQ(ui.idleCalls, idleBefore) << "waited on a dead line";
    EXPECT_FALSE(link.AwaitingReply());
}

TEST_F(SerialLinkOnPty, AReplyThatComesAfterItsTimeOutIsNotTakenForTheNextCommands) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    constexpr unsigned kVerify = 9026;
    EXPECT_EQ(link.Transact(&ui, kVerify, 50), kCommError);
    // Also takes the V off the line, so that the peer below wakes on the L and not on this old
    // command.
    EXPECT_EQ(pty.Received(), "V\r");
    pty.Send(StatusReply("00"));  // the verify's verdict, too late
    // Gives the late reply time to reach the link's side before the next command is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread peer([&] {
        pty.Received(1000);
        pty.Send(StatusReply("02"));
    });
    // The late 00 would give kSuccess; only the answer to this command, 02, gives kVerifyFail.
    EXPECT_EQ(link.LoadDevice(&ui), kVerifyFail);
    peer.join();
}

TEST_F(SerialLinkOnPty, InterruptEndsADayLongWaitAndTheBlockRead) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    // Set before the calls, so both waits meet an interrupt that is already pending.
    ui.interrupt = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.LoadDevice(&ui), kCommError);  // its time-out is a day
    pty.Send("ab");
    EXPECT_FALSE(link.ReadBlock(&ui, 10, 10, 60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(link.AwaitingReply());
}

// A terminal's Ctrl-C arrives on its self-pipe while the link sleeps in one
// poll(): the day-long wait ends then, not at the next slice or never.
TEST_F(SerialLinkOnPty, ATerminalsInterruptDescriptorEndsTheWaitAtOnce) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    CScriptedUserInterface terminal;
    // Without idle slices the link does not wake by itself to look for an interrupt, so the pipe
    // has to wake it. The idle count of 0 below confirms this.
    terminal.needsIdleSlices = false;
    terminal.interruptDescriptor = pipeEnds[0];
    std::thread person([&] {
        // The delay lets the link reach its wait first; the lower bound of 90 ms below shows that
        // it was waiting until the byte came.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(::write(pipeEnds[1], "i", 1), 1);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.LoadDevice(&terminal), kCommError);  // its time-out is a day
    const auto waited = std::chrono::steady_clock::now() - start;
    person.join();
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(terminal.idleCalls, 0);
    EXPECT_FALSE(link.AwaitingReply());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(SerialLinkOnPty, AWriteAndPurges) {
    CSerialTestLink link(system, kPort, pty.SlavePath());
    const uint8_t cr = '\r';
    // This Write returns the number of bytes and does not start a wait for a reply, so EmptyCheck
    // below can still send its command. The link's own Write returns 0 and does start one.
    EXPECT_EQ(link.Serial().Write(&cr, 1), 1);
    EXPECT_EQ(pty.Received(), "\r");
    pty.Send("stale");
    // The bytes must have arrived before the purge, or it would find nothing to drop.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    link.PurgeReceive();
    EXPECT_EQ(link.Channel().BytesWaiting(), 0);
    pty.AnswerNext(StatusReply("00"));
    EXPECT_EQ(link.EmptyCheck(&ui), kSuccess);
}

}  // namespace
