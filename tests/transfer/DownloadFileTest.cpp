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

class DownloadFileTest : public ::testing::Test {
protected:
    DownloadFileTest() : link(system) {
        char name[] = "/tmp/vantor-download-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        path = name;
        std::ofstream(path, std::ios::binary) << std::string(5000, 'x');
    }
    ~DownloadFileTest() override { ::unlink(path.c_str()); }

    CTransferCommands Commands(const std::string& model) {
        return CTransferCommands({ui, link, context, log, statistics, store, busy, lastStatus, {}},
                                 system, model);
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

TEST_F(DownloadFileTest, OnlyTheKv20aWaitsAfterTheCommand) {
    for (const char* model : {"KV20A", "kv20a", "VESPERA"}) {
        system.sleeps.clear();
        link.Expect("I\r", "\r\n00\r\n>");
        uint64_t count = 0;
        CTransferProgressDlg progress(ui, ProgressMode::Send);
        ui.progress.clear();
        EXPECT_EQ(
            Commands(model).DownloadFile(path, &progress, count, model == std::string("KV20A")),
            kSuccess);
        EXPECT_EQ(count, 5000u);
        const bool pauses = model == std::string("KV20A");
        EXPECT_EQ(system.sleeps, pauses ? std::vector<uint32_t>{2000} : std::vector<uint32_t>{})
            << model;
        // Three pieces of at most 2048 bytes; the last is not shown as 100.
        EXPECT_EQ(ui.progress, (std::vector<int>{40, 81, 99}));
        EXPECT_TRUE(link.protocolErrors.empty());
    }
}

TEST_F(DownloadFileTest, AFileThatCannotBeOpenedSendsNothing) {
    uint64_t count = 0;
    EXPECT_EQ(Commands("VESPERA").DownloadFile("/nonexistent/dir/Fw.HEX", nullptr, count, false),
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
    EXPECT_EQ(Commands("VESPERA").SendFile(request), kOperationInProgress);
    EXPECT_EQ(ui.beeps.size(), 1u);
    EXPECT_TRUE(link.written.empty());
    EXPECT_EQ(lastStatus, kSuccess);
}

}  // namespace
