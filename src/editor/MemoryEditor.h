#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/CommandRouter.h"
#include "resources/MessageIds.h"

class CKeypadDlg;
class CMemoryLimits;
class CProgrammerLink;
class CResponseLog;
class CSystem;
class CUserInterface;
struct CDeviceContext;

// Everything the memory editor works with, lent by the main window. The link is
// asked for each time: Communication Setup may replace it between two pages.
struct CEditorEnvironment {
    CUserInterface& ui;
    CSystem& system;
    CDeviceContext& context;
    CResponseLog& log;
    int& busy;
    std::function<CProgrammerLink&()> link;
    // The programmer's last RAM address as it reports it; 0 when it cannot be read.
    std::function<uint32_t()> programmerRamSize;
    // RAM start, RAM stop and device start on the programmer: 1 when all were taken.
    std::function<int(const CMemoryLimits&)> applyLimits;
    // The settings written, with the window's layout as it stands.
    std::function<void()> saveSettings;
    // The raw download of a PC file (format, range and offset already set), without
    // progress box or pause: the status.
    std::function<StatusCode(const std::string& path)> downloadFile;
    // The keypad's keys: the main window's handler of a command, and whether the
    // one availability table enables it.
    std::function<void(unsigned command)> runCommand;
    std::function<bool(unsigned command)> isEnabled;
};

// What the editor asks of the widget that shows its page. Every call is a
// request to repaint or move something; the widget reads the state back from
// the editor.
class CEditorView {
public:
    virtual ~CEditorView() = default;
    virtual void InvalidatePage() = 0;
    // The two hex cells and the text cell of one byte of the page.
    virtual void InvalidateByte(int offset) = 0;
    virtual void PlaceCaret() = 0;
    virtual void AddressTextChanged() = 0;
    // The address box takes the keyboard focus with its text selected.
    virtual void FocusAddressBox() = 0;
    virtual void FocusView() = 0;
    // Edit mode began or ended: the scroll extent and the address box follow.
    virtual void EditModeChanged() = 0;
    // Where the keypad is placed over: the view's window rectangle on the screen.
    virtual void WindowRect(int& left, int& top, int& right, int& bottom) = 0;
};

// What edit mode asks of the main window: the toolbar, the menus and the panes.
class CEditFrameWindow {
public:
    virtual ~CEditFrameWindow() = default;
    // Before the settings are saved: the docking layout is kept, the toolbar hidden.
    virtual void BeginEditLayout() = 0;
    // The edit menu; the editor fills the window and takes the focus.
    virtual void ShowEditLayout() = 0;
    // The main menu, the docking layout and the saved pane sizes again.
    virtual void EndEditLayout() = 0;
};

// The keys the editor handles; the widget maps its own onto these.
enum class EditorKey { Up, Down, Left, Right, PageUp, PageDown, Home, End, Tab };

// The memory editor without its widget: one 256-byte page of the programmer's
// RAM, the cursor on it, every key and mouse rule, the page transfers and the
// block commands of the edit menu. The page base lasts from one opening of the
// editor to the next.
class CMemoryEditor {
public:
    static constexpr uint32_t kPageSize = 256;
    static constexpr int kRowBytes = 16;
    enum Area { kHexArea = 0, kAsciiArea = 1, kAddressBox = 2 };

    // The cell grid of the view (column 0, row 0 at the top left of the scrolled area).
    static constexpr int kColumns = 79;
    static constexpr int kRows = 30;
    static constexpr int kFirstByteRow = 5;
    static constexpr int kAddressColumn = 1;
    static constexpr int kHexColumn = 11;
    static constexpr int kAsciiColumn = 60;
    static constexpr int kCurrentAddressRow = 22;

    explicit CMemoryEditor(const CEditorEnvironment& environment);
    ~CMemoryEditor();
    CMemoryEditor(const CMemoryEditor&) = delete;
    CMemoryEditor& operator=(const CMemoryEditor&) = delete;

    void SetView(CEditorView* view) { m_view = view; }
    void SetFrameWindow(CEditFrameWindow* window) { m_frameWindow = window; }

    // --- commands -------------------------------------------------------------
    // Edit (2015) and Exit Edit (2028); Goto (2023), Block Move (2025), Fill (2026);
    // the keypad (2017).
    void OnEditMemory();
    void OnExitEdit();
    void OnGoto();
    void OnBlockMove();
    void OnFill();
    void OnKeypad();

