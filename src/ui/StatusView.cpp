#include "ui/StatusView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/SessionDocument.h"
#include "ui/NameText.h"

namespace {

constexpr const char* kCaption = "Response Window";
// Keeps the text off the pane's frame.
constexpr int kTextIndent = 2;

}  // namespace

CStatusView::CStatusView(CSessionDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document) {
    setObjectName(QStringLiteral("ResponseWindow"));
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    viewport()->setFont(font());
    const QFontMetrics metrics(font());
    m_lineHeight = metrics.lineSpacing();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
    // F6 brings the focus here; the arrow and page keys then scroll.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setMinimumHeight(0);
    document.AddViewListener([this] { OnUpdate(); });
    OnUpdate();
}

void CStatusView::OnUpdate() {
    UpdateScrollSizes();
    ScrollToBottom();
    viewport()->update();
}

void CStatusView::UpdateScrollSizes() {
    const int lines = int(m_document.Messages().size());
    const int total = m_lineHeight * (lines + 1);
    const int client = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, qMax(0, total - client));
    bar->setPageStep(qMax(0, client - CaptionHeight() - m_lineHeight));
    bar->setSingleStep(m_lineHeight);
}

void CStatusView::ScrollToBottom() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CStatusView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
    ScrollToBottom();
}

void CStatusView::keyPressEvent(QKeyEvent* event) {
    // The scroll bar's top and bottom, which the arrow and page keys do not reach.
    if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        verticalScrollBar()->triggerAction(event->key() == Qt::Key_Home
                                               ? QAbstractSlider::SliderToMinimum
                                               : QAbstractSlider::SliderToMaximum);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The caption stays put, so the whole client is drawn again rather than moved.
void CStatusView::scrollContentsBy(int, int) {
    viewport()->update();
}

std::vector<CStatusView::PlacedLine> CStatusView::PlaceLines() const {
    std::vector<PlacedLine> placed;
    const int clientHeight = viewport()->height();
    const int captionBottom = CaptionHeight();
    const int count = int(m_document.Messages().size());
    const int visible = clientHeight - captionBottom;
    const int whole = visible / m_lineHeight;
    const int y = m_lineHeight * count > visible ? verticalScrollBar()->value() : 0;
    int top = captionBottom;
    if (y != 0) {
        top = clientHeight - whole * m_lineHeight;
        // A partial line fills the gap under the caption; the last ends flush.
        if (top > captionBottom)
            top -= m_lineHeight;
    }
    for (int index = y / m_lineHeight; index < count && top < clientHeight;
         ++index, top += m_lineHeight)
        placed.push_back({index, top});
    return placed;
}

void CStatusView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QRect client = viewport()->rect();
    painter.fillRect(client, colours.color(QPalette::Base));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int ascent = metrics.ascent();
    const QRect caption(0, 0, client.width(), CaptionHeight());

    const auto& lines = m_document.Messages();
    const int last = int(lines.size()) - 1;
    const bool highlight = m_document.HighlightLast();
    for (const PlacedLine& line : PlaceLines()) {
        const QString text = NameText(lines[size_t(line.index)]);
        if (highlight && line.index == last) {
            const QRect band(0, line.top, client.width(), m_lineHeight);
            painter.setPen(QPen(Qt::black));
            painter.setBrush(colours.color(QPalette::Highlight));
            painter.drawRect(band.adjusted(0, 0, -1, -1));
            painter.setPen(colours.color(QPalette::HighlightedText));
        } else {
            painter.setPen(colours.color(QPalette::Text));
        }
        painter.drawText(QPoint(kTextIndent, line.top + ascent), text);
    }

    painter.setPen(QPen(Qt::black));
    painter.setBrush(colours.color(QPalette::Active, QPalette::Highlight).darker(125));
    painter.drawRect(caption.adjusted(0, 0, -1, -1));
    painter.setPen(colours.color(QPalette::Active, QPalette::HighlightedText));
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(kCaption));
}
