/*
 * Draws the program icon and the command icons in code, so no image files are needed. Each picture
 * is a function that paints in a 32-unit square with y running downwards; Make wraps it in an icon
 * engine, which runs it afresh at whatever pixel size Qt asks for. CommandIcon chooses the picture
 * for a command. The drawing helpers leave their own pen and brush set on the painter, so a
 * picture has to set its own again after calling one, and later shapes cover earlier ones.
 */
#include "ui/Icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <functional>

namespace {

// Colours of one picture; the disabled look is made from the normal one.
struct Ink {
    QColor line{0x33, 0x3b, 0x47};
    QColor chip{0x4a, 0x55, 0x66};
    QColor pin{0xb8, 0xbe, 0xc8};
    QColor accent{0x1f, 0x77, 0xd0};
    QColor warm{0xe0, 0x8a, 0x1a};
    QColor paper{0xfb, 0xfb, 0xf8};
    QColor good{0x2e, 0x9d, 0x4f};
};

using Painting = std::function<void(QPainter&, const Ink&)>;

// Paints into a 32 x 32 design square scaled to whatever size is asked.
class CPaintedIconEngine : public QIconEngine {
public:
    explicit CPaintedIconEngine(Painting painting) : m_painting(std::move(painting)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The rectangle is in logical units: 24 x 24 on a display with ratio 2 is rendered as 48 x
        // 48 pixels and drawn back into the 24 x 24 area, which keeps it sharp.
        const QPixmap image = Render(rect.size() * painter->device()->devicePixelRatioF(), mode);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return Render(size, mode);
    }

    // Qt calls this when a shared icon has to be detached; the caller owns the copy.
    QIconEngine* clone() const override { return new CPaintedIconEngine(m_painting); }

private:
    QPixmap Render(const QSize& size, QIcon::Mode mode) const {
        QPixmap image(size);
        // A new pixmap has undefined contents, so it is cleared before painting.
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block because it must have finished before the pixmap
            // is handed on or returned.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal side = qMin(size.width(), size.height());
            // Centres the square in an oblong size. For 64 x 48 the side is 48, the shift is 8
            // across and 0 down, and the scale is 1.5. The shift comes before the scale, so it
            // counts in pixels and not in design units.
            p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
            p.scale(side / 32.0, side / 32.0);
            m_painting(p, Ink{});
        }
        // The current style greys the finished picture with the application's palette; the other
        // modes look like the normal one.
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(QIcon::Disabled, image, &option);
        }
        return image;
    }

    Painting m_painting;
};

QIcon Make(Painting painting) {
    // QIcon takes ownership of the engine.
    return QIcon(new CPaintedIconEngine(std::move(painting)));
}

QPen Pen(const QColor& colour, qreal width) {
    // Round caps reach half the width past the end points, so a stroke of width 3 needs 1.5 units
    // of room beyond them.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A DIL package seen from above, with pins on both long sides.
void DrawChip(QPainter& p, const Ink& ink, const QRectF& body, int pinsPerSide) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink.pin);
    // One pin sits in the middle of each step. A body 18 high from y = 7 with 5 pins has a step of
    // 3.6, so the first pin is centred on 8.8 and, being 2 high, starts at 7.8. The pins add 3
    // units on either side of the body.
    const qreal step = body.height() / pinsPerSide;
    for (int i = 0; i < pinsPerSide; ++i) {
        const qreal y = body.top() + step * (i + 0.5) - 1.0;
        p.drawRect(QRectF(body.left() - 3, y, 3, 2));
        p.drawRect(QRectF(body.right(), y, 3, 2));
    }
    // The body comes after the pins, so its outline covers their inner ends.
    p.setBrush(ink.chip);
    p.setPen(Pen(ink.line, 1));
    p.drawRoundedRect(body, 1.5, 1.5);
    p.setBrush(ink.pin);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(body.center().x(), body.top() + 2.5), 1.6, 1.6);
}

void DrawArrow(QPainter& p, const QColor& colour, QPointF from, QPointF to) {
    p.setPen(Pen(colour, 3));
    p.drawLine(from, to);
    // Runs from the tip back to the tail, so that both wings, copied from it, start at the tip.
    // With length 6 and 35 degrees each ends about 4.9 units back and 3.4 to the side.
    const QLineF line(to, from);
    QLineF wing1 = line;
    wing1.setLength(6);
    wing1.setAngle(line.angle() + 35);
    QLineF wing2 = line;
    wing2.setLength(6);
    wing2.setAngle(line.angle() - 35);
    p.drawLine(wing1);
    p.drawLine(wing2);
}

void DrawPage(QPainter& p, const Ink& ink, const QRectF& page) {
    QPainterPath path;
    path.moveTo(page.topLeft());
    // The top right corner is cut off by 6 units; the two lines drawn after the path complete the
    // folded flap.
    path.lineTo(page.right() - 6, page.top());
    path.lineTo(page.right(), page.top() + 6);
    path.lineTo(page.bottomRight());
    path.lineTo(page.bottomLeft());
    path.closeSubpath();
    p.setPen(Pen(ink.line, 1.2));
    p.setBrush(ink.paper);
    p.drawPath(path);
    p.drawLine(QPointF(page.right() - 6, page.top()), QPointF(page.right() - 6, page.top() + 6));
    p.drawLine(QPointF(page.right() - 6, page.top() + 6), QPointF(page.right(), page.top() + 6));
}

