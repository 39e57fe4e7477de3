/*
 * Draws a tile per socket in use and keeps the tiles, and the counts under them, in step with the
 * core's events. Serial numbers are stored as they are committed but held back until the command
 * ends; then the event's masks are turned into outcomes, and each tile takes its outcome and
 * number together. A tile's width depends on its serial number, so the grid is arranged again
 * after such an end as well as after a change of socket count or a resize that alters the columns.
 * The panel holds the event stream and the statistics by reference, so both must outlive it.
 */
#include "ui/SocketPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "catalogue/Statistics.h"
#include "common/EventStream.h"
#include "resources/CommandIds.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"

namespace {

// The commands that work on the devices in the sockets.
bool IsDeviceCommand(unsigned command) {
    return command == kCmdProgram || command == kCmdLoad || command == kCmdVerify ||
           command == kCmdEmptyCheck || command == kCmdVectorTest;
}

// OnEvent lets only the commands of IsDeviceCommand through, so the default stands for
// kCmdVectorTest. A command added there needs a case here too, or it would be shown as a vector
// test.
QString MenuWord(unsigned command) {
    switch (command) {
        case kCmdProgram:
            return QStringLiteral("Program");
        case kCmdLoad:
            return QStringLiteral("Load");
        case kCmdVerify:
            return QStringLiteral("Verify");
        case kCmdEmptyCheck:
            return QStringLiteral("Empty Check");
        default:
            return QStringLiteral("Vector Test");
    }
}

QFont Enlarged(QFont font, qreal factor, bool bold) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// Share with one decimal: 9 passed of 12 handled gives "75.0%". With nothing handled there is no
// share to give, and the dash also avoids a division by zero.
QString Yield(uint32_t passed, uint32_t handled) {
    if (handled == 0)
        return QStringLiteral("-");
    // The 100.0 makes the sum floating point; in whole numbers the decimal would be lost.
    return QStringLiteral("%1%").arg(100.0 * passed / handled, 0, 'f', 1);
}

}  // namespace

CSocketTile::CSocketTile(int socket, QWidget* parent) : QWidget(parent), m_socket(socket) {
    setObjectName(QStringLiteral("Socket%1").arg(socket));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Gives the tile its accessible name and tooltip from the start, before any command has ended.
    Show(COutcome::NotRun, QString());
}

// Takes outcome and serial together, so a tile never shows a number from one run beside the
// outcome of another. The accessible name repeats in words what paintEvent draws, since a drawing
// cannot be read out.
void CSocketTile::Show(COutcome outcome, const QString& serial) {
    m_outcome = outcome;
    m_serial = serial;
    QString name =
        QStringLiteral("Socket %1: %2").arg(m_socket).arg(OutcomeWord(outcome).toLower());
    if (!serial.isEmpty())
        name += QStringLiteral(", serial number %1").arg(serial);
    setAccessibleName(name);
    setToolTip(name);
    // The serial number is part of the size hint, so the layout has to ask again; update() alone
    // would only repaint at the old size.
    updateGeometry();
    update();
}

QSize CSocketTile::sizeHint() const {
    return minimumSizeHint();
}

QSize CSocketTile::minimumSizeHint() const {
    // Room for "NOT RUN" in the large face and a serial number under it.
    const QFontMetrics large(Enlarged(font(), 1.5, true));
    const QFontMetrics small(font());
    // The wider of the two texts decides, plus 16 for the padding of 8 on either side that
    // paintEvent uses.
    const int width = qMax(large.horizontalAdvance(QStringLiteral("NOT RUN")),
                           small.horizontalAdvance(QStringLiteral("SN ") + m_serial)) +
                      16;
    // Height for the serial line is kept even when there is no number, so tiles do not change
    // height when one appears.
    return QSize(width, large.height() * 2 + small.height() * 2 + 20);
}

void CSocketTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1.5 is half the width of the focus pen, the thickest used here, so its outline
    // is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor fill = OutcomeFill(m_outcome, palette());
    const QColor text = OutcomeText(m_outcome, palette());
    p.setBrush(fill);
    QPen border(palette().color(QPalette::Mid), 1.5);
    if (m_outcome == COutcome::NotRun)
        border.setStyle(Qt::DashLine);
    // Comes after the dashed style is set and replaces the whole pen, so a focused tile has a
    // solid frame even when it has not been run.
    if (hasFocus())
        border = QPen(palette().color(QPalette::Highlight), 3);
    p.setPen(border);
    p.drawRoundedRect(box, 6, 6);

    const QFont large = Enlarged(font(), 1.5, true);
    const QFontMetrics largeMetrics(large);
    const int pad = 8;
    p.setPen(text);
    p.setFont(large);
    p.drawText(QRect(pad, pad, width() - 2 * pad, largeMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_socket));
    const int iconSide = largeMetrics.height();
    OutcomeIcon(m_outcome).paint(&p, QRect(width() - pad - iconSide, pad, iconSide, iconSide));
    // The word goes on a second row under the number and icon, and the serial on a third;
    // minimumSizeHint must keep room for all of them.
    const int wordTop = pad + largeMetrics.height() + 2;
    p.drawText(QRect(pad, wordTop, width() - 2 * pad, largeMetrics.height()), Qt::AlignCenter,
               OutcomeWord(m_outcome));
    if (!m_serial.isEmpty()) {
        p.setFont(font());
        p.drawText(QRect(pad, wordTop + largeMetrics.height() + 2, width() - 2 * pad,
                         fontMetrics().height()),
                   Qt::AlignCenter, QStringLiteral("SN ") + m_serial);
    }
}

