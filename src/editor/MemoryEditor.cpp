/*
 * Edits programmer RAM through a one-page buffer: a page is uploaded, changed in memory by
 * keystrokes and downloaded again when the cursor leaves it or edit mode ends. Key and mouse
 * handlers alter the offset, nibble and area, then PlaceCursor turns that raw position into a
 * valid one and changes page when it must. Two flags steer the transfers: the readable flag bars
 * editing and writing a page that did not arrive whole, and the dirty flag marks changes still to
 * be written. Fetching clears the dirty flag, so a changed page has to go through SaveChangedPage
 * before another one is read.
 */
#include "editor/MemoryEditor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/ResponseLog.h"
#include "common/HexText.h"
#include "common/System.h"
#include "common/UserInterface.h"
#include "editor/EditorScopes.h"
#include "editor/KeypadDlg.h"
#include "link/ProgrammerLink.h"
#include "link/UploadFraming.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

using editor_parts::CBusyScope;
using editor_parts::kPageMask;

namespace {

constexpr const char* kLimitText = "Limiting Address to Fitted Programmer RAM";
// Set before each page transfer; LeaveEditMode also compares the chosen format with it, to skip
// sending a format that is already in force.
constexpr const char* kBinaryFormat = "D";

// Ties the progress display to a scope, so that the early returns in the transfers still hide it.
// Copying is barred because each copy would hide it once more.
class CProgressScope {
public:
    CProgressScope(CUserInterface& ui, ProgressMode mode) : m_ui(ui) { m_ui.ShowProgress(mode); }
    ~CProgressScope() { m_ui.HideProgress(); }
    CProgressScope(const CProgressScope&) = delete;
    CProgressScope& operator=(const CProgressScope&) = delete;

private:
    CUserInterface& m_ui;
};

// Keeps the text column to printable ASCII, one cell per byte: 0x41 gives A, while 0x0A, 0x7F and
// 0xE9 give a dot.
char Printable(uint8_t byte) {
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
}

// Pads with zeros, so 0x1F00 gives 00001F00; the row layout counts on the eight digits.
std::string Address8(uint64_t address) {
    return FormatText("%.8lX", static_cast<unsigned long>(address));
}

}  // namespace

// The environment is copied, but its references still point at the main window's objects, which
// must therefore outlive the editor.
CMemoryEditor::CMemoryEditor(const CEditorEnvironment& environment) : m_env(environment) {}

// Writes nothing back: a changed page is lost unless LeaveEditMode ran first.
CMemoryEditor::~CMemoryEditor() = default;

// With an unknown size the limit becomes 0xFF, which keeps page 0 open for editing and every
// address beyond it out of reach.
uint32_t CMemoryEditor::ShownLimit() const {
    return m_fittedLimit == 0 ? kPageSize - 1 : m_fittedLimit;
}

// --- layout ----------------------------------------------------------------------------

std::string CMemoryEditor::HeaderRow() {
    return "Address   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F   0123456789ABCDEF";
}

std::string CMemoryEditor::RuleRow() {
    return std::string(75, '-');
}

// Builds the string from column 1, so each width is a grid column less one: hex starts at index
// 10, text at index 59, and the whole is 75 characters. The bytes pointer stands for cell 0 of the
// row whatever first is: first 4 and present 3 show bytes[4] to bytes[6] in their own cells.
std::string CMemoryEditor::ByteRow(uint32_t address, const uint8_t* bytes, int first, int present) {
    std::string row = Address8(address);
    row.resize(kHexColumn - kAddressColumn, ' ');
    std::string text(kRowBytes, ' ');
    for (int i = 0; i < kRowBytes; ++i) {
        const bool shown = i >= first && i < first + present;
        row += shown ? FormatText("%02X", bytes[i]) : std::string("  ");
        if (i + 1 < kRowBytes)
            row += ' ';
        if (shown)
            text[static_cast<size_t>(i)] = Printable(bytes[i]);
    }
    row.resize(kAsciiColumn - kAddressColumn, ' ');
    return row + text;
}

