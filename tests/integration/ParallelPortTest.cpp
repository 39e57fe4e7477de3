// The program on an LPT port from start-up to Program and Verify: once through
// the printer device (the simulator's pseudo-terminal standing in for /dev/lp),
// once through the registers of the simulated IEEE 1284 peripheral after the
// printer device could not be used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "link/DirectPortLink.h"
#include "link/ParallelFileLink.h"
#include "link/ProgrammerLink.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "sim/Engine.h"
#include "sim/Ieee1284Peripheral.h"
#include "sim/PtyHost.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"
#include "testing/SimulatedPortRegisters.h"

namespace {

constexpr const char* kEpromCode = "0710E6";  // 27C010 in the demo data

// Decides what Start builds: a host with a pseudo-terminal, or an engine with a peripheral behind
// simulated registers.
enum class Wire { PrinterDevice, Registers };

// Start is called from the test body, not from SetUp, so its failure text reaches ASSERT_TRUE.
// Exactly one of host and engine is set afterwards, and the rest of Start tells the transports
// apart by that.
class ParallelPort : public ::testing::TestWithParam<Wire> {
protected:
    ParallelPort() {
        options.model = "VESPERA";
        options.dataDir = VANTOR_SOURCE_DIR "/data";
        // Set in the constructor because both ways of creating the simulator take the options,
        // callback included, in Start.
        options.commandLog = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(line);
        };
    }

    ::testing::AssertionResult Start() {
        store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data");
        store.WriteString("Port", "Com", "LPT1");
        store.WriteInt("Settings", "PostProgCheck", 0);
        std::string error;
        // The pseudo-terminal runs in real time. On the register path the application, both links
        // and the simulated registers share one fake clock, so that they agree on how much time
        // has passed.
        CSystem* clock = &realClock;
        if (GetParam() == Wire::PrinterDevice) {
            host = sim::StartInProcess(options, &error);
            if (!host)
                return ::testing::AssertionFailure() << "simulator: " << error;
        } else {
            engine = sim::CEngine::Create(options, error);
            if (!engine)
                return ::testing::AssertionFailure() << "simulator: " << error;
            // Works on the engine by reference, so the engine has to outlive it.
            peripheral = std::make_unique<sim::CIeee1284Peripheral>(*engine);
            clock = &fakeClock;
        }
        app = std::make_unique<CApplication>(*clock, ui, store, RegisterCommands);
        if (!app->CreateMainWindow(""))
            return ::testing::AssertionFailure() << "no main window";
        CMainFrame& frame = app->MainFrame();
        if (host) {
            // Port index 4 goes with the "LPT1" stored above, where a serial test binds index 0.
            frame.BindDevice(4, host->slavePath());
        } else {
            // The path does not exist, so opening the printer device fails and the program has to
            // turn to the registers. Both hooks must be in place before StartProgrammer.
            frame.openPrinterPort = [this](int lpt, const std::string&) {
                return std::make_unique<CParallelFileLink>(fakeClock, lpt, "/nonexistent/lp0");
            };
            frame.openRegisterPort = [this](int lpt, const std::string& parport,
                                            const std::string& fallback) {
                // The last argument maps a base address to a device: 278 hex gives /dev/parport1
                // and other bases give an empty name. The search can therefore succeed only there,
                // and the factory before it notes each path it is asked for.
                return std::make_unique<CDirectPortLink>(
                    fakeClock, lpt, parport, fallback,
                    [this](const std::string& path, std::string&) {
                        searched.push_back(path);
                        // A new register object may be made for each opening, but they share one
                        // peripheral and so its state.
                        return std::make_unique<CSimulatedPortRegisters>(*peripheral, fakeClock);
                    },
                    [](unsigned base) { return base == 0x278 ? "/dev/parport1" : ""; });
            };
        }
        if (!app->StartProgrammer())
            return ::testing::AssertionFailure() << "the programmer did not start";
        return ::testing::AssertionSuccess();
    }

