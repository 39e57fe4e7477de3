/*
 * Checks a START:END value and prints that part of the programmer's RAM through a write function
 * the caller supplies. The parsed range goes on to the dump, which drives the memory editor: enter
 * edit mode, step from page to page, format the wanted rows, leave edit mode. Problems come back
 * as text, with an exit status from the dump, so the caller decides where they are shown.
 */
#include "cli/DumpRun.h"

#include <algorithm>
#include <cstring>

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/RunOptions.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "common/ExitStatus.h"
#include "common/HexText.h"
#include "editor/EditorDialogs.h"
#include "editor/MemoryEditor.h"
#include "resources/StringTable.h"

const char* const kDumpHelp =
    "print the programmer's RAM from START to END (hex) in the\n"
    "memory editor's layout: address, 16 bytes in hex, their\n"
    "characters; read page by page as the editor reads them,\n"
    "and the programmer left as leaving the editor leaves it;\n"
    "standard output then holds only this";

std::string ParseDumpRange(const std::string& value, std::optional<CDumpRange>& range) {
    const size_t colon = value.find(':');
    const std::string start = value.substr(0, colon);
    const std::string end = colon == std::string::npos ? "" : value.substr(colon + 1);
    // Eight hex digits are the most a 32-bit address holds, so longer text is refused before it is
    // converted. Both addresses are inclusive: 1F0:20F covers 0x1F0 to 0x20F, 32 bytes, and two
    // equal addresses give one byte.
    if (colon == std::string::npos || !IsHexDigits(start) || !IsHexDigits(end) ||
        start.size() > 8 || end.size() > 8)
        return "--dump needs START:END, two addresses of up to 8 hex digits ('" +
               EscapedField(value) + "')";
    const CDumpRange parsed{HexTextValue(start), HexTextValue(end)};
    if (parsed.end < parsed.start)
        return "--dump: END " + end + " is below START " + start;
    range = parsed;
    return "";
}

int RunDump(CApplication& app, const CDumpRange& range,
            const std::function<bool(const std::string&)>& write, std::string& reason) {
    CMainFrame& frame = app.MainFrame();
    const CDeviceContext& context = app.Document().context;
    if (!context.deviceSelected || !context.currentDevice ||
        context.currentDevice->kind == DeviceKind::Pld) {
        reason = "--dump needs a selected device that is not a PLD";
        return kExitFailure;
    }
    CMemoryEditor& editor = frame.MemoryEditor();
    if (!editor.EnterEditMode(range.start & ~0xFFu)) {
        reason = "--dump: the memory editor cannot start";
        return kExitFailure;
    }
    int status = kExitSuccess;
    const uint32_t last = editor.FittedRamLimit() == 0 ? 0xFF : editor.FittedRamLimit();
    // In a parsed range START is not above END, so checking END covers both. It comes before the
    // first page, so a range that runs too far prints nothing.
    if (range.end > last) {
        reason = FormatText("--dump: END %08X is past the programmer's RAM, which ends at %08X",
                            range.end, last);
        status = kExitFailure;
    }
    // The counter has 64 bits because END may be FFFFFFFF: after page FFFFFF00 a 32-bit one would
    // wrap to 0 and the loop would not end.
    for (uint64_t base = range.start & ~0xFFu; status == kExitSuccess && base <= range.end;
         base += CMemoryEditor::kPageSize) {
        if (editor.PageBase() != base)
            editor.ChangePage(static_cast<uint32_t>(base));
        if (!editor.PageReadable()) {
            reason = FormatText("--dump: page %08llX: %s", static_cast<unsigned long long>(base),
                                editor.PageProblem().c_str());
            status = kExitFailure;
            break;
        }
        std::string text = CMemoryEditor::HeaderRow() + "\n" + CMemoryEditor::RuleRow() + "\n";
        for (uint64_t row = base; row < base + CMemoryEditor::kPageSize; row += 16) {
            if (row + 15 < range.start || row > range.end)
                continue;
            // First and last wanted column of the row. For 1F4:205, row 1F0 gets first 4 and stop
            // 15, so 12 bytes; row 200 gets 0 and 5, so 6 bytes.
            const int first = static_cast<int>(std::max<uint64_t>(row, range.start) - row);
            const int stop = static_cast<int>(std::min<uint64_t>(row + 15, range.end) - row);
            std::string line = CMemoryEditor::ByteRow(static_cast<uint32_t>(row),
                                                      editor.Page().data() + (row - base), first,
                                                      stop - first + 1);
            line.erase(line.find_last_not_of(' ') + 1);
            text += line + "\n";
        }
        // A reader that left (| head) ends the dump; the run says why itself.
        if (!write(text))
            break;
    }
    // Failures after EnterEditMode set status and fall through to here instead of returning, so
    // edit mode is left on those paths too.
    editor.LeaveEditMode();
    return status;
}
