#pragma once

#include <QAbstractScrollArea>
#include <vector>

class CSessionDocument;

// The response window: the document's lines under a fixed caption strip, the
// newest line always in view, the last one highlighted when the option is on.
class CStatusView : public QAbstractScrollArea {
    Q_OBJECT
public:
    CStatusView(CSessionDocument& document, QWidget* parent = nullptr);

    int LineHeight() const { return m_lineHeight; }
    int CaptionHeight() const { return m_lineHeight; }
    // The document changed: new scroll sizes, the bottom in view, a repaint.
    void OnUpdate();

    // Where each drawn line goes: its index in the document and its top.
    struct PlacedLine {
        int index;
        int top;
    };
    std::vector<PlacedLine> PlaceLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollSizes();
    void ScrollToBottom();

    CSessionDocument& m_document;
    int m_lineHeight;
};
