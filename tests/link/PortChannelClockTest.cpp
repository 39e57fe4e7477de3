#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "link/PortChannel.h"
#include "link/SerialPort.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// A port on which only what a test puts in arrives; each wait for input costs
// its whole time-out on the fake clock, as a real poll() that sees nothing would.
class CSilentPort : public CSerialPort {
public:
    explicit CSilentPort(CFakeSystem& system) : CSerialPort(1), m_system(system) {}

    void RefreshModemStatus() override {}
    int Open() override { return kSerialOk; }
    int Close() override { return kSerialOk; }
    int ReadQueueStatus(CQueueStatus& status) override {
        status = {};
        return kSerialOk;
    }
    int SetQueueSizes(uint16_t, uint16_t, uint16_t) override { return kSerialOk; }
    int SetHandshake(int, int) override { return kSerialOk; }
    void GetHandshake(int& in, int& out) const override { in = out = 0; }
    int SetBreak(int) override { return 0; }
    int LineControl(int, int) override { return 0; }
    int SetLine(uint32_t, char, int, int) override { return kSerialOk; }
    int GetLine(uint32_t& baudRate, char& parity, int& dataBits, int& stopBits) override {
        baudRate = 9600;
        parity = 'N';
        dataBits = 8;
        stopBits = 1;
        return kSerialOk;
    }
    int ReadLineState(uint8_t state[4]) override {
        std::memset(state, 0, 4);
        return kSerialOk;
    }
    int Write(const uint8_t*, size_t count) override { return static_cast<int>(count); }
    int TransmitPriority(uint8_t) override { return kSerialOk; }
    int ReadByte() override { return kSerialTimeout; }
    int Read(uint8_t* buffer, size_t count) override {
        ++reads;
        const size_t n = std::min(count, input.size());
        std::memcpy(buffer, input.data(), n);
        input.erase(0, n);
        return static_cast<int>(n);
    }
    int Purge(int, size_t) override { return kSerialOk; }
    int ModemLine(int) override { return 0; }
    int BytesWaiting() override { return 0; }
    int WaitReadable(int timeoutMs, int interruptFd) override {
        waits.push_back(timeoutMs);
        interruptFds.push_back(interruptFd);
        m_system.now += static_cast<uint32_t>(timeoutMs);
        return 0;
    }
    bool Usable() const override { return true; }
    std::string Reason() const override { return {}; }

    std::string input;  // arrived and not yet read
    int reads = 0;
    std::vector<int> waits;
    std::vector<int> interruptFds;

private:
    CFakeSystem& m_system;
};

// A time-out runs its full length whatever the tick count reads when it starts,
// also when the 32-bit count wraps through zero during the wait (after 49.7
// days of uptime), and the person's idle call keeps coming meanwhile.
TEST(PortChannelClock, TimeOutsSurviveTheTickCountWrapping) {
    const uint32_t starts[] = {0, 5000, 0xFFFFFFFFu - 500, 0xFFFFFFFFu, 0xFFFFFFFFu - 1000};
    constexpr uint32_t kTimeout = 1000;
    for (const uint32_t start : starts) {
        CFakeSystem system;
        system.now = start;
        system.tickStep = 0;  // only the waits move the clock
        CSilentPort port(system);
        CPortChannel channel(port, system);
        CScriptedUserInterface ui;

        const uint32_t before = system.now;
        EXPECT_EQ(channel.ReadByte(kTimeout, &ui), kSerialTimeout) << start;
        const uint32_t waited = system.now - before;
        EXPECT_GE(waited, kTimeout) << start;
        EXPECT_LE(waited, kTimeout + 2 * CPortChannel::kIdleIntervalMs) << start;
        EXPECT_GE(ui.idleCalls, static_cast<int>(kTimeout / CPortChannel::kIdleIntervalMs) - 1)
            << start;

        uint8_t buffer[9];
        const uint32_t blockStart = system.now;
        EXPECT_EQ(channel.ReadBlock(buffer, 8, kTimeout, &ui), 0u) << start;
        EXPECT_EQ(buffer[0], 0) << start;
        const uint32_t blockWaited = system.now - blockStart;
        EXPECT_GE(blockWaited, kTimeout) << start;
        EXPECT_LE(blockWaited, kTimeout + 2 * CPortChannel::kIdleIntervalMs) << start;
    }
}

// A terminal needs no idle calls: the whole time-out is one poll() beside its
// interrupt descriptor, where a window's wait is cut into 30 ms slices.
TEST(PortChannelClock, ATerminalWaitsInOnePollToTheDeadline) {
    CFakeSystem system;
    system.tickStep = 0;
    CSilentPort port(system);
    CPortChannel channel(port, system);
    CScriptedUserInterface terminal;
    terminal.needsIdleSlices = false;
    terminal.interruptDescriptor = 42;
    EXPECT_EQ(channel.ReadByte(86400000, &terminal), kSerialTimeout);
    EXPECT_EQ(port.waits, std::vector<int>{86400000});
    EXPECT_EQ(port.interruptFds, std::vector<int>{42});
    EXPECT_EQ(terminal.idleCalls, 0);

    CScriptedUserInterface window;
    port.waits.clear();
    EXPECT_EQ(channel.ReadByte(300, &window), kSerialTimeout);
    EXPECT_EQ(port.waits.size(), 10u);
    EXPECT_GE(window.idleCalls, 9);
}

// What arrived is taken in one read() and served from there, whatever the
// reader asks for at a time; a purge drops what was taken too.
TEST(PortChannelClock, ArrivedBytesAreReadInOneCallAndServedFromTheBuffer) {
    CFakeSystem system;
    CSilentPort port(system);
    CPortChannel channel(port, system);
    port.input = std::string(598, 'x') + "\r\n00\r\n>";
    std::string got;
    for (int byte; (byte = channel.ReadByte(1000, nullptr)) >= 0 && byte != '>';)
        got += static_cast<char>(byte);
    EXPECT_EQ(got, std::string(598, 'x') + "\r\n00\r\n");
    EXPECT_EQ(port.reads, 1);

    port.input = "abcdef";
    EXPECT_EQ(channel.ReadByte(1000, nullptr), 'a');
    EXPECT_EQ(channel.BytesWaiting(), 5);
    uint8_t block[4];
    EXPECT_EQ(channel.ReadBlock(block, 3, 1000, nullptr), 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(block), "bcd");
    channel.PurgeReceive();
    EXPECT_EQ(channel.BytesWaiting(), 0);
    port.input = "z";
    EXPECT_EQ(channel.ReadByte(1000, nullptr), 'z');
}

}  // namespace
