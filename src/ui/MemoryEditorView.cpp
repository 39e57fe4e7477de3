#include "ui/MemoryEditorView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QtMath>

#include "app/SessionDocument.h"

namespace {

constexpr int kFrameRightColumn = 58;  // the hex area ends after column 57
constexpr int kAsciiRightColumn = 76;  // the text area ends after column 75
constexpr int kProblemRow = 1;

EditorKey KeyOf(int key, bool& known) {
    known = true;
    switch (key) {
        case Qt::Key_Up:
            return EditorKey::Up;
        case Qt::Key_Down:
            return EditorKey::Down;
        case Qt::Key_Left:
            return EditorKey::Left;
        case Qt::Key_Right:
            return EditorKey::Right;
        case Qt::Key_PageUp:
            return EditorKey::PageUp;
        case Qt::Key_PageDown:
            return EditorKey::PageDown;
        case Qt::Key_Home:
            return EditorKey::Home;
        case Qt::Key_End:
            return EditorKey::End;
        case Qt::Key_Tab:
            return EditorKey::Tab;
        default:
            known = false;
            return EditorKey::Tab;
    }
}

}  // namespace

CMemoryEditorView::CMemoryEditorView(CMemoryEditor& editor, CSessionDocument& document,
                                     QWidget* parent)
    : QAbstractScrollArea(parent), m_editor(editor) {
    setObjectName(QStringLiteral("MemoryEditor"));
    setFrameShape(QFrame::NoFrame);
    // The desktop's fixed-pitch font at the desktop's own size: the cells then
    // match the rest of the window at any scale, the toolkit handling the
    // device pixel ratio of a HiDPI screen.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont general = QApplication::font();
    if (general.pointSizeF() > 0)
        fixed.setPointSizeF(general.pointSizeF());
    // A glyph's advance may be a fraction of a pixel; the cells are whole pixels,
    // and the spacing makes every character take exactly one, so that a row drawn
    // as one text stays on the grid of the frames, the caret and the clicks.
    const qreal advance = QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('W'));
    m_cellWidth = qMax(1, qCeil(advance));
    fixed.setLetterSpacing(QFont::AbsoluteSpacing, m_cellWidth - advance);
    setFont(fixed);
    viewport()->setFont(fixed);
    const QFontMetrics metrics(fixed);
    m_cellHeight = qMax(1, metrics.lineSpacing());
    m_ascent = metrics.ascent();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // The grid is anchored at the top left: a larger pane needs only its new strip.
    viewport()->setAttribute(Qt::WA_StaticContents);
    // Every paint fills its whole rectangle, which also lets a scroll move the
    // pixels already drawn instead of painting them again.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(m_cellWidth);
    verticalScrollBar()->setSingleStep(m_cellHeight);
    m_blink.setInterval(qMax(100, QApplication::cursorFlashTime() / 2));
    connect(&m_blink, &QTimer::timeout, this, &CMemoryEditorView::BlinkCaret);
    m_editor.SetView(this);
    // The document outlives the window; a view that is gone is not told.
    document.AddViewListener([view = QPointer<CMemoryEditorView>(this)] {
        if (view)
            view->OnUpdate();
    });
    UpdateScrollExtent();
}

CMemoryEditorView::~CMemoryEditorView() {
    m_editor.SetView(nullptr);
}

QRect CMemoryEditorView::CellRect(int column, int row) const {
    return QRect(column * m_cellWidth - horizontalScrollBar()->value(),
                 row * m_cellHeight - verticalScrollBar()->value(), m_cellWidth, m_cellHeight);
}

QRect CMemoryEditorView::CaretRect() const {
    return m_caret.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QRegion CMemoryEditorView::TakeRepainted() {
    QRegion region = m_repainted;
    m_repainted = QRegion();
    return region;
}

void CMemoryEditorView::OnUpdate() {
    m_editor.OnUpdate();
    EditModeChanged();
}

void CMemoryEditorView::UpdateScrollExtent() {
    const bool editing = m_editor.EditMode();
    const int width = editing ? CMemoryEditor::kColumns * m_cellWidth : 0;
    const int height = editing ? CMemoryEditor::kRows * m_cellHeight : 0;
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, qMax(0, width - viewport()->width()));
    verticalScrollBar()->setRange(0, qMax(0, height - viewport()->height()));
}

