// Loading a 50,000-device data file against a plain line-by-line read of the same
// file in this process, and the Select Device dialog's prefix searches over a
// manufacturer with all 50,000 devices. The load's memory and its cost from a
// fresh process are bench_catalogue_process's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "BenchRatio.h"
#include "catalogue/DeviceFileParser.h"
#include "catalogue/DeviceSelectDlg.h"
#include "catalogue/ManufacturerList.h"
#include "common/SilentUserInterface.h"

namespace {

// The generated file and CBigList are both sized from this, and the bytes per device are divided
// by it. Keep it a multiple of 100, because the file is written in blocks of 100, and at most
// 100,000, so that the DEV%05d names keep five digits.
constexpr int kDevices = 50000;

// 500 manufacturers of 100 devices, names and codes as the real files write them.
const std::string& GeneratedFile() {
    static const std::string path = [] {
        std::string file = "/tmp/vantor-bench-" + std::to_string(::getpid()) + ".dat";
        std::ofstream out(file, std::ios::binary);
        out << "Generated catalogue for the load benchmark.\r\n";
        for (int m = 0; m < kDevices / 100; ++m) {
            out << "#MAKER " << m << " SEMICONDUCTOR\r\n";
            for (int d = 0; d < 100; ++d) {
                char line[64];
                std::snprintf(line, sizeof line, "%c27C%04d-%02d & %06X;\r\n", 'A' + m % 26, d,
                              m % 100, (m * 100 + d) & 0xFFFFFF);
                out << line;
            }
            out << ".\r\n";
        }
        return file;
    }();
    return path;
}

void BM_PlainLineRead(benchmark::State& state) {
    const std::string& path = GeneratedFile();
    for (auto _ : state) {
        // Opened anew on each pass, so the baseline pays for the open as well as the read.
        std::ifstream in(path);
        std::string line;
        size_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_PlainLineRead)->Unit(benchmark::kMillisecond);

void BM_LoadDeviceList(benchmark::State& state) {
    const std::string& path = GeneratedFile();
    CSilentUserInterface ui;
    size_t devices = 0;
    for (auto _ : state) {
        // Built and destroyed inside the loop, so freeing the catalogue is part of the measured
        // time.
        CManufacturerList list;
        LoadDeviceList(path, list, ui);
        // Reset on each pass so that the counter shows one load, not the sum of them all.
        devices = 0;
        for (size_t m = 0; m < list.size(); ++m)
            devices += list[m]->Devices().size();
        benchmark::DoNotOptimize(devices);
    }
    state.counters["devices"] = static_cast<double>(devices);
}
BENCHMARK(BM_LoadDeviceList)->Unit(benchmark::kMillisecond);

// One manufacturer holding every device: the worst list a search can scan.
struct CBigList {
    CBigList() {
        CManufacturer* big = catalogue.Add("ALL DEVICES");
        for (int d = 0; d < kDevices; ++d) {
            // DEV49999 needs 9 bytes with its terminator and the six-digit code needs 7.
            char name[24], code[8];
            std::snprintf(name, sizeof name, "DEV%05d", d);
            std::snprintf(code, sizeof code, "%06X", d);
            big->AddDevice(name, code);
        }
        for (int m = 0; m < 200; ++m)
            catalogue.Add("MAKER " + std::to_string(m));
    }
    CManufacturerList catalogue;
};

void BM_DeviceSearchKeystroke(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count; the catalogue is filled only once.
    static CBigList big;
    CSilentUserInterface ui;
    CDeviceSelectDlg dialog(big.catalogue, big.catalogue[0], big.catalogue[0]->Devices()[0]);
    dialog.OnInitDialog(ui);
    dialog.OnSearchFocus(CDeviceSelectDlg::kManufacturerSearch, false);
    dialog.OnSearchFocus(CDeviceSelectDlg::kDeviceSearch, true);
    // The last device: every keystroke scans the whole list.
    const std::string typed = "dev49999";
    size_t key = 0;
    for (auto _ : state) {
        // The text grows by one character a pass: key 0 gives "d", key 7 gives "dev49999", and key
        // 8 starts again at "d". The reported time is thus an average over prefixes of 1 to 8
        // characters.
        dialog.OnDeviceSearchEdited(typed.substr(0, key % typed.size() + 1));
        ++key;
        benchmark::DoNotOptimize(dialog.deviceSelection);
    }
}
BENCHMARK(BM_DeviceSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_ManufacturerSearchKeystroke(benchmark::State& state) {
    static CBigList big;
    CSilentUserInterface ui;
    CDeviceSelectDlg dialog(big.catalogue, big.catalogue[0], big.catalogue[0]->Devices()[0]);
    dialog.OnInitDialog(ui);
    // Alternating between the big manufacturer and another refills its list.
    const char* typed[] = {"all", "maker 1", "al", "maker 19"};
    size_t key = 0;
    for (auto _ : state) {
        // Ignoring case, "maker 1" begins 111 of the 200 small manufacturers' names (1, 10 to 19,
        // 100 to 199) and "maker 19" begins 11.
        dialog.OnManufacturerSearchEdited(typed[key++ % 4]);
        benchmark::DoNotOptimize(dialog.deviceSelection);
    }
}
BENCHMARK(BM_ManufacturerSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // A keystroke's search is held to 5 ms, well inside what a typist notices.
    return RunWithRatios(
        argc, argv, {{"BM_LoadDeviceList", "BM_PlainLineRead", "2x"}},
        {{"BM_DeviceSearchKeystroke", 5e-3}, {"BM_ManufacturerSearchKeystroke", 5e-3}});
}
