// What the run log adds to every event of a run: a command's rows until they are
// in the database on a real file, against one write() of as many bytes to a
// plain file, and what trimming a year of rows costs at start-up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "BenchRatio.h"
#include "platform/SqliteStationDatabase.h"

namespace {

// The process id keeps simultaneous runs apart. Leftovers are removed, so each call of a benchmark
// starts from an empty database, but the directory itself is not created here.
std::filesystem::path Directory(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("vantor-bench-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// A row with its text fields filled in, so that its size resembles a real one. TrimOldRows changes
// only the time.
CLogRow ProgramEnd() {
    CLogRow row;
    row.time = "2026-12-18T10:15:02.125Z";
    row.kind = "end";
    row.profile = "left";
    row.port = "COM2";
    row.devicePath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5Q2X-if00-port0";
    row.model = "NIMBO";
    row.programmerSerial = "21055001";
    row.device = "INTEL/2764-XX";
    row.dataFile = "NIMBO1.DAT";
    row.operatorName = "Ann";
    row.workOrder = "WO-17";
    row.command = 2007;
    row.hasStatus = true;
    row.occupiedSockets = 0x0F;
    row.checksum = "Checksum = D088";
    return row;
}

constexpr int kCommands = 1000;

// kCommands commands of a start and an end row each, timed until every row is
// in the database (reading the log waits for the spool's move).
void AppendCommands(benchmark::State& state) {
    const auto dir = Directory("runlog");
    std::string error;
    auto db = CSqliteStationDatabase::Open((dir / "station.db").string(), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    CLogRow start = ProgramEnd();
    start.kind = "start";
    start.hasStatus = false;
    const std::vector<CLogRow> rows = {start, ProgramEnd()};
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) {
            if (!db->AppendLog(rows)) {
                state.SkipWithError(db->Error().c_str());
                break;
            }
        }
        if (!db->ReadLog("9999", [](const CLogRow&) { return false; })) {
            state.SkipWithError(db->Error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
    db.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(AppendCommands)->Unit(benchmark::kMillisecond);

// The floor: kCommands write()s of a command's bytes (its two rows' fields) to a
// plain file on the same disk.
void WriteCommands(benchmark::State& state) {
    const auto dir = Directory("write");
    std::filesystem::create_directories(dir);
    const int fd = ::open((dir / "plain").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot create the plain file");
        return;
    }
    const CLogRow row = ProgramEnd();
    const std::string bytes = std::string(2, ' ') + row.time + row.kind + row.profile + row.port +
                              row.devicePath + row.model + row.programmerSerial + row.device +
                              row.dataFile + row.operatorName + row.workOrder + row.checksum;
    const std::string command = bytes + bytes;
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) {
            if (::write(fd, command.data(), command.size()) !=
                static_cast<ssize_t>(command.size())) {
                state.SkipWithError("cannot write the plain file");
                break;
            }
        }
        if (::ftruncate(fd, 0) != 0) {
            state.SkipWithError("cannot empty the plain file");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
    ::close(fd);
    std::filesystem::remove_all(dir);
}
BENCHMARK(WriteCommands)->Unit(benchmark::kMillisecond);

// Arg rows, all older than the days kept: the start-up's trim deletes them all.
void TrimOldRows(benchmark::State& state) {
    const auto dir = Directory("trim");
    std::string error;
    auto db = CSqliteStationDatabase::Open((dir / "station.db").string(), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    CLogRow row = ProgramEnd();
    row.time = "2019-01-01T00:00:00.000Z";
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t i = 0; i < state.range(0); ++i)
            db->AppendLog({row});
        state.ResumeTiming();
        const auto trimmed = db->TrimLog(365);
        if (!trimmed || *trimmed != state.range(0)) {
            state.SkipWithError("the trim did not delete every old row");
            break;
        }
    }
    db.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(TrimOldRows)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, {{"AppendCommands", "WriteCommands", ""}});
}
