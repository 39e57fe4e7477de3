/*
 * Drives the whole program against a simulated unit on a pseudo-terminal and checks three things
 * side by side: the status an operation returns, the commands the unit received and the lines
 * shown to the person. Bench ties these together and is used in a fixed order: Start brings up
 * simulator and program, Select chooses the device and empties both logs, and Run then performs
 * one operation whose traces Commands and Lines return. Where a test goes on with the headless
 * runner, it first destroys the application but keeps the simulator, so the second program meets
 * the unit in the state the first one left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "operations/DeviceOperations.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "sim/PtyHost.h"
#include "testing/ScriptedUserInterface.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr const char* kEpromCode = "0710E6";  // 27C010-XX in every demo data file but the PLD unit
// 1024 bytes at one byte per address end at 3FF hex, the figure in the expected "SE 3FF" and in
// the runner's --limits.
constexpr uint32_t kImageSize = 1024;         // within the transmit queue of one block download

// A person who gives up on the wait once it has run for a while.
class CImpatientPerson : public CScriptedUserInterface {
public:
    bool InterruptRequested() override {
        // Counts down once per check: with 5, four checks answer false and the fifth true. The
        // counter then rests at 0, which also means no giving up, so a later operation in the same
        // test is not interrupted.
        if (giveUpAfterChecks > 0 && --giveUpAfterChecks == 0)
            return true;
        return false;
    }
    int giveUpAfterChecks = 0;
};

// The program started on the demo data against a simulated unit whose received
// commands are recorded.
struct Bench {
    ::testing::AssertionResult Start(const std::string& model, std::vector<sim::Fault> faults = {},
                                     std::map<std::string, uint32_t> delays = {}) {
        sim::Options options;
        options.model = model;
        options.faults = std::move(faults);
        options.delays = std::move(delays);
        // The lambda writes to this Bench under the mutex that Commands and Clear also take, so a
        // line arriving during a read cannot disturb the vector. It captures the address of the
        // Bench, which therefore must not move after Start.
        options.commandLog = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(line);
        };
        std::string error;
        host = sim::StartInProcess(options, &error);
        if (!host)
            return ::testing::AssertionFailure() << "simulator: " << error;
        // The settings have to be in the store before the application is created and started on
        // them.
        store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data");
        store.WriteInt("Settings", "PostProgCheck", 0);
        app = std::make_unique<CApplication>(system, ui, store, RegisterCommands);
        if (!app->CreateMainWindow(""))
            return ::testing::AssertionFailure() << "no main window";
        // The main frame exists once the window is created, and the port must be bound to the
        // simulator's terminal before StartProgrammer talks to it.
        app->MainFrame().BindDevice(0, host->slavePath());
        if (!app->StartProgrammer())
            return ::testing::AssertionFailure() << "the programmer did not start";
        return ::testing::AssertionSuccess();
    }

    // The device of the code made current and selected on the programmer, with
    // binary transfers and a 4 KB window.
    ::testing::AssertionResult Select(const char* code) {
        // Takes the first device with this code, whichever manufacturer lists it, and sets
        // manufacturer and device as a pair before the unit is told.
        CDeviceContext& context = app->Document().context;
        for (size_t m = 0; m < app->catalogue.size(); ++m) {
            for (CDevice* device : app->catalogue[m]->Devices()) {
                if (device->Code() != code)
                    continue;
                context.currentManufacturer = app->catalogue[m];
                context.currentDevice = device;
                app->MainFrame().DeviceSelection().SelectDeviceOnProgrammer(code);
                // Checking the pointer as well catches a selection that succeeds but leaves
                // another device current.
                if (!context.deviceSelected || context.currentDevice != device)
                    return ::testing::AssertionFailure() << "not selected";
                // The program's table and the programmer must agree on the format, so the index is
                // set here and the matching "D" is sent in the next step.
                context.ioFormats->currentIndex = 13;  // "D" Binary
                if (Link().SendIoFormat(&ui, "D") != kSuccess)
                    return ::testing::AssertionFailure() << "no binary format";
                context.limits.SetRamStart(0);
                context.limits.SetDeviceStart(0);
                // The stop address is the last one included, and counts addresses, not bytes: 1024
                // bytes give 3FF at one byte per address and 1FF at two.
                context.limits.SetDeviceStop(kImageSize / context.limits.BytesPerAddress() - 1);
                // Drops the traffic of start and selection, so a test sees just what its own
                // operation causes.
                Clear();
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "no device " << code;
    }

    CProgrammerLink& Link() { return app->MainFrame().Link(); }
    // The status is read right after OnCommand returns, so this relies on the operation having run
    // to its end, or been abandoned, within that call.
    StatusCode Run(unsigned command) {
        app->MainFrame().OnCommand(command);
        return app->MainFrame().lastStatus;
    }
    // Returns a copy made under the lock, and leaves the log as it is; asking twice gives the
    // earlier commands again.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    // Empties the commands but only marks a position in the messages, which stay in the document.
    // It needs a living application, so it cannot be used after app.reset().
    void Clear() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.clear();
        }
        lines = app->Document().Messages().size();
    }
    // Response-window lines since the last Clear.
    std::vector<std::string> Lines() {
        // Valid as long as the document's messages have not shrunk below the mark that Clear took.
        const auto& all = app->Document().Messages();
        return std::vector<std::string>(all.begin() + static_cast<long>(lines), all.end());
    }

    std::unique_ptr<sim::CPtyHost> host;
    CPosixSystem system;
    CImpatientPerson ui;
    CMemorySettingsStore store;
    // Declared after the system, user interface and store it was built on, so it is destroyed
    // before them.
    std::unique_ptr<CApplication> app;
    std::mutex mutex;
    std::vector<std::string> received;
    size_t lines = 0;
};

// The standard fixes the output of mt19937 for a given seed, so a failure can be repeated with the
// same bytes.
std::vector<uint8_t> RandomImage(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> image(kImageSize);
    for (uint8_t& byte : image)
        byte = static_cast<uint8_t>(random());
    return image;
}

// The runner's output is thrown away and its exit status is the whole result; -1 stands apart from
// any real exit status and means it did not end normally. The arguments pass through the shell
// unquoted.
int RunBatch(const std::string& arguments) {
    const std::string command = VANTOR_BINARY_DIR "/src/cli/vantor-batch --answer ok --data-dir " +
                                std::string(VANTOR_SOURCE_DIR) + "/data " + arguments +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every byte of a random image survives RAM, the simulated device and RAM again;
// a byte changed afterwards makes Verify fail, in the window and headless.
class DataIntegrity : public ::testing::TestWithParam<const char*> {};

TEST_P(DataIntegrity, ImageSurvivesProgramAndLoadAndOneChangedByteFailsVerify) {
    Bench bench;
    ASSERT_TRUE(bench.Start(GetParam()));
    ASSERT_TRUE(bench.Select(kEpromCode));
    CUserInterface& ui = bench.ui;
    const std::vector<uint8_t> image = RandomImage(7);

    ASSERT_EQ(bench.Link().DownloadBlock(&ui, image.data(), image.size()), kSuccess);
    ASSERT_EQ(bench.Run(kCmdProgram), kSuccess) << ::testing::PrintToString(bench.Lines());
    // Wipes the image from RAM. Without this, a Load that transferred nothing would still leave
    // the right bytes to be read back.
    ASSERT_EQ(bench.Link().Fill(&ui, "00"), kSuccess);
    ASSERT_EQ(bench.Run(kCmdLoad), kSuccess) << ::testing::PrintToString(bench.Lines());
    std::vector<uint8_t> back(image.size());
    ASSERT_EQ(bench.Link().UploadBlock(&ui, back.data(), back.size()), kSuccess);
    EXPECT_TRUE(back == image) << "the image read back differs"
                               << ::testing::PrintToString(bench.Commands())
                               << (std::mismatch(back.begin(), back.end(), image.begin()).first -
                                   back.begin());

    std::vector<uint8_t> changed = image;
    // XOR with a value other than zero is certain to change the byte, and index 987 (3DB hex) lies
    // inside the window ending at 3FF.
    changed[987] ^= 0x5A;
    ASSERT_EQ(bench.Link().DownloadBlock(&ui, changed.data(), changed.size()), kSuccess);
    bench.Clear();
    EXPECT_EQ(bench.Run(kCmdVerify), kVerifyFail);
    ASSERT_FALSE(bench.Lines().empty());
    // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
    // rest of the line free.
    EXPECT_EQ(bench.Lines().back().rfind("Verify Fail", 0), 0u) << bench.Lines().back();

    // The same unit, now driven by the headless runner: the device and the RAM
    // are as they were left.
    const std::string path = bench.host->slavePath();
    // Ends the first program's use of the terminal before the runner opens it; host lives on and
    // keeps the unit's contents.
    bench.app.reset();
    // RAM still holds the changed image and the device the first one, so Verify has to fail here
    // too, reported as exit status 4.
    EXPECT_EQ(RunBatch("--device " + path + " --select INTEL/27C010-XX --limits 0:0:3FF --verify"),
              4);
}

INSTANTIATE_TEST_SUITE_P(EveryMemoryModel, DataIntegrity,
                         ::testing::Values("VESPERA", "LUMEN32", "LUMEN48", "M201", "M500", "M501",
                                           "M502", "M503", "NIMBO"));

TEST(OperationsOverPty, ProgramSendsItsCommandsInOrderOnOneAndOnManySockets) {
    struct Case {
        const char* model;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"VESPERA", {"SR 0", "SE 3FF", "SD 0", "SS 0", "PPS 0 ", "P1"}},
        // The four-socket unit numbers its sockets from 1 and reports its masks.
        {"NIMBO", {"SR 0", "SE 3FF", "SD 0", "PPS 0 ", "P1", "RG"}},
        {"M502", {"SR 0", "SE 3FF", "SD 0", "PPS 0 ", "P1", "RG"}},
    };
    for (const Case& c : cases) {
        // Names the model in a failure message; the Bench made inside the loop keeps one model's
        // state from reaching the next.
        SCOPED_TRACE(c.model);
        Bench bench;
        ASSERT_TRUE(bench.Start(c.model));
        ASSERT_TRUE(bench.Select(kEpromCode));
        EXPECT_EQ(bench.Run(kCmdProgram), kSuccess);
        // Compares the complete list, so an extra, absent or reordered command fails, as does the
        // loss of the trailing space in "PPS 0 ".
        EXPECT_EQ(bench.Commands(), c.commands);
        EXPECT_THAT(bench.Lines(), ElementsAre("Program Pass"));
    }
}

TEST(OperationsOverPty, FailingSocketsAreNamedAndCounted) {
    Bench bench;
    ASSERT_TRUE(bench.Start(
        "M502", {{sim::Fault::Kind::SocketFail, "", 1}, {sim::Fault::Kind::SocketFail, "", 3}}));
    ASSERT_TRUE(bench.Select(kEpromCode));
    EXPECT_EQ(bench.Run(kCmdProgram), kProgramFail);
    EXPECT_THAT(bench.Lines(), ElementsAre("Program Fail - Socket(s) 1, 3"));
    const CStatistics& statistics = bench.app->MainFrame().statistics;
    EXPECT_EQ(statistics.programmedFailed, 2u);
    // Each socket counts as one part: two failures and six passes make up the eight sockets of
    // this model.
    EXPECT_EQ(statistics.programmedPassed, 6u);
    std::vector<std::string> commands = bench.Commands();
    ASSERT_GE(commands.size(), 2u);
    // A run without failures ends at "RG", as the test above shows; with failed sockets "RF"
    // follows it. The size check before this keeps end() - 2 within the vector.
    EXPECT_THAT(std::vector<std::string>(commands.end() - 2, commands.end()),
                ElementsAre("RG", "RF"));
}

TEST(OperationsOverPty, PerGroupChecksumsSelectEachGroup) {
    Bench bench;
    ASSERT_TRUE(bench.Start("M500"));
    ASSERT_TRUE(bench.Select(kEpromCode));
    CDevice* device = bench.app->Document().context.currentDevice;
    // The mode is set in the catalogue's device and then sent, so that program and unit divide the
    // sockets alike.
    device->bitMode = 9230;  // "8 Bit 2 of 2": two groups
    bench.app->MainFrame().DeviceSelection().SendBitMode(9230);
    bench.Clear();
    EXPECT_EQ(bench.Run(kCmdChecksum), kSuccess);
    // One select and one checksum query per group. The groups interleave: group 0 is sockets 1 and
    // 3, group 1 is sockets 2 and 4.
    EXPECT_EQ(bench.Commands(), (std::vector<std::string>{"SS 0", "R7", "SS 1", "R7"}));
    const std::vector<std::string> lines = bench.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Socket 1,3 Checksum = ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Socket 2,4 Checksum = ", 0), 0u) << lines[1];
}

TEST(OperationsOverPty, AnAbandonedProgramIsWaitedForByTheNextCommand) {
    Bench bench;
    ASSERT_TRUE(bench.Start("VESPERA", {}, {{"P1", 1500}}));
    ASSERT_TRUE(bench.Select(kEpromCode));
    bench.ui.giveUpAfterChecks = 5;  // some 150 ms into the wait
    EXPECT_EQ(bench.Run(kCmdProgram), kCommandAborted);
    EXPECT_EQ(bench.app->MainFrame().statistics.programmedHandled, 0u);
    ASSERT_FALSE(bench.Lines().empty());
    EXPECT_EQ(bench.Lines().back().rfind("Operation abandoned", 0), 0u);
    // The unit still owes its answer to "P1". The flag makes the next command wait for it;
    // otherwise that late answer could be taken for the reply to Verify.
    EXPECT_TRUE(bench.app->MainFrame().operationsState.replyOutstanding);

    bench.Clear();
    EXPECT_EQ(bench.Run(kCmdVerify), kSuccess);
    EXPECT_THAT(bench.Lines(),
                ElementsAre("Waiting for the programmer to finish the abandoned operation",
                            "The abandoned operation has ended", "Verify Pass"));
    EXPECT_FALSE(bench.app->MainFrame().operationsState.replyOutstanding);
}

TEST(OperationsOverPty, AProgrammerThatGoesSilentInProgramIsACommunicationFailure) {
    Bench bench;
    // The fault is tied to "P1", so start-up and selection still get their answers and the silence
    // begins in Program itself.
    ASSERT_TRUE(bench.Start("M502", {{sim::Fault::Kind::NoAnswer, "P1", 0}}));
    ASSERT_TRUE(bench.Select(kEpromCode));
    // Shortens the wait for this application alone; the runner below is a separate process and
    // gets its own --timeout.
    bench.app->MainFrame().operationsState.deviceTimeoutMs = 500;
    EXPECT_EQ(bench.Run(kCmdProgram), kCommError);
    EXPECT_EQ(bench.app->MainFrame().statistics.programmedHandled, 0u);
    EXPECT_EQ(bench.Lines().front(), "Communication Error with Programmer");

    const std::string path = bench.host->slavePath();
    bench.app.reset();
    EXPECT_EQ(RunBatch("--device " + path + " --select INTEL/27C010-XX --timeout 1 --program"), 2);
}

TEST(OperationsOverPty, HeadlessFuseMaskWithAFuseTheDeviceLacksSendsNothing) {
    Bench bench;
    ASSERT_TRUE(bench.Start("VESPERA"));
    const std::string path = bench.host->slavePath();
    bench.app.reset();
    {
        // Done by hand because Clear would reach into the destroyed application. Coming after the
        // reset, it also discards whatever was sent while the program closed.
        std::lock_guard<std::mutex> lock(bench.mutex);
        bench.received.clear();
    }
    EXPECT_EQ(RunBatch("--device " + path + " --select INTEL/27C010-XX --fuses 1"), 1);
    // Start-up and selection may still send commands, so the log need not be empty; what must not
    // appear is the mask "S3 01".
    for (const std::string& command : bench.Commands())
        EXPECT_NE(command, "S3 01") << "the mask was sent";
}

}  // namespace