    // Returns false both for a code the catalogue lacks and for a selection that did not take
    // hold. Unlike a helper that clears the log, it leaves the selection commands in place for the
    // test to examine.
    bool Select(const char* code) {
        CDeviceContext& context = app->Document().context;
        for (size_t m = 0; m < app->catalogue.size(); ++m) {
            for (CDevice* device : app->catalogue[m]->Devices()) {
                if (device->Code() != code)
                    continue;
                context.currentManufacturer = app->catalogue[m];
                context.currentDevice = device;
                app->MainFrame().DeviceSelection().SelectDeviceOnProgrammer(code);
                return context.deviceSelected && context.currentDevice == device;
            }
        }
        return false;
    }

    StatusCode Run(unsigned command) {
        app->MainFrame().OnCommand(command);
        return app->MainFrame().lastStatus;
    }
    // Takes the log away as it returns it, so each call yields the commands since the previous
    // one. A result needed twice has to be kept in a variable.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(received, {});
    }

    sim::Options options;
    // Members are destroyed from the last to the first: the application goes before the clocks,
    // store and simulator it uses, the peripheral before its engine, and the mutex and log after
    // the simulator that writes to them.
    std::mutex mutex;
    std::vector<std::string> received;
    std::unique_ptr<sim::CPtyHost> host;
    std::unique_ptr<sim::CEngine> engine;
    std::unique_ptr<sim::CIeee1284Peripheral> peripheral;
    std::vector<std::string> searched;
    CPosixSystem realClock;
    CFakeSystem fakeClock;
    CScriptedUserInterface ui;
    CMemorySettingsStore store;
    std::unique_ptr<CApplication> app;
};

TEST_P(ParallelPort, StartsSelectsProgramsAndVerifies) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->MainFrame().Link().PortName(), "LPT1");
    EXPECT_EQ(app->MainFrame().programmerInfo.modelName, "VESPERA");
    const std::vector<std::string> startup = Commands();
    // Guards the access to the first entry below.
    ASSERT_GE(startup.size(), 5u);
    // The probe's empty line first; identification before the catalogue's
    // default device is selected.
    EXPECT_EQ(startup[0], "");
    // Searched for instead of indexed, so the commands around it may change without breaking the
    // test.
    EXPECT_NE(std::find(startup.begin(), startup.end(), "R6"), startup.end());
    EXPECT_NE(std::find(startup.begin(), startup.end(), "S0 06E0E5"), startup.end());

    ASSERT_TRUE(Select(kEpromCode));
    // The log was emptied by the call after start-up, so its first entry now is the first command
    // Select caused.
    EXPECT_EQ(Commands().front(), std::string("S0 ") + kEpromCode);
    EXPECT_EQ(Run(kCmdProgram), kSuccess);
    const std::vector<std::string> program = Commands();
    ASSERT_FALSE(program.empty());
    // Only the last command is compared, which leaves the set-up commands before it open.
    EXPECT_EQ(program.back(), "P1");
    EXPECT_EQ(Run(kCmdVerify), kSuccess);
    const std::vector<std::string> verify = Commands();
    ASSERT_FALSE(verify.empty());
    EXPECT_EQ(verify.back(), "V");
    // On the printer device no search takes place and there is no peripheral to ask.
    if (GetParam() == Wire::Registers) {
        // The search ended on the second base address, and the peripheral saw
        // no handshake broken.
        EXPECT_EQ(searched, std::vector<std::string>{"/dev/parport1"});
        EXPECT_TRUE(peripheral->Violations().empty()) << peripheral->Violations().front();
    }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, ParallelPort,
                         ::testing::Values(Wire::PrinterDevice, Wire::Registers),
                         [](const auto& param) {
                             // The names become part of the test names, where the framework
                             // accepts letters, digits and underscores and requires each to be
                             // different.
                             return param.param == Wire::PrinterDevice ? "PrinterDevice"
                                                                       : "Registers";
                         });

}  // namespace