void CMemoryEditorView::EditModeChanged() {
    const bool editing = m_editor.EditMode();
    if (editing && !m_addressBox)
        CreateAddressBox();
    else if (!editing && m_addressBox)
        DestroyAddressBox();
    if (!editing) {
        m_caretShown = false;
        m_blink.stop();
    }
    UpdateScrollExtent();
    viewport()->update();
}

void CMemoryEditorView::CreateAddressBox() {
    m_addressBox = new QLineEdit(viewport());
    m_addressBox->setObjectName(QStringLiteral("8158"));
    m_addressBox->setFont(font());
    m_addressBox->setMaxLength(8);
    m_addressBox->setText(QString::fromStdString(m_editor.AddressText()));
    m_addressBox->installEventFilter(this);
    connect(m_addressBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = m_addressBox->cursorPosition();
        m_addressBox->setText(text.toUpper());
        m_addressBox->setCursorPosition(cursor);
        m_editor.SetAddressText(text.toUpper().toStdString());
    });
    PlaceAddressBox();
    m_addressBox->show();
}

void CMemoryEditorView::DestroyAddressBox() {
    delete m_addressBox;
    m_addressBox = nullptr;
}

void CMemoryEditorView::PlaceAddressBox() {
    if (!m_addressBox)
        return;
    const int w = m_cellWidth;
    const int h = m_cellHeight;
    const int left = 18 * w - w / 2;
    const int top = CMemoryEditor::kCurrentAddressRow * h;
    const int right = 26 * w + int(0.4 * h);
    const int bottom = top + int(1.6 * h);
    m_addressBox->setGeometry(
        QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))
            .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()));
}

void CMemoryEditorView::InvalidatePage() {
    KeepCleanPage();
    viewport()->update();
}

void CMemoryEditorView::KeepCleanPage() {
    if (!m_editor.Dirty())
        m_clean = m_editor.Page();
}

bool CMemoryEditorView::ByteChanged(int offset) const {
    if (offset < 0 || offset >= int(m_clean.size()) || !m_editor.Dirty())
        return false;
    return m_editor.Page()[size_t(offset)] != m_clean[size_t(offset)];
}

QRect CMemoryEditorView::MirrorRect() const {
    return m_mirror.translated(0, -verticalScrollBar()->value())
        .translated(-horizontalScrollBar()->value(), 0);
}

QSize CMemoryEditorView::sizeHint() const {
    // 79 x 30 cells and the frame: the default window shows it all unscrolled.
    return QSize(CMemoryEditor::kColumns * m_cellWidth + 2 * frameWidth(),
                 CMemoryEditor::kRows * m_cellHeight + 2 * frameWidth());
}

void CMemoryEditorView::InvalidateByte(int offset) {
    const int row = CMemoryEditor::kFirstByteRow + offset / CMemoryEditor::kRowBytes;
    const int column = CMemoryEditor::kHexColumn + 3 * (offset % CMemoryEditor::kRowBytes);
    viewport()->update(CellRect(column, row).united(CellRect(column + 1, row)));
    viewport()->update(
        CellRect(CMemoryEditor::kAsciiColumn + offset % CMemoryEditor::kRowBytes, row));
}

