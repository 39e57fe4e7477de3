// The register-level parallel transport against the simulator's IEEE 1284
// peripheral on a fake clock: the base search, the reply rules, the bounds on
// every wait, uploads, and the ppdev path on a real port when there is one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FileText.h"
#include "link/DirectPortLink.h"
#include "link/PpdevPortRegisters.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "link/WireCommands.h"
#include "sim/Engine.h"
#include "sim/Ieee1284Peripheral.h"
#include "testing/FakeSystem.h"
#include "testing/SimulatedPortRegisters.h"

namespace {

using Fault = sim::CIeee1284Peripheral::Fault;

// A programmer that answers each command line with the next text of a list, or
// streams without end.
class CScriptedPeer : public sim::CPeer {
public:
    void Receive(const uint8_t* data, size_t n, uint64_t) override {
        for (size_t i = 0; i < n; ++i) {
            line += static_cast<char>(data[i]);
            if (data[i] != '\r')
                continue;
            lines.push_back(line);
            if (onLine)
                onLine(line);
            line.clear();
            if (!answers.empty()) {
                out += answers.front();
                answers.pop_front();
            }
        }
    }
    std::vector<uint8_t> Poll(uint64_t) override {
        if (endless)
            return std::vector<uint8_t>(64, 'x');
        std::vector<uint8_t> due(out.begin(), out.end());
        out.clear();
        return due;
    }
    uint64_t NextEventMs() const override { return UINT64_MAX; }
    bool HungUp() const override { return false; }

    std::deque<std::string> answers;
    std::vector<std::string> lines;
    std::string line;
    // Called with every command line taken, after its answer was queued.
    std::function<void(const std::string&)> onLine;
    std::string out;
    bool endless = false;
};

// Parport devices by path, each a peripheral on its own peer.
class DirectPort : public ::testing::Test {
protected:
    sim::CIeee1284Peripheral& Add(const std::string& path, sim::CPeer& peer) {
        auto& slot = peripherals[path];
        slot = std::make_unique<sim::CIeee1284Peripheral>(peer);
        return *slot;
    }
    sim::CIeee1284Peripheral& AddEmpty(const std::string& path) {
        silent.push_back(std::make_unique<CScriptedPeer>());
        sim::CIeee1284Peripheral& p = Add(path, *silent.back());
        p.SetFault(Fault::NoPeripheral);
        return p;
    }
    sim::CEngine& Engine() {
        if (!engine) {
            sim::Options options;
            options.model = "VESPERA";
            options.dataDir = VANTOR_SOURCE_DIR "/data";
            std::string error;
            engine = sim::CEngine::Create(options, error);
            EXPECT_NE(engine, nullptr) << error;
        }
        return *engine;
    }

    std::unique_ptr<CDirectPortLink> Make(const std::string& configured,
                                          const std::string& fallback = "") {
        auto opener = [this](const std::string& path,
                             std::string& error) -> std::unique_ptr<CPortRegisters> {
            opened.push_back(path);
            const auto it = peripherals.find(path);
            if (it == peripherals.end()) {
                error = path + ": No such file or directory";
                return nullptr;
            }
            return std::make_unique<CSimulatedPortRegisters>(*it->second, system);
        };
        auto lookup = [this](unsigned base) {
            const auto it = bases.find(base);
            return it == bases.end() ? std::string() : it->second;
        };
        return std::make_unique<CDirectPortLink>(system, 0, configured, fallback, opener, lookup);
    }

