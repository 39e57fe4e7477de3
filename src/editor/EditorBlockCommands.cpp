// The memory editor's block commands: go to an address, fill, block move (on the
// programmer or through a file on the PC) and the keypad.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "catalogue/DeviceContext.h"
#include "catalogue/ResultDlg.h"
#include "common/HexText.h"
#include "common/System.h"
#include "common/UserInterface.h"
#include "editor/EditorDialogs.h"
#include "editor/EditorScopes.h"
#include "editor/KeypadDlg.h"
#include "editor/MemoryEditor.h"
#include "editor/MoveTempFile.h"
#include "link/ProgrammerLink.h"
#include "link/ReceiveFile.h"
#include "resources/StringTable.h"

using editor_parts::CBusyScope;
using editor_parts::kPageMask;

namespace {

// Both legs of a move through the PC select this format, so that the file the first leg writes is
// one the second can send back.
constexpr const char* kSRecordFormat = "5";

// The one wait box of both block moves, on the programmer and through the PC.
CWaitBox BlockMoveWait() {
    return {WaitDlg::kBlockMove, "Block Move", "Moving Data"};
}

}  // namespace

// Shows the page at base, keeping the offset within it. The old page is saved before m_pageBase
// moves; when that fails, the base stays and the caller gets false.
bool CMemoryEditor::ChangePage(uint32_t base) {
    if (!SaveChangedPage())
        return false;
    m_pageBase = base;
    FetchPage();
    // Added in 64 bits, so that a page near the top of the 32-bit range cannot wrap to a low
    // address.
    SetAddressBox(uint64_t{m_pageBase} + static_cast<uint64_t>(m_offset));
    if (m_view) {
        m_view->InvalidatePage();
        m_view->PlaceCaret();
    }
    return true;
}

