// DownloadFile against a scripted programmer: what goes out, in which order,
// and what a file that cannot be read does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "catalogue/DeviceContext.h"
#include "catalogue/ResponseLog.h"
#include "common/SettingsStore.h"
#include "operations/StatisticsDlg.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferProgressDlg.h"

namespace {

// The programmer's closing reply around two status digits: CR LF, the digits, CR LF and the
// prompt.
std::string Status(const char* digits) {
    return std::string("\r\n") + digits + "\r\n>";
}

// Keeps numbered messages and free texts in one list, in the order they came, so a test can check
// the order across both kinds.
class CRecordingLog : public CResponseLog {
public:
    void AddMessage(StatusCode message, const std::string& suffix) override {
        // The suffix follows the number directly, so a message without one is recorded as the bare
        // number.
        lines.push_back(std::to_string(message) + suffix);
    }
    void AddText(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Also notes, for each box, how many progress boxes were open behind it.
class CProgressWatchingUi : public CScriptedUserInterface {
public:
    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton = 0) override {
        // Boxes opened so far less boxes hidden so far are those still open: one opened and one
        // hidden gives 0. It is noted before the base class answers the box.
        progressOpenAtBox.push_back(static_cast<int>(progressModes.size()) - progressHidden);
        return CScriptedUserInterface::MessageBox(text, caption, buttons, icon, defaultButton);
    }
    std::vector<int> progressOpenAtBox;
};

// Everything the transfer commands need, with a 5000-byte file to send. It stands apart from the
// fixture so that a test can make a fresh one for each of its cases.
class DownloadBench {
public:
    DownloadBench() : link(system) {
        // mkstemp writes the final name over the X's, so this must be a writable array, and path
        // can be taken from it only after the call.
        char name[] = "/tmp/vantor-download-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        path = name;
        std::ofstream(path, std::ios::binary) << std::string(5000, 'x');
    }
    ~DownloadBench() { ::unlink(path.c_str()); }

    // Each call builds a new commands object, so what has to last from one command to the next
    // lives in the bench.
    CTransferCommands Commands() {
        return CTransferCommands({ui, link, context, log, statistics, store, busy, lastStatus, {}},
                                 system);
    }

