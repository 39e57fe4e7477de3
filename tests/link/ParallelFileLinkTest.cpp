// The printer-device transport on a pseudo-terminal standing in for /dev/lp:
// the test plays the programmer on the master side, or the simulator serves it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileText.h"
#include "common/System.h"
#include "link/ParallelFileLink.h"
#include "link/ProgrammerLink.h"
#include "link/PtyPair.h"
#include "link/ReceiveFile.h"
#include "sim/PtyHost.h"

namespace {

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends the pieces with a pause between them, once the command has arrived.
std::thread Answer(PtyPair& pty, std::vector<std::string> pieces, std::string* heard = nullptr,
                   bool hangUp = false) {
    return std::thread([&pty, pieces = std::move(pieces), heard, hangUp] {
        const std::string got = pty.Received(2000);
        if (heard)
            *heard = got;
        for (const std::string& piece : pieces) {
            pty.Send(piece);
            Pause(60);
        }
        if (hangUp)
            pty.CloseMaster();
    });
}

std::unique_ptr<CProgrammerLink> Link(CSystem& system, const std::string& path) {
    return std::make_unique<CProgrammerLink>(system,
                                             std::make_unique<CParallelFileLink>(system, 0, path));
}

TEST(ParallelFileLink, AReplyIsWholeWhenItEndsInTheStatusWhateverThePieces) {
    const std::string reply = "055-2.1\r\n\r\n00\r\n>";
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CPosixSystem system;
    auto link = Link(system, pty.SlavePath());
    // Every split inside the closing status reply, and one before it.
    for (size_t split = reply.size() - 7; split < reply.size(); ++split) {
        SCOPED_TRACE(split);
        std::thread programmer = Answer(pty, {reply.substr(0, split), reply.substr(split)});
        const uint8_t command[] = {'R', '6', '\r'};
        ASSERT_EQ(link->Write(command, 3), 0);
        EXPECT_EQ(link->WaitResponse(nullptr, 2000), 1);
        programmer.join();
        EXPECT_EQ(std::string(link->Response()), reply);
        EXPECT_EQ(link->ResponseLength(), reply.size());
    }
}

TEST(ParallelFileLink, RepliesThatNeverEndInAStatusFailAndKeepTheirText) {
    struct Case {
        std::string sent;
        std::string kept;
    };
    const Case cases[] = {
        // Stops short of the ending: the wait's own time-out.
        {"\r\n00\r\n", "\r\n00\r\n"},
        // A prompt without the status before it is not the end on this transport.
        {"abc\r\n>", "abc\r\n>"},
        // A whole piece without the ending: not a reply.
        {std::string(1100, 'x'), std::string(1024, 'x')},
        // Nothing is filtered: NUL and XON stay where they came.
        {std::string("\x11\r\n0\0", 5), "\x11\r\n0"},
    };
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CPosixSystem system;
    auto link = Link(system, pty.SlavePath());
    for (const Case& c : cases) {
        std::thread programmer = Answer(pty, {c.sent});
        link->PurgeReceive();
        const uint8_t command[] = {'R', '9', '\r'};
        ASSERT_EQ(link->Write(command, 3), 0);
        const uint32_t start = system.GetTickCount();
        EXPECT_EQ(link->WaitResponse(nullptr, 300), 0);
        EXPECT_LT(system.GetTickCount() - start, 1000u);
        programmer.join();
        EXPECT_EQ(std::string(link->Response()), c.kept);
        EXPECT_FALSE(link->AwaitingReply());
    }
    EXPECT_EQ(std::string(link->Response(), 5), std::string("\x11\r\n0\0", 5));
}

TEST(ParallelFileLink, OpeningProbesAndTellsWhyAPortCannotBeUsed) {
    CPosixSystem system;
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CParallelFileLink port(system, 1, pty.SlavePath());
    std::string heard;
    std::thread programmer = Answer(pty, {"\r\n1F\r\n>"}, &heard);
    uint32_t flags = 0;
    EXPECT_EQ(port.CheckConnection(flags), 0);
    programmer.join();
    EXPECT_EQ(heard, "\r");
    EXPECT_EQ(port.PortName(), "LPT2");

    // Exclusive: a second open of the same device is refused.
    CParallelFileLink second(system, 1, pty.SlavePath());
    EXPECT_EQ(second.CheckConnection(flags), CParallelFileLink::kNotOpen);
    EXPECT_EQ(second.LastError(),
              "LPT2 (" + pty.SlavePath() + "): the port is in use by another program");

    CParallelFileLink missing(system, 0, "/nonexistent/lp0");
    EXPECT_EQ(missing.CheckConnection(flags), CParallelFileLink::kNotOpen);
    EXPECT_EQ(missing.LastError(), "LPT1 (/nonexistent/lp0): No such file or directory");
    const uint8_t bytes[] = {'x'};
    EXPECT_EQ(missing.Write(bytes, 1), CParallelFileLink::kNotOpen);
}

TEST(ParallelFileLink, UploadsFindTheirEndAcrossPiecesAndNeverSaveAFailedOne) {
    // Its own name: suites of other build trees may run at the same time.
    const std::string target =
        ::testing::TempDir() + "lp-upload-" + std::to_string(::getpid()) + ".hex";
    const std::string data(1500, 'D');
    struct Case {
        std::vector<std::string> pieces;
        StatusCode status;
        std::string file;
        bool hangUp;
    };
    const Case cases[] = {
        // The closing reply split between two pieces, at each of its own places.
        {{data + "\r", "\n00\r\n>"}, kSuccess, data, false},
        {{data + "\r\n00", "\r\n>"}, kSuccess, data, false},
        {{data + "\r\n00\r\n", ">"}, kSuccess, data, false},
        // A whole first piece of 1024, then the rest.
        {{data.substr(0, 1024), data.substr(1024) + "\r\n00\r\n>"}, kSuccess, data, false},
        // The programmer ended it with an error: the old file stays.
        {{data + "\r\n0B\r\n>"}, 9070, "old", false},
        // The line drops before the end: "Transfer Error".
        {{data}, kTransferError, "old", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces.back());
        std::ofstream(target, std::ios::binary) << "old";
        PtyPair pty;
        ASSERT_TRUE(pty.Ok());
        CPosixSystem system;
        auto link = Link(system, pty.SlavePath());
        std::string heard;
        std::thread programmer = Answer(pty, c.pieces, &heard, c.hangUp);
        CReceiveFile file;
        ASSERT_EQ(file.Open(target), 0);
        CReceiveRequest request;
        EXPECT_EQ(link->ReceiveToFile(nullptr, file, request), c.status);
        programmer.join();
        EXPECT_EQ(heard, "O\r");
        EXPECT_EQ(FileText(target), c.file);
        if (c.status == kTransferError) {
            EXPECT_EQ(file.FailureLine(), "Transfer Error");
        }
        // A line that went away is told as one, as on the serial port, so that
        // the run ends with the hung-up status and its reason.
        if (c.hangUp) {
            EXPECT_NE(link->LastError().find("hung up"), std::string::npos) << link->LastError();
        } else {
            EXPECT_EQ(link->LastError(), "");
        }
        if (!file.PartialPath().empty())
            std::remove(file.PartialPath().c_str());
    }
    std::remove(target.c_str());
}

TEST(ParallelFileLink, TheSimulatedProgrammerAnswersThroughThePrinterDeviceStandIn) {
    sim::Options options;
    options.model = "VESPERA";
    options.dataDir = VANTOR_SOURCE_DIR "/data";
    std::vector<std::string> received;
    std::mutex mutex;
    options.commandLog = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(line);
    };
    std::string error;
    auto host = sim::StartInProcess(options, &error);
    ASSERT_NE(host, nullptr) << error;
    CPosixSystem system;
    auto link = Link(system, host->slavePath());
    uint32_t flags = 0;
    ASSERT_EQ(link->CheckConnection(flags), 0);
    std::string version;
    link->QueryVersion(nullptr, version);
    EXPECT_EQ(version, "101-5.90");
    EXPECT_EQ(link->SelectDevice(nullptr, "06E0E5"), kSuccess);
    EXPECT_EQ(link->ProgramDevice(nullptr, 1), kSuccess);
    EXPECT_EQ(link->VerifyDevice(nullptr), kSuccess);
    host->stop();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(received, (std::vector<std::string>{"", "R6", "S0 06E0E5", "P0", "V"}));
}

}  // namespace