std::string CMemoryEditor::RowText(int row) const {
    if (row == 3)
        return HeaderRow();
    if (row == 4)
        return RuleRow();
    if (row >= kFirstByteRow && row < kFirstByteRow + 16) {
        const int line = row - kFirstByteRow;
        const uint32_t address = m_pageBase + static_cast<uint32_t>(line * kRowBytes);
        // Question marks take exactly the cells of real bytes, so the columns stay aligned and
        // stale buffer contents are not taken for RAM.
        if (!m_readable) {
            std::string unread = Address8(address);
            unread.resize(kHexColumn - kAddressColumn, ' ');
            for (int i = 0; i < kRowBytes; ++i)
                unread += i + 1 < kRowBytes ? "?? " : "??";
            unread.resize(kAsciiColumn - kAddressColumn, ' ');
            return unread + std::string(kRowBytes, '?');
        }
        return ByteRow(address, m_page.data() + line * kRowBytes, 0, kRowBytes);
    }
    const CMemoryLimits& limits = m_env.context.limits;
    switch (row) {
        case kCurrentAddressRow:
            return "Current Address: ";
        case 24:
            return FormatText("Device Start:    %.8lX",
                              static_cast<unsigned long>(limits.DeviceStart()));
        case 26:
            return FormatText("Device Stop:     %.8lX",
                              static_cast<unsigned long>(limits.RamStop()));
        case 28:
            // Shows the size as reported, so an unknown size reads 00000000 here although the
            // editor then works up to 0xFF.
            return FormatText("Programmer RAM:  %.8lX", static_cast<unsigned long>(m_fittedLimit));
        default:
            return {};
    }
}

// Each byte takes three columns in the hex area, two digits and a blank. Offset 0x25 with nibble 1
// lies in row 5 + 2 = 7 and column 11 + 15 + 1 = 27. The offset is clamped because a key may have
// moved it off the page before PlaceCursor has run.
void CMemoryEditor::CursorCell(int& column, int& row) const {
    const int offset = static_cast<int>(std::clamp<int64_t>(m_offset, 0, kPageSize - 1));
    row = kFirstByteRow + offset / kRowBytes;
    if (m_area == kAsciiArea)
        column = kAsciiColumn + offset % kRowBytes;
    else
        column = kHexColumn + 3 * (offset % kRowBytes) + m_nibble;
}

// --- edit mode ---------------------------------------------------------------------

void CMemoryEditor::OnEditMemory() {
    const CDeviceContext& context = m_env.context;
    const CProgrammerLink& link = Link();
    const bool ready = link.Connected() && !link.AwaitingReply();
    // The same conditions as the menu item's, for the callers that have no menu.
    if (m_editMode || context.editMode || !context.deviceSelected || !context.currentDevice ||
        context.currentDevice->kind == DeviceKind::Pld || !ready || m_env.busy) {
        Ui().Beep(BeepKind::Simple);
        return;
    }
    // The layout has to be kept before the settings are saved, and the edit layout shown after the
    // page is there. Everything that can refuse was tested above, before the window is touched.
    if (m_frameWindow)
        m_frameWindow->BeginEditLayout();
    if (m_env.saveSettings)
        m_env.saveSettings();
    EnterEditMode(m_pageBase);
    if (m_frameWindow)
        m_frameWindow->ShowEditLayout();
    Ui().RefreshViews();
    if (m_view)
        m_view->FocusView();
}

// Returns true even when the first page cannot be read: edit mode then begins on an unreadable
// page. When edit mode is already on, base is ignored.
bool CMemoryEditor::EnterEditMode(uint32_t base) {
    if (m_editMode)
        return true;
    CBusyScope busy(m_env.busy);
    if (!busy.Entered())
        return false;
    m_fittedLimit = m_env.programmerRamSize ? m_env.programmerRamSize() : 0;
    // Both flags change together, since OnUpdate copies the context's flag over the editor's own.
    m_env.context.editMode = 1;
    m_editMode = true;
    m_offsetCleared = false;
    // Keeps the page within the fitted RAM: base 0x40000 with limit 0x1FFFF gives 0x1FF00. The
    // limit must have been read before this.
    m_pageBase = std::min(base, ShownLimit()) & kPageMask;
    m_offset = std::clamp<int64_t>(m_offset, 0, kPageSize - 1);
    m_area = kHexArea;
    SetAddressBox(uint64_t{m_pageBase} + static_cast<uint64_t>(m_offset));
    FetchPage();
    Remember();
    if (m_view) {
        m_view->EditModeChanged();
        m_view->InvalidatePage();
    }
    return true;
}

void CMemoryEditor::OnExitEdit() {
    LeaveEditMode();
}

