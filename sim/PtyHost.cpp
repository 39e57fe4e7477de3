/*
 * Serves a CPeer on a pseudo-terminal, so that a client can open the slave path like a serial
 * line. Both Start overloads hand a peer to Open, which sets up the terminal and a wake pipe and
 * then starts the thread that runs Serve. Each pass of that loop polls the peer for output, writes
 * it to the master, works out how long to sleep, and passes what the client sent to Receive. With
 * a baud rate set, LineRoom holds input back until it would have crossed a real line. The loop
 * ends when the peer hangs up, ppoll fails or stop writes to the pipe.
 */
#include "sim/PtyHost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/Models.h"

namespace sim {

namespace {

// Reads errno, so it must be called before anything else can change it.
std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The longest stretch of a paced stream read at once.
constexpr uint64_t kLineSliceNs = 2'000'000;

// The -1 makes a second close do nothing: after a hang-up Serve has closed both ends before the
// destructor gets to them.
void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

std::unique_ptr<CPtyHost> CPtyHost::Start(const Options& options, std::string& error) {
    std::unique_ptr<CPtyHost> host(new CPtyHost());
    Options engineOptions = options;
    if (!options.logPath.empty()) {
        host->m_log.open(options.logPath, std::ios::app);
        if (!host->m_log) {
            error =
                "cannot open the command log '" + options.logPath + "': " + std::strerror(errno);
            return nullptr;
        }
        // The raw pointer stays valid when the unique_ptr is moved, since the host object itself
        // does not move. The caller's own commandLog still runs, after the line is in the file.
        CPtyHost* self = host.get();
        auto chained = options.commandLog;
        engineOptions.commandLog = [self, chained](const std::string& line) {
            self->m_log << line << '\n';
            self->m_log.flush();
            if (chained)
                chained(line);
        };
    }
    host->m_engine = CEngine::Create(engineOptions, error);
    if (!host->m_engine)
        return nullptr;
    // Ten bits a byte, in nanoseconds: 9600 baud gives 1,041,666 ns per byte. Serve takes 0 as no
    // pacing.
    if (options.baud != 0)
        host->m_perByteNs = 10'000'000'000ull / options.baud;
    return host->Open(error) ? std::move(host) : nullptr;
}

std::unique_ptr<CPtyHost> CPtyHost::Start(std::unique_ptr<CPeer> peer, std::string& error) {
    std::unique_ptr<CPtyHost> host(new CPtyHost());
    host->m_engine = std::move(peer);
    return host->Open(error) ? std::move(host) : nullptr;
}

// On failure the descriptors opened so far stay in the members, and the destructor closes them
// when Start drops the host.
bool CPtyHost::Open(std::string& error) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        error = Reason("posix_openpt");
        return false;
    }
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        error = Reason("grantpt/unlockpt");
        return false;
    }
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        error = Reason("ptsname_r");
        return false;
    }
    m_slavePath = name;
    // Keeping a slave descriptor open here lets clients close and reopen the line without the
    // master seeing a hang-up.
    m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        error = Reason("open of the pseudo-terminal");
        return false;
    }
    // A programmer line is raw bytes both ways: no echo, no line editing.
    termios tio{};
    if (tcgetattr(m_slave, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(m_slave, TCSANOW, &tio);
    }
    // A blocking write to a full line would keep Serve from noticing the wake pipe.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = Reason("pipe2");
        return false;
    }
    // Must be set before the thread starts, because NowNs subtracts it.
    m_startNs = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch() /
                                      std::chrono::nanoseconds(1));
    m_running = true;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

CPtyHost::~CPtyHost() {
    stop();
    CloseFd(m_master);
    CloseFd(m_slave);
    CloseFd(m_wake[0]);
    CloseFd(m_wake[1]);
}

