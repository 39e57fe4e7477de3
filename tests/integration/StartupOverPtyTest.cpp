/*
 * Starts the whole application against a simulated programmer on a pseudo-terminal and checks what
 * it learns, what it shows and which commands reach the programmer, in which order. The fixture
 * supplies a temporary directory for settings and data and a log of received commands, which the
 * simulator's callback fills and the test reads under one lock. Two tests build the application by
 * hand: main window, then device binding, then start-up. The third leaves that to DemoProgram and
 * goes through the models.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "DemoProgram.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "platform/QtSettingsStore.h"
#include "registry/CommandRegistry.h"
#include "sim/PtyHost.h"
#include "testing/ScriptedUserInterface.h"

namespace {

class StartupOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep the directories of parallel runs apart.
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
        // The callback holds this, so the host has to be gone before the fixture is; as a local of
        // the test body it is. The lock is the one Received() takes.
        options.commandLog = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(line);
        };
        std::string error;
        // ASSERT_TRUE cannot be used in a function that returns a value, so the caller has to
        // check the pointer itself.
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

// The data file written here has no blank before '&', so Name() is exactly "27512-XX", and the
// code 06E0E5 returns in the S0 command.
TEST_F(StartupOverPty, ConnectsIdentifiesAndSavesOverARealSerialLink) {
    // The default device, as the simulated M500 knows it.
    std::ofstream(root / "data" / "m500.dat") << "#INTEL\n27512-XX&06E0E5;\n.\n";
    auto host = Simulate("M500");
    ASSERT_TRUE(host);
    CPosixSystem system;
    CScriptedUserInterface ui;
    {
        // The enclosing block ends the application and its store before a second store reads the
        // settings back, so the values checked there come from what was saved.
        CQtSettingsStore store(kSettingsApplicationName);
        store.WriteString("Files", "DataPath", (root / "data").string());
        store.WriteString("Port", "Baud", "19200");
        CApplication app(system, ui, store, RegisterCommands);
        ASSERT_TRUE(app.CreateMainWindow(""));
        // The first port is bound to the simulator's path for this run: afterwards the settings
        // must give COM1 as the port and read empty for its device.
        app.MainFrame().BindDevice(0, host->slavePath());
        ASSERT_TRUE(app.StartProgrammer());
        EXPECT_EQ(app.outcome, StartupOutcome::Ready);
        const CProgrammerInfo& info = app.MainFrame().programmerInfo;
        EXPECT_EQ(info.modelName, "M500");
        EXPECT_EQ(info.socketCount, 4);
        EXPECT_EQ(info.identity.size(), 8u);
        EXPECT_EQ(app.dataFilePath, (root / "data").string() + "/m500.dat");
        EXPECT_EQ(app.MainFrame().Link().LineSettings().baudRate, 19200u);
        EXPECT_EQ(ui.boxes.size(), 0u);
        const CDeviceContext& context = app.Document().context;
        ASSERT_NE(context.currentDevice, nullptr);
        EXPECT_EQ(context.currentDevice->Name(), "27512-XX");
        EXPECT_EQ(context.deviceSelected, 1);
        EXPECT_EQ(context.currentDevice->kind, DeviceKind::Prom);
        EXPECT_EQ(context.currentDevice->topAddress, 0xFFFFu);
        EXPECT_EQ(context.currentDevice->dataWidth, 8);
        EXPECT_EQ(context.limits.DeviceStop(), 0xFFFFu);
        EXPECT_EQ(app.Document().Messages().back(), "27512-XX Selected");

        // Queued before OnClose, so that a dialog shown while closing gets its answer.
        ui.OnNextDialog([](CDialog&) { return IDOK; });
        EXPECT_TRUE(app.MainFrame().OnClose());
    }
    // Identification, the RAM size, then the selection transaction in its order.
    const std::vector<std::string> commands = Received();
    // An assertion and not an expectation: the next check forms begin() + 12, which needs at least
    // 12 elements.
    ASSERT_GE(commands.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 12),
              (std::vector<std::string>{"", "M", "PPR %d ", "R@", "R6", "R5", "S0 06E0E5", "R9",
                                        "RM", "RB", "RH", "S1 0"}));
    // Gives the index of the first occurrence, or commands.size() for a command that did not come;
    // on the left of a comparison that value fails the check.
    const auto at = [&](const std::string& command) {
        return std::find(commands.begin(), commands.end(), command) - commands.begin();
    };
    EXPECT_LT(at("S1 K"), at("S3 1"));
    EXPECT_LT(at("S3 80000000"), at("S3 00"));
    EXPECT_LT(at("S3 00"), at("RR"));
    EXPECT_LT(at("RR"), at("RE"));
    EXPECT_LT(at("RE"), at("RD"));
    EXPECT_EQ(commands.back(), "R5");

    // Written through the real store: read back by a fresh one.
    CQtSettingsStore again(kSettingsApplicationName);
    EXPECT_EQ(again.GetString("Port", "Com", ""), "COM1");
    EXPECT_EQ(again.GetString("Port", "Baud", ""), "19200");
    EXPECT_EQ(again.GetString("Devices", "COM1", ""), "");
}

// Ctrl-C while the program waits for the programmer's identity: the start-up
// ends there, and the programmer hears nothing more.
TEST_F(StartupOverPty, AnInterruptedStartUpSendsNothingMoreAndShowsNoBox) {
    struct CInterruptible : CScriptedUserInterface {
        bool InterruptRequested() override { return pressed; }
        // Atomic because the simulator's log callback sets it while the program polls
        // InterruptRequested.
        std::atomic<bool> pressed{false};
    };
    // Declared before the host, whose log callback refers to it, so it is destroyed after the
    // host.
    CInterruptible ui;
    sim::Options options;
    options.model = "M500";
    options.commandLog = [this, &ui](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(line);
        // The interrupt falls after the identity request has arrived. The list checked at the end
        // must stop there: R6, which comes next in the uninterrupted start above, may not appear.
        if (line == "R@")
            ui.pressed = true;
    };
    std::string error;
    auto host = sim::StartInProcess(options, &error);
    ASSERT_TRUE(host) << error;
    CPosixSystem system;
    CMemorySettingsStore store;
    store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data");
    CApplication app(system, ui, store, RegisterCommands);
    ASSERT_TRUE(app.CreateMainWindow(""));
    app.MainFrame().BindDevice(0, host->slavePath());
    EXPECT_FALSE(app.StartProgrammer());
    EXPECT_EQ(app.outcome, StartupOutcome::Interrupted);
    // front() is evaluated only when the expectation fails, and then there is a box.
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text;
    EXPECT_TRUE(app.Document().Messages().empty());
    EXPECT_TRUE(app.MainFrame().IsClosed());
    EXPECT_EQ(Received(), (std::vector<std::string>{"", "M", "PPR %d ", "R@"}));
}

// The shipped demo files must start every model ready, on its default device and
// without a warning: they are what a first run on a new machine meets. They are
// written as the format is documented, "27512-XX & 06E0E5;", so the names keep
// the blank before "&".
TEST_F(StartupOverPty, ShippedDemoDataStartsEveryModelOnItsDefaultDevice) {
    const struct {
        const char* model;
        const char* device;
    } cases[] = {{"NIMBO", "27512-XX "},   {"VESPERA", "27512-XX "}, {"LUMEN32", "27512-XX "},
                 {"LUMEN48", "27512-XX "}, {"M503", "27512-XX "},    {"M201", "27512-XX "},
                 {"M501", "27512-XX "},    {"M500", "27512-XX "},    {"M502", "27512-XX "},
                 {"KV20A", "PAL16L8 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        DemoProgram program;
        ASSERT_TRUE(program.Start(c.model));
        // Reports the text of each box, where a check for an empty list would say only that there
        // was one.
        for (const auto& box : program.ui.boxes)
            ADD_FAILURE() << box.text;
        const CDeviceContext& context = program.app->Document().context;
        ASSERT_NE(context.currentDevice, nullptr);
        EXPECT_EQ(context.currentDevice->Name(), c.device);
        EXPECT_EQ(context.deviceSelected, 1);
    }
}

}  // namespace