void CMemoryEditor::OnGoto() {
    if (!m_editMode)
        return;
    CGotoDlg dialog;
    if (Ui().RunModal(dialog) != IDOK)
        return;
    const uint32_t address = dialog.address;
    const uint32_t base = address & kPageMask;
    // The page is tested, not the address: an address past the limit but on the limit's own page
    // is let through and brought back to the limit below. As base is then no greater than either
    // value, the offset cannot be negative.
    if (base > ShownLimit()) {
        Ui().MessageBox("Attempt to go past RAMSIZE", "", MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    // On the same page only the cursor moves, so neither the busy scope nor a page read is needed.
    if (base != m_pageBase) {
        CBusyScope busy(m_env.busy);
        if (!busy.Entered() || !ChangePage(base))
            return;
    }
    // The cursor lands on the address typed, not on the old offset in the new page.
    m_offset = static_cast<int64_t>(std::min(address, ShownLimit()) - base);
    m_nibble = 0;
    // ChangePage showed the new page with the old offset; the box is set again now that the offset
    // is final.
    SetAddressBox(uint64_t{m_pageBase} + static_cast<uint64_t>(m_offset));
    if (m_view)
        m_view->PlaceCaret();
}

void CMemoryEditor::OnFill() {
    if (!m_editMode)
        return;
    CFillDlg dialog(ShownLimit());
    if (Ui().RunModal(dialog) != IDOK)
        return;
    CBusyScope busy(m_env.busy);
    if (!busy.Entered())
        return;
    // Bytes typed on the page and not covered by the fill must survive it: the
    // page is read back from the programmer afterwards.
    if (!SaveChangedPage())
        return;
    CProgrammerLink& link = Link();
    CUserInterface& ui = Ui();
    StatusCode status;
    if (dialog.entireRam) {
        {
            // The inner block takes the wait box down before a failure is reported.
            CWaitBoxGuard wait(ui, {WaitDlg::kLoad, "Unprogram State", "Updating"});
            status = link.FillUnprogrammed(&ui);
        }
        // Told, not silent: the page is read again either way, since a failed
        // fill may have changed part of the RAM.
        if (status != kSuccess)
            ShowResult(ui, status, kCaptionError);
    } else {
        // The fill works on the range set here. A refused start leaves the stop unsent and no fill
        // is begun.
        if (link.SendRamStart(&ui, dialog.start) != kSuccess ||
            link.SendRamStop(&ui, dialog.end) != kSuccess)
            return;
        {
            CWaitBoxGuard wait(ui, {WaitDlg::kLoad, "Fill Ram", "Updating"});
            status = link.Fill(&ui, dialog.pattern);
        }
        // After a communication error the page is not read again over the same line, only redrawn.
        // Other failures are reported and go on to the read below.
        if (status == kCommError) {
            ui.MessageBox("Com Error", "Programmer Fill", MsgButtons::Ok, MsgIcon::Error);
            if (m_view)
                m_view->InvalidatePage();
            return;
        }
        if (status != kSuccess)
            ShowResult(ui, status, kCaptionError);
    }
    FetchPage();
    if (m_view)
        m_view->InvalidatePage();
}

void CMemoryEditor::OnBlockMove() {
    if (!m_editMode)
        return;
    CBusyScope busy(m_env.busy);
    if (!busy.Entered())
        return;
    // Saved before the dialog opens, so that bytes typed on the page are in the programmer's RAM
    // when the block is moved.
    if (!SaveChangedPage())
        return;
    CBlockMoveDlg dialog(ShownLimit());
    if (Ui().RunModal(dialog) != IDOK)
        return;
    CProgrammerLink& link = Link();
    CUserInterface& ui = Ui();
    // The last address is inclusive: start 0x100 and size 0x20 give 0x11F. The size must be at
    // least 1.
    const uint32_t last = dialog.start + (dialog.size - 1);
    // The destination goes first because its answer chooses the route: kNotSupported means that
    // the block must travel through a file on the PC. The busy scope stays held during that route
    // too.
    const StatusCode destination = link.SendDestination(&ui, dialog.destination);
    if (destination == kNotSupported) {
        PcSideMove(dialog.start, dialog.destination, dialog.size);
        return;
    }
    if (destination != kSuccess || link.SendRamStart(&ui, dialog.start) != kSuccess ||
        link.SendRamStop(&ui, last) != kSuccess)
        return;
    {
        CWaitBoxGuard wait(ui, BlockMoveWait());
        if (link.BlockMove(&ui) != kSuccess)
            ui.MessageBox("Memory Not Moved", "Error", MsgButtons::Ok, MsgIcon::Error);
        // The range was narrowed to the block for the move. The full limits are put back whether
        // or not the move succeeded, before the page is read.
        const CMemoryLimits& limits = m_env.context.limits;
        link.SendRamStart(&ui, limits.RamStart());
        link.SendRamStop(&ui, limits.RamStop());
        FetchPage();
    }
    if (m_view)
        m_view->InvalidatePage();
}

// Receives the block into a temporary file, then sends that file back under a different offset so
// that it lands at the destination. True only when the second transfer succeeded.
bool CMemoryEditor::PcSideMove(uint32_t start, uint32_t destination, uint32_t size) {
    CProgrammerLink& link = Link();
    CUserInterface& ui = Ui();
    const std::string directory = CMoveTempFile::Directory();
    // In 64 bits: a disk of more than 4 GB must not wrap to a small figure.
    const std::optional<uint64_t> free = m_env.system.FreeDiskSpace(directory);
    // Needs more than three bytes of disk for each byte moved: a block of 65536 bytes is refused
    // at 196608 free and accepted at 196609. When the free space cannot be found out, the move is
    // tried anyway.
    if (free && *free <= 3 * uint64_t{size}) {
        ui.MessageBox("Insufficient Disk Space", "Error", MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    const uint32_t last = start + (size - 1);
    const uint32_t lastDestination = destination + (size - 1);
    // The S-records carry their RAM addresses; the programmer adds the offset on
    // the way out and takes it off on the way in, so the two offsets differ by
    // the distance moved, and neither is negative.
    const uint32_t outOffset = destination > start ? destination - start : 0;
    // Moving 0x100 to 0x300 sends offset 0x200 on the way out and 0 on the way in; moving 0x300 to
    // 0x100 sends 0 and then 0x200.
    const uint32_t inOffset = destination > start ? 0 : start - destination;
    if (link.SendIoFormat(&ui, kSRecordFormat) != kSuccess ||
        link.SendRamStart(&ui, start) != kSuccess || link.SendRamStop(&ui, last) != kSuccess ||
        link.SendOffset(&ui, HexText(outOffset)) != kSuccess)
        return false;
    // Reached only when the programmer accepted the offset, so the flag follows what it now holds.
    m_offsetCleared = outOffset == 0;

    // Lives to the end of the function: the box covers both transfers and comes down on every
    // return.
    CWaitBoxGuard wait(ui, BlockMoveWait());
    CMoveTempFile file;
    if (!file.Create(directory)) {
        if (file.Error() == EEXIST)
            ui.MessageBox("Cannot create a unique filename\n", "Block Move", MsgButtons::Ok,
                          MsgIcon::Error);
        else
            ui.MessageBox(FormatText("File %s could not be opened\nError %d", file.Path().c_str(),
                                     file.Error()),
                          "", MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    // Creating the file settled its name; it is closed here because the receiver opens the same
    // path for itself.
    if (!file.Close()) {
        ui.MessageBox(
            FormatText("File %s could not be written\nError %d", file.Path().c_str(), file.Error()),
            "Block Move", MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    CReceiveFile movedOut;
    if (const int error = movedOut.Open(file.Path()); error != 0) {
        ui.MessageBox(
            FormatText("File %s could not be opened\nError %d", file.Path().c_str(), error), "",
            MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    const StatusCode received = link.ReceiveToFile(&ui, movedOut, CReceiveRequest{});
    if (received != kSuccess) {
        // Half a move is of no use to anyone: nothing of it stays behind.
        if (!movedOut.PartialPath().empty())
            ::unlink(movedOut.PartialPath().c_str());
        // kTransferError has two causes. A recorded write error points to the disk and is reported
        // with its number; without one the fault is put down to the line.
        if (received == kTransferError && movedOut.WriteError() != 0)
            ui.MessageBox(FormatText("File %s could not be written\nError %d", file.Path().c_str(),
                                     movedOut.WriteError()),
                          "Block Move", MsgButtons::Ok, MsgIcon::Error);
        else if (received == kCommError || received == kTransferError)
            ui.MessageBox("Block Move Comm Error\nMemory Not Moved", "Error", MsgButtons::Ok,
                          MsgIcon::Error);
        else
            ui.MessageBox("Memory Not Moved", "Error", MsgButtons::Ok, MsgIcon::Error);
        return false;
    }

    bool moved = false;
    // The second leg sets the range again, now at the destination: 0x300 with size 0x20 runs to
    // 0x31F. If a step is refused, the download is skipped but the restoring below still runs.
    if (link.SendIoFormat(&ui, kSRecordFormat) == kSuccess &&
        link.SendRamStart(&ui, destination) == kSuccess &&
        link.SendRamStop(&ui, lastDestination) == kSuccess &&
        link.SendOffset(&ui, HexText(inOffset)) == kSuccess) {
        m_offsetCleared = inOffset == 0;
        // Without a download callback the move counts as failed, and the person is told so.
        const StatusCode status =
            m_env.downloadFile ? m_env.downloadFile(file.Path()) : kNotSupported;
        moved = status == kSuccess;
        if (!moved)
            ui.MessageBox("Memory Not Moved", "Error", MsgButtons::Ok, MsgIcon::Error);
    }
    // From here on success and failure share one path: the range, device start and offset used for
    // the move must not stay set for later commands.
    const CMemoryLimits& limits = m_env.context.limits;
    link.SendRamStart(&ui, limits.RamStart());
    link.SendRamStop(&ui, limits.RamStop());
    link.SendDeviceStart(&ui, limits.DeviceStart());
    m_offsetCleared = link.SendOffset(&ui, "0") == kSuccess;
    // Read even after a failed download, which may have written part of the block.
    FetchPage();
    if (m_view)
        m_view->InvalidatePage();
    return moved;
}

void CMemoryEditor::OnKeypad() {
    // The keypad is already open; a second request while its modal loop runs is ignored.
    if (m_keypad)
        return;
    // The last argument reads the busy count at each call, so the keypad sees commands that begin
    // after it opened.
    CKeypadDlg keypad(m_env.runCommand, m_env.isEnabled, [this] { return m_env.busy != 0; });
    if (m_view)
        m_view->WindowRect(keypad.anchorLeft, keypad.anchorTop, keypad.anchorRight,
                           keypad.anchorBottom);
    m_keypad = &keypad;
    Ui().RunModal(keypad);
    // The keypad is a local object, so the pointer must be cleared before it goes out of scope;
    // this also lets the keypad be opened again.
    m_keypad = nullptr;
    if (m_view)
        m_view->InvalidatePage();
}
