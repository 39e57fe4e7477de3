/*
 * Draws the settings summary as two columns, with the shell's extra rows below it. A change in the
 * document reaches OnUpdate, which refreshes the summary from the document's context and asks for
 * a repaint; paintEvent then draws only what is stored. Until SetReady is called updates are
 * ignored, and the settings rows stay unbuilt. The font measures taken in the constructor set the
 * layout of the rows and the size hint.
 */
#include "ui/ResponseView.h"

#include <QFontDatabase>
#include <QPainter>

#include "app/SessionDocument.h"
#include "ui/NameText.h"

CResponseView::CResponseView(CSessionDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("Summary"));
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QFontMetrics metrics(font());
    m_averageWidth = metrics.averageCharWidth();
    // The widest glyph of a proportional font is far wider than any value's
    // characters; the widest of the characters the values use is enough.
    m_maximumWidth = metrics.horizontalAdvance(QLatin1Char('W'));
    m_lineHeight = metrics.lineSpacing();
    setFocusPolicy(Qt::StrongFocus);
    document.AddViewListener([this] { OnUpdate(); });
}

void CResponseView::SetReady() {
    m_ready = true;
    OnUpdate();
}

void CResponseView::OnUpdate() {
    if (!m_ready)
        return;
    // The rows are built once, from the emulation state at that moment, so SetReady must wait
    // until that state is known. Later updates only refresh them.
    if (!m_summary.IsBuilt())
        m_summary.Build(m_document.context.emulationState != 0);
    m_summary.Refresh(m_document.context);
    update();
}

void CResponseView::SetExtraRows(std::vector<ExtraRow> rows) {
    // Empty rows go before the comparison, because m_extra never holds any; otherwise an unchanged
    // list would look new.
    std::erase_if(rows, [](const ExtraRow& row) { return row.second.isEmpty(); });
    if (rows == m_extra)
        return;
    m_extra = std::move(rows);
    // The size hint grows with the number of extra rows, so the layout must ask for it again.
    updateGeometry();
    update();
}

QRect CResponseView::LabelRect(int row) const {
    // Row 0 starts one line down. With an average width of 7 and lines of 16, row 2 lies at (7,
    // 48) and is 140 wide.
    return QRect(m_averageWidth, m_lineHeight * (row + 1), 20 * m_averageWidth, m_lineHeight);
}

QRect CResponseView::ValueRect(int row) const {
    return QRect(24 * m_averageWidth, m_lineHeight * (row + 1), 32 * m_maximumWidth, m_lineHeight);
}

QSize CResponseView::sizeHint() const {
    return QSize(24 * m_averageWidth + 24 * m_maximumWidth,
                 m_lineHeight * (13 + int(m_extra.size())));
}

void CResponseView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool editing = m_document.context.editMode != 0;
    painter.fillRect(rect(), palette().color(editing ? QPalette::Base : QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const auto& rows = m_summary.Rows();
    for (int i = 0; i < int(rows.size()); ++i) {
        // Drawing at a point places the baseline there, so the ascent is added to keep the text
        // inside its row.
        painter.drawText(LabelRect(i).topLeft() + QPoint(0, painter.fontMetrics().ascent()),
                         NameText(rows[size_t(i)].labelText));
        // Line breaks in a value start new lines; nothing wraps.
        painter.drawText(ValueRect(i).adjusted(0, 0, 0, m_lineHeight * 4),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                         NameText(rows[size_t(i)].value));
    }
    // One blank row apart from the settings.
    int row = int(rows.size()) + 1;
    for (const auto& [label, value] : m_extra) {
        painter.drawText(LabelRect(row).topLeft() + QPoint(0, painter.fontMetrics().ascent()),
                         label);
        painter.drawText(ValueRect(row), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, value);
        ++row;
    }
}
