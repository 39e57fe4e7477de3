#include "cli/DumpRun.h"

#include <algorithm>
#include <cstring>

#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "app/RellWinDoc.h"
#include "catalogue/Device.h"
#include "common/ExitStatus.h"
#include "common/HexText.h"
#include "editor/EditorDialogs.h"
#include "editor/MemoryEditor.h"

const char* const kDumpUsage =
    "  --dump START:END  print the programmer's RAM from START to END (hex) in the\n"
    "                    memory editor's layout: address, 16 bytes in hex, their\n"
    "                    characters; read page by page as the editor reads them,\n"
    "                    and the programmer left as leaving the editor leaves it\n";

const char* const kDumpExitStatus =
    "  4    --dump: a page of the range could not be read (the last line on\n"
    "       standard error says which and why)\n";

int ParseDumpOption(int argc, char** argv, int& i, std::optional<CDumpRange>& range,
                    std::string& problem) {
    if (std::strcmp(argv[i], "--dump") != 0)
        return 0;
    if (i + 1 >= argc) {
        problem = "option '--dump' needs a value";
        return -1;
    }
    const std::string value = argv[++i];
    const size_t colon = value.find(':');
    const std::string start = value.substr(0, colon);
    const std::string end = colon == std::string::npos ? "" : value.substr(colon + 1);
    if (colon == std::string::npos || !IsHexDigits(start) || !IsHexDigits(end) ||
        start.size() > 8 || end.size() > 8) {
        problem = "--dump needs START:END, two addresses of up to 8 hex digits ('" + value + "')";
        return -1;
    }
    CDumpRange parsed{HexTextValue(start), HexTextValue(end)};
    if (parsed.end < parsed.start) {
        problem = "--dump: END " + end + " is below START " + start;
        return -1;
    }
    range = parsed;
    return 1;
}

int RunDump(CRellWinApp& app, const CDumpRange& range, std::FILE* out, std::FILE* errors) {
    CMainFrame& frame = app.MainFrame();
    const CDeviceContext& context = app.Document().context;
    if (!context.deviceSelected || !context.currentDevice ||
        context.currentDevice->kind == DeviceKind::Pld) {
        std::fprintf(errors, "vantor-batch: --dump needs a selected device that is not a PLD\n");
        return kExitFailure;
    }
    CMemoryEditor& editor = frame.MemoryEditor();
    if (!editor.EnterEditMode(range.start & ~0xFFu)) {
        std::fprintf(errors, "vantor-batch: --dump: the memory editor cannot start\n");
        return kExitFailure;
    }
    int status = kExitSuccess;
    const uint32_t last = editor.FittedRamLimit() == 0 ? 0xFF : editor.FittedRamLimit();
    if (range.end > last) {
        std::fprintf(errors,
                     "vantor-batch: --dump: END %08X is past the programmer's RAM, which ends "
                     "at %08X\n",
                     range.end, last);
        status = kExitFailure;
    }
    for (uint64_t base = range.start & ~0xFFu; status == kExitSuccess && base <= range.end;
         base += CMemoryEditor::kPageSize) {
        if (editor.PageBase() != base)
            editor.ChangePage(static_cast<uint32_t>(base));
        if (!editor.PageReadable()) {
            std::fprintf(errors, "vantor-batch: --dump: page %08llX: %s\n",
                         static_cast<unsigned long long>(base), editor.PageProblem().c_str());
            status = kExitDeviceFailed;
            break;
        }
        std::fprintf(out, "%s\n%s\n", CMemoryEditor::HeaderRow().c_str(),
                     CMemoryEditor::RuleRow().c_str());
        for (uint64_t row = base; row < base + CMemoryEditor::kPageSize; row += 16) {
            if (row + 15 < range.start || row > range.end)
                continue;
            const int first = static_cast<int>(std::max<uint64_t>(row, range.start) - row);
            const int stop = static_cast<int>(std::min<uint64_t>(row + 15, range.end) - row);
            std::string line = CMemoryEditor::ByteRow(static_cast<uint32_t>(row),
                                                      editor.Page().data() + (row - base), first,
                                                      stop - first + 1);
            line.erase(line.find_last_not_of(' ') + 1);
            std::fprintf(out, "%s\n", line.c_str());
        }
    }
    std::fflush(out);
    editor.LeaveEditMode();
    return status;
}
