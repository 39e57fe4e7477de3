// Costs of the serial link over a pseudo-terminal: one status transaction
// against a peer that answers at once, beside a bare write/poll/read round trip
// over the same kind of line; and the processor time spent waiting through a
// silence.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BenchClock.h"
#include "BenchRatio.h"
#include "LinkBenchPeer.h"
#include "common/SilentUserInterface.h"
#include "common/System.h"
#include "sim/PtyHost.h"
#include "testing/SerialTestLink.h"

namespace {

struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        path = ptsname(master);
    }
    ~Pty() { ::close(master); }
    int master;
    std::string path;
};

// Counts the idle calls of a wait.
class CQuietInterface : public CSilentUserInterface {
public:
    void Idle() override { ++idleCalls; }
    int idleCalls = 0;
};

std::string StatusAnswer(const std::string&) {
    return "\r\n00\r\n>";
}

void BM_StatusTransaction(benchmark::State& state) {
    Pty pty;
    CPosixSystem system;
    CQuietInterface ui;
    CSerialTestLink link(system, 0, pty.path);
    uint32_t flags;
    if (link.CheckConnection(flags) != 0) {
        state.SkipWithError(link.LastError().c_str());
        return;
    }
    CLinkBenchPeer peer(pty.master, StatusAnswer);
    for (auto _ : state) {
        if (link.LoadDevice(&ui) != 0)
            state.SkipWithError("transaction failed");
    }
}
BENCHMARK(BM_StatusTransaction)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same transaction against the simulated programmer, whose engine and host
// run in this process behind a pseudo-terminal as they do for --simulate.
void BM_StatusTransactionAgainstSimulator(benchmark::State& state) {
    sim::Options options;
    options.model = "M500";
    std::string error;
    auto host = sim::StartInProcess(options, &error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return;
    }
    CPosixSystem system;
    CQuietInterface ui;
    CSerialTestLink link(system, 0, host->slavePath());
    for (auto _ : state) {
        if (link.EmulationOff(&ui) != 0)
            state.SkipWithError("transaction failed");
    }
}
BENCHMARK(BM_StatusTransactionAgainstSimulator)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RawRoundTrip(benchmark::State& state) {
    Pty pty;
    const int slave = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    CLinkBenchPeer peer(pty.master, StatusAnswer);
    for (auto _ : state) {
        if (::write(slave, "L\r", 2) != 2)
            state.SkipWithError("write failed");
        std::string got;
        while (got.empty() || got.back() != '>') {
            pollfd entry{slave, POLLIN, 0};
            ::poll(&entry, 1, 1000);
            char buffer[64];
            const ssize_t n = ::read(slave, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(slave);
}
BENCHMARK(BM_RawRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A terminal's: no idle calls, Ctrl-C through a self-pipe that stays silent.
class CTerminalInterface : public CQuietInterface {
public:
    CTerminalInterface() {
        if (::pipe(m_pipe) != 0)
            m_pipe[0] = m_pipe[1] = -1;
    }
    ~CTerminalInterface() override {
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    int InterruptDescriptor() override { return m_pipe[0]; }
    bool NeedsIdleSlices() override { return false; }

private:
    int m_pipe[2];
};

// Not a repeated benchmark: one wait through a silence of VANTOR_SILENCE_MS
// (10 s unless set), its processor time as a share of a core against the limit.
void SilentWait(benchmark::State& state, CQuietInterface& ui, const char* what,
                double limitPercent) {
    const char* env = std::getenv("VANTOR_SILENCE_MS");
    const uint32_t silence = env ? static_cast<uint32_t>(std::atoi(env)) : 10000;
    Pty pty;
    CPosixSystem system;
    CSerialTestLink link(system, 0, pty.path);
    for (auto _ : state) {
        const uint8_t command[] = {'L', '\r'};
        link.Write(command, 2);
        const double cpu0 = ThreadCpuSeconds();
        const double wall0 = Now();
        link.WaitResponse(&ui, silence);
        const double wall = Now() - wall0;
        const double cpu = ThreadCpuSeconds() - cpu0;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["idle_calls"] = ui.idleCalls;
        PrintCoreShare(what, cpu, wall, limitPercent);
    }
}

// The window's configuration: idle calls every 30 ms.
void BM_SilentWait(benchmark::State& state) {
    CQuietInterface ui;
    SilentWait(state, ui, "waiting in silence as the window waits", 1);
}
BENCHMARK(BM_SilentWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The terminal's: one poll() to the deadline.
void BM_SilentWaitTerminal(benchmark::State& state) {
    CTerminalInterface ui;
    SilentWait(state, ui, "waiting in silence as the terminal waits", 0.05);
}
BENCHMARK(BM_SilentWaitTerminal)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"BM_StatusTransaction", "BM_RawRoundTrip", ""},
                          {"BM_StatusTransactionAgainstSimulator", "BM_RawRoundTrip", ""}});
}
