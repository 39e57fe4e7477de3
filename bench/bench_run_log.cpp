// What the run log adds to every event of a run: one durable row on a real
// file, and what trimming a year of rows costs at start-up.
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

void AppendRow(benchmark::State& state) {
    const auto dir = Directory("runlog");
    std::string error;
    auto db = CSqliteStationDatabase::Open((dir / "station.db").string(), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    const CLogRow row = ProgramEnd();
    for (auto _ : state) {
        if (!db->AppendLog({row})) {
            state.SkipWithError(db->Error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    db.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(AppendRow)->Unit(benchmark::kMicrosecond);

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

BENCHMARK_MAIN();
