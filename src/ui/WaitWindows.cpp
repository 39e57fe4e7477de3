/*
 * Two boxes that stay up while the programmer works and leave the decision to stop to their owner.
 * The first counts the elapsed time on its own timer and turns button, Escape and close alike into
 * the signal AbandonRequested. The second has no timer: its figures move when SetProgress is
 * called, and a cancel only sets a flag. Neither closes itself on the person's wish, so whoever
 * runs the command has to take the box down.
 */
#include "ui/WaitWindows.h"

#include <cmath>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "resources/StringTable.h"

namespace {

// CustomizeWindowHint turns off the default title bar buttons and leaves just the title. A close
// can still arrive by other ways, so both classes handle closeEvent.
constexpr Qt::WindowFlags kBoxFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;

// Adding the label to the layout hands it to the dialog, which deletes it; the pointer returned is
// only for changing the text.
QLabel* AddCentredLabel(QVBoxLayout* layout, const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return label;
}

}  // namespace

CWaitWindow::CWaitWindow(const CWaitBox& box, QWidget* parent) : QDialog(parent, kBoxFlags) {
    setObjectName(QStringLiteral("WaitBox%1").arg(box.templateId));
    setWindowTitle(QString::fromStdString(box.caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    m_status = AddCentredLabel(layout, QString::fromStdString(box.status));
    layout->addSpacing(6);
    AddCentredLabel(layout, QStringLiteral("Please Wait"));
    m_elapsed = AddCentredLabel(layout, QString());
    m_elapsed->setObjectName(QStringLiteral("Elapsed"));
    layout->addSpacing(6);
    m_abandon = new QPushButton(QStringLiteral("&Abandon..."));
    m_abandon->setObjectName(QStringLiteral("Abandon"));
    // Return must not abandon by accident: the button is never the default.
    m_abandon->setAutoDefault(false);
    layout->addWidget(m_abandon, 0, Qt::AlignHCenter);
    connect(m_abandon, &QPushButton::clicked, this, &CWaitWindow::AbandonRequested);
    // The fixed size follows the contents; the width is held by the status line.
    m_status->setMinimumWidth(fontMetrics().averageCharWidth() * 36);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The clock must run before UpdateElapsed reads it. The direct call puts 0:00:00 in place at
    // once instead of after the first tick.
    m_clock.start();
    UpdateElapsed();
    auto* timer = new QTimer(this);
    // Ticks five times a second, so the seconds shown lag by little; a tick of a full second could
    // now and then skip a number.
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, &CWaitWindow::UpdateElapsed);
    timer->start();
}

void CWaitWindow::UpdateElapsed() {
    // Whole seconds, rounded down, split into hours, minutes and seconds: 3725 gives 1:02:05. The
    // hours are not limited or padded.
    const qint64 seconds = m_clock.elapsed() / 1000;
    m_elapsed->setText(QStringLiteral("Elapsed %1:%2:%3")
                           .arg(seconds / 3600)
                           .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

QString CWaitWindow::ElapsedText() const {
    return m_elapsed->text();
}

QString CWaitWindow::StatusText() const {
    return m_status->text();
}

void CWaitWindow::closeEvent(QCloseEvent* event) {
    // The box belongs to the running command; the person's close is a request.
    event->ignore();
    emit AbandonRequested();
}

void CWaitWindow::keyPressEvent(QKeyEvent* event) {
    // Escape would reject a dialog; here it asks to abandon the command.
    if (event->key() == Qt::Key_Escape) {
        emit AbandonRequested();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Builds the widgets of both modes and hides those not needed, so the text and value getters have
// a widget to read in either mode.
CTransferProgressWindow::CTransferProgressWindow(ProgressMode mode, QWidget* parent)
    : QDialog(parent, kBoxFlags), m_mode(mode) {
    setObjectName(QStringLiteral("TransferProgress"));
    setWindowTitle(QStringLiteral("File Transfer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    m_status = AddCentredLabel(layout, mode == ProgressMode::Send
                                           ? QStringLiteral("Sending Data To Programmer")
                                           : QStringLiteral("Receiving Data From Programmer"));
    m_status->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    layout->addSpacing(6);
    AddCentredLabel(layout, QStringLiteral("Please Wait"));

    auto* barRow = new QHBoxLayout;
    m_bar = new QProgressBar;
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_percent = new QLabel(QStringLiteral("0%"));
    m_percent->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    barRow->addWidget(m_bar, 1);
    barRow->addWidget(m_percent);
    layout->addLayout(barRow);

    m_kilobytes = AddCentredLabel(layout, QString());
    m_detail = AddCentredLabel(layout, QString());
    m_detail->setObjectName(QStringLiteral("Detail"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // Only notes the wish; the box stays open, and nothing here resets the flag once it is set.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });

    const bool sending = mode == ProgressMode::Send;
    // Sending is shown as a bar with a percentage, receiving as a count of kilobytes.
    m_bar->setVisible(sending);
    m_percent->setVisible(sending);
    m_kilobytes->setVisible(!sending);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The rate in SetProgress is an average from this moment on, not from the first data.
    m_clock.start();
}

void CTransferProgressWindow::SetStatus(const QString& status) {
    m_status->setText(status);
}

// The value is a percentage when sending and a number of kilobytes when receiving; both are turned
// into bytes for the detail line. A negative value counts as no bytes.
void CTransferProgressWindow::SetProgress(int value) {
    const quint64 counted = quint64(qMax(0, value));
    quint64 done = 0;
    if (m_mode == ProgressMode::Send) {
        m_bar->setValue(qBound(0, value, 100));
        m_percent->setText(QStringLiteral("%1%").arg(value));
        // Sending 40 percent of 102400 expected bytes gives 40960. Multiplying before dividing
        // keeps the whole-number division from losing the fraction.
        done = m_expected * qMin<quint64>(counted, 100) / 100;
    } else {
        m_kilobytes->setText(QStringLiteral("%1KB Received").arg(value));
        done = counted * 1024;
    }
    const QLocale locale;
    QString detail =
        m_expected != 0 ? QStringLiteral("%1 of %2 bytes (%3%)")
                              .arg(locale.toString(done), locale.toString(m_expected))
                              .arg(m_mode == ProgressMode::Send ? counted : done * 100 / m_expected)
                        : QStringLiteral("%1 bytes").arg(locale.toString(done));
    const double seconds = m_clock.elapsed() / 1000.0;
    // Very short times would give wild rates, so the first 0.2 seconds show none. Requiring some
    // bytes keeps the rate above zero for the division below.
    if (seconds > 0.2 && done > 0) {
        const double rate = double(done) / seconds;
        detail += QStringLiteral(", %1/s").arg(locale.formattedDataSize(qint64(rate)));
        // The sizes are unsigned, so the difference may be taken only while bytes are still to
        // come. After 10 seconds, 40960 of 102400 bytes make 4096 a second; the other 61440 need
        // 15 seconds, shown as 0:15 left.
        if (m_expected > done) {
            const int left = int(std::lround(double(m_expected - done) / rate));
            detail += QStringLiteral(", %1:%2 left")
                          .arg(left / 60)
                          .arg(left % 60, 2, 10, QLatin1Char('0'));
        }
    }
    m_detail->setText(detail);
}

QString CTransferProgressWindow::DetailText() const {
    return m_detail->text();
}

QString CTransferProgressWindow::StatusText() const {
    return m_status->text();
}
QString CTransferProgressWindow::PercentText() const {
    return m_percent->text();
}
QString CTransferProgressWindow::KilobyteText() const {
    return m_kilobytes->text();
}
int CTransferProgressWindow::BarValue() const {
    return m_bar->value();
}

// Unlike in the wait box, a close is dropped without counting as a cancel; the button and Escape
// are the ways to ask for one.
void CTransferProgressWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void CTransferProgressWindow::keyPressEvent(QKeyEvent* event) {
    // Returns before QDialog sees the key, as it would reject and hide the box while the transfer
    // is still running.
    if (event->key() == Qt::Key_Escape) {
        m_cancelled = true;
        return;
    }
    QDialog::keyPressEvent(event);
}
