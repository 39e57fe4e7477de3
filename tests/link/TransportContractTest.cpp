// What every programmer transport promises the command layer, run against the
// scripted programmer, the serial link and the printer device on a
// pseudo-terminal, and the port registers with the simulated IEEE 1284
// peripheral, so that unit tests on the first stand for the others.
#include <chrono>
#include <deque>
#include <memory>
#include <thread>
#include <utility>

#include "LinkTestSupport.h"
#include "PtyPair.h"
#include "common/System.h"
#include "link/DirectPortLink.h"
#include "link/ParallelFileLink.h"
#include "sim/Ieee1284Peripheral.h"
#include "sim/Peer.h"
#include "testing/SerialTestLink.h"
#include "testing/SimulatedPortRegisters.h"

namespace {

class ScriptedHarness {
public:
    static constexpr bool kFiltersReplies = true;
    CProgrammerLink& Link() { return link; }
    void Answer(const std::string& command, const std::string& reply) {
        link.Expect(command, reply);
    }
    std::string Sent() {
        std::string all;
        for (const auto& w : link.written)
            all += w;
        link.written.clear();
        return all;
    }
    // Bytes nobody asked for, already there when the next command goes out.
    void Stray(const std::string& bytes) { link.Script().Arrive(bytes); }
    void Check() { EXPECT_THAT(link.protocolErrors, ::testing::IsEmpty()); }