    // Members are built in the order they are declared, and the link is given the system: this one
    // has to stay above it.
    CFakeSystem system;
    CScriptedLink link;
    CProgressWatchingUi ui;
    CDeviceContext context;
    CRecordingLog log;
    CStatistics statistics;
    CMemorySettingsStore store;
    int busy = 0;
    StatusCode lastStatus = kSuccess;
    std::string path;
};

// The bench is a protected base, so its members are at hand in the fixture's tests, while the
// public alias lets a plain TEST make a bench of its own.
class DownloadFileTest : public ::testing::Test, protected DownloadBench {
public:
    using Bench = DownloadBench;
};

// The 5000 bytes go out as 2048, 2048 and 904. Progress is truncated: 204800 / 5000 = 40, 409600 /
// 5000 = 81, and the full count is held at 99.
TEST_F(DownloadFileTest, OnlyAPausingModelWaitsAfterTheCommand) {
    for (const bool pauses : {true, false}) {
        // Both rounds share one bench, so the sleeps of the first must go before the second is
        // judged.
        system.sleeps.clear();
        link.Expect("I\r", "\r\n00\r\n>");
        uint64_t count = 0;
        CTransferProgressDlg progress(ui, ProgressMode::Send);
        // Cleared after the box is made, so that only the steps of the download itself are
        // compared.
        ui.progress.clear();
        EXPECT_EQ(Commands().DownloadFile(path, &progress, count, pauses), kSuccess);
        EXPECT_EQ(count, 5000u);
        EXPECT_EQ(system.sleeps, pauses ? std::vector<uint32_t>{2000} : std::vector<uint32_t>{})
            << pauses;
        // Three pieces of at most 2048 bytes; the last is not shown as 100.
        EXPECT_EQ(ui.progress, (std::vector<int>{40, 81, 99}));
        EXPECT_TRUE(link.protocolErrors.empty());
    }
}

// The file is opened before the "I" command, so a bad path leaves the programmer untouched and
// costs one log line. A null progress box is allowed.
TEST_F(DownloadFileTest, AFileThatCannotBeOpenedSendsNothing) {
    uint64_t count = 0;
    EXPECT_EQ(Commands().DownloadFile("/nonexistent/dir/Fw.HEX", nullptr, count, false),
              kCommError);
    EXPECT_TRUE(link.written.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    // The path as typed: nothing upper-cases it.
    EXPECT_EQ(log.lines[0], "File /nonexistent/dir/Fw.HEX could not be found.");
}

// While another operation runs, SendFile returns before it touches the link. The refusal is not
// stored either: lastStatus keeps the value it had.
TEST_F(DownloadFileTest, ABusyFrameOnlyBeeps) {
    busy = 1;
    CTransferRequest request;
    request.path = path;
    request.formatCode = "D";
    EXPECT_EQ(Commands().SendFile(request), kOperationInProgress);
    EXPECT_EQ(ui.beeps.size(), 1u);
    EXPECT_TRUE(link.written.empty());
    EXPECT_EQ(lastStatus, kSuccess);
}

// The closing status of a download is read strictly: stray bytes where the
// status belongs, or a status place without two hexadecimal digits, are a
// communication error and never "Sent Correctly".
TEST(DownloadFileClosing, OnlyAReadableStatusReplyEndsADownloadWell) {
    // The second reply holds a well-formed 07, but stray bytes stand before it, so it is a
    // communication error. The last one is readable and keeps its own code, 9070, instead of
    // kCommError.
    const struct {
        std::string reply;
        StatusCode status;
    } cases[] = {
        {"\r\n00\r\n>", kSuccess},  {"C\x17\r\n07\r\n>", kCommError},
        {"\r\n0\r\n>", kCommError}, {"\r\nG0\r\n>", kCommError},
        {"\r\n0B\r\n>", 9070},
    };
    for (const auto& c : cases) {
        // A new bench for each reply, so that nothing left over from a bad one can be read as the
        // start of the next.
        DownloadFileTest::Bench bench;
        bench.link.Expect("I\r", c.reply);
        uint64_t count = 0;
        EXPECT_EQ(bench.Commands().DownloadFile(bench.path, nullptr, count, false), c.status)
            << ::testing::PrintToString(c.reply);
        // Even an unreadable reply ends the exchange; a link still waiting would be stuck for the
        // next command.
        EXPECT_FALSE(bench.link.AwaitingReply());
        EXPECT_TRUE(bench.link.protocolErrors.empty());
    }
}

TEST_F(DownloadFileTest, SendTellsARefusedFormatAloneAndKeepsTheFusesWhenR3Fails) {
    CTransferRequest request;
    request.path = path;
    request.formatCode = "D";
    request.offsetText = "0";
    // The request's limits differ from those of the context, so the commands on the link show
    // which set is being sent: 100 to 1FF for the transfer, 0 to 7FFF after it.
    request.limits.SetRamStartText("100");
    request.limits.SetRamStopText("1FF");
    context.limits.SetRamStartText("0");
    context.limits.SetRamStopText("7FFF");
    context.fusesEnabled = 1;
    context.fuseMask = 3;

    // The script holds this one step, so any command sent after the refused format would break it.
    link.Expect("S1 D\r", Status("0A"));
    Commands().SendFile(request);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Invalid IO Format");
    // 0 means that no progress box stood open behind the message.
    EXPECT_EQ(ui.progressOpenAtBox, std::vector<int>{0});
    EXPECT_EQ(link.StepsLeft(), 0u);

    // The whole order of a send: format, start, stop and offset for the transfer, then "I" with
    // the data, then the context's own limits again, and last the fuse query.
    link.Expect("S1 D\r", Status("00"));
    link.Expect("SR 100\r", Status("00"));
    link.Expect("SE 0001FF\r", Status("00"));
    link.Expect("SO 0\r", Status("00"));
    link.Expect("I\r", Status("00"));
    link.Expect("SR 0\r", Status("00"));
    // This refusal comes after the data went out well. The offset and "R3" still follow, and
    // SendFile still returns kSuccess.
    link.Expect("SE 7FFF\r", Status("0A"));
    link.Expect("SO 0\r", Status("00"));
    // No answer comes to the fuse query, which is what leads to the comm error at the end of the
    // log.
    link.ExpectNoReply("R3\r");
    log.lines.clear();
    EXPECT_EQ(Commands().SendFile(request), kSuccess);
    EXPECT_TRUE(link.protocolErrors.empty()) << ::testing::PrintToString(link.protocolErrors);
    EXPECT_EQ(link.StepsLeft(), 0u);
    ASSERT_GE(log.lines.size(), 3u) << ::testing::PrintToString(log.lines);
    // The lines are in the order of events: the good transfer first, then the refused stop
    // address, then the fuse error. Others may stand before the last, hence the check on back().
    EXPECT_NE(log.lines[0].find("Sent Correctly"), std::string::npos);
    EXPECT_EQ(log.lines[1], std::to_string(CProgrammerLink::StatusMessage(0x0A)));
    EXPECT_EQ(log.lines.back(), "Error: Security Fuse Read Comm Error");
    // A failed read leaves the fuse values as they were before the send.
    EXPECT_EQ(context.fusesEnabled, 1);
    EXPECT_EQ(context.fuseMask, 3u);
}

// Only a regular file is sent, and only a regular file (or a new name)
// receives an upload: a directory, a FIFO or a device is refused with what it
// is before anything goes to the programmer.
TEST_F(DownloadFileTest, SendAndReceiveRefuseWhatIsNoRegularFileBeforeAnythingIsSent) {
    char name[] = "/tmp/vantor-nofile-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string dir = name;
    // Nobody holds the other end of this FIFO, so a plain blocking open of it would hang the test
    // instead of failing it.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        bool send;
        std::string path;
        std::string text;
    } cases[] = {
        {true, dir, "'" + dir + "' is a directory, not a regular file: nothing is sent."},
        {true, fifo, "'" + fifo + "' is a FIFO, not a regular file: nothing is sent."},
        {true, "/dev/null", "'/dev/null' is a device, not a regular file: nothing is sent."},
        {false, dir, "'" + dir + "' is a directory, not a regular file: nothing is written to it."},
        {false, fifo, "'" + fifo + "' is a FIFO, not a regular file: nothing is written to it."},
        {false, "/dev/null",
         "'/dev/null' is a device, not a regular file: nothing is written to it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The boxes are cleared for each case but the link is not, so the check on written covers
        // all cases up to this one.
        ui.boxes.clear();
        CTransferRequest request;
        request.path = c.path;
        request.formatCode = "D";
        if (c.send)
            Commands().SendFile(request);
        else
            Commands().ReceiveFile(request);
        EXPECT_TRUE(link.written.empty());
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, c.text);
    }
    // The stream on its own refuses as well, before "I".
    uint64_t count = 0;
    // Called without SendFile there is no message box: the same text goes to the log instead.
    EXPECT_EQ(Commands().DownloadFile(fifo, nullptr, count, false), kCommError);
    EXPECT_TRUE(link.written.empty());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), cases[1].text);
    ::unlink(fifo.c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