void CMemoryEditorView::PlaceCaret() {
    int column = 0, row = 0;
    m_editor.CursorCell(column, row);
    const QRect placed(column * m_cellWidth, row * m_cellHeight, m_cellWidth, m_cellHeight);
    if (placed != m_caret) {
        viewport()->update(CaretRect());
        m_caret = placed;
    }
    // The same byte in the other area: both hex digits, or its character.
    QRect mirror;
    const int64_t offset = m_editor.CursorOffset();
    if (m_editor.ActiveArea() != CMemoryEditor::kAddressBox && offset >= 0 &&
        offset < int64_t{CMemoryEditor::kPageSize}) {
        const int byteRow = CMemoryEditor::kFirstByteRow + int(offset) / CMemoryEditor::kRowBytes;
        const int inRow = int(offset) % CMemoryEditor::kRowBytes;
        if (m_editor.ActiveArea() == CMemoryEditor::kHexArea)
            mirror = QRect((CMemoryEditor::kAsciiColumn + inRow) * m_cellWidth,
                           byteRow * m_cellHeight, m_cellWidth, m_cellHeight);
        else
            mirror = QRect((CMemoryEditor::kHexColumn + 3 * inRow) * m_cellWidth,
                           byteRow * m_cellHeight, 2 * m_cellWidth, m_cellHeight);
    }
    if (mirror != m_mirror) {
        viewport()->update(MirrorRect().adjusted(-1, -1, 1, 1));
        m_mirror = mirror;
        viewport()->update(MirrorRect().adjusted(-1, -1, 1, 1));
    }
    // A caret that has just moved is seen at once, then blinks.
    m_caretOn = true;
    if (m_caretShown)
        m_blink.start();
    viewport()->update(CaretRect());
}

void CMemoryEditorView::BlinkCaret() {
    m_caretOn = !m_caretOn;
    viewport()->update(CaretRect());
}

void CMemoryEditorView::AddressTextChanged() {
    if (!m_addressBox)
        return;
    const QString text = QString::fromStdString(m_editor.AddressText());
    if (m_addressBox->text() != text)
        m_addressBox->setText(text);
}

void CMemoryEditorView::FocusAddressBox() {
    if (!m_addressBox)
        return;
    m_addressBox->setFocus(Qt::TabFocusReason);
    m_addressBox->selectAll();
}

void CMemoryEditorView::FocusView() {
    setFocus(Qt::OtherFocusReason);
}

void CMemoryEditorView::WindowRect(int& left, int& top, int& right, int& bottom) {
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    left = global.left();
    top = global.top();
    right = global.right() + 1;
    bottom = global.bottom() + 1;
}

