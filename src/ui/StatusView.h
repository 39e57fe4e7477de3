#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <vector>

#include "ui/Outcome.h"

class CSessionDocument;
class QMenu;

// The response window: the document's lines under a fixed caption strip, the
// newest line always in view, the last one highlighted when the option is on.
// A line wider than the pane wraps onto further rows instead of being cut;
// each line carries the icon and colour of its kind. Lines can be selected
// (click, Shift+click, Ctrl+A) and copied (Ctrl+C, or the context menu with
// Copy, Copy All, Save As... and Clear).
class CStatusView : public QAbstractScrollArea {
    Q_OBJECT
public:
    CStatusView(CSessionDocument& document, QWidget* parent = nullptr);

    int LineHeight() const { return m_lineHeight; }
    int CaptionHeight() const { return m_lineHeight; }
    // The document changed: new scroll sizes, the bottom in view, a repaint.
    void OnUpdate();

    // Where each drawn row goes: the index of its line in the document, which
    // row of that line it is (0 unless the line wraps), its text and its top.
    struct PlacedLine {
        int index;
        int top;
        int row = 0;
        QString text;
    };
    std::vector<PlacedLine> PlaceLines() const;

    // The selected lines, first to last; -1 for both when none is.
    int SelectionFirst() const;
    int SelectionLast() const;
    void SelectLines(int first, int last);
    // The selected lines, or every line, as text with a line break after each.
    QString SelectedText() const;
    QString AllText() const;
    // The context menu as the right button opens it, for the shell's tests.
    QMenu* CreateContextMenu();
    // Save As...: the file chooser, then every line into the file; false with a
    // box when it cannot be written.
    bool SaveAs(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Row {
        int index;
        int row;
        QString text;
    };
    void BuildRows();
    void UpdateScrollSizes();
    void ScrollToBottom();
    int TextLeft() const;
    int LineAt(int y) const;
    void CopySelection();

    CSessionDocument& m_document;
    int m_lineHeight;
    std::vector<Row> m_rows;
    std::vector<COutcome> m_kinds;  // by line
    int m_anchor = -1;
    int m_current = -1;
};