    CFakeSystem system;
    std::unique_ptr<sim::CEngine> engine;
    std::vector<std::unique_ptr<CScriptedPeer>> silent;
    std::map<std::string, std::unique_ptr<sim::CIeee1284Peripheral>> peripherals;
    std::map<unsigned, std::string> bases;
    std::vector<std::string> opened;
};

TEST_F(DirectPort, TheBaseSearchKeepsTheFirstAddressWhoseProgrammerAnswers) {
    struct Case {
        const char* answering;  // the device with a programmer behind it; "" for none
        const char* kept;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"/dev/parport0", "/dev/parport0", {"/dev/parport0"}},
        {"/dev/parport1", "/dev/parport1", {"/dev/parport0", "/dev/parport1"}},
        {"/dev/parport2", "/dev/parport2", {"/dev/parport0", "/dev/parport1", "/dev/parport2"}},
        // None at the three addresses: the port's own parport device last.
        {"/dev/parport7",
         "/dev/parport7",
         {"/dev/parport0", "/dev/parport1", "/dev/parport2", "/dev/parport7"}},
        {"", "", {"/dev/parport0", "/dev/parport1", "/dev/parport2", "/dev/parport7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answering);
        peripherals.clear();
        opened.clear();
        engine.reset();
        bases = {{0x378, "/dev/parport0"}, {0x278, "/dev/parport1"}, {0x3BC, "/dev/parport2"}};
        for (const char* path : {"/dev/parport0", "/dev/parport1", "/dev/parport2"})
            if (std::string(path) != c.answering)
                AddEmpty(path);
        if (*c.answering)
            Add(c.answering, Engine());
        auto port = Make("", "/dev/parport7");
        EXPECT_EQ(port->Device(), c.kept);
        EXPECT_EQ(opened, c.opened);
        uint32_t flags = 0;
        EXPECT_EQ(port->CheckConnection(flags), *c.kept ? 0 : CDirectPortLink::kNotConnected);
        EXPECT_EQ(port->LastError().empty(), *c.kept != 0) << port->LastError();
        if (*c.answering) {
            EXPECT_TRUE(peripherals[c.answering]->Violations().empty());
        }
    }
}

TEST_F(DirectPort, AConfiguredDeviceIsUsedAsItIsAndOneThatCannotOpenIsNotConnected) {
    bases = {{0x378, "/dev/parport0"}};
    AddEmpty("/dev/parport0");
    Add("/dev/parport3", Engine());
    auto port = Make("/dev/parport3");
    EXPECT_EQ(port->Device(), "/dev/parport3");
    EXPECT_EQ(opened, std::vector<std::string>{"/dev/parport3"});

    auto missing = Make("/dev/parport9");
    uint32_t flags = 0;
    EXPECT_EQ(missing->CheckConnection(flags), CDirectPortLink::kNotConnected);
    EXPECT_EQ(missing->LastError(), "LPT1 (/dev/parport9): No such file or directory");
    // Nothing to drive: every byte operation fails and says so.
    const uint8_t bytes[] = {'M', '\r'};
    EXPECT_EQ(missing->Write(bytes, 2), CDirectPortLink::kNotConnected);
    uint8_t byte = 0;
    EXPECT_EQ(missing->Read(nullptr, &byte, 1, 100), CDirectPortLink::kNotConnected);
}

TEST_F(DirectPort, BytesThePeripheralDoesNotTakeAreAFailedWriteNotBytesSent) {
    // A port with nothing on the cable (or a programmer that never takes a
    // byte) is used as configured; each write then fails after the byte's
    // time-out instead of being counted as sent.
    AddEmpty("/dev/parport0");
    auto port = Make("/dev/parport0");
    port->Handshake()->SetByteTimeout(200);
    const uint8_t bytes[] = {'P', '0', '\r'};
    const uint32_t start = system.now;
    EXPECT_EQ(port->Write(bytes, 3), CDirectPortLink::kNotConnected);
    EXPECT_LT(system.now - start, 400u);  // stopped at the first byte
    EXPECT_EQ(port->Write(bytes, 1), CDirectPortLink::kNotConnected);
}

TEST_F(DirectPort, RepliesEndAtThePromptOrAtItsTopBitForm) {
    struct Case {
        const char* reply;
        int result;
        const char* stored;
    };
    const Case cases[] = {
        {"\r\n00\r\n>", 1, "\r\n00\r\n>"},
        {"\r\n00\r\n\xBB", 1, "\r\n00\r\n\xBB"},
        // Bare CRs get their LF, NUL and XON are dropped, as on the serial line.
        {"055-2.1\r\r\n00\r>", 1, "055-2.1\r\n\r\n00\r\n>"},
        {"\r\n0\x11"
         "0\r\n>",
         1, "\r\n00\r\n>"},
        // No end: the per-byte time-out ends the wait.
        {"\r\n00\r\n", 0, "\r\n00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CScriptedPeer peer;
        peripherals.clear();
        Add("/dev/parport0", peer);
        CProgrammerLink link(system, Make("/dev/parport0"));
        peer.answers.push_back(c.reply);
        const uint8_t command[] = {'L', '\r'};
        ASSERT_EQ(link.Write(command, 2), 0);
        EXPECT_EQ(link.WaitResponse(nullptr, 1000), c.result);
        EXPECT_STREQ(link.Response(), c.stored);
        EXPECT_FALSE(link.AwaitingReply());
        EXPECT_TRUE(peripherals["/dev/parport0"]->Violations().empty());
    }
}

TEST_F(DirectPort, WaitsAndPurgesAreBoundedWhenThePeripheralNeverStops) {
    CScriptedPeer peer;
    Add("/dev/parport0", peer);
    auto port = Make("/dev/parport0");
    peer.endless = true;
    port->Purge(CTransport::Queue::Receive);  // returns, after kByteLimit bytes at the most
    CProgrammerLink link(system, std::move(port));
    const uint8_t command[] = {'L', '\r'};
    ASSERT_EQ(link.Write(command, 2), 0);
    EXPECT_EQ(link.WaitResponse(nullptr, 1000), 0);
    EXPECT_TRUE(link.LastReplyOverflowed() || !link.ReplyArrived());
    EXPECT_EQ(link.Response()[CProgrammerLink::kResponseSize - 1], '\0');
}

// Whatever a device operation did to the reverse channel, its reply is read
// on a channel negotiated afresh: the command before it closed the old one.
TEST_F(DirectPort, TheReplyAfterACommandIsReadOnAReverseChannelNegotiatedAfresh) {
    CScriptedPeer peer;
    Add("/dev/parport0", peer);
    auto port = Make("/dev/parport0");
    // The drain after opening has opened the reverse channel.
    ASSERT_TRUE(port->Handshake()->InNibbleMode());
    const uint8_t cr = '\r';
    ASSERT_EQ(port->Write(&cr, 1), 1);
    EXPECT_FALSE(port->Handshake()->InNibbleMode());
}

TEST_F(DirectPort, CommandsOfARunReachTheSimulatedProgrammerInOrder) {
    Add("/dev/parport0", Engine());
    bases = {{0x378, "/dev/parport0"}};
    CProgrammerLink link(system, Make(""));
    ASSERT_TRUE(link.Probe(nullptr));
    std::string version;
    link.QueryVersion(nullptr, version);
    EXPECT_EQ(version, "101-5.90");
    EXPECT_EQ(link.SelectDevice(nullptr, "06E0E5"), kSuccess);
    EXPECT_EQ(link.ProgramDevice(nullptr, 1), kSuccess);
    EXPECT_EQ(link.VerifyDevice(nullptr), kSuccess);
    uint32_t ramStart = 1;
    EXPECT_EQ(link.QueryRamStart(nullptr, ramStart), kSuccess);
    const auto& received = peripherals["/dev/parport0"]->Received();
    // The search's probe, then Probe's, then the commands.
    EXPECT_EQ(std::string(received.begin(), received.end()), "\r\rR6\rS0 06E0E5\rP0\rV\rRR\r");
    EXPECT_TRUE(peripherals["/dev/parport0"]->Violations().empty())
        << peripherals["/dev/parport0"]->Violations().front();
}

TEST_F(DirectPort, UploadsKeepOnlyTheDataAndTellAFailingEndFromAGoodOne) {
    const std::string target = ::testing::TempDir() + "direct-upload.bin";
    struct Case {
        std::string sent;  // after "O\r"; empty: the programmer goes silent
        StatusCode status;
        std::string file;  // the target afterwards
        std::string line;
    };
    const std::string data(2500, 'D');
    const Case cases[] = {
        {data + "\r\n00\r\n>", kSuccess, data, ""},
        {"\r\n00\r\n>", kSuccess, "", ""},
        // An error status at the end is not a saved file.
        {data + "\r\n0B\r\n>", 9070, "old", "Error: the programmer ended the upload: "},
        {data, kCommError, "old", "Error: communication failure during file transfer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(target, std::ios::binary) << "old";
        CScriptedPeer peer;
        peripherals.clear();
        Add("/dev/parport0", peer);
        CProgrammerLink link(system, Make("/dev/parport0"));
        peer.answers.push_back(c.sent);
        CReceiveFile file;
        ASSERT_EQ(file.Open(target), 0);
        CReceiveRequest request;
        const uint32_t start = system.now;
        EXPECT_EQ(link.ReceiveToFile(nullptr, file, request), c.status);
        EXPECT_EQ(FileText(target), c.file);
        EXPECT_EQ(file.FailureLine().substr(0, c.line.size()), c.line);
        if (c.status == kCommError) {
            EXPECT_GE(system.now - start, 60000u);
        }
        EXPECT_EQ(peer.lines, std::vector<std::string>{"O\r"});
        if (!file.PartialPath().empty())
            std::remove(file.PartialPath().c_str());
    }
    std::remove(target.c_str());
}

// A programmer that goes (unplugged, switched off) leaves the status lines
// floating as an empty port's: that is a line that hung up, told as on the
// serial port, within a second and not at the wait's end, during transfers
// too. A programmer that is there and silent is only a wait that timed out.
TEST_F(DirectPort, AProgrammerThatGoesIsAHungUpLineAndASilentOneIsNot) {
    const std::string target = ::testing::TempDir() + "direct-gone.bin";
    struct Case {
        const char* what;
        const char* goesAfter;  // the command line after which it goes; "" never
        std::function<bool(CProgrammerLink&)> run;  // true when it succeeded
    };
    const Case cases[] = {
        {"during a device operation", "P0\r",
         [](CProgrammerLink& link) { return link.ProgramDevice(nullptr, 1) == kSuccess; }},
        {"during a download", "I\r",
         [](CProgrammerLink& link) {
             if (link.BeginDownload(nullptr) != kSuccess)
                 return false;
             const std::vector<uint8_t> data(64, 0x5A);
             const bool sent = link.DownloadData(data.data(), data.size()) == 0;
             return link.EndDownload(nullptr, 10000) == kSuccess && sent;
         }},
        {"during an upload", "O\r",
         [&target](CProgrammerLink& link) {
             CReceiveFile file;
             if (file.Open(target) != 0)
                 return false;
             CReceiveRequest request;
             const bool saved = link.ReceiveToFile(nullptr, file, request) == kSuccess;
             if (!file.PartialPath().empty())
                 std::remove(file.PartialPath().c_str());
             return saved;
         }},
        {"silent, there all along", "",
         [](CProgrammerLink& link) {
             const uint8_t command[] = {'L', '\r'};
             return link.Write(command, 2) == 0 && link.WaitResponse(nullptr, 3000) == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScriptedPeer peer;
        peripherals.clear();
        sim::CIeee1284Peripheral& peripheral = Add("/dev/parport0", peer);
        CProgrammerLink link(system, Make("/dev/parport0"));
        const bool goes = *c.goesAfter != 0;
        peer.onLine = [&](const std::string& line) {
            if (line == c.goesAfter)
                peripheral.SetFault(Fault::NoPeripheral);
        };
        const uint32_t start = system.now;
        EXPECT_FALSE(c.run(link));
        uint32_t flags = 0;
        if (goes) {
            EXPECT_THAT(link.LastError(), ::testing::HasSubstr("LPT1 (/dev/parport0) hung up"));
            EXPECT_EQ(link.CheckConnection(flags), CDirectPortLink::kNotConnected);
            EXPECT_LT(system.now - start, 10000u)
                << "told when the lines went, not at the wait's end";
            // And nothing more is tried on it.
            EXPECT_EQ(link.LoadDevice(nullptr), kCommError);
        } else {
            EXPECT_EQ(link.LastError(), "");
            EXPECT_EQ(link.CheckConnection(flags), 0);
            EXPECT_GE(system.now - start, 3000u);
        }
    }
    std::remove(target.c_str());
}

// The ppdev path on this machine's own port. Nothing is assumed of what is on
// the cable: the port must open, be claimed, and keep the control value written.
TEST(DirectPortOnThisMachine, PpdevClaimsTheRealPortAndDrivesItsControlLines) {
    struct stat info {};
    if (::stat("/dev/parport0", &info) != 0)
        GTEST_SKIP() << "this machine has no /dev/parport0: the ppdev path was not run";
    std::string error;
    auto registers = CPpdevPortRegisters::Open("/dev/parport0", error);
    ASSERT_NE(registers, nullptr) << error;
    registers->WriteControl(0x08);
    EXPECT_EQ(registers->ReadControl() & 0x0F, 0x08);
}

}  // namespace

namespace {

TEST_F(DirectPort, AStrayReplyBehindAGoodOneIsDroppedAndACleanEndCostsNoDrain) {
    CScriptedPeer peer;
    Add("/dev/parport0", peer);
    CProgrammerLink link(system, Make("/dev/parport0"));
    // A second reply stands behind the first: it must not answer the next command.
    peer.answers.push_back("\r\n00\r\n>\r\n1F\r\n>");
    peer.answers.push_back("\r\n00\r\n>");
    peer.answers.push_back("\r\n00\r\n>");
    EXPECT_EQ(link.Transact(nullptr, kWireLocal, 1000), kSuccess);
    EXPECT_EQ(link.Transact(nullptr, kWireLocal, 1000), kSuccess);
    // Nothing waits behind a reply that ended at its prompt: a short look, not
    // the 100 ms drain per byte.
    const uint32_t before = system.now;
    EXPECT_EQ(link.Transact(nullptr, kWireLocal, 1000), kSuccess);
    EXPECT_LT(system.now - before, CDirectPortLink::kDrainByteMs);
    EXPECT_TRUE(peripherals["/dev/parport0"]->Violations().empty());
}

}  // namespace
