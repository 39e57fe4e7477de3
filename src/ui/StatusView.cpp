/*
 * Shows the document's messages as wrapped rows under a caption that does not scroll. When the
 * document changes, its lines are split into rows for the present width, the scroll range is
 * worked out from the number of rows, and the view jumps to the bottom; that order matters, as
 * each step uses the result of the one before. PlaceLines alone decides where rows go, and both
 * painting and mouse hits use it, so a click lands on the line that is seen there. Selection is
 * kept as document line numbers, not rows, so it survives a new wrapping, and copied or saved text
 * has no breaks from the wrapping.
 */
#include "ui/StatusView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextLayout>

#include "app/SessionDocument.h"
#include "ui/NameText.h"

namespace {

constexpr const char* kCaption = "Response Window";
// Keeps the text off the pane's frame.
constexpr int kTextIndent = 2;

// The rows a line takes at this width: broken between words where it can,
// inside a word where one alone is too wide.
QStringList Wrapped(const QString& text, const QFont& font, int width) {
    // The usual case, a line that fits, skips the text layout. A pane without usable width also
    // gets the line whole, since nothing could be broken to fit it.
    if (width <= 0 || QFontMetrics(font).horizontalAdvance(text) <= width)
        return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList rows;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Trimming drops the space at which a row was broken, so the next row does not start
        // indented. The text itself is taken from the document again for copying, so nothing is
        // lost there.
        rows << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Gives at least one row in any case, so each document line has a place on the screen.
    return rows.isEmpty() ? QStringList{text} : rows;
}

}  // namespace

CStatusView::CStatusView(CSessionDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document) {
    setObjectName(QStringLiteral("ResponseWindow"));
    setAccessibleName(QString::fromLatin1(kCaption));
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    viewport()->setFont(font());
    const QFontMetrics metrics(font());
    // The unit for rows, caption, icon column and scroll steps. It has to be set before OnUpdate
    // below, which divides by it and multiplies with it.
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
    const int count = int(m_document.Messages().size());
    // If either end of the selection lies past the last line, the whole selection is dropped; both
    // ends are reset together, as SelectionFirst and SelectionLast test only the anchor.
    if (m_anchor >= count || m_current >= count)
        m_anchor = m_current = -1;
    BuildRows();
    UpdateScrollSizes();
    ScrollToBottom();
    viewport()->update();
}

int CStatusView::TextLeft() const {
    // The kind's icon sits in a column of its own, so the texts line up.
    return kTextIndent + m_lineHeight + 3;
}

// Rebuilds m_rows, one entry per row on the screen, and m_kinds, one entry per document line. Both
// are made from the same messages in one pass, so a row's index always fits m_kinds.
void CStatusView::BuildRows() {
    m_rows.clear();
    m_kinds.clear();
    const int width = viewport()->width() - TextLeft() - kTextIndent;
    const auto& lines = m_document.Messages();
    for (int index = 0; index < int(lines.size()); ++index) {
        const QString text = NameText(lines[size_t(index)]);
        m_kinds.push_back(KindOfLine(text));
        int row = 0;
        // Rows of one line share its index and count from 0; row 0 is the one that gets the icon.
        for (const QString& part : Wrapped(text, font(), width))
            m_rows.push_back({index, row++, part});
    }
}

// One row more than there is text, for the caption. With rows of 16, 20 rows and a pane 200 high,
// the total is 336 and the range 0 to 136.
void CStatusView::UpdateScrollSizes() {
    const int rows = int(m_rows.size());
    const int total = m_lineHeight * (rows + 1);
    const int client = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, qMax(0, total - client));
    // A page is the area under the caption less one row, so one row of the old page stays in
    // sight.
    bar->setPageStep(qMax(0, client - CaptionHeight() - m_lineHeight));
    bar->setSingleStep(m_lineHeight);
}

void CStatusView::ScrollToBottom() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CStatusView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes the wrapping and so the number of rows. This also runs when the scroll
    // bar appears or goes, as that changes the viewport's width.
    BuildRows();
    UpdateScrollSizes();
    ScrollToBottom();
}

void CStatusView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // In an empty document the last index is -1, which SelectLines takes as "select nothing".
        SelectLines(0, int(m_document.Messages().size()) - 1);
        return;
    }
    // The scroll bar's top and bottom, which the arrow and page keys do not reach.
    if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        verticalScrollBar()->triggerAction(event->key() == Qt::Key_Home
                                               ? QAbstractSlider::SliderToMinimum
                                               : QAbstractSlider::SliderToMaximum);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

