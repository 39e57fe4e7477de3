// The parallel port's register handshakes against the simulator's IEEE 1284
// peripheral, on a fake clock, and against hand-set status values where a rule
// names them.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/NibbleHandshake.h"
#include "link/PortRegisters.h"
#include "link/PpdevPortRegisters.h"
#include "sim/Engine.h"
#include "sim/Ieee1284Peripheral.h"
#include "testing/FakeSystem.h"
#include "testing/SimulatedPortRegisters.h"

namespace {

using Fault = sim::CIeee1284Peripheral::Fault;

// Joins the real handshake code to a simulated peripheral. Calls go from port through registers to
// peripheral, which is built on the engine, while system supplies the clock for both port and
// registers.
class PeripheralFixture : public ::testing::Test {
protected:
    PeripheralFixture() {
        sim::Options options;
        options.model = "VESPERA";
        options.dataDir = VANTOR_SOURCE_DIR "/data";
        std::string error;
        engine = sim::CEngine::Create(options, error);
        EXPECT_NE(engine, nullptr) << error;
        peripheral = std::make_unique<sim::CIeee1284Peripheral>(*engine);
        registers = std::make_unique<CSimulatedPortRegisters>(*peripheral, system);
        port = std::make_unique<CNibbleHandshake>(*registers, system);
    }

    // Returns the first nonzero result and leaves the rest of the text unsent; 0 means every byte
    // was accepted, and also comes back for empty text.
    int Send(const std::string& text) {
        for (const char c : text) {
            const int result = port->WriteStrobedByte(static_cast<uint8_t>(c));
            if (result != 0)
                return result;
        }
        return 0;
    }

    // Reads bytes until the prompt or the first failure.
    std::string ReadReply(int& last) {
        // The text gathered so far is returned in both cases, so the caller tells them apart by
        // last: '>' after a whole reply, a negative code after a failure.
        std::string reply;
        for (;;) {
            last = port->ReadNibbleByte();
            if (last < 0)
                return reply;
            reply += static_cast<char>(last);
            if (last == '>')
                return reply;
        }
    }

