#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

// A pseudo-terminal pair: the link opens the slave by its path, the test plays
// the programmer on the master.
class PtyPair {
public:
    PtyPair() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const char* name = ptsname(m_master);
        if (name)
            m_slavePath = name;
    }
    ~PtyPair() {
        Answered();
        CloseMaster();
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && !m_slavePath.empty(); }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }

    void Send(const std::string& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    // Everything the link has sent, waiting up to waitMs for the first byte.
    std::string Received(int waitMs = 200) const {
        std::string got;
        pollfd entry{m_master, POLLIN, 0};
        while (::poll(&entry, 1, got.empty() ? waitMs : 20) > 0 && (entry.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    // Plays the programmer for one command: waits for what the link sends, then
    // answers, as a programmer can only answer what it was sent.
    void AnswerNext(std::string reply) {
        Answered();
        m_peer = std::thread([this, reply = std::move(reply)] {
            m_heard = Received(2000);
            Send(reply);
        });
    }
    // What the link sent to the last AnswerNext, once it has answered.
    std::string Answered() {
        if (m_peer.joinable())
            m_peer.join();
        return std::exchange(m_heard, {});
    }

    void CloseMaster() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slavePath;
    std::thread m_peer;
    std::string m_heard;
};
