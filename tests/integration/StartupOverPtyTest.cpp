#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "app/RellWinDoc.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "platform/QtSettingsStore.h"
#include "sim/PtyHost.h"
#include "testing/ScriptedUserInterface.h"

namespace {

class StartupOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("vantor-pty-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "data");
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::unique_ptr<sim::CPtyHost> Simulate(const std::string& model) {
        sim::Options options;
        options.model = model;
        options.commandLog = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(line);
        };
        std::string error;
        auto host = sim::StartInProcess(options, &error);
        EXPECT_TRUE(host) << error;
        return host;
    }
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    std::filesystem::path root;
    std::mutex mutex;
    std::vector<std::string> received;
};

TEST_F(StartupOverPty, ConnectsIdentifiesAndSavesOverARealSerialLink) {
    std::ofstream(root / "data" / "m500.dat") << "x";
    auto host = Simulate("M500");
    ASSERT_TRUE(host);
    CPosixSystem system;
    CScriptedUserInterface ui;
    {
        CQtSettingsStore store(kSettingsApplicationName);
        store.WriteString("Files", "DataPath", (root / "data").string());
        store.WriteString("Port", "Baud", "19200");
        CRellWinApp app(system, ui, store);
        ASSERT_TRUE(app.CreateMainWindow(""));
        app.MainFrame().BindDevice(0, host->slavePath());
        ASSERT_TRUE(app.StartProgrammer());
        EXPECT_EQ(app.outcome, StartupOutcome::Ready);
        const CProgrammerInfo& info = app.MainFrame().programmerInfo;
        EXPECT_EQ(info.modelName, "M500");
        EXPECT_EQ(info.socketCount, 4);
        EXPECT_EQ(info.identity.size(), 8u);
        EXPECT_EQ(app.dataFilePath, (root / "data").string() + "/m500.dat");
        EXPECT_EQ(app.MainFrame().Link().GetBaudRate(), 19200u);
        EXPECT_EQ(ui.boxes.size(), 0u);

        ui.OnNextDialog([](CDialog&) { return IDOK; });
        EXPECT_TRUE(app.MainFrame().OnClose());
    }
    EXPECT_EQ(Received(), (std::vector<std::string>{"", "M", "PPR %d ", "R@", "R6"}));

    // Written through the real store: read back by a fresh one.
    CQtSettingsStore again(kSettingsApplicationName);
    EXPECT_EQ(again.GetString("Port", "Com", ""), "COM1");
    EXPECT_EQ(again.GetString("Port", "Baud", ""), "19200");
    EXPECT_EQ(again.GetString("Devices", "COM1", ""), "");
}

}  // namespace