    CFakeSystem system;
    CScriptedLink link{system};
};

// A wire on a pseudo-terminal; the test plays the programmer on its master side.
template <typename Made>
class PtyHarness {
public:
    static constexpr bool kFiltersReplies = Made::kFilters;
    PtyHarness() : link(system, Made::Transport(system, pty.SlavePath())) {}
    ~PtyHarness() { Join(); }
    CProgrammerLink& Link() { return link; }
    // The peer answers once the command has arrived; a long reply fills the
    // line and waits for the reader.
    void Answer(const std::string&, const std::string& reply) {
        m_sent += pty.Answered();
        pty.AnswerNext(reply);
    }
    std::string Sent() {
        std::string all = std::exchange(m_sent, {}) + pty.Answered();
        return all + pty.Received();
    }
    void Stray(const std::string& bytes) {
        pty.Send(bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void Check() {}

    PtyPair pty;
    CPosixSystem system;
    CProgrammerLink link;

private:
    void Join() { m_sent += pty.Answered(); }
    std::string m_sent;
};

struct SerialMade {
    static constexpr bool kFilters = true;
    static std::unique_ptr<CTransport> Transport(CSystem& system, const std::string& path) {
        return std::make_unique<CSerialLink>(system, 3, path);
    }
};
// The printer device passes a reply as it comes: it has no byte filter.
struct PrinterMade {
    static constexpr bool kFilters = false;
    static std::unique_ptr<CTransport> Transport(CSystem& system, const std::string& path) {
        return std::make_unique<CParallelFileLink>(system, 0, path);
    }
};
using SerialHarness = PtyHarness<SerialMade>;
using PrinterHarness = PtyHarness<PrinterMade>;

// The port registers, with a programmer behind the simulated peripheral that
// answers each command line with the reply set for it.
class RegisterHarness : private sim::CPeer {
public:
    static constexpr bool kFiltersReplies = true;
    RegisterHarness()
        : m_peripheral(*this),
          link(system,
               std::make_unique<CDirectPortLink>(
                   system, 0, "/dev/parport0", "",
                   [this](const std::string&, std::string&) -> std::unique_ptr<CPortRegisters> {
                       return std::make_unique<CSimulatedPortRegisters>(m_peripheral, system);
                   })) {}
    CProgrammerLink& Link() { return link; }
    void Answer(const std::string&, const std::string& reply) { m_replies.push_back(reply); }
    std::string Sent() { return std::exchange(m_heard, {}); }
    void Stray(const std::string& bytes) { m_out += bytes; }
    void Check() {}

private:
    void Receive(const uint8_t* data, size_t n, uint64_t) override {
        for (size_t i = 0; i < n; ++i) {
            m_heard += static_cast<char>(data[i]);
            if (data[i] == '\r' && !m_replies.empty()) {
                m_out += m_replies.front();
                m_replies.pop_front();
            }
        }
    }
    std::vector<uint8_t> Poll(uint64_t) override {
        std::vector<uint8_t> due(m_out.begin(), m_out.end());
        m_out.clear();
        return due;
    }
    uint64_t NextEventMs() const override { return UINT64_MAX; }
    bool HungUp() const override { return false; }

    std::deque<std::string> m_replies;
    std::string m_out;
    std::string m_heard;

public:
    CFakeSystem system;

private:
    sim::CIeee1284Peripheral m_peripheral;

public:
    CProgrammerLink link;
};

template <typename Harness>
class TransportContract : public ::testing::Test {
protected:
    int Write(const std::string& text) {
        return h.Link().Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    void TearDown() override {
        h.Check();
        EXPECT_EQ(ui.busyDepth, 0);
    }

    Harness h;
    CScriptedUserInterface ui;
};

using Transports =
    ::testing::Types<ScriptedHarness, SerialHarness, PrinterHarness, RegisterHarness>;
TYPED_TEST_SUITE(TransportContract, Transports);

TYPED_TEST(TransportContract, ReplyIsStoredByTheCollectionRuleAndEndsTheWait) {
    if (!TypeParam::kFiltersReplies)
        GTEST_SKIP() << "the printer device keeps a reply's bytes as they came";
    this->h.Answer("R9\r", std::string("\x11"
                                       "AB\rCD\0\r\n>",
                                       10));
    ASSERT_EQ(this->Write("R9\r"), 0);
    EXPECT_TRUE(this->h.Link().AwaitingReply());
    EXPECT_EQ(this->h.Link().WaitResponse(&this->ui, 1000), 1);
    EXPECT_FALSE(this->h.Link().AwaitingReply());
    EXPECT_STREQ(this->h.Link().Response(), "AB\r\nCD\r\n>");
    EXPECT_EQ(this->h.Link().ResponseLength(), 9u);
    EXPECT_EQ(this->h.Sent(), "R9\r");
}

TYPED_TEST(TransportContract, SecondWriteWhileAwaitingIsRefused) {
    this->h.Answer("L\r", StatusReply("00"));
    ASSERT_EQ(this->Write("L\r"), 0);
    EXPECT_EQ(this->Write("V\r"), -1);
    EXPECT_EQ(this->h.Sent(), "L\r");
    EXPECT_EQ(this->h.Link().WaitResponse(&this->ui, 1000), 1);
}

// A second reply behind the first (or a late answer to an earlier command) is
// waiting when the next command goes out: it must not be taken as that
// command's answer, or every answer from then on is one behind.
TYPED_TEST(TransportContract, NothingWaitingBeforeACommandIsItsAnswer) {
    this->h.Answer("L\r", StatusReply("00") + StatusReply("02"));
    EXPECT_EQ(this->h.Link().LoadDevice(&this->ui), kSuccess);
    this->h.Answer("V\r", StatusReply("00"));
    EXPECT_EQ(this->h.Link().VerifyDevice(&this->ui), kSuccess);
    this->h.Answer("E\r", ValueReply(">") + StatusReply("00"));
    EXPECT_EQ(this->h.Link().EmptyCheck(&this->ui), kCommError);  // ">" ends that reply
    this->h.Answer("L\r", StatusReply("01"));
    EXPECT_EQ(this->h.Link().LoadDevice(&this->ui), kProgramFail);
    EXPECT_EQ(this->h.Sent(), "L\rV\rE\rL\r");
}

// The verdict of an earlier run's command, still on the line when this run
// starts: the first command must not take it.
TYPED_TEST(TransportContract, ALateAnswerBeforeTheFirstCommandIsNotItsAnswer) {
    this->h.Stray(StatusReply("00"));
    this->h.Answer("V\r", StatusReply("02"));
    EXPECT_EQ(this->h.Link().VerifyDevice(&this->ui), kVerifyFail);
    EXPECT_EQ(this->h.Sent(), "V\r");
}

TYPED_TEST(TransportContract, SilenceFailsTheWaitAndClearsTheAwaitingFlag) {
    uint32_t fuses = 1;
    this->h.Answer("R3\r", "\r\n0");  // R3 waits 1000 ms: the shortest time-out there is
    EXPECT_EQ(this->h.Link().QueryFuses(&this->ui, fuses), kCommError);
    EXPECT_FALSE(this->h.Link().AwaitingReply());
    this->h.Answer("R3\r", "");  // nothing at all
    EXPECT_EQ(this->h.Link().QueryFuses(&this->ui, fuses), kCommError);
    EXPECT_EQ(this->h.Sent(), "R3\rR3\r");
}

TYPED_TEST(TransportContract, OverlongReplyFailsWithoutLeavingItsTailBehind) {
    this->h.Answer("R9\r", std::string(9000, 'x') + StatusReply("00"));
    std::string text;
    EXPECT_EQ(this->h.Link().QueryDeviceDetails(&this->ui, text), kCommError);
    this->h.Answer("L\r", StatusReply("01"));
    EXPECT_EQ(this->h.Link().LoadDevice(&this->ui), kProgramFail);
}

TYPED_TEST(TransportContract, ReadBlockTakesBytesUnfiltered) {
    this->h.Answer("O\r", std::string("\0\x11\r>z", 5) + StatusReply("00"));
    uint8_t buffer[5];
    EXPECT_EQ(this->h.Link().UploadBlock(&this->ui, buffer, sizeof buffer), kSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), std::string("\0\x11\r>z", 5));
    EXPECT_FALSE(this->h.Link().AwaitingReply());
}

// The byte table under the link: a write takes the whole command, a read hands
// over what came as soon as it is there, unfiltered, and 0 at its deadline, and
// a purge drops what is waiting.
TYPED_TEST(TransportContract, TheByteOperationsMoveBytesAndNothingElse) {
    CTransport& wire = this->h.Link().Transport();
    const std::string reply = std::string("\x11z\r", 3) + StatusReply("00");
    this->h.Answer("L\r", reply);
    const uint8_t command[] = {'L', '\r'};
    EXPECT_EQ(wire.Write(command, 2), 2);
    std::string got;
    uint8_t piece[64];
    while (got.size() < reply.size()) {
        const long n = wire.Read(&this->ui, piece, sizeof piece, 1000);
        ASSERT_GT(n, 0) << got;
        got.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
    }
    EXPECT_EQ(got, reply);
    EXPECT_EQ(wire.Read(&this->ui, piece, sizeof piece, 50), 0);
    this->h.Stray("stale");
    wire.Purge(CTransport::Queue::Receive);
    EXPECT_EQ(wire.Read(&this->ui, piece, sizeof piece, 50), 0);
    EXPECT_EQ(wire.LastError(), "");
    EXPECT_EQ(this->h.Sent(), "L\r");
}

}  // namespace