void PaintProgram(QPainter& p, const Ink& ink) {
    // The programmer's socket with a device in it and the lever of the socket.
    p.setPen(Pen(ink.line, 1.2));
    p.setBrush(QColor(0x2f, 0x6d, 0xb5));
    p.drawRoundedRect(QRectF(3, 2, 26, 28), 3, 3);
    p.setBrush(QColor(0xe9, 0xed, 0xf2));
    p.drawRoundedRect(QRectF(7, 5, 18, 22), 1.5, 1.5);
    // With its pins the chip spans x = 9 to 23, inside the light panel from 7 to 25.
    DrawChip(p, ink, QRectF(12, 7, 8, 18), 5);
    p.setPen(Pen(ink.warm, 2.2));
    p.drawLine(QPointF(26.5, 27), QPointF(26.5, 12));
}

void PaintBatch(QPainter& p, const Ink& ink) {
    DrawPage(p, ink, QRectF(5, 3, 19, 26));
    p.setPen(Pen(ink.pin.darker(140), 1.4));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(9, 11 + i * 4), QPointF(19, 11 + i * 4));
    p.setPen(Pen(ink.line, 1));
    p.setBrush(ink.good);
    // Drawn last, so the triangle lies over the page's lower right edge.
    QPolygonF play;
    play << QPointF(18, 17) << QPointF(29, 23.5) << QPointF(18, 30);
    p.drawPolygon(play);
}

void PaintSelect(QPainter& p, const Ink& ink) {
    DrawChip(p, ink, QRectF(9, 4, 14, 24), 6);
    p.setPen(Pen(ink.accent, 2));
    // No filling, so the chip shows through the lens.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(21, 20), 5.5, 5.5);
    p.setPen(Pen(ink.accent, 3));
    p.drawLine(QPointF(25, 24.5), QPointF(29.5, 29));
}

void PaintSend(QPainter& p, const Ink& ink) {
    DrawPage(p, ink, QRectF(2, 4, 13, 17));
    DrawChip(p, ink, QRectF(21, 12, 8, 17), 5);
    // The arrow points right here and in PaintReceive; page and chip change places to tell the
    // direction.
    DrawArrow(p, ink.accent, QPointF(8, 26), QPointF(18, 26));
}

void PaintReceive(QPainter& p, const Ink& ink) {
    DrawChip(p, ink, QRectF(5, 3, 8, 17), 5);
    DrawPage(p, ink, QRectF(17, 11, 13, 17));
    DrawArrow(p, ink.good, QPointF(9, 27), QPointF(20, 27));
}

void PaintFuse(QPainter& p, const Ink& ink) {
    p.setPen(Pen(ink.line, 3));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // the upper half. It ends at y = 11, where the two straight legs take over; the body drawn
    // later hides their feet.
    p.drawArc(QRectF(9, 3, 14, 16), 0, 180 * 16);
    p.drawLine(QPointF(9, 11), QPointF(9, 15));
    p.drawLine(QPointF(23, 11), QPointF(23, 15));
    p.setPen(Pen(ink.line, 1.2));
    p.setBrush(ink.warm);
    p.drawRoundedRect(QRectF(5, 14, 22, 15), 2, 2);
    p.setBrush(ink.line);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16, 20), 2.2, 2.2);
    p.drawRect(QRectF(15, 20, 2, 5));
}

void PaintChecksum(QPainter& p, const Ink& ink) {
    p.setPen(Pen(ink.line, 1.2));
    p.setBrush(ink.paper);
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 3, 3);
    QPainterPath sigma;
    sigma.moveTo(23, 9);
    sigma.lineTo(23, 7);
    sigma.lineTo(9, 7);
    sigma.lineTo(17, 16);
    sigma.lineTo(9, 25);
    sigma.lineTo(23, 25);
    sigma.lineTo(23, 23);
    p.setPen(Pen(ink.accent, 2.6));
    // The path is left open, but a brush would still fill it as if closed.
    p.setBrush(Qt::NoBrush);
    p.drawPath(sigma);
}

void PaintComms(QPainter& p, const Ink& ink) {
    // A nine-way serial connector on its lead.
    QPainterPath shell;
    shell.moveTo(3, 8);
    shell.lineTo(29, 8);
    shell.lineTo(26, 21);
    shell.lineTo(6, 21);
    shell.closeSubpath();
    p.setPen(Pen(ink.line, 1.2));
    p.setBrush(ink.pin);
    p.drawPath(shell);
    p.setBrush(ink.line);
    p.setPen(Qt::NoPen);
    // Five holes at x = 8 to 24, then four at 10 to 22, set 2 units in so they fall between the
    // upper ones.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(8 + i * 4, 12), 1.2, 1.2);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(10 + i * 4, 17), 1.2, 1.2);
    p.setPen(Pen(ink.accent, 3));
    p.drawLine(QPointF(16, 21), QPointF(16, 29));
}

void PaintAbout(QPainter& p, const Ink& ink) {
    p.setPen(Pen(ink.accent.darker(120), 1.2));
    p.setBrush(ink.accent);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The dot and the bar below it form the letter i.
    p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
    p.drawRoundedRect(QRectF(14, 13.5, 4, 11.5), 1, 1);
}

}  // namespace

QIcon ProgramIcon() {
    return Make(PaintProgram);
}

QIcon CommandIcon(CommandId command) {
    switch (command) {
        case kCmdBatch:
            return Make(PaintBatch);
        case kCmdSelectDevice:
            return Make(PaintSelect);
        case kCmdSendFile:
            return Make(PaintSend);
        case kCmdReceiveFile:
            return Make(PaintReceive);
        case kCmdSecurityFuse:
            return Make(PaintFuse);
        case kCmdChecksum:
            return Make(PaintChecksum);
        case kCmdCommsSetup:
            return Make(PaintComms);
        case kCmdAppAbout:
            return Make(PaintAbout);
        default:
            // A command without a picture gets a null icon, which callers can tell by isNull.
            return QIcon();
    }
}