bool CMemoryEditor::LeaveEditMode() {
    if (!m_editMode)
        return true;
    {
        // The inner block ends the busy state before the window's layout is restored and the views
        // refresh, so commands are no longer held off by then.
        CBusyScope busy(m_env.busy);
        if (!busy.Entered()) {
            Ui().Beep(BeepKind::Simple);
            return false;
        }
        // Must come first: the write needs the page's own format and range, which the steps below
        // replace. A refusal leaves edit mode as it was.
        if (!SaveChangedPage())
            return false;
        m_editMode = false;
        m_env.context.editMode = 0;
        // Each page transfer narrowed the programmer's RAM start and stop to 256 bytes; this sends
        // the device's own limits again.
        if (m_env.applyLimits)
            m_env.applyLimits(m_env.context.limits);
        // The pages went over in binary; the transfers that follow find the
        // programmer in the format the person chose.
        if (m_env.context.ioFormats) {
            const std::string code = m_env.context.ioFormats->CurrentCode();
            if (!code.empty() && code != kBinaryFormat)
                Link().SendIoFormat(&Ui(), code);
        }
    }
    if (m_frameWindow)
        m_frameWindow->EndEditLayout();
    if (m_view)
        m_view->EditModeChanged();
    Ui().RefreshViews();
    return true;
}

// --- page transfers ----------------------------------------------------------------

StatusCode CMemoryEditor::SetUpPageTransfer() {
    CProgrammerLink& link = Link();
    CUserInterface* ui = &Ui();
    // A refusal does not stop the others, as a page transfer always sent all of
    // them; a programmer that does not answer at all would only make each of the
    // rest wait out its time-out too.
    StatusCode first = kSuccess;
    bool silent = false;
    // Runs one command and keeps the first failure as the overall result. If RAM start is refused,
    // RAM stop is still sent and the start's status is returned. After kCommError the rest are not
    // sent and count as failed.
    const auto send = [&](const std::function<StatusCode()>& command) {
        if (silent)
            return kCommError;
        const StatusCode status = command();
        silent = status == kCommError;
        if (first == kSuccess)
            first = status;
        return status;
    };
    send([&] { return link.SendIoFormat(ui, kBinaryFormat); });
    send([&] { return link.SendRamStart(ui, m_pageBase); });
    // The stop address is inclusive: page 0x1F00 ends at 0x1FFF.
    send([&] { return link.SendRamStop(ui, m_pageBase + (kPageSize - 1)); });
    // An offset left by an earlier transfer would move every page the editor
    // reads and writes.
    if (!m_offsetCleared)
        m_offsetCleared = send([&] { return link.SendOffset(ui, "0"); }) == kSuccess;
    return first;
}

bool CMemoryEditor::FetchPage() {
    CProgressScope progress(Ui(), ProgressMode::Receive);
    // From here on earlier edits count as gone, even if the read fails.
    m_dirty = false;
    const StatusCode setUp = SetUpPageTransfer();
    if (setUp != kSuccess) {
        // What is in the buffer belongs to another page: it must not be shown
        // or written back under this one.
        m_readable = false;
        m_problem = "Page not read: " + LoadString(setUp);
        return false;
    }
    CProgrammerLink& link = Link();
    uint8_t buffer[kPageSize];
    const StatusCode status = link.UploadBlock(&Ui(), buffer, kPageSize);
    const size_t arrived = status == kSuccess ? link.ResponseLength() : 0;
    // The length is tested first, so the comparison never reads past what arrived. A page counts
    // as whole when all 256 bytes came and the closing sequence follows them; the bytes alone are
    // not enough.
    const bool whole = arrived >= kPageSize + CUploadFraming::kClosingLength &&
                       std::memcmp(link.Response() + kPageSize, CUploadFraming::kClosing,
                                   CUploadFraming::kClosingLength) == 0;
    std::memcpy(m_page.data(), buffer, kPageSize);
    m_readable = whole;
    if (whole) {
        m_problem.clear();
    } else if (arrived < kPageSize) {
        m_problem = FormatText("Page not read: %zu of its %u bytes arrived", arrived, kPageSize);
    } else {
        m_problem = "Page not read: the programmer did not confirm it";
    }
    return whole;
}

bool CMemoryEditor::WriteBackPage() {
    // A page that never arrived whole holds no data of the programmer's.
    if (!m_readable)
        return false;
    CProgressScope progress(Ui(), ProgressMode::Send);
    StatusCode status = SetUpPageTransfer();
    // Sent only after a complete setup; otherwise the data could land in the range of another
    // page.
    if (status == kSuccess)
        status = Link().DownloadBlock(&Ui(), m_page.data(), kPageSize);
    // The dirty flag stays set on failure, which lets SaveChangedPage try again, and the problem
    // text goes into its message.
    if (status != kSuccess) {
        m_problem = LoadString(status);
        return false;
    }
    m_dirty = false;
    return true;
}

