#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

struct pg_conn;

// Holds this program's session key, the advisory lock that marks its runs as
// alive, on a connection of its own and in a thread of its own. When the server
// ends that connection or comes back after a restart, the key is asked for
// again at once, whatever the program is doing meanwhile (a Program of minutes,
// a person's answer): another station never takes a live program's runs for
// gone, and while the key is asked for it shows as a waiter on it.
class CSessionKeeper {
public:
    enum class Start { Held, Taken, Failed };
    // Takes key on connection (connected, and owned from here on); Taken when
    // another program holds it, Failed with the reason in error.
    static Start Begin(pg_conn* connection, int64_t key, std::unique_ptr<CSessionKeeper>& keeper,
                       std::string& error);
    ~CSessionKeeper();
    CSessionKeeper(const CSessionKeeper&) = delete;
    CSessionKeeper& operator=(const CSessionKeeper&) = delete;

    // Whether the key is held now (false while the server is away).
    bool Held() const { return m_held.load(); }

private:
    CSessionKeeper(pg_conn* connection, int64_t key, int stop);
    void Run();
    // Until the connection is lost or the keeper stops.
    void Watch();
    // A new connection with the old one's parameters; false when the server is
    // not there (yet) or the keeper stops.
    bool Reconnect();
    // The key asked for, waiting at most a second as a waiter on it.
    void Take();
    // Sleeps up to ms; false when the keeper is stopping.
    bool Pause(int ms) const;

    pg_conn* m_connection;
    const int64_t m_key;
    const int m_stop;  // an eventfd, readable once the keeper is to stop
    std::atomic<bool> m_held{true};
    std::thread m_thread;
};