CSocketPanel::CSocketPanel(CEventStream& events, const CStatistics& statistics, QWidget* parent)
    : QWidget(parent), m_events(events), m_statistics(statistics) {
    setObjectName(QStringLiteral("SocketPanel"));
    setAccessibleName(QStringLiteral("Sockets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    m_operation = new QLabel(QStringLiteral("Sockets"));
    m_operation->setObjectName(QStringLiteral("SocketOperation"));
    layout->addWidget(m_operation);
    m_grid = new QGridLayout;
    m_grid->setSpacing(6);
    layout->addLayout(m_grid);
    // The columns follow the width (resizeEvent), so the layout's own minimum
    // of four in a row must not hold the pane open.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // All tiles are made once and stay hidden children of the panel; Arrange shows as many as the
    // socket count asks for. Tiles are therefore never created or deleted when the programmer
    // changes.
    for (int socket = 1; socket <= kMostSockets; ++socket) {
        m_tiles[size_t(socket - 1)] = new CSocketTile(socket, this);
        m_tiles[size_t(socket - 1)]->hide();
    }
    m_counts = new QLabel;
    m_counts->setObjectName(QStringLiteral("SocketCounts"));
    m_counts->setFont(Enlarged(font(), 1.2, true));
    layout->addWidget(m_counts);
    layout->addStretch(1);
    // The callback captures this, so the destructor has to remove it before the panel is gone.
    m_observer = m_events.Add([this](const CRunEvent& event) { OnEvent(event); });
    // m_count is still 0 here, so this call is not taken for "no change" and does place the first
    // tile.
    SetSocketCount(1);
    Refresh();
}

CSocketPanel::~CSocketPanel() {
    m_events.Remove(m_observer);
}

// Clamps to 1 to 8. The same count again returns early and keeps outcomes and numbers, so
// repeating the call does not wipe the last result. On a change the stored serials are cleared as
// well as the tiles, or a later command end could show them.
void CSocketPanel::SetSocketCount(int count) {
    count = qBound(1, count, kMostSockets);
    if (count == m_count)
        return;
    m_count = count;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        m_serials[i].clear();
        m_tiles[i]->Show(COutcome::NotRun, QString());
    }
    Arrange();
}

// Columns that fit into a given pane width, measured with the widest tile in use.
int CSocketPanel::ColumnsFor(int width) const {
    const QMargins margins = layout()->contentsMargins();
    int tileWidth = 0;
    for (int i = 0; i < m_count; ++i)
        tileWidth = qMax(tileWidth, m_tiles[size_t(i)]->minimumSizeHint().width());
    // A row of n tiles has n - 1 gaps; adding one gap to the room lets each tile be counted with
    // its own. With tiles of 100, gaps of 6 and side margins of 8, four columns need 424, so the
    // pane must be at least 434 wide, and two need 222.
    const int room = width - margins.left() - margins.right() + m_grid->spacing();
    // Four to a row, as the sockets sit on an eight-socket programmer; two or
    // one when the pane is too narrow for them.
    for (int columns : {4, 2})
        if (columns <= m_count && room >= columns * (tileWidth + m_grid->spacing()))
            return columns;
    return 1;
}

// One tile's width, so the pane can be narrowed down to a single column; the layout's own minimum
// would hold it at the present row.
QSize CSocketPanel::minimumSizeHint() const {
    const QMargins margins = layout()->contentsMargins();
    int tileWidth = 0;
    for (int i = 0; i < m_count; ++i)
        tileWidth = qMax(tileWidth, m_tiles[size_t(i)]->minimumSizeHint().width());
    return QSize(tileWidth + margins.left() + margins.right(), layout()->minimumSize().height());
}

void CSocketPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Arranges only when the number of columns changes, not at each step of a drag.
    if (ColumnsFor(width()) != m_columns)
        Arrange();
}

