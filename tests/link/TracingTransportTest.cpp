/*
 * Runs real link transactions through a tapped transport and compares the text lines that reach a
 * listener. The fixture hands a scripted transport to the link, taps it and collects the lines,
 * with a counting clock giving the time. The free-standing test at the end uses a pseudo-terminal
 * and a second thread, so that real pauses show. Lines are cut at column 14: a 13-character time
 * and a space come first, then the direction arrow and the escaped bytes.
 */
#include "link/TracingTransport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PtyPair.h"
#include "common/System.h"
#include "link/ProgrammerLink.h"
#include "link/ProtocolTrace.h"
#include "link/ReceiveFile.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedTransport.h"
#include "testing/ScriptedUserInterface.h"
#include "testing/SerialTestLink.h"

namespace {

// The tap between the link and a scripted programmer: the lines the trace
// makes of whole transactions, and the transport's own behaviour unchanged.
class TracingTransportTest : public ::testing::Test {
protected:
    // Every reading of the clock advances it by 100, so the first line is stamped 100 and the
    // second 200. now is declared before trace so that it is set by the time the clock can be
    // asked.
    TracingTransportTest() : trace([this] { return now += 100; }) {
        auto transport = std::make_unique<CScriptedTransport>();
        // The pointer is taken before the move, since the link owns the transport afterwards; it
        // stays valid as long as the link keeps that transport.
        scripted = transport.get();
        link = std::make_unique<CProgrammerLink>(system, std::move(transport));
        link->TapTransport(trace);
        trace.AddListener([this](const std::string& line) { lines.push_back(line); });
    }
    // The destructor body runs before the members are destroyed, so link still exists when
    // scripted is read.
    ~TracingTransportTest() override { EXPECT_TRUE(scripted->protocolErrors.empty()); }

    uint64_t now = 0;
    CProtocolTrace trace;
    CFakeSystem system;
    CScriptedUserInterface ui;
    CScriptedTransport* scripted = nullptr;
    std::unique_ptr<CProgrammerLink> link;
    std::vector<std::string> lines;
};

TEST_F(TracingTransportTest, ACommandAndItsReplyAreTwoLinesWrittenAsEachEnds) {
    scripted->Expect("L\r", "\r\n00\r\n>");
    EXPECT_EQ(link->LoadDevice(&ui), kSuccess);
    ASSERT_EQ(lines.size(), 2u) << "the reply's line is written at its prompt";
    EXPECT_EQ(lines[0], "          100 -> L\\r");
    EXPECT_EQ(lines[1], "          200 <- \\r\\n00\\r\\n>");
    EXPECT_EQ(scripted->written, std::vector<std::string>{"L\r"});

    // Silence: the wait's end ends the burst of what came before it.
    scripted->Expect("V\r", "\r\n0");
    EXPECT_NE(link->VerifyDevice(&ui), kSuccess);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(14), "<- \\r\\n0");
}

TEST_F(TracingTransportTest, AFailedWriteSendsNothingAndOneTapIsEnough) {
    scripted->ExpectWriteFailure("L\r");
    EXPECT_EQ(link->LoadDevice(&ui), kCommError);
    EXPECT_TRUE(lines.empty());
    link->TapTransport(trace);  // again: still one tap
    scripted->Expect("L\r", "\r\n00\r\n>");
    EXPECT_EQ(link->LoadDevice(&ui), kSuccess);
    // A second tap stacked on the first would trace each piece twice and give four lines.
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(TracingTransportTest, LineSettingsAreTheInnerOnesAndDownloadDataIsTracedAsItGoes) {
    CLineSettings asked;
    asked.baudRate = 19200;
    EXPECT_EQ(link->Configure(asked), 0);
    EXPECT_EQ(link->LineSettings().baudRate, 19200u);
    EXPECT_EQ(scripted->Settings().baudRate, 19200u);
    scripted->Expect("I\r", "\r\n00\r\n>");
    ASSERT_EQ(link->BeginDownload(&ui), kSuccess);
    const uint8_t data[] = {0x00, 0xFF, 'A'};
    EXPECT_EQ(link->DownloadData(data, sizeof data), 0);
    EXPECT_EQ(link->EndDownload(&ui, 1000), kSuccess);
    // The length is given because the data starts with a zero byte, and the literal is split so
    // that A is not read as another hex digit of \xFF.
    EXPECT_EQ(scripted->sentData, std::string("\x00\xFF"
                                              "A",
                                              3));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(14), "-> I\\r");
    EXPECT_EQ(lines[1].substr(14), "-> \\x00\\xFFA");
    EXPECT_EQ(lines[2].substr(14), "<- \\r\\n00\\r\\n>");
}

// An upload's bytes are traced as they cross the wire, closing sequence and all:
// a pause in the stream shows in the trace where it happened.
TEST(TracingTransport, AnUploadIsTracedAsItArrives) {
    // The trace outlives the link that feeds it.
    CProtocolTrace trace;
    std::vector<std::string> lines;
    PtyPair pty;
    CPosixSystem system;
    CSerialTestLink link(system, 0, pty.SlavePath());
    std::vector<std::string> stamps;
    // Characters 0 to 12 are the time and 14 onwards the text. The times are kept apart because
    // their values are not known in advance.
    trace.AddListener([&](const std::string& line) {
        lines.push_back(line.substr(14));
        stamps.push_back(line.substr(0, 13));
    });
    link.TapTransport(trace);
    CScriptedUserInterface ui;
    const std::string path = "/tmp/vantor-traced-upload-" + std::to_string(::getpid()) + ".hex";
    CReceiveFile file;
    ASSERT_EQ(file.Open(path), 0);
    std::string command;
    // Plays the programmer: the record :00000001FF is cut in two with a 150 ms pause between, and
    // the trace must show two incoming lines.
    std::thread programmer([&] {
        command = pty.Received(2000);
        pty.Send(":0000");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pty.Send("0001FF\r\n\r\n00\r\n>");
    });
    CReceiveRequest request;
    EXPECT_EQ(link.ReceiveToFile(&ui, file, request), kSuccess);
    // The thread writes command, so it must be joined before the test reads it.
    programmer.join();
    ::unlink(path.c_str());
    EXPECT_EQ(command, "O\r");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"-> O\\r", "<- :0000", "<- 0001FF\\r\\n\\r\\n00\\r\\n>"}));
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_NE(stamps[1], stamps[2]) << "both pieces carry the time they arrived";
}

}  // namespace