int CStatusView::LineAt(int y) const {
    for (const PlacedLine& line : PlaceLines())
        if (y >= line.top && y < line.top + m_lineHeight)
            return line.index;
    return -1;
}

void CStatusView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const int line = LineAt(int(event->position().y()));
    // The test for line >= 0 is needed because both ends are -1 without a selection; a click on
    // empty space would otherwise seem to be inside it.
    if (event->button() == Qt::RightButton && line >= 0 && line >= SelectionFirst() &&
        line <= SelectionLast())
        return;  // the context menu works on the selection it was opened over
    if (line < 0) {
        SelectLines(-1, -1);
        return;
    }
    // Shift moves only the current end. With the anchor at 5, Shift+click on 2 selects 2 to 5, and
    // a further one on 8 selects 5 to 8.
    if (event->modifiers() & Qt::ShiftModifier && m_anchor >= 0)
        SelectLines(m_anchor, line);
    else
        SelectLines(line, line);
}

int CStatusView::SelectionFirst() const {
    return m_anchor < 0 ? -1 : qMin(m_anchor, m_current);
}

int CStatusView::SelectionLast() const {
    return m_anchor < 0 ? -1 : qMax(m_anchor, m_current);
}

// A negative end or an empty document clears the selection; other values are clamped to the lines
// there are. The ends are stored unsorted, because the anchor must stay where the selection began;
// SelectionFirst and SelectionLast put them in order.
void CStatusView::SelectLines(int first, int last) {
    const int count = int(m_document.Messages().size());
    if (first < 0 || last < 0 || count == 0) {
        m_anchor = m_current = -1;
    } else {
        m_anchor = qBound(0, first, count - 1);
        m_current = qBound(0, last, count - 1);
    }
    viewport()->update();
}

QString CStatusView::SelectedText() const {
    QString text;
    const auto& lines = m_document.Messages();
    // Without a selection both ends are -1; the test i >= 0 stops the loop at once and the text
    // stays empty.
    for (int i = SelectionFirst(); i >= 0 && i <= SelectionLast(); ++i)
        text += NameText(lines[size_t(i)]) + QLatin1Char('\n');
    return text;
}

QString CStatusView::AllText() const {
    QString text;
    for (const std::string& line : m_document.Messages())
        text += NameText(line) + QLatin1Char('\n');
    return text;
}

void CStatusView::CopySelection() {
    // With nothing selected the clipboard keeps what it has.
    if (SelectionFirst() >= 0)
        QApplication::clipboard()->setText(SelectedText());
}

// Copy and Clear are enabled by the state at this moment, so the menu is to be made anew for each
// opening. It is a child of the view, and contextMenuEvent has it deleted on closing.
QMenu* CStatusView::CreateContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ResponseMenu"));
    QAction* copy = menu->addAction(QStringLiteral("&Copy"), this, [this] { CopySelection(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(SelectionFirst() >= 0);
    menu->addAction(QStringLiteral("Copy &All"), this,
                    [this] { QApplication::clipboard()->setText(AllText()); });
    menu->addAction(QStringLiteral("&Save As..."), this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save Response Window"), QStringLiteral("responses.txt"),
            QStringLiteral("Text Files (*.txt);;All Files (*)"));
        if (!path.isEmpty())
            SaveAs(path);
    });
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("C&lear"), this, [this] {
        // The selection goes first, before the lines it points to are gone.
        m_anchor = m_current = -1;
        m_document.ClearMessages();
    });
    clear->setEnabled(!m_document.Messages().empty());
    return menu;
}

bool CStatusView::SaveAs(const QString& path) {
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(path);
    // The lines are single bytes, as the program wrote them.
    const QByteArray bytes = AllText().toLatin1();
    // A short write counts as a failure too, and the commit is then not tried.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    QMessageBox::critical(this, QStringLiteral("Save As"),
                          QStringLiteral("The response window could not be saved to %1: %2")
                              .arg(path, file.errorString()));
    return false;
}

void CStatusView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once while the menu is still open, so the menu cannot be deleted here;
    // the attribute above does it on closing.
    menu->popup(event->globalPos());
}

