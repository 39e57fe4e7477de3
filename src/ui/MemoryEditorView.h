#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QTimer>
#include <array>
#include <cstdint>

#include "editor/MemoryEditor.h"

class CSessionDocument;
class QLineEdit;

// The memory editor's pane. Outside edit mode it shows nothing but its
// button-face background; in edit mode it draws the editor's page in character
// cells of the fixed-pitch font, with the caret on the cursor's digit and the
// address box below the bytes. Keys, clicks and the address box go to the
// editor model, which says what to repaint.
class CMemoryEditorView : public QAbstractScrollArea, public CEditorView {
    Q_OBJECT
public:
    CMemoryEditorView(CMemoryEditor& editor, CSessionDocument& document, QWidget* parent = nullptr);
    ~CMemoryEditorView() override;

    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    // The cell (column, row) of the scrolled grid in viewport coordinates.
    QRect CellRect(int column, int row) const;
    QRect CaretRect() const;
    bool CaretShown() const { return m_caretShown; }
    QLineEdit* AddressBox() const { return m_addressBox; }
    CMemoryEditor& Editor() const { return m_editor; }
    // The part of the viewport repainted since the last call, for tests.
    QRegion TakeRepainted();
    // A byte typed over and not yet written back to the programmer.
    bool ByteChanged(int offset) const;
    // The cell outlined in the other area to mirror the cursor.
    QRect MirrorRect() const;
    // The grid whole with the address box and the lines under it, in pixels.
    QSize sizeHint() const override;

    // CEditorView
    void InvalidatePage() override;
    void InvalidateByte(int offset) override;
    void PlaceCaret() override;
    void AddressTextChanged() override;
    void FocusAddressBox() override;
    void FocusView() override;
    void EditModeChanged() override;
    void WindowRect(int& left, int& top, int& right, int& bottom) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnUpdate();
    void UpdateScrollExtent();
    void CreateAddressBox();
    void DestroyAddressBox();
    void PlaceAddressBox();
    void DrawText(QPainter& painter, int column, int row, const QString& text);
    void BlinkCaret();
    // The page as it came from the programmer, kept while no byte is changed.
    void KeepCleanPage();

    CMemoryEditor& m_editor;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    QLineEdit* m_addressBox = nullptr;
    QRect m_caret;   // in grid pixels, unscrolled
    QRect m_mirror;  // likewise
    std::array<uint8_t, CMemoryEditor::kPageSize> m_clean{};
    bool m_caretShown = false;
    bool m_caretOn = false;
    QTimer m_blink;
    QRegion m_repainted;
};