// Loops until the page is written, discarded or kept. A page without changes returns true at once,
// with no traffic to the programmer.
bool CMemoryEditor::SaveChangedPage() {
    while (m_dirty) {
        if (WriteBackPage())
            return true;
        const std::string text = FormatText(
            "The changed page %.8lX to %.8lX could not be written back to the "
            "programmer:\n%s\n\nRetry writes it again. Ignore discards the changes. "
            "Abort stays on this page with the changes kept.",
            static_cast<unsigned long>(m_pageBase),
            static_cast<unsigned long>(m_pageBase + kPageSize - 1), m_problem.c_str());
        Ui().Beep(BeepKind::Default);
        const int answer =
            Ui().MessageBox(text, "Memory Edit", MsgButtons::AbortRetryIgnore, MsgIcon::Error);
        // Retry counts only with a person present; an automatic answer could otherwise repeat for
        // ever. Without one it ends as Abort does.
        if (answer == IDRETRY && Ui().HasPerson())
            continue;
        if (answer == IDIGNORE) {
            m_dirty = false;
            return true;
        }
        return false;
    }
    return true;
}

// --- cursor --------------------------------------------------------------------------

void CMemoryEditor::SetAddressBox(uint64_t address) {
    m_addressText = Address8(address);
    if (m_view)
        m_view->AddressTextChanged();
}

void CMemoryEditor::LimitMessage() {
    Ui().MessageBox(kLimitText, "", MsgButtons::Ok, MsgIcon::Information);
}

// Called once the cursor is settled on the shown page, so the remembered offset lies within 0 to
// 255.
void CMemoryEditor::Remember() {
    m_rememberedOffset = m_offset;
    m_rememberedNibble = m_nibble;
    m_rememberedArea = m_area;
}

void CMemoryEditor::RestoreRemembered() {
    m_offset = m_rememberedOffset;
    m_nibble = m_rememberedNibble;
    m_area = m_rememberedArea;
}

// The single place where a cursor position becomes valid. It takes the target from the typed
// address or from base plus offset, limits it, changes page if needed, then updates the view and
// remembers the result. Handlers may therefore leave the offset outside the page before calling
// it.
void CMemoryEditor::PlaceCursor(bool redrawCell) {
    if (m_placing)
        return;
    m_placing = true;
    // The message boxes and view calls below can bring the focus back through OnSetFocus, which
    // calls this method again; the flag stops that while the position is half changed. The
    // destructor clears it on the early return too.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_placing};

    const uint32_t limit = ShownLimit();
    int64_t target;
    // The typed address is taken once, and the area becomes hex so that the next call goes by the
    // offset again.
    if (m_area == kAddressBox) {
        m_nibble = 0;
        m_area = kHexArea;
        uint32_t typed = HexTextValue(m_addressText);
        if (typed > limit) {
            LimitMessage();
            typed = limit;
            SetAddressBox(limit);
        }
        target = typed;
        // May lie far outside the page: base 0x1F00 and typed 2345 give 0x445, which the page
        // change below turns into base 0x2300 and offset 0x45.
        m_offset = target - int64_t{m_pageBase};
    } else {
        target = int64_t{m_pageBase} + m_offset;
        // Left from address 0 gives -1, for example; the cursor stays at the first digit of the
        // first byte.
        if (target < 0) {
            Ui().Beep(BeepKind::Default);
            m_offset = 0;
            m_nibble = 0;
            target = 0;
        }
        SetAddressBox(static_cast<uint64_t>(target));
    }

    const int64_t base = m_pageBase;
    if (target < base || target > base + (kPageSize - 1) || m_offset < 0 ||
        m_offset > kPageSize - 1) {
        if (!SaveChangedPage()) {
            // The changes stay, and with them the cursor on their page.
            RestoreRemembered();
            SetAddressBox(uint64_t{m_pageBase} + static_cast<uint64_t>(m_offset));
            if (m_view)
                m_view->PlaceCaret();
            return;
        }
        uint64_t newBase = static_cast<uint64_t>(target) & kPageMask;
        m_offset = target & 0xFF;
        // A page has to end within the limit. With limit 0x1FFFF, PageDown from 0x1FF10 aims at
        // 0x20010, whose page ends at 0x200FF; the cursor goes to 0x1FFFF instead, base 0x1FF00
        // and offset 0xFF. The sum is 64 bits wide so that it cannot wrap near the top of the
        // address range.
        if (uint64_t{limit} < newBase + (kPageSize - 1)) {
            LimitMessage();
            m_nibble = 0;
            newBase = limit & kPageMask;
            m_offset = limit & 0xFF;
            SetAddressBox(newBase + static_cast<uint64_t>(m_offset));
        }
        // Clamped back onto the page already shown, whose changes are written:
        // nothing to read again.
        if (newBase != m_pageBase || !m_readable) {
            m_pageBase = static_cast<uint32_t>(newBase);
            FetchPage();
        }
        if (m_view)
            m_view->InvalidatePage();
    }
    if (m_view) {
        m_view->PlaceCaret();
        if (redrawCell)
            m_view->InvalidateByte(static_cast<int>(m_offset));
    }
    Remember();
}

