// What the serial-number journal adds to every programmed device: one
// reservation and one commit, each a durable SQLite transaction on a real file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/SqliteStationDatabase.h"

namespace {

std::filesystem::path Directory(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("vantor-bench-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

void ReserveAndCommit(benchmark::State& state) {
    const auto dir = Directory("journal");
    std::string error;
    auto db = CSqliteStationDatabase::Open((dir / "station.db").string(), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    CSerialRequest request{"ascii-dec/8/00000000", 0, 99999999, {1}, "27C010-XX", "1"};
    // Arg: sockets that take a number each in one reservation.
    request.sockets.assign(static_cast<size_t>(state.range(0)), 1);
    uint64_t next = 0;
    for (auto _ : state) {
        request.from = next;
        auto taken = db->Reserve(request);
        if (!taken || !db->Commit(taken->front().run)) {
            state.SkipWithError(db->Error().c_str());
            break;
        }
        next = taken->back().number + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(next));
    db.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(ReserveAndCommit)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// The lookup when the settings lag far behind the journal: from 0 with Arg
// numbers used above it.
void ReserveBehindUsedNumbers(benchmark::State& state) {
    const auto dir = Directory("behind");
    std::string error;
    auto db = CSqliteStationDatabase::Open((dir / "station.db").string(), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    CSerialRequest request{"ascii-dec/8/00000000", 0, 99999999, {}, "27C010-XX", "1"};
    request.sockets.assign(static_cast<size_t>(state.range(0)), 1);
    auto filled = db->Reserve(request);
    if (!filled || !db->Commit(filled->front().run)) {
        state.SkipWithError(db->Error().c_str());
        return;
    }
    request.sockets = {1};
    for (auto _ : state) {
        auto taken = db->Reserve(request);
        if (!taken || !db->Release(taken->front().run)) {
            state.SkipWithError(db->Error().c_str());
            break;
        }
    }
    db.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(ReserveBehindUsedNumbers)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