    // The order of these members matters: each is built from earlier ones, and destruction runs in
    // reverse, so port goes first and system last.
    CFakeSystem system;
    std::unique_ptr<sim::CEngine> engine;
    std::unique_ptr<sim::CIeee1284Peripheral> peripheral;
    std::unique_ptr<CSimulatedPortRegisters> registers;
    std::unique_ptr<CNibbleHandshake> port;
};

TEST_F(PeripheralFixture, CommandOutAndReplyBackThroughNibbleMode) {
    ASSERT_EQ(Send("M\r"), 0);
    EXPECT_EQ(std::string(peripheral->Received().begin(), peripheral->Received().end()), "M\r");
    int last = 0;
    const std::string reply = ReadReply(last);
    EXPECT_NE(reply.find("\r\n"), std::string::npos) << reply;
    EXPECT_EQ(reply.back(), '>');
    // No test step asked for nibble mode. The first ReadNibbleByte negotiated it, and the mode
    // stays open after the prompt until the next write.
    EXPECT_TRUE(port->InNibbleMode());
    EXPECT_TRUE(peripheral->InNibbleMode());

    // The next command terminates the reverse channel before its first strobe.
    ASSERT_EQ(Send("\r"), 0);
    EXPECT_FALSE(port->InNibbleMode());
    EXPECT_FALSE(peripheral->InNibbleMode());
    const std::string second = ReadReply(last);
    EXPECT_EQ(second.substr(second.size() - 3), "\r\n>") << second;
    EXPECT_TRUE(peripheral->Violations().empty()) << peripheral->Violations().front();
}

TEST_F(PeripheralFixture, ASlowPeripheralStillCompletesEveryHandshake) {
    peripheral->SetFault(Fault::Slow, 2000);  // each line change takes 2 ms
    ASSERT_EQ(Send("R@\r"), 0);
    int last = 0;
    const std::string reply = ReadReply(last);
    EXPECT_EQ(reply.back(), '>') << reply;
    EXPECT_TRUE(peripheral->Violations().empty());
}

TEST_F(PeripheralFixture, NoPeripheralTimesOutAsTheRulesSay) {
    peripheral->SetFault(Fault::NoPeripheral);
    const uint32_t start = system.now;
    EXPECT_FALSE(port->NegotiateNibbleMode(50));
    // The limit passed in is in milliseconds of the fake clock: giving up before 50 or as late as
    // 60 fails the test.
    EXPECT_GE(system.now - start, 50u);
    EXPECT_LT(system.now - start, 60u);

    // This limit governs the read below and also the write after it, while NegotiateNibbleMode
    // takes its own limit as an argument.
    port->SetByteTimeout(1000);
    const uint32_t readStart = system.now;
    EXPECT_EQ(port->ReadNibbleByte(), CNibbleHandshake::kTimedOut);
    EXPECT_GE(system.now - readStart, 1000u);
    // Busy never drops: nothing goes out.
    EXPECT_EQ(port->WriteStrobedByte('M'), CNibbleHandshake::kTimedOut);
}

TEST_F(PeripheralFixture, AStuckAckEndsWritesAndNegotiationsInTimeOuts) {
    peripheral->SetFault(Fault::StuckAck);
    port->SetByteTimeout(200);
    EXPECT_EQ(port->WriteStrobedByte('\r'), CNibbleHandshake::kTimedOut);
    EXPECT_FALSE(port->NegotiateNibbleMode(50));
    EXPECT_FALSE(port->InNibbleMode());
}

TEST_F(PeripheralFixture, APeripheralThatStopsInTheMiddleOfAByte) {
    // The fault shows only in the reverse direction, so the command still goes out and the
    // time-out belongs to the read.
    peripheral->SetFault(Fault::StopsMidByte);
    ASSERT_EQ(Send("\r"), 0);
    const uint32_t start = system.now;
    EXPECT_EQ(port->ReadNibbleByte(), CNibbleHandshake::kTimedOut);
    // The high nibble's step has its own 500 ms bound, not the byte's 9 s.
    EXPECT_LT(system.now - start, 1000u);
}

// Status values a test sets by hand, read in order (the last one repeats).
class CScriptedRegisters : public CPortRegisters {
public:
    // The last value is kept, so a polling loop can read for as long as it likes. A test must fill
    // statuses before the port reads, because front() needs a non-empty queue.
    uint8_t ReadStatus() override {
        const uint8_t value = statuses.front();
        if (statuses.size() > 1)
            statuses.pop_front();
        return value;
    }
    void WriteControl(uint8_t value) override { controls.push_back(value); }
    void WriteData(uint8_t value) override { data.push_back(value); }