void CStatusView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caption's marks, the colour of selected lines and the frame all depend on the focus.
    viewport()->update();
}

void CStatusView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The caption stays put, so the whole client is drawn again rather than moved.
void CStatusView::scrollContentsBy(int, int) {
    viewport()->update();
}

// Gives the visible rows from top to bottom. When all fit, they start right under the caption;
// otherwise they are lined up with the lower edge.
std::vector<CStatusView::PlacedLine> CStatusView::PlaceLines() const {
    std::vector<PlacedLine> placed;
    const int clientHeight = viewport()->height();
    const int captionBottom = CaptionHeight();
    const int count = int(m_rows.size());
    const int visible = clientHeight - captionBottom;
    const int whole = visible / m_lineHeight;
    const int y = m_lineHeight * count > visible ? verticalScrollBar()->value() : 0;
    int top = captionBottom;
    if (y != 0) {
        // With rows of 16, 20 rows and a height of 200, 11 whole rows fit under the caption. At
        // the bottom, value 136, top is 200 - 176 = 24; that leaves a gap below 16, so it moves up
        // to 8. Rows 8 to 19 then follow and the last ends at 200.
        top = clientHeight - whole * m_lineHeight;
        // A partial row fills the gap under the caption; the last ends flush.
        if (top > captionBottom)
            top -= m_lineHeight;
    }
    for (int i = y / m_lineHeight; i < count && top < clientHeight; ++i, top += m_lineHeight) {
        const Row& row = m_rows[size_t(i)];
        placed.push_back({row.index, top, row.row, row.text});
    }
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

    const int last = int(m_document.Messages().size()) - 1;
    const bool highlight = m_document.HighlightLast();
    const int iconSide = qMin(m_lineHeight - 2, 16);
    // Rows are drawn before the caption, which then covers the upper part of a partial row
    // reaching into it.
    for (const PlacedLine& line : PlaceLines()) {
        const QRect band(0, line.top, client.width(), m_lineHeight);
        // With no selection the range is -1 to -1, which no line index matches. Selection comes
        // before the highlight of the last line, so a selected last line looks like the other
        // selected ones.
        const bool selected = line.index >= SelectionFirst() && line.index <= SelectionLast();
        if (selected) {
            painter.fillRect(band, colours.color(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                 QPalette::Highlight));
            painter.setPen(colours.color(QPalette::HighlightedText));
        } else if (highlight && line.index == last) {
            painter.setPen(QPen(Qt::black));
            painter.setBrush(colours.color(QPalette::Highlight));
            // An outline one pixel wide falls outside the rectangle on the right and below, hence
            // the shorter sides. A wrapped last line gets a box on each of its rows.
            painter.drawRect(band.adjusted(0, 0, -1, -1));
            painter.setPen(colours.color(QPalette::HighlightedText));
        } else {
            painter.setPen(colours.color(QPalette::Text));
        }
        const COutcome kind = m_kinds[size_t(line.index)];
        if (kind != COutcome::NotRun) {
            // A stripe of the kind's colour along every row of the line, its
            // icon on the first.
            painter.fillRect(QRect(0, line.top, 3, m_lineHeight), OutcomeFill(kind, colours));
            if (line.row == 0)
                OutcomeIcon(kind).paint(
                    &painter, QRect(kTextIndent + 3, line.top + (m_lineHeight - iconSide) / 2,
                                    iconSide, iconSide));
        }
        // drawText at a point takes the baseline, so the ascent is added to the row's top.
        painter.drawText(QPoint(TextLeft(), line.top + ascent), line.text);
    }

    painter.setPen(QPen(Qt::black));
    painter.setBrush(colours.color(QPalette::Active, QPalette::Highlight).darker(125));
    painter.drawRect(caption.adjusted(0, 0, -1, -1));
    painter.setPen(colours.color(QPalette::Active, QPalette::HighlightedText));
    QString title = QString::fromLatin1(kCaption);
    if (hasFocus())
        title = QStringLiteral("\u25B8 %1 \u25C2").arg(title);
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, title);
    if (hasFocus()) {
        // Reached by F6 or a click: a frame of the focus colour round the pane.
        painter.setPen(QPen(colours.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // Drawn last, over rows and caption; the inset of 1 keeps the pen of 2 inside the
        // viewport.
        painter.drawRect(client.adjusted(1, 1, -1, -1));
    }
}