// The byte is never read back, so the wake-up holds even if Serve is busy when it arrives. The
// mutex lets one caller at a time join; a later one finds nothing joinable.
void CPtyHost::stop() {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    if (m_wake[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t ignored = write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
}

uint64_t CPtyHost::NowNs() const {
    uint64_t ns = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch() /
                                        std::chrono::nanoseconds(1));
    return ns - m_startNs;
}

// Returns how many waiting bytes have crossed the line by now, and sets wakeNs to when to look
// again. At 1,000,000 ns a byte with 5 bytes waiting, 2.5 ms into a burst gives 2; the 3 left are
// cut to a slice of 2, so the wake-up is at 4 ms.
size_t CPtyHost::LineRoom(uint64_t nowNs, uint64_t& wakeNs) {
    wakeNs = UINT64_MAX;
    int pending = 0;
    if (ioctl(m_master, FIONREAD, &pending) != 0 || pending <= 0) {
        // Ending the burst here keeps idle time from counting as line time for the next one.
        m_lineBusy = false;
        return 0;
    }
    if (!m_lineBusy) {
        // The first byte of a burst starts across the idle line now.
        m_lineBusy = true;
        m_lineFreeNs = nowNs;
    }
    const uint64_t crossed = (nowNs - m_lineFreeNs) / m_perByteNs;
    const size_t room = static_cast<size_t>(std::min<uint64_t>(crossed, uint64_t(pending)));
    const size_t left = static_cast<size_t>(pending) - room;
    if (left > 0) {
        // A long stream is taken a few milliseconds at a time, not a wake-up a byte.
        const uint64_t burst = std::max<uint64_t>(1, kLineSliceNs / m_perByteNs);
        wakeNs = m_lineFreeNs + (room + std::min<uint64_t>(left, burst)) * m_perByteNs;
    }
    return room;
}

void CPtyHost::Serve() {
    std::vector<uint8_t> pending;
    size_t sent = 0;
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        uint64_t now = NowMs();
        std::vector<uint8_t> due = m_engine->Poll(now);
        pending.insert(pending.end(), due.begin(), due.end());
        // A partial write keeps its place in `sent`, and the rest goes out on later passes.
        while (sent < pending.size()) {
            ssize_t n = write(m_master, pending.data() + sent, pending.size() - sent);
            if (n <= 0)
                break;  // full: the client reads slower than we answer
            sent += static_cast<size_t>(n);
        }
        if (sent == pending.size()) {
            pending.clear();
            sent = 0;
        }
        if (m_engine->HungUp() && pending.empty()) {
            // Closing both ends drops the line as a pulled cable would, once the
            // client has had the bytes sent before it (a closing master discards
            // what the slave has not read).
            // The bytes reach the slave's queue a moment after the write.
            int unread = 0;
            for (int waited = 0; waited < 200 && unread == 0; waited += 5) {
                usleep(5000);
                if (ioctl(m_slave, FIONREAD, &unread) != 0)
                    break;
            }
            // A client that does not read holds up the close for about a second at most.
            for (int waited = 0; waited < 1000 && unread > 0; waited += 5) {
                usleep(5000);
                if (ioctl(m_slave, FIONREAD, &unread) != 0)
                    break;
            }
            CloseFd(m_master);
            CloseFd(m_slave);
            break;
        }
        const uint64_t nowNs = NowNs();
        const bool stalled = m_engine->Stalled();
        uint64_t lineWakeNs = UINT64_MAX;
        size_t room = 0;
        if (m_perByteNs != 0 && !stalled)
            room = LineRoom(nowNs, lineWakeNs);
        // Unpaced, everything waiting is read; paced, only the line's bytes, and
        // the descriptor is watched only while nothing is on its way.
        const bool watchInput = !stalled && (m_perByteNs == 0 || (!m_lineBusy && room == 0));
        uint64_t next = m_engine->NextEventMs();
        uint64_t timeoutNs = 1'000'000'000;
        if (next != UINT64_MAX) {
            // Peer times are milliseconds on the same clock as nowNs: an event at 1500 seen at
            // 1,499,400,000 ns leaves 600,000 ns to sleep.
            const uint64_t nextNs = next * 1'000'000;
            timeoutNs = std::min(timeoutNs, nextNs <= nowNs ? 0 : nextNs - nowNs);
        }
        if (lineWakeNs != UINT64_MAX)
            timeoutNs = std::min(timeoutNs, lineWakeNs <= nowNs ? 0 : lineWakeNs - nowNs);
        // Bytes are already due, but ppoll still runs so that a stop request is seen.
        if (room > 0)
            timeoutNs = 0;
        if (!pending.empty())
            timeoutNs = std::min<uint64_t>(timeoutNs, 10'000'000);
        pollfd fds[2] = {
            {m_master,
             static_cast<short>((watchInput ? POLLIN : 0) | (pending.empty() ? 0 : POLLOUT)), 0},
            {m_wake[0], POLLIN, 0}};
        const timespec timeout{static_cast<time_t>(timeoutNs / 1'000'000'000),
                               static_cast<long>(timeoutNs % 1'000'000'000)};
        // Nanosecond timeouts matter here: at 115200 baud a byte takes only 86,805 ns.
        int ready = ppoll(fds, 2, &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        if (room > 0) {
            ssize_t n = read(m_master, buffer.data(), std::min(room, buffer.size()));
            if (n > 0) {
                // Advances by the bytes actually read, not to the present, so part of a byte's
                // time carries over: after 2 bytes at 2.5 ms, the third is already half across.
                m_lineFreeNs += static_cast<uint64_t>(n) * m_perByteNs;
                m_engine->Receive(buffer.data(), static_cast<size_t>(n), NowMs());
            }
        } else if (m_perByteNs == 0 && (fds[0].revents & POLLIN)) {
            ssize_t n = read(m_master, buffer.data(), buffer.size());
            if (n > 0)
                m_engine->Receive(buffer.data(), static_cast<size_t>(n), NowMs());
        }
    }
    m_running = false;
}

// unknownModel tells a mistyped name apart from a failure to start; both return nullptr with the
// reason in error.
std::unique_ptr<CPtyHost> StartModel(const std::string& model, std::string& error,
                                     bool& unknownModel) {
    unknownModel = FindModel(model) == nullptr;
    if (unknownModel) {
        error = "unknown model '" + model + "'";
        return nullptr;
    }
    Options options;
    options.model = model;
    return CPtyHost::Start(options, error);
}

}  // namespace sim
