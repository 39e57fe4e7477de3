// The memory editor's two costs the person feels, each against its floor
// measured in the same run:
//
//   PageDown:  the time from Page Down to the next page shown, against the
//              simulator paced at 115200 baud over a pseudo-terminal; its floor
//              is the same page's exchanges (format, range, upload) written and
//              read straight at the port of another such simulator.
//   Repaint:   a repaint of the whole grid in the offscreen view; its floor is
//              the grid's rows drawn as plain text in the view's font on a
//              widget of the same size.
//
// A page that does not arrive whole, or a simulator that stopped serving, fails
// the benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/HexText.h"
#include "common/SettingsStore.h"
#include "common/SilentUserInterface.h"
#include "common/System.h"
#include "editor/MemoryEditor.h"
#include "link/UploadFraming.h"
#include "registry/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "sim/PtyHost.h"
#include "ui/MemoryEditorView.h"

#include "BenchRatio.h"
#include "RawPort.h"
#include "testing/SerialTestLink.h"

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

// Null once the program could not start: the benchmark then fails.
Program* Shared() {
    static Program program;
    static const bool started = program.Start();
    return started ? &program : nullptr;
}

// The pages of a 64 KB window, one after another as Page Down turns them.
constexpr uint32_t kPagesCycled = 0x10000 / CMemoryEditor::kPageSize;

void BM_PageDownAt115200(benchmark::State& state) {
    Program* program = Shared();
    if (!program) {
        state.SkipWithError("the program did not start against the simulator");
        return;
    }
    CMemoryEditor& editor = program->Editor();
    if (!editor.EditMode() && !editor.EnterEditMode(0)) {
        state.SkipWithError("edit mode did not start");
        return;
    }
    for (auto _ : state) {
        // Back to the first page at the end of the window, outside the timing.
        if (editor.PageBase() + 2 * CMemoryEditor::kPageSize >
            std::min(editor.FittedRamLimit(), kPagesCycled * CMemoryEditor::kPageSize)) {
            state.PauseTiming();
            editor.ChangePage(0);
            state.ResumeTiming();
        }
        editor.OnKeyDown(EditorKey::PageDown, false);
        if (!editor.PageReadable() || !program->host->running()) {
            state.SkipWithError(editor.PageProblem().c_str());
            return;
        }
    }
}
BENCHMARK(BM_PageDownAt115200)->Unit(benchmark::kMillisecond)->Iterations(BenchSize(40));

// A page as the editor fetches it, with nothing between the bytes: the binary
// format, the page's first and last address, then the upload of its 256 bytes
// and the closing status.
void BM_PageOnTheWire(benchmark::State& state) {
    sim::Options options;
    options.model = "VESPERA";
    options.baud = kBaud;
    std::string error;
    std::unique_ptr<sim::CPtyHost> host = sim::StartInProcess(options, &error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return;
    }
    CPosixSystem system;
    CSilentUserInterface ui;
    // COM2: the program holds COM1.
    CSerialTestLink link(system, 1, host->slavePath());
    if (link.SendIoFormat(&ui, "D") != kSuccess || link.SendOffset(&ui, "0") != kSuccess) {
        state.SkipWithError("the simulator did not take the format and offset");
        return;
    }
    CPosixSerialPort& port = link.Port();
    const uint8_t upload[] = {'O', '\r'};
    uint32_t page = 0;
    for (auto _ : state) {
        const uint32_t base = page++ % kPagesCycled * CMemoryEditor::kPageSize;
        std::string reply;
        const bool whole =
            ExchangeRaw(port, system, "S1 D\r") &&
            ExchangeRaw(port, system, "SR " + HexText(base) + "\r") &&
            ExchangeRaw(port, system,
                        "SE " + HexText(base + CMemoryEditor::kPageSize - 1) + "\r") &&
            WriteRaw(port, system, upload, sizeof upload) &&
            ReadRawReply(port, CMemoryEditor::kPageSize + 1, reply) && Confirmed(reply) &&
            reply.size() == CMemoryEditor::kPageSize + CUploadFraming::kClosingLength;
        if (!whole || !host->running()) {
            state.SkipWithError("the page did not arrive whole");
            return;
        }
    }
}
BENCHMARK(BM_PageOnTheWire)->Unit(benchmark::kMillisecond)->Iterations(BenchSize(40));

// The grid's rows as plain text: one drawText a row, in the view's font and
// cell height, on the view's background.
class CPlainGrid : public QWidget {
public:
    CPlainGrid(const CMemoryEditor& editor, const CMemoryEditorView& view) : m_editor(editor) {
        setFont(view.font());
        m_cellHeight = view.CellHeight();
        resize(view.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::WindowText));
        const int ascent = fontMetrics().ascent();
        for (int row = 0; row < CMemoryEditor::kRows; ++row)
            painter.drawText(QPoint(0, row * m_cellHeight + ascent),
                             QString::fromStdString(m_editor.RowText(row)));
    }

private:
    const CMemoryEditor& m_editor;
    int m_cellHeight = 1;
};

// The view with the editor in edit mode on its page, shown offscreen; null
// with the benchmark failed when edit mode does not start.
std::unique_ptr<CMemoryEditorView> ShownView(benchmark::State& state) {
    Program* program = Shared();
    if (!program || (!program->Editor().EditMode() && !program->Editor().EnterEditMode(0))) {
        state.SkipWithError("edit mode did not start");
        return nullptr;
    }
    auto view = std::make_unique<CMemoryEditorView>(program->Editor(), program->app->Document());
    view->resize(view->CellWidth() * CMemoryEditor::kColumns + 20,
                 view->CellHeight() * CMemoryEditor::kRows + 20);
    view->EditModeChanged();
    view->show();
    QApplication::processEvents();
    return view;
}

void BM_RepaintPlainText(benchmark::State& state) {
    std::unique_ptr<CMemoryEditorView> view = ShownView(state);
    if (!view)
        return;
    CPlainGrid grid(Shared()->Editor(), *view);
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        grid.repaint();
    }
    grid.hide();
    view->hide();
    Shared()->Editor().SetView(nullptr);
}
BENCHMARK(BM_RepaintPlainText)->Unit(benchmark::kMicrosecond);

void BM_RepaintFullGrid(benchmark::State& state) {
    std::unique_ptr<CMemoryEditorView> view = ShownView(state);
    if (!view)
        return;
    for (auto _ : state) {
        view->viewport()->repaint();
    }
    state.counters["cells"] = CMemoryEditor::kColumns * CMemoryEditor::kRows;
    view->hide();
    Shared()->Editor().SetView(nullptr);
}
BENCHMARK(BM_RepaintFullGrid)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    return RunWithRatios(argc, argv,
                         {{"BM_PageDownAt115200", "BM_PageOnTheWire", ""},
                          {"BM_RepaintFullGrid", "BM_RepaintPlainText", ""}},
                         {{"BM_RepaintFullGrid", 2e-3}});
}
