#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// A programmer stand-in on the master side of a pseudo-terminal: each command
// line (up to CR) is answered by the reply function. The simulator can take its
// place by serving the same master descriptor.
class CLinkBenchPeer {
public:
    using Reply = std::function<std::string(const std::string& command)>;

    CLinkBenchPeer(int master, Reply reply) : m_master(master), m_reply(std::move(reply)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~CLinkBenchPeer() {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run() {
        std::string line;
        while (!m_stop) {
            pollfd entry{m_master, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n; ++i) {
                line += buffer[i];
                if (buffer[i] != '\r')
                    continue;
                const std::string answer = m_reply(line);
                line.clear();
                if (::write(m_master, answer.data(), answer.size()) < 0)
                    return;
            }
        }
    }

    int m_master;
    Reply m_reply;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