// Steps by digit in the hex area and by byte in the text area. From the last digit of a page the
// offset becomes 256, and PlaceCursor moves on to the next page, saving this one first.
void CMemoryEditor::MoveRight() {
    if (m_area == kHexArea) {
        if (m_nibble == 0) {
            m_nibble = 1;
        } else {
            m_nibble = 0;
            ++m_offset;
        }
    } else {
        ++m_offset;
    }
    PlaceCursor(false);
}

void CMemoryEditor::OnKeyDown(EditorKey key, bool control) {
    if (!m_editMode)
        return;
    const int64_t address = int64_t{m_pageBase} + m_offset;
    const int64_t limit = ShownLimit();
    switch (key) {
        case EditorKey::Up:
            // An address up to 15 is in the first row of RAM, with no row above it.
            if (address <= 15) {
                Ui().Beep(BeepKind::Default);
                return;
            }
            m_offset -= kRowBytes;
            break;
        case EditorKey::Down:
            // Signed: near address 0 the subtraction must not wrap.
            if (address - 15 >= limit) {
                Ui().Beep(BeepKind::Default);
                return;
            }
            m_offset += kRowBytes;
            break;
        case EditorKey::Left:
            if (m_area == kHexArea && m_nibble == 1) {
                m_nibble = 0;
            } else {
                // Steps back to the low digit of the byte before: offset 5, nibble 0 becomes
                // offset 4, nibble 1.
                if (m_area == kHexArea)
                    m_nibble = 1;
                --m_offset;
            }
            break;
        case EditorKey::Right:
            MoveRight();
            return;
        case EditorKey::PageUp:
            if (m_pageBase == 0) {
                Ui().Beep(BeepKind::Default);
                return;
            }
            m_offset -= kPageSize;
            break;
        case EditorKey::PageDown:
            m_offset += kPageSize;
            break;
        case EditorKey::Home:
            // The offset is relative to the page, so minus the base means address 0; with base
            // 0x300 it is -0x300. Without control the cursor stays on its page.
            m_offset = control ? -int64_t{m_pageBase} : 0;
            break;
        case EditorKey::End:
            m_offset = control ? limit - int64_t{m_pageBase} : kPageSize - 1;
            break;
        case EditorKey::Tab:
            if (m_area == kHexArea) {
                m_area = kAsciiArea;
                break;
            }
            if (m_area == kAsciiArea) {
                m_area = kAddressBox;
                if (m_view)
                    m_view->FocusAddressBox();
                // Returns without PlaceCursor, which would take the address box's text at once and
                // switch back to the hex area.
                return;
            }
            m_area = kHexArea;
            return;
    }
    PlaceCursor(false);
}

