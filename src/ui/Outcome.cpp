/*
 * Turns an outcome into the icon, word and colours it is shown with, and sorts a response line
 * into one of those outcomes by the words in it. OutcomeFill is the source of the four strong
 * colours: Paint draws the icon shapes with it too, so a tile and its icon agree. NotRun has a
 * fixed grey icon, but takes its fill and text from the palette. Nothing is cached, so each call
 * to OutcomeIcon paints its pictures afresh.
 */
#include "ui/Outcome.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// QColor takes these as opaque and ignores the alpha byte, which is zero here.
constexpr QRgb kPassed = 0x1e7b34;
constexpr QRgb kFailed = 0xb3261e;
constexpr QRgb kEmpty = 0x4f6272;
constexpr QRgb kError = 0xa35200;

// One picture per outcome, painted in a 32 x 32 square: a ring with its mark.
QPixmap Paint(COutcome outcome, int side) {
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below keep to 32-unit coordinates; at side 16 the factor is 0.5 and the 28-unit
    // ring comes out 14 pixels wide.
    p.scale(side / 32.0, side / 32.0);
    // The palette passed here matters only to NotRun, whose colour the brush below replaces with
    // grey.
    const QColor colour = OutcomeFill(outcome, QPalette());
    const QPen mark(Qt::white, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(QPen(QColor(Qt::white), 1.6));
    p.setBrush(outcome == COutcome::NotRun ? QColor(0x8a, 0x8f, 0x96) : colour);
    switch (outcome) {
        case COutcome::Passed:
            p.drawEllipse(QRectF(2, 2, 28, 28));
            p.setPen(mark);
            p.drawPolyline(QPolygonF({{9, 16.5}, {14, 21.5}, {23.5, 10.5}}));
            break;
        case COutcome::Failed:
            p.drawEllipse(QRectF(2, 2, 28, 28));
            p.setPen(mark);
            p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
            p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
            break;
        case COutcome::Error:
            p.drawPolygon(QPolygonF({{16, 2.5}, {30, 28.5}, {2, 28.5}}));
            p.setPen(mark);
            p.drawLine(QPointF(16, 11), QPointF(16, 19));
            // The round cap makes this point a dot as wide as the pen.
            p.drawPoint(QPointF(16, 24));
            break;
        case COutcome::Empty:
            // An open socket: the outline of a chip's place with nothing in it.
            p.drawRoundedRect(QRectF(3, 3, 26, 26), 4, 4);
            p.setPen(QPen(Qt::white, 2.4, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(10, 8, 12, 16));
            break;
        case COutcome::NotRun:
            p.drawEllipse(QRectF(2, 2, 28, 28));
            p.setPen(mark);
            p.drawLine(QPointF(10, 16), QPointF(22, 16));
            break;
    }
    return image;
}

}  // namespace

QIcon OutcomeIcon(COutcome outcome) {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64})
        icon.addPixmap(Paint(outcome, side));
    return icon;
}

QString OutcomeWord(COutcome outcome) {
    switch (outcome) {
        case COutcome::Passed:
            return QStringLiteral("PASSED");
        case COutcome::Failed:
            return QStringLiteral("FAILED");
        case COutcome::Empty:
            return QStringLiteral("EMPTY");
        case COutcome::Error:
            return QStringLiteral("ERROR");
        case COutcome::NotRun:
            break;
    }
    // Reached by NotRun, and by a value outside the enumeration.
    return QStringLiteral("NOT RUN");
}

QColor OutcomeFill(COutcome outcome, const QPalette& palette) {
    switch (outcome) {
        case COutcome::Passed:
            return QColor(kPassed);
        case COutcome::Failed:
            return QColor(kFailed);
        case COutcome::Empty:
            return QColor(kEmpty);
        case COutcome::Error:
            return QColor(kError);
        case COutcome::NotRun:
            break;
    }
    return palette.color(QPalette::Window);
}

QColor OutcomeText(COutcome outcome, const QPalette& palette) {
    // White on the four strong fills passes a 4.5:1 contrast; NotRun follows
    // the palette, dark or light.
    return outcome == COutcome::NotRun ? palette.color(QPalette::WindowText) : QColor(Qt::white);
}

// The tests run in order and the first match wins: a line with both "Fail" and "Error" is Failed,
// and one with "Timeout" and " Pass" is Error. Matching is case-sensitive, so a line reading only
// "PASS" gives NotRun.
COutcome KindOfLine(const QString& line) {
    // The words of the programmer's status messages and of the program's own
    // error lines, as the string table spells them.
    if (line.contains(QLatin1String("Fail")) || line.contains(QLatin1String("Not Empty")) ||
        line.contains(QLatin1String("Illegal Bit")))
        return COutcome::Failed;
    if (line.contains(QLatin1String("Error")) || line.contains(QLatin1String("abandoned")) ||
        line.contains(QLatin1String("Not Supported")) || line.contains(QLatin1String("Timeout")))
        return COutcome::Error;
    // The leading space keeps a line that merely begins with "Pass" from matching on that word.
    if (line.contains(QLatin1String(" Pass")) || line.endsWith(QLatin1String(" Selected")) ||
        line.startsWith(QLatin1String("Update Complete")))
        return COutcome::Passed;
    return COutcome::NotRun;
}
