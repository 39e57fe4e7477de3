// What the serial-number journal adds to every programmed device: one
// reservation and one commit, each a durable SQLite transaction on a real file,
// against their floor, two pages written in place in a plain file on the same
// disk, each flushed to it; and the reservation's lookup far behind the journal
// against the same lookup close behind it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "BenchRatio.h"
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

// The floor of two durable transactions: a page written and flushed, twice,
// in a file that keeps its size, as the journal's write-ahead log does once it
// is in use.
void TwoDurableWrites(benchmark::State& state) {
    const auto dir = Directory("writes");
    std::filesystem::create_directories(dir);
    const int fd = ::open((dir / "plain").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string page(4096, 'n');
    if (fd < 0 || ::pwrite(fd, page.data(), page.size(), 0) != 4096 ||
        ::pwrite(fd, page.data(), page.size(), 4096) != 4096 || ::fsync(fd) != 0) {
        state.SkipWithError("cannot create the plain file");
        if (fd >= 0)
            ::close(fd);
        return;
    }
    for (auto _ : state) {
        for (off_t offset : {0, 4096}) {
            if (::pwrite(fd, page.data(), page.size(), offset) !=
                    static_cast<ssize_t>(page.size()) ||
                ::fdatasync(fd) != 0) {
                state.SkipWithError("cannot write the plain file");
                break;
            }
        }
    }
    ::close(fd);
    std::filesystem::remove_all(dir);
}
BENCHMARK(TwoDurableWrites)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"ReserveAndCommit/1", "TwoDurableWrites", ""},
         {"ReserveAndCommit/8", "TwoDurableWrites", ""},
         {"ReserveBehindUsedNumbers/100000", "ReserveBehindUsedNumbers/1000", ""}});
}
