// A line's station database on a PostgreSQL server: what serialising costs a
// station per Program while 1, 4 or 16 stations take numbers from one range,
// and how fast the run log goes in and catches up after the server was away.
// The server is a throwaway cluster with fsync on (VANTOR_PG_FSYNC=on), or the
// tests' one when VANTOR_TEST_PG_DIR names it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "platform/PostgresStationDatabase.h"
#include "tests/stationdb/TestCluster.h"

namespace {

using Clock = std::chrono::steady_clock;

// A station's serialising overhead per Program at 16 stations on a line.
constexpr double kGoalMs = 20;

const bool kDurable = [] {
    ::setenv("VANTOR_PG_FSYNC", "on", 0);
    return true;
}();

std::string SharedDatabase(benchmark::State& state) {
    (void)kDurable;
    static std::mutex mutex;
    static std::string connection;
    static int made = -1;
    // One database per benchmark run, shared by its threads (its stations).
    std::lock_guard<std::mutex> lock(mutex);
    if (state.thread_index() == 0 && made != state.range(0) * 100 + state.threads()) {
        connection = CTestCluster::Dir().empty() ? "" : CTestCluster::NewDatabase();
        made = static_cast<int>(state.range(0) * 100 + state.threads());
    }
    return connection;
}

// The waits of every station of one run, for a percentile over all of them
// rather than a mean of each station's own.
class CPooledWaits {
public:
    // Adds a station's waits; once every station has, all of them, sorted.
    std::vector<double> Pool(const std::vector<double>& waits, int stations) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waits.insert(m_waits.end(), waits.begin(), waits.end());
        if (++m_arrived == stations) {
            std::sort(m_waits.begin(), m_waits.end());
            m_all.notify_all();
        }
        m_all.wait(lock, [&] { return m_arrived == stations; });
        std::vector<double> all = m_waits;
        // The last to leave makes room for the next run.
        if (++m_left == stations) {
            m_waits.clear();
            m_arrived = m_left = 0;
        }
        return all;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_all;
    std::vector<double> m_waits;
    int m_arrived = 0;
    int m_left = 0;
};

// Arg: sockets of a Program, each taking its own number. Threads: stations,
// each with its own connection, on one range.
void Reservations(benchmark::State& state, std::chrono::milliseconds programTime) {
    if (CTestCluster::Dir().empty()) {
        state.SkipWithError(CTestCluster::Reason().c_str());
        return;
    }
    // Thread 0 makes the database before the others look for it.
    std::string connection;
    for (int tries = 0; tries < 200; ++tries) {
        connection = SharedDatabase(state);
        if (!connection.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string error;
    auto db = CPostgresStationDatabase::Open(
        connection, "bench/station" + std::to_string(state.thread_index()), error);
    // On to the pool of waits even so (the loop does not run): the other
    // stations wait there for this one.
    if (!db)
        state.SkipWithError(error.c_str());
    CSerialRequest request{"ascii-dec/8/00000000", 0, 99999999, {}, "27C010-XX", "1"};
    request.sockets.assign(static_cast<size_t>(state.range(0)), 1);
    std::vector<double> waits;
    std::minstd_rand pace(static_cast<unsigned>(state.thread_index()) + 1);
    for (auto _ : state) {
        if (programTime.count() > 0) {
            // The programmer's own work between two reservations.
            // Stations are not in step: 50 % to 150 % of it, at random.
            state.PauseTiming();
            std::this_thread::sleep_for(programTime / 2 +
                                        std::chrono::milliseconds(pace() % programTime.count()));
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        auto taken = db->Reserve(request);
        if (!taken || !db->Commit(taken->front().run)) {
            state.SkipWithError(db->Error().c_str());
            break;
        }
        // As a station's settings do: the next value follows its own numbers.
        request.from = taken->back().number + 1;
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    // Every station reports the same figures, of all the stations' Programs.
    static CPooledWaits pooled;
    const std::vector<double> all = pooled.Pool(waits, state.threads());
    if (!all.empty()) {
        const double p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        state.counters["p99_ms"] = benchmark::Counter(p99, benchmark::Counter::kAvgThreads);
        if (programTime.count() > 0)
            state.counters["p99_of_goal"] =
                benchmark::Counter(p99 / kGoalMs, benchmark::Counter::kAvgThreads);
        state.counters["mean_ms"] = benchmark::Counter(
            std::accumulate(all.begin(), all.end(), 0.0) / static_cast<double>(all.size()),
            benchmark::Counter::kAvgThreads);
    }
}
void ReserveAndCommitPerProgram(benchmark::State& state) {
    Reservations(state, std::chrono::milliseconds(0));
}
BENCHMARK(ReserveAndCommitPerProgram)
    ->ArgName("sockets")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Threads(1)
    ->Threads(4)
    ->Threads(16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// As on a line: each station programs for about 200 ms between its reservations, so
// the wait is what a station's Program pays, not a queue of back-to-back ones.
void ReserveAndCommitPaced(benchmark::State& state) {
    Reservations(state, std::chrono::milliseconds(200));
}
BENCHMARK(ReserveAndCommitPaced)
    ->ArgName("sockets")
    ->Arg(1)
    ->Arg(8)
    ->Threads(16)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Arg: numbers the line has issued before a station comes back with its next
// value behind all of them (its own settings after a week away). Each of its
// reservations must find the first unused number without a walk over those.
void ReserveBehindTheLine(benchmark::State& state) {
    if (CTestCluster::Dir().empty()) {
        state.SkipWithError(CTestCluster::Reason().c_str());
        return;
    }
    std::string error;
    auto db = CPostgresStationDatabase::Open(CTestCluster::NewDatabase(), "bench/back", error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    CSerialRequest line{"ascii-dec/8/00000000", 0, 99999999, {}, "27C010-XX", "1"};
    line.sockets.assign(1000, 1);
    for (int64_t issued = 0; issued < state.range(0); issued += 1000) {
        auto taken = db->Reserve(line);
        if (!taken || !db->Commit(taken->front().run)) {
            state.SkipWithError(db->Error().c_str());
            return;
        }
        line.from = taken->back().number + 1;
    }
    CSerialRequest behind{"ascii-dec/8/00000000", 0, 99999999, {1}, "27C010-XX", "1"};
    for (auto _ : state) {
        auto taken = db->Reserve(behind);
        if (!taken || !db->Commit(taken->front().run)) {
            state.SkipWithError(db->Error().c_str());
            break;
        }
    }
}
BENCHMARK(ReserveBehindTheLine)
    ->ArgName("issued")
    ->Arg(1000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

CLogRow Row(int i) {
    CLogRow row;
    row.time = "2026-12-18T10:00:00.000Z";
    row.kind = "line";
    row.text = "27C010-XX  Programmed, line " + std::to_string(i);
    row.profile = "left";
    row.port = "COM1";
    row.model = "VESPERA";
    row.device = "INTEL/27C010-XX";
    return row;
}

// Arg: rows a command writes at its end, in one transaction.
void RunLogRows(benchmark::State& state) {
    if (CTestCluster::Dir().empty()) {
        state.SkipWithError(CTestCluster::Reason().c_str());
        return;
    }
    std::string error;
    auto db = CPostgresStationDatabase::Open(CTestCluster::NewDatabase(), "bench/left", error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<CLogRow> rows;
    for (int i = 0; i < state.range(0); ++i)
        rows.push_back(Row(i));
    for (auto _ : state)
        if (!db->AppendLog(rows)) {
            state.SkipWithError(db->Error().c_str());
            break;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(RunLogRows)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// 10,000 rows written while the server was away, then sent with the first
// rows after it is back: the time of that one append.
void SpoolCatchUp(benchmark::State& state) {
    if (CTestCluster::Dir().empty()) {
        state.SkipWithError(CTestCluster::Reason().c_str());
        return;
    }
    const std::string dir = "/tmp/vantor-pg-spool-bench-" + std::to_string(::getpid());
    const std::string data = dir + "-data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    if (CTestCluster::Script("start", dir) != 0) {
        state.SkipWithError("the benchmark's own cluster did not start");
        return;
    }
    const std::string connection = "host=" + dir + "/socket dbname=postgres user=postgres";
    std::string error;
    auto db = CPostgresStationDatabase::Open(connection, "bench/left", error);
    for (auto _ : state) {
        if (!db) {
            state.SkipWithError(error.c_str());
            break;
        }
        CTestCluster::Script("kill", dir);
        for (int i = 0; i < state.range(0) / 10; ++i) {
            std::vector<CLogRow> rows;
            for (int k = 0; k < 10; ++k)
                rows.push_back(Row(i * 10 + k));
            db->AppendLog(rows);
        }
        CTestCluster::Script("resume", dir);
        // Past the pause after the server was found away.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        const auto start = Clock::now();
        if (!db->AppendLog({Row(-1)}))
            state.SkipWithError(db->Error().c_str());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.range(0));
    db.reset();
    CTestCluster::Script("stop", dir);
    std::filesystem::remove_all(data);
}
BENCHMARK(SpoolCatchUp)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"ReserveBehindTheLine/issued:100000/real_time",
                           "ReserveBehindTheLine/issued:1000/real_time",
                           "about 1x: the wait does not grow with the numbers issued"}});
}
