// The program on an LPT port from start-up to Program and Verify: once through
// the printer device (the simulator's pseudo-terminal standing in for /dev/lp),
// once through the registers of the simulated IEEE 1284 peripheral after the
// printer device could not be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "app/RellWinDoc.h"
#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "link/DirectPortLink.h"
#include "link/ParallelFileLink.h"
#include "link/ProgrammerLink.h"
#include "resources/CommandIds.h"
#include "sim/Engine.h"
#include "sim/Ieee1284Peripheral.h"
#include "sim/PtyHost.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"
#include "testing/SimulatedPortRegisters.h"

namespace {

constexpr const char* kEpromCode = "0710E6";  // 27C010 in the demo data

enum class Wire { PrinterDevice, Registers };

class ParallelPort : public ::testing::TestWithParam<Wire> {
protected:
    ParallelPort() {
        options.model = "VESPERA";
        options.dataDir = VANTOR_SOURCE_DIR "/data";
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
        CSystem* clock = &realClock;
        if (GetParam() == Wire::PrinterDevice) {
            host = sim::StartInProcess(options, &error);
            if (!host)
                return ::testing::AssertionFailure() << "simulator: " << error;
        } else {
            engine = sim::CEngine::Create(options, error);
            if (!engine)
                return ::testing::AssertionFailure() << "simulator: " << error;
            peripheral = std::make_unique<sim::CIeee1284Peripheral>(*engine);
            clock = &fakeClock;
        }
        app = std::make_unique<CRellWinApp>(*clock, ui, store);
        if (!app->CreateMainWindow(""))
            return ::testing::AssertionFailure() << "no main window";
        CMainFrame& frame = app->MainFrame();
        if (host) {
            frame.BindDevice(4, host->slavePath());
        } else {
            frame.openPrinterPort = [this](int lpt, const std::string&) {
                return std::make_unique<CParallelFileLink>(fakeClock, lpt, "/nonexistent/lp0");
            };
            frame.openRegisterPort = [this](int lpt, const std::string& parport,
                                            const std::string& fallback) {
                return std::make_unique<CDirectPortLink>(
                    fakeClock, lpt, parport, fallback,
                    [this](const std::string& path, std::string&) {
                        searched.push_back(path);
                        return std::make_unique<CSimulatedPortRegisters>(*peripheral, fakeClock);
                    },
                    [](unsigned base) { return base == 0x278 ? "/dev/parport1" : ""; });
            };
        }
        if (!app->StartProgrammer())
            return ::testing::AssertionFailure() << "the programmer did not start";
        return ::testing::AssertionSuccess();
    }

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
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(received, {});
    }

    sim::Options options;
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
    std::unique_ptr<CRellWinApp> app;
};

TEST_P(ParallelPort, StartsSelectsProgramsAndVerifies) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->MainFrame().Link().m_portName, "LPT1");
    EXPECT_EQ(app->MainFrame().programmerInfo.modelName, "VESPERA");
    const std::vector<std::string> startup = Commands();
    ASSERT_GE(startup.size(), 5u);
    // The probe's empty line first; identification before the catalogue's
    // default device is selected.
    EXPECT_EQ(startup[0], "");
    EXPECT_NE(std::find(startup.begin(), startup.end(), "R6"), startup.end());
    EXPECT_NE(std::find(startup.begin(), startup.end(), "S0 06E0E5"), startup.end());

    ASSERT_TRUE(Select(kEpromCode));
    EXPECT_EQ(Commands().front(), std::string("S0 ") + kEpromCode);
    EXPECT_EQ(Run(kCmdProgram), kSuccess);
    const std::vector<std::string> program = Commands();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), "P1");
    EXPECT_EQ(Run(kCmdVerify), kSuccess);
    const std::vector<std::string> verify = Commands();
    ASSERT_FALSE(verify.empty());
    EXPECT_EQ(verify.back(), "V");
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
                             return param.param == Wire::PrinterDevice ? "PrinterDevice"
                                                                       : "Registers";
                         });

}  // namespace
