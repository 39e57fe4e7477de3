/*
 * Shows text lines in a read-only, unwrapped, fixed-pitch box inside a dock widget, adding each at
 * the end and following the newest one only while the view is already at the bottom.
 */
#include "ui/ProtocolTracePane.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>

CProtocolTracePane::CProtocolTracePane(QWidget* parent)
    : QDockWidget(QStringLiteral("Protocol Trace"), parent) {
    setObjectName(QStringLiteral("ProtocolTrace"));
    m_lines = new QPlainTextEdit;
    m_lines->setObjectName(QStringLiteral("ProtocolTraceLines"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setMaximumBlockCount(kLinesKept);
    m_lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_lines->setPlaceholderText(
        QStringLiteral("Every byte to and from the programmer appears here."));
    setWidget(m_lines);
}

void CProtocolTracePane::AppendLine(const std::string& line) {
    // The newest line stays in sight unless the person scrolled back to read.
    QScrollBar* bar = m_lines->verticalScrollBar();
    // Taken before the append, which can raise the maximum: at 40 of 40, a later test might
    // compare 40 with 41.
    const bool atEnd = bar->value() == bar->maximum();
    m_lines->appendPlainText(QString::fromStdString(line));
    if (atEnd)
        bar->setValue(bar->maximum());
}