void CMemoryEditor::OnChar(uint32_t code) {
    if (!m_editMode || m_offset < 0 || m_offset >= kPageSize)
        return;
    uint8_t& byte = m_page[static_cast<size_t>(m_offset)];
    uint8_t value;
    if (m_area == kHexArea) {
        // The range test has to precede isxdigit, which is undefined for values beyond an unsigned
        // char.
        if (code > 0x7F || !std::isxdigit(static_cast<int>(code)))
            return;
        const uint8_t digit = static_cast<uint8_t>(HexTextValue(std::string(1, char(code))));
        // Replaces one digit and keeps the other: with byte 0x3C, typing A gives 0xAC at nibble 0
        // and 0x3A at nibble 1.
        value = m_nibble == 0 ? static_cast<uint8_t>((digit << 4) | (byte & 0x0F))
                              : static_cast<uint8_t>((byte & 0xF0) | digit);
    } else if (m_area == kAsciiArea) {
        // Tab changes the area in OnKeyDown, so it is not stored as data. Other control characters
        // are stored as their codes.
        if (code == '\t')
            return;
        // One byte per character: a character beyond it has no byte to be.
        if (code > 0xFF) {
            Ui().Beep(BeepKind::Default);
            return;
        }
        value = static_cast<uint8_t>(code);
    } else {
        return;
    }
    if (!m_readable) {
        Ui().Beep(BeepKind::Default);
        return;
    }
    byte = value;
    // Redraws the byte while the offset still points at it. The dirty flag must be set before
    // MoveRight, because a step past offset 255 changes page and would otherwise drop this edit
    // unwritten.
    PlaceCursor(true);
    m_dirty = true;
    MoveRight();
}

void CMemoryEditor::OnLeftButtonUp(int column, int row, bool viewHasFocus) {
    if (!m_editMode)
        return;
    // A click that brings the focus back does not move the cursor as well.
    if (!viewHasFocus) {
        if (m_view)
            m_view->FocusView();
        return;
    }
    // Clicks above the grid count for its first row. The upper bound is one row past the last, so
    // that clicks below the grid can be told apart and ignored.
    row = std::clamp(row, kFirstByteRow, kFirstByteRow + 16);
    if (column < kHexColumn)
        column = kHexColumn;
    else if (column == kAsciiColumn - 1)
        column = kAsciiColumn;
    else if (column > kAsciiColumn + kRowBytes)
        column = kAsciiColumn + kRowBytes;
    if (row > kFirstByteRow + 15)
        return;
    const int line = row - kFirstByteRow;
    if (column <= kHexColumn + 3 * kRowBytes - 2) {
        // Undoes the three-column spacing. Column 14 gives e = 4, then 3: byte 1, nibble 0. Column
        // 15 gives 5, then 4: byte 1, nibble 1. The blank in column 13 gives 3 and selects the
        // high digit of the byte after it.
        int e = column - (kHexColumn - 1);
        if (e % 3 != 0)
            e -= 1;
        m_offset = line * kRowBytes + e / 3;
        m_nibble = e % 3 != 0 ? 1 : 0;
        m_area = kHexArea;
    } else if (column >= kAsciiColumn && column < kAsciiColumn + kRowBytes) {
        m_offset = line * kRowBytes + (column - kAsciiColumn);
        m_area = kAsciiArea;
    } else {
        return;
    }
    PlaceCursor(false);
}

// Coming from the address box, the area is still kAddressBox, so this placing carries out the jump
// to the typed address.
void CMemoryEditor::OnSetFocus() {
    if (m_editMode)
        PlaceCursor(false);
}

// Losing the focus writes nothing; a changed page waits for the next page change or the end of
// edit mode.
void CMemoryEditor::OnKillFocus() {}

void CMemoryEditor::OnAddressBoxFocus() {
    if (m_editMode)
        m_area = kAddressBox;
}

// Takes the box's text without moving the cursor; PlaceCursor reads it later. The view is not
// notified, as the text comes from outside the editor.
void CMemoryEditor::SetAddressText(const std::string& text) {
    std::string upper = text.substr(0, 8);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_addressText = upper;
}

void CMemoryEditor::OnUpdate() {
    if (m_keypad)
        m_keypad->Refresh();
    // The context's flag decides, so edit mode ended elsewhere ends here too, without a
    // write-back.
    m_editMode = m_env.context.editMode != 0;
}

// The handlers hold the editor by reference, so it must live as long as the router can run them.
void RegisterEditorCommands(CCommandRouter& router, CMemoryEditor& editor) {
    router.SetCommand(kCmdEditMemory, [&editor] { editor.OnEditMemory(); });
    router.SetCommand(kCmdExitEdit, [&editor] { editor.OnExitEdit(); });
    router.SetCommand(kCmdGoto, [&editor] { editor.OnGoto(); });
    router.SetCommand(kCmdBlockMove, [&editor] { editor.OnBlockMove(); });
    router.SetCommand(kCmdFill, [&editor] { editor.OnFill(); });
    router.SetCommand(kCmdKeypad, [&editor] { editor.OnKeypad(); });
}
