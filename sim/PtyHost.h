// Serves a simulated programmer on a pseudo-terminal, on a thread of its own,
// so that it can live inside a test or the control program itself.
#pragma once

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/Engine.h"
#include "sim/Options.h"
#include "sim/Peer.h"

namespace sim {

class CPtyHost {
public:
    // nullptr with the reason when the engine or the pseudo-terminal cannot be made.
    static std::unique_ptr<CPtyHost> Start(const Options& options, std::string& error);
    // Serves another peer (a replayed trace) the same way.
    static std::unique_ptr<CPtyHost> Start(std::unique_ptr<CPeer> peer, std::string& error);
    ~CPtyHost();
    CPtyHost(const CPtyHost&) = delete;
    CPtyHost& operator=(const CPtyHost&) = delete;

    // The device path a client opens, such as /dev/pts/7.
    const std::string& slavePath() const { return m_slavePath; }
    // Ends serving and closes the line; safe to call more than once.
    void stop();
    // False once serving ended: stopped, or the line was hung up on purpose.
    bool running() const { return m_running; }

private:
    CPtyHost() = default;
    // The pseudo-terminal and the serving thread; false with the reason.
    bool Open(std::string& error);
    void Serve();
    // How many bytes of the client's may be read now, as a serial line of the
    // baud rate would have delivered them; wakeNs receives when more will have
    // crossed, UINT64_MAX when nothing is on its way.
    size_t LineRoom(uint64_t nowNs, uint64_t& wakeNs);
    uint64_t NowNs() const;
    uint64_t NowMs() const { return NowNs() / 1'000'000; }

    std::unique_ptr<CPeer> m_engine;
    int m_master = -1;
    int m_slave = -1;  // held open so the master never sees a hang-up between clients
    int m_wake[2] = {-1, -1};
    std::string m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::mutex m_stopMutex;
    std::ofstream m_log;
    uint64_t m_startNs = 0;
    // The line into the simulator: 0 when it is not paced.
    uint64_t m_perByteNs = 0;
    bool m_lineBusy = false;    // bytes are crossing the line
    uint64_t m_lineFreeNs = 0;  // when the bytes read so far had crossed
};

// The simulator inside another process (vantor --simulate, vantor-batch --simulate).
inline std::unique_ptr<CPtyHost> StartInProcess(const Options& options,
                                                std::string* error = nullptr) {
    std::string reason;
    std::unique_ptr<CPtyHost> host = CPtyHost::Start(options, reason);
    if (error)
        *error = reason;
    return host;
}

// The simulated programmer of --simulate MODEL. Null with the reason;
// unknownModel then tells a wrong name from a failure to serve.
std::unique_ptr<CPtyHost> StartModel(const std::string& model, std::string& error,
                                     bool& unknownModel);

}  // namespace sim
