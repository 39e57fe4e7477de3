#include "platform/PostgresSessionKeeper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/PostgresStatement.h"

namespace {

using postgres::ExecDiscarding;
using postgres::Params;
using postgres::Result;

// Between attempts while the server is away: well inside the time another
// station's decision waits for a program to come back.
constexpr int kRetryMs = 500;
// A reconnection that gets no further in this time is given up and tried again.
constexpr int kConnectMs = 5000;

}  // namespace

CSessionKeeper::Start CSessionKeeper::Begin(pg_conn* connection, int64_t key,
                                            std::unique_ptr<CSessionKeeper>& keeper,
                                            std::string& error) {
    if (PQstatus(connection) != CONNECTION_OK) {
        error = postgres::FirstLine(PQerrorMessage(connection));
        PQfinish(connection);
        return Start::Failed;
    }
    Result held(Params().Int(key).Exec(connection, "SELECT pg_try_advisory_lock($1)"));
    if (!held.Ok() || held.Text(0, 0) != "t") {
        const bool taken = held.Ok();
        if (!taken)
            error = postgres::FirstLine(PQresultErrorMessage(held.result));
        PQfinish(connection);
        return taken ? Start::Taken : Start::Failed;
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        error = "no event descriptor for the session's keeper";
        PQfinish(connection);
        return Start::Failed;
    }
    keeper.reset(new CSessionKeeper(connection, key, stop));
    keeper->m_thread = std::thread([k = keeper.get()] { k->Run(); });
    return Start::Held;
}

CSessionKeeper::CSessionKeeper(pg_conn* connection, int64_t key, int stop)
    : m_connection(connection), m_key(key), m_stop(stop) {}

CSessionKeeper::~CSessionKeeper() {
    const uint64_t one = 1;
    if (::write(m_stop, &one, sizeof one) < 0) {
        // An eventfd write fails only at its counter's limit: it is readable then.
    }
    if (m_thread.joinable())
        m_thread.join();
    // The connection's end gives the key back.
    PQfinish(m_connection);
    ::close(m_stop);
}

bool CSessionKeeper::Pause(int ms) const {
    pollfd stop{m_stop, POLLIN, 0};
    return ::poll(&stop, 1, ms) == 0;
}

void CSessionKeeper::Run() {
    while (Pause(0)) {
        if (m_held) {
            Watch();
        } else if (PQstatus(m_connection) != CONNECTION_OK && !Reconnect()) {
            Pause(kRetryMs);
        } else {
            Take();
        }
    }
}

void CSessionKeeper::Watch() {
    // An idle connection carries nothing until the server ends it (its last
    // message, then the socket's end) or the network reports it gone.
    pollfd watched[2] = {{PQsocket(m_connection), POLLIN, 0}, {m_stop, POLLIN, 0}};
    while (::poll(watched, 2, -1) >= 0 || errno == EINTR) {
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents == 0)
            continue;
        if (!PQconsumeInput(m_connection) || PQstatus(m_connection) != CONNECTION_OK) {
            m_held = false;
            return;
        }
        while (pgNotify* notice = PQnotifies(m_connection))
            PQfreemem(notice);
    }
    m_held = false;
}

bool CSessionKeeper::Reconnect() {
    if (!PQresetStart(m_connection))
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectMs);
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;;) {
        if (state == PGRES_POLLING_OK)
            return true;
        if (state == PGRES_POLLING_FAILED)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        pollfd watched[2] = {{PQsocket(m_connection), events, 0}, {m_stop, POLLIN, 0}};
        if (::poll(watched, 2, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
        if (watched[1].revents != 0)
            return false;
        state = PQresetPoll(m_connection);
    }
}

void CSessionKeeper::Take() {
    // At most a second a try, so that the keeper hears that it is to stop; the
    // key is held by the server's old connection of this program (not yet seen
    // to end) or, for a moment, by a station deciding whether the runs are gone.
    ExecDiscarding(m_connection, "SET lock_timeout = '1s'");
    Result held(Params().Int(m_key).Exec(m_connection, "SELECT pg_advisory_lock($1)"));
    if (held.Ok()) {
        m_held = true;
        return;
    }
    // Anything but the second's end (a connection lost meanwhile included) is
    // tried again after a pause, never in a tight loop.
    const char* state = PQresultErrorField(held.result, PG_DIAG_SQLSTATE);
    if (!state || std::strcmp(state, "55P03") != 0)
        Pause(kRetryMs);
}