    // Edit mode without the main window's part, for the headless dump: the RAM
    // size read, the first page at base fetched. False when edit mode cannot start.
    bool EnterEditMode(uint32_t base);
    // Leaves as Exit Edit does; false when a changed page could not be written
    // back and the person chose to stay.
    bool LeaveEditMode();
    // Shows the page at base (a multiple of 256), a changed page written back
    // first; false when it could not be and the person chose to stay.
    bool ChangePage(uint32_t base);

    // --- the page -------------------------------------------------------------
    // Reads the page at the page base; false leaves the page unreadable.
    bool FetchPage();
    // Writes the page to the programmer; true once the programmer took it.
    bool WriteBackPage();
    // Writes back a changed page before the page changes. False: it could not be
    // written and the person chose to stay on it (it is still changed).
    bool SaveChangedPage();

    // --- cursor and input -----------------------------------------------------
    void PlaceCursor(bool redrawCell);
    void OnKeyDown(EditorKey key, bool control);
    void OnChar(uint32_t code);
    // A released left button on the cell (column, row) of the scrolled area.
    void OnLeftButtonUp(int column, int row, bool viewHasFocus);
    void OnSetFocus();
    void OnKillFocus();
    void OnAddressBoxFocus();
    void SetAddressText(const std::string& text);
    // The document's update: the keypad's enabling, the edit-mode mirror.
    void OnUpdate();

    // --- state for the view ---------------------------------------------------
    bool EditMode() const { return m_editMode; }
    uint32_t PageBase() const { return m_pageBase; }
    int64_t CursorOffset() const { return m_offset; }
    int Nibble() const { return m_nibble; }
    int ActiveArea() const { return m_area; }
    bool Dirty() const { return m_dirty; }
    // False when the page did not arrive whole: it is shown so and cannot be edited.
    bool PageReadable() const { return m_readable; }
    // Why the page is unreadable, for the view.
    const std::string& PageProblem() const { return m_problem; }
    const std::array<uint8_t, kPageSize>& Page() const { return m_page; }
    uint32_t FittedRamLimit() const { return m_fittedLimit; }
    const std::string& AddressText() const { return m_addressText; }
    CKeypadDlg* Keypad() const { return m_keypad; }
    bool KeypadOpen() const { return m_keypad != nullptr; }

    // The cell of the cursor: hex area with the nibble, or the text area.
    void CursorCell(int& column, int& row) const;
    // The text of one row of the layout (rows 3 to 28), as drawn from column 1;
    // empty for a row without text.
    std::string RowText(int row) const;

    // One row of the hex-and-text layout: address, 16 bytes, their characters.
    // present: how many of the bytes from first are shown (the rest are blank).
    static std::string ByteRow(uint32_t address, const uint8_t* bytes, int first, int present);
    static std::string HeaderRow();
    static std::string RuleRow();

private:
    CProgrammerLink& Link() const { return m_env.link(); }
    CUserInterface& Ui() const { return m_env.ui; }
    // The highest address the editor shows: the fitted limit, or the first page
    // when the programmer did not tell its size.
    uint32_t ShownLimit() const;
    // The three (or four) commands that set up a page transfer; the first failure.
    StatusCode SetUpPageTransfer();
    void SetAddressBox(uint64_t address);
    void LimitMessage();
    void MoveRight();
    void Remember();
    void RestoreRemembered();
    bool PcSideMove(uint32_t start, uint32_t destination, uint32_t size);

    CEditorEnvironment m_env;
    CEditorView* m_view = nullptr;
    CEditFrameWindow* m_frameWindow = nullptr;
    CKeypadDlg* m_keypad = nullptr;

    uint32_t m_pageBase = 0;
    // Signed and wide: a key may move it before the page or past the end of RAM
    // for a moment, and PlaceCursor brings it back.
    int64_t m_offset = 0;
    int m_nibble = 0;
    int m_area = kHexArea;
    bool m_dirty = false;
    bool m_readable = false;
    std::string m_problem;
    std::array<uint8_t, kPageSize> m_page{};
    uint32_t m_fittedLimit = 0;
    std::string m_addressText = "00000000";
    bool m_editMode = false;
    bool m_placing = false;
    // The offset command is sent once per edit session, before the first page.
    bool m_offsetCleared = false;
    // Where the cursor stood after the last placing, for a move that cannot leave
    // its page.
    int64_t m_rememberedOffset = 0;
    int m_rememberedNibble = 0;
    int m_rememberedArea = kHexArea;
};

// Edit (2015), Exit Edit (2028), Goto (2023), Block Move (2025), Fill (2026) and
// the keypad (2017), all on the one editor of the main window.
void RegisterEditorCommands(CCommandRouter& router, CMemoryEditor& editor);