namespace {

// The simulator in its own process as the printer device of LPT1, and
// vantor-batch run against it as a person would.
TEST(ParallelPortProcesses, VantorBatchProgramsThroughTheSimulatorsPrinterDeviceStandIn) {
    // The process id keeps test processes running at the same time from sharing a directory or an
    // error file.
    const std::string config = ::testing::TempDir() + "lpt-config-" + std::to_string(::getpid());
    const std::string errPath = config + ".err";
    // Carries the simulator's standard output, whose first line is the path of its terminal.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t simulator = ::fork();
    ASSERT_GE(simulator, 0);
    // The child sends its output to the pipe and its errors to the file, then becomes the
    // simulator. If that fails it leaves through _exit, which skips the exit handlers and buffered
    // output inherited from the test.
    if (simulator == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::close(out[0]);
        ::execl(VANTOR_BINARY_DIR "/sim/vantor-sim", "vantor-sim", "--parallel", "--data-dir",
                VANTOR_SOURCE_DIR "/data", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string path;
    // Waits for the simulator to announce itself, reading byte by byte up to the newline. As the
    // parent has closed its writing end, a simulator that dies early gives end of file and an
    // empty path, not an endless wait.
    for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';)
        path += c;
    ASSERT_FALSE(path.empty());

    // A configuration directory of its own keeps the settings of the person running the tests out
    // of the result. Errors are merged into the output so that a failure message shows both.
    const std::string batch = "XDG_CONFIG_HOME=" + config + " " + VANTOR_BINARY_DIR +
                              "/src/cli/vantor-batch --port LPT1 --device " + path +
                              " --data-dir " + VANTOR_SOURCE_DIR +
                              "/data --select INTEL/27C010-XX --program --verify 2>&1";
    FILE* run = ::popen(batch.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string text;
    // Reads to end of file, so the runner cannot block on a full pipe before pclose waits for it.
    for (char buffer[512]; std::fgets(buffer, sizeof buffer, run);)
        text += buffer;
    // The runner's status is collected before the simulator is stopped, so the unit is there for
    // the whole of Program and Verify.
    const int status = ::pclose(run);
    ::kill(simulator, SIGTERM);
    ::waitpid(simulator, nullptr, 0);
    ::close(out[0]);
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("on LPT1 (" + path + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("Program Pass"), std::string::npos) << text;
    EXPECT_NE(text.find("Verify Pass"), std::string::npos) << text;
    // Read after the simulator has been waited for, when nothing more can be added to the file.
    std::ifstream err(errPath);
    const std::string hint((std::istreambuf_iterator<char>(err)), {});
    // The simulator's hint must name the same port and path that the runner was just given, so
    // that a person can copy it.
    EXPECT_NE(hint.find("--port LPT1 --device " + path), std::string::npos) << hint;
    // Does no harm if the runner created no directory, since remove_all accepts a path that does
    // not exist.
    std::filesystem::remove_all(config);
    std::filesystem::remove(errPath);
}

TEST(ParallelPortProcesses, APrinterDeviceStandInHasNoBaudRate) {
    // Standard input comes from /dev/null, so the simulator cannot sit waiting for a terminal.
    const std::string command =
        std::string(VANTOR_BINARY_DIR) + "/sim/vantor-sim --parallel --baud 9600 2>&1 </dev/null";
    FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string text;
    // Ends when the simulator closes its output, so the test depends on the options being refused
    // and the process exiting by itself.
    for (char buffer[256]; std::fgets(buffer, sizeof buffer, run);)
        text += buffer;
    const int status = ::pclose(run);
    // 64 is the status expected for options that do not go together; the message is checked too,
    // so that a different refusal does not pass.
    EXPECT_EQ(WEXITSTATUS(status), 64) << text;
    EXPECT_NE(text.find("a parallel port has no baud rate"), std::string::npos) << text;
}

}  // namespace