bool CMemoryEditorView::event(QEvent* event) {
    // Tab belongs to the editor in edit mode, not to the focus chain.
    if (event->type() == QEvent::KeyPress && m_editor.EditMode()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::AltModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void CMemoryEditorView::DrawText(QPainter& painter, int column, int row, const QString& text) {
    const QRect cell = CellRect(column, row);
    painter.drawText(QPoint(cell.left(), cell.top() + m_ascent), text);
}

void CMemoryEditorView::paintEvent(QPaintEvent* event) {
    m_repainted += event->region();
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(event->rect(), colours.color(QPalette::Button));
    if (!m_editor.EditMode())
        return;
    painter.setPen(colours.color(QPalette::WindowText));
    const int w = m_cellWidth;
    const int h = m_cellHeight;
    // The two areas on the window background inside their frames.
    const QRect hexArea(CellRect(CMemoryEditor::kHexColumn, CMemoryEditor::kFirstByteRow).topLeft(),
                        QSize((kFrameRightColumn - CMemoryEditor::kHexColumn) * w, 16 * h));
    const QRect textArea(
        CellRect(CMemoryEditor::kAsciiColumn, CMemoryEditor::kFirstByteRow).topLeft(),
        QSize((kAsciiRightColumn - CMemoryEditor::kAsciiColumn) * w, 16 * h));
    for (const QRect& area : {hexArea, textArea}) {
        painter.fillRect(area, colours.color(QPalette::Base));
        painter.save();
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(area.adjusted(-1, -1, 0, 0));
        painter.restore();
    }
    const int firstRow = qMax(0, (event->rect().top() + verticalScrollBar()->value()) / h);
    const int lastRow =
        qMin(CMemoryEditor::kRows - 1, (event->rect().bottom() + verticalScrollBar()->value()) / h);
    // Bytes typed over and not yet written back: tinted and underlined in
    // both areas, so the mark does not rest on colour alone.
    for (int offset = 0; offset < int(CMemoryEditor::kPageSize); ++offset) {
        if (!ByteChanged(offset))
            continue;
        const int row = CMemoryEditor::kFirstByteRow + offset / CMemoryEditor::kRowBytes;
        const int inRow = offset % CMemoryEditor::kRowBytes;
        const QRect hex = CellRect(CMemoryEditor::kHexColumn + 3 * inRow, row)
                              .united(CellRect(CMemoryEditor::kHexColumn + 3 * inRow + 1, row));
        const QRect text = CellRect(CMemoryEditor::kAsciiColumn + inRow, row);
        for (const QRect& cell : {hex, text}) {
            painter.fillRect(cell, QColor(0xff, 0xd5, 0x4f));
            painter.fillRect(QRect(cell.left(), cell.bottom() - 1, cell.width(), 2),
                             QColor(0xb2, 0x6a, 0x00));
        }
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::string text = m_editor.RowText(row);
        if (row >= CMemoryEditor::kFirstByteRow && row < CMemoryEditor::kFirstByteRow + 16) {
            DrawText(painter, CMemoryEditor::kAddressColumn, row,
                     QString::fromLatin1(text.substr(0, 8)));
            DrawText(painter, CMemoryEditor::kHexColumn, row,
                     QString::fromLatin1(text.substr(CMemoryEditor::kHexColumn - 1, 47)));
            DrawText(painter, CMemoryEditor::kAsciiColumn, row,
                     QString::fromLatin1(text.substr(CMemoryEditor::kAsciiColumn - 1)));
        } else if (row == kProblemRow && !m_editor.PageReadable()) {
            DrawText(painter, CMemoryEditor::kAddressColumn, row,
                     QString::fromStdString(m_editor.PageProblem()) +
                         QStringLiteral(" - this page cannot be edited"));
        } else if (!text.empty()) {
            DrawText(painter, CMemoryEditor::kAddressColumn, row, QString::fromStdString(text));
        }
    }
    if (!m_mirror.isNull()) {
        painter.save();
        painter.setPen(QPen(colours.color(QPalette::Highlight), 1, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(MirrorRect().adjusted(0, 0, -1, -1));
        painter.restore();
    }
    if (m_caretShown && m_caretOn && event->rect().intersects(CaretRect())) {
        // The caret inverts its cell, as a text caret does.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(CaretRect(), Qt::white);
    }
}

void CMemoryEditorView::keyPressEvent(QKeyEvent* event) {
    if (!m_editor.EditMode()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    bool known = false;
    const EditorKey key = KeyOf(event->key(), known);
    if (known) {
        m_editor.OnKeyDown(key, event->modifiers() & Qt::ControlModifier);
        return;
    }
    const QString text = event->text();
    if (text.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    for (const QChar c : text)
        m_editor.OnChar(c.unicode());
}

void CMemoryEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_editor.EditMode()) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const int column = (at.x() + horizontalScrollBar()->value()) / m_cellWidth;
    const int row = (at.y() + verticalScrollBar()->value()) / m_cellHeight;
    m_editor.OnLeftButtonUp(column, row, hasFocus());
}

void CMemoryEditorView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (!m_editor.EditMode())
        return;
    if (!m_addressBox)
        CreateAddressBox();
    m_caretShown = true;
    m_editor.OnSetFocus();
    PlaceCaret();
}

void CMemoryEditorView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_editor.OnKillFocus();
    if (m_caretShown) {
        m_caretShown = false;
        m_blink.stop();
        viewport()->update(CaretRect());
    }
}

void CMemoryEditorView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollExtent();
}

void CMemoryEditorView::scrollContentsBy(int dx, int dy) {
    // Only the strip that comes into view is painted; the address box moves with it.
    viewport()->scroll(dx, dy);
}

bool CMemoryEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_addressBox) {
        if (event->type() == QEvent::FocusIn) {
            m_editor.OnAddressBoxFocus();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