    std::deque<uint8_t> statuses;
    std::vector<uint8_t> controls;
    std::vector<uint8_t> data;
};

TEST(NibbleHandshake, NegotiationWaitsOnNackHighAndGoesOnWhenItFalls) {
    struct Case {
        uint8_t answer;
        bool opens;
    };
    // Bit 0x40 is nAck: set in 0x78, so negotiation fails, and clear in 0x38 and 0xB8, so it goes
    // on. Those two differ only in bit 0x80, which must not affect the outcome.
    for (const Case c : {Case{0x78, false}, Case{0x38, true}, Case{0xB8, true}}) {
        CFakeSystem system;
        CScriptedRegisters registers;
        registers.statuses = {c.answer, c.answer, c.answer, 0x40};
        if (!c.opens)
            registers.statuses = {c.answer};
        CNibbleHandshake port(registers, system);
        EXPECT_EQ(port.NegotiateNibbleMode(50), c.opens) << int(c.answer);
        EXPECT_EQ(registers.data, std::vector<uint8_t>{0x00});
        // Bit 0x01 is the strobe. It is set by 0x03 only after nAck has fallen, so a refused
        // negotiation ends at 0x02 without strobing the request byte 0x00.
        const std::vector<uint8_t> opened{0x08, 0x02, 0x03, 0x00};
        const std::vector<uint8_t> refused{0x08, 0x02};
        EXPECT_EQ(registers.controls, c.opens ? opened : refused);
    }
}

TEST(NibbleHandshake, NibblesOfB8Then38MakeF7) {
    CFakeSystem system;
    CScriptedRegisters registers;
    // Low nibble on 0xB8 with nAck low, nAck up, high nibble on 0x38, nAck up.
    registers.statuses = {0xB8, 0xF8, 0x38, 0x78};
    CNibbleHandshake port(registers, system);
    // Already negotiated.
    registers.statuses.push_front(0x40);
    // Pushed last, so read first: negotiation sees nAck low in 0x38, then high in 0x40, and leaves
    // the four nibble values for the read.
    registers.statuses.push_front(0x38);
    ASSERT_TRUE(port.NegotiateNibbleMode(50));
    EXPECT_EQ(port.ReadNibbleByte(), 0xF7);
}

TEST(NibbleHandshake, WritingInNibbleModeTerminatesItFirst) {
    CFakeSystem system;
    CScriptedRegisters registers;
    registers.statuses = {0x38, 0x40};
    CNibbleHandshake port(registers, system);
    ASSERT_TRUE(port.NegotiateNibbleMode(50));
    // Drops the control writes of the negotiation, so the comparison below covers only what the
    // write itself causes.
    registers.controls.clear();
    // Termination: nAck falls, rises; then not busy and the strobe's nAck high.
    registers.statuses = {0x80, 0xC0, 0xC0};
    EXPECT_EQ(port.WriteStrobedByte('Z'), 0);
    // The first three values end nibble mode; 0x09 and 0x08 then set and release the strobe for
    // 'Z'.
    EXPECT_EQ(registers.controls, (std::vector<uint8_t>{0x08, 0x0A, 0x08, 0x09, 0x08}));
    EXPECT_FALSE(port.InNibbleMode());
    EXPECT_EQ(registers.data.back(), 'Z');
}

TEST(NibbleHandshake, ALongWaitSleepsInsteadOfSpinning) {
    struct CCounting : CPortRegisters {
        size_t reads = 0;
        uint8_t ReadStatus() override {
            ++reads;
            // Bit 7 is clear, which means busy because the register shows that line inverted.
            return 0x7F;  // busy for ever
        }
        void WriteControl(uint8_t) override {}
        void WriteData(uint8_t) override {}
    } counter;
    CFakeSystem system;
    CNibbleHandshake port(counter, system);
    port.SetByteTimeout(2000);
    EXPECT_EQ(port.WriteStrobedByte('M'), CNibbleHandshake::kTimedOut);
    // Two seconds: a spin of 300 µs, then one read per pause of at most 1 ms
    // for the first second and of at most 10 ms after it.
    EXPECT_LT(counter.reads, 1500u);
    // The pauses alone give about 1000 reads in the first second and 100 in the next. Pausing 1 ms
    // throughout would make about 2000 and break the upper bound; pausing 10 ms from the start,
    // about 200, would break this one.
    EXPECT_GT(counter.reads, 1050u);
}

TEST(ParportDevices, TheDeviceIsFoundByTheFirstNumberOfItsBaseAddress) {
    char pattern[] = "/tmp/procXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const auto make = [&](const std::string& name, const std::string& contents) {
        const std::string dir = root + "/sys/dev/parport/" + name;
        ASSERT_EQ(::system(("mkdir -p '" + dir + "'").c_str()), 0);
        FILE* file = fopen((dir + "/base-addr").c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(contents.c_str(), file);
        fclose(file);
    };
    make("parport0", "956\t1980\n");  // 0x3BC
    make("parport1", "632\t1656\n");  // 0x278
    // 888 is 0x378, yet the lookup for that base below must come back empty: an entry named
    // default does not count as a device.
    make("default", "888\n");
    EXPECT_EQ(ParportDeviceForBase(0x278, root), "/dev/parport1");
    EXPECT_EQ(ParportDeviceForBase(0x3BC, root), "/dev/parport0");
    EXPECT_EQ(ParportDeviceForBase(0x378, root), "");
    // A missing directory tree gives the same empty result as an address that no port has.
    EXPECT_EQ(ParportDeviceForBase(0x378, root + "/missing"), "");
    ASSERT_EQ(::system(("rm -rf '" + root + "'").c_str()), 0);
}

}  // namespace

namespace {

// Drives the peripheral directly, since the handshake class would wait for busy to clear. Exactly
// one violation is expected, so the first strobe must pass unflagged; this shows that the empty
// lists checked in other tests can really fill.
TEST_F(PeripheralFixture, ThePeripheralFlagsAHostThatBreaksTheHandshake) {
    peripheral->WriteData('M', 100);
    peripheral->WriteControl(0x09, 100);
    peripheral->WriteControl(0x08, 100);
    peripheral->WriteControl(0x09, 101);  // still busy from the first byte
    ASSERT_EQ(peripheral->Violations().size(), 1u);
    EXPECT_EQ(peripheral->Violations()[0], "strobe while busy");
}

}  // namespace
