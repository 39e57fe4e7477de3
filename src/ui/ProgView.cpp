/*
 * Fills its whole area with the palette's base colour and takes keyboard focus by click or Tab; it
 * draws no text.
 */
#include "ui/ProgView.h"

#include <QFontDatabase>
#include <QPainter>

CProgView::CProgView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MemoryEditor"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
}

void CProgView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
}
