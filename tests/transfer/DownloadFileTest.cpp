// DownloadFile against a scripted programmer: what goes out, in which order,
// and what a file that cannot be read does.
#include <gtest/gtest.h>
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

class CRecordingLog : public CResponseLog {
public:
    void AddMessage(StatusCode message, const std::string& suffix) override {
        lines.push_back(std::to_string(message) + suffix);
    }
    void AddText(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class DownloadBench {
public:
    DownloadBench() : link(system) {
        char name[] = "/tmp/vantor-download-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        path = name;
        std::ofstream(path, std::ios::binary) << std::string(5000, 'x');
    }
    ~DownloadBench() { ::unlink(path.c_str()); }

    CTransferCommands Commands() {
        return CTransferCommands({ui, link, context, log, statistics, store, busy, lastStatus, {}},
                                 system);
    }

    CFakeSystem system;
    CScriptedLink link;
    CScriptedUserInterface ui;
    CDeviceContext context;
    CRecordingLog log;
    CStatistics statistics;
    CMemorySettingsStore store;
    int busy = 0;
    StatusCode lastStatus = kSuccess;
    std::string path;
};

class DownloadFileTest : public ::testing::Test, protected DownloadBench {
public:
    using Bench = DownloadBench;
};

TEST_F(DownloadFileTest, OnlyAPausingModelWaitsAfterTheCommand) {
    for (const bool pauses : {true, false}) {
        system.sleeps.clear();
        link.Expect("I\r", "\r\n00\r\n>");
        uint64_t count = 0;
        CTransferProgressDlg progress(ui, ProgressMode::Send);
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

TEST_F(DownloadFileTest, AFileThatCannotBeOpenedSendsNothing) {
    uint64_t count = 0;
    EXPECT_EQ(Commands().DownloadFile("/nonexistent/dir/Fw.HEX", nullptr, count, false),
              kCommError);
    EXPECT_TRUE(link.written.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    // The path as typed: nothing upper-cases it.
    EXPECT_EQ(log.lines[0], "File /nonexistent/dir/Fw.HEX could not be found.");
}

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
    const struct {
        std::string reply;
        StatusCode status;
    } cases[] = {
        {"\r\n00\r\n>", kSuccess},  {"C\x17\r\n07\r\n>", kCommError},
        {"\r\n0\r\n>", kCommError}, {"\r\nG0\r\n>", kCommError},
        {"\r\n0B\r\n>", 9070},
    };
    for (const auto& c : cases) {
        DownloadFileTest::Bench bench;
        bench.link.Expect("I\r", c.reply);
        uint64_t count = 0;
        EXPECT_EQ(bench.Commands().DownloadFile(bench.path, nullptr, count, false),
                  c.status)
            << ::testing::PrintToString(c.reply);
        EXPECT_FALSE(bench.link.AwaitingReply());
        EXPECT_TRUE(bench.link.protocolErrors.empty());
    }
}

}  // namespace
