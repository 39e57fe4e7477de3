// The memory editor's two costs the person feels:
//
//   PageDown:  the time from Page Down to the next page shown, against the
//              simulator paced at 115200 baud over a pseudo-terminal, beside the
//              cost of one page at the line rate alone (256 bytes and the
//              7-character status at 10 bits a character).
//   Repaint:   a repaint of the whole grid in the offscreen view.
//
// Prints the figures; asserts nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/SettingsStore.h"
#include "common/SilentUserInterface.h"
#include "common/System.h"
#include "editor/MemoryEditor.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "sim/PtyHost.h"
#include "ui/MemoryEditorView.h"

namespace {

constexpr const char* kEpromCode = "0710E6";
constexpr uint32_t kBaud = 115200;

// The program started against a paced simulator with a device selected.
struct Program {
    bool Start() {
        sim::Options options;
        options.model = "VESPERA";
        options.baud = kBaud;
        std::string error;
        host = sim::StartInProcess(options, &error);
        if (!host)
            return false;
        store.WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data");
        app = std::make_unique<CApplication>(system, ui, store, RegisterCommands);
        if (!app->CreateMainWindow(""))
            return false;
        app->MainFrame().BindDevice(0, host->slavePath());
        if (!app->StartProgrammer())
            return false;
        CDeviceContext& context = app->Document().context;
        for (size_t m = 0; m < app->catalogue.size(); ++m) {
            for (CDevice* device : app->catalogue[m]->Devices()) {
                if (device->Code() != kEpromCode)
                    continue;
                context.currentManufacturer = app->catalogue[m];
                context.currentDevice = device;
                app->MainFrame().DeviceSelection().SelectDeviceOnProgrammer(kEpromCode);
                return context.deviceSelected != 0;
            }
        }
        return false;
    }
    CMemoryEditor& Editor() { return app->MainFrame().MemoryEditor(); }

    std::unique_ptr<sim::CPtyHost> host;
    CPosixSystem system;
    CSilentUserInterface ui;
    CMemorySettingsStore store;
    std::unique_ptr<CApplication> app;
};

Program& Shared() {
    static Program program;
    static const bool started = program.Start();
    if (!started)
        std::abort();
    return program;
}

void BM_PageDownAt115200(benchmark::State& state) {
    Program& program = Shared();
    CMemoryEditor& editor = program.Editor();
    if (!editor.EditMode() && !editor.EnterEditMode(0)) {
        state.SkipWithError("edit mode did not start");
        return;
    }
    for (auto _ : state) {
        // Back to the first page when the RAM runs out, outside the timing.
        if (editor.PageBase() + 2 * CMemoryEditor::kPageSize > editor.FittedRamLimit()) {
            state.PauseTiming();
            editor.ChangePage(0);
            state.ResumeTiming();
        }
        editor.OnKeyDown(EditorKey::PageDown, false);
        if (!editor.PageReadable()) {
            state.SkipWithError(editor.PageProblem().c_str());
            return;
        }
    }
    // What the line itself needs for one page and its status.
    state.counters["line_rate_page_ms"] = (256.0 + 7.0) * 10.0 / kBaud * 1000.0;
    state.counters["bytes_on_the_line"] = 256 + 7;
}
BENCHMARK(BM_PageDownAt115200)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_RepaintFullGrid(benchmark::State& state) {
    Program& program = Shared();
    CMemoryEditor& editor = program.Editor();
    if (!editor.EditMode() && !editor.EnterEditMode(0)) {
        state.SkipWithError("edit mode did not start");
        return;
    }
    CMemoryEditorView view(editor, program.app->Document());
    view.resize(view.CellWidth() * CMemoryEditor::kColumns + 20,
                view.CellHeight() * CMemoryEditor::kRows + 20);
    view.EditModeChanged();
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.viewport()->repaint();
    }
    state.counters["cells"] = CMemoryEditor::kColumns * CMemoryEditor::kRows;
    view.hide();
    editor.SetView(nullptr);
}
BENCHMARK(BM_RepaintFullGrid)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