void CSocketPanel::Arrange() {
    // Tiles of one width, the widest text's, so that the columns are even.
    int widest = 0;
    for (CSocketTile* tile : m_tiles) {
        tile->setMinimumWidth(0);
        widest = qMax(widest, tile->minimumSizeHint().width());
    }
    for (CSocketTile* tile : m_tiles) {
        tile->setMinimumWidth(widest);
        // Every tile leaves the grid before any is placed, so none keeps a cell from the old
        // arrangement. Removing one that was never in it does no harm.
        m_grid->removeWidget(tile);
        tile->hide();
    }
    m_columns = qMax(1, ColumnsFor(width()));
    const int columns = qMin(m_count, m_columns);
    for (int i = 0; i < m_count; ++i) {
        // Filled row by row: with eight sockets in four columns, socket 6 has i = 5 and lands in
        // row 1, column 1, counted from 0.
        m_grid->addWidget(m_tiles[size_t(i)], i / columns, i % columns);
        m_tiles[size_t(i)]->show();
    }
    updateGeometry();
}

void CSocketPanel::OnEvent(const CRunEvent& event) {
    switch (event.kind) {
        case CRunEvent::Kind::CommandStart:
            // A new program run writes new numbers; the old ones no longer apply.
            if (event.command == kCmdProgram)
                for (QString& serial : m_serials)
                    serial.clear();
            break;
        case CRunEvent::Kind::SerialCommitted:
            // Numbers and sockets are matched by position. Where the socket list is too short the
            // position itself counts, so numbers 41 and 42 without a list go to sockets 1 and 2.
            // Socket 0 gives the number to every socket, and one above 8 matches none.
            for (size_t i = 0; i < event.numbers.size(); ++i) {
                const int socket = i < event.sockets.size() ? event.sockets[i] : int(i) + 1;
                const QString number = QString::number(event.numbers[i]);
                for (int s = 1; s <= kMostSockets; ++s)
                    if (socket == 0 || socket == s)
                        m_serials[size_t(s - 1)] = number;
            }
            break;
        case CRunEvent::Kind::CommandEnd:
            if (IsDeviceCommand(event.command))
                ShowCommandEnd(event);
            break;
        default:
            break;
    }
}

// Turns the end of a device command into one outcome per tile. An early return leaves tiles,
// operation line and counts untouched.
void CSocketPanel::ShowCommandEnd(const CRunEvent& event) {
    // Refused before it reached the programmer, or abandoned: the sockets are
    // as the command before left them.
    if (event.status == kCommandAborted || (event.occupiedSockets == 0 && event.failedSockets == 0))
        return;
    const bool passed = event.status == kSuccess;
    // As the counts take it: a failure whose failed mask names no socket
    // failed every device present.
    const uint16_t failed = passed                ? 0
                            : event.failedSockets ? event.failedSockets
                                                  : event.occupiedSockets;
    for (int s = 0; s < m_count; ++s) {
        // Bit 0 is socket 1. Occupied 0x0F with failed 0x04 and a failing status shows socket 3 as
        // failed and 1, 2 and 4 as passed; occupied 0x03 with failed 0 fails both. The failed mask
        // is tested first, so a socket named only there is shown as failed, not empty.
        const uint16_t bit = uint16_t(1u << s);
        COutcome outcome = COutcome::Empty;
        if (failed & bit)
            outcome = COutcome::Failed;
        else if (event.occupiedSockets & bit)
            outcome = COutcome::Passed;
        // Only a passed programming run shows a number. A verify afterwards therefore blanks the
        // serials on the tiles, although m_serials still holds them.
        const bool serialised = event.command == kCmdProgram && outcome == COutcome::Passed;
        m_tiles[size_t(s)]->Show(outcome, serialised ? m_serials[size_t(s)] : QString());
    }
    m_operation->setText(QStringLiteral("Last operation: ") + MenuWord(event.command));
    // A serial number may have widened the tiles.
    Arrange();
    Refresh();
}

// Read from the tiles, not from m_serials, so numbers of sockets that did not pass are left out.
// Sockets without a number are skipped, so a position in the list does not tell the socket.
QString CSocketPanel::LastSerials() const {
    QStringList numbers;
    for (int s = 0; s < m_count; ++s)
        if (!m_tiles[size_t(s)]->Serial().isEmpty())
            numbers << m_tiles[size_t(s)]->Serial();
    return numbers.join(QStringLiteral(", "));
}

// Failed adds up three counters, while the yield is programmedPassed over programmedHandled. The
// verify line appears only once something has been verified.
void CSocketPanel::Refresh() {
    const CStatistics& s = m_statistics;
    QString text = QStringLiteral("Passed %1   Failed %2   First-pass yield %3")
                       .arg(s.programmedPassed)
                       .arg(s.programmedFailed + s.failedPreProgram + s.failedVectorTest)
                       .arg(Yield(s.programmedPassed, s.programmedHandled));
    if (s.verifyHandled != 0)
        text += QStringLiteral("\nVerified %1 of %2").arg(s.verifyPassed).arg(s.verifyHandled);
    m_counts->setText(text);
    // The line break becomes a semicolon so that the name reads as one sentence.
    m_counts->setAccessibleName(QString(text).replace(QLatin1Char('\n'), QLatin1String("; ")));
}
