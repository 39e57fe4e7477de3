#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "common/UserInterface.h"

class QLabel;
class QProgressBar;
class QPushButton;

// A please-wait box: caption, status line and "Please Wait". The command that
// opened it closes it; the person can only ask to abandon the command, by the
// "Abandon..." button, Escape or the close button, which the shell then puts
// as a question.
class CWaitWindow : public QDialog {
    Q_OBJECT
public:
    CWaitWindow(const CWaitBox& box, QWidget* parent);

    QPushButton* AbandonButton() const { return m_abandon; }

    QString StatusText() const;
    // "Elapsed 0:00:00": how long the box has been up, so that a person facing a
    // day-long time-out sees the program is alive.
    QString ElapsedText() const;
    // Brings the elapsed time up to date (the box's timer does so five times a second
    // while the waiting command lets events through).
    void UpdateElapsed();

signals:
    void AbandonRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_status;
    QLabel* m_elapsed;
    QPushButton* m_abandon;
    QElapsedTimer m_clock;
};

// The "File Transfer" box: in send mode a bar, a percentage and Cancel; in
// receive mode the kilobytes received and Cancel. Under them, as the terminal
// shows it: the bytes done (of the total when it is known), the rate and the
// time left.
class CTransferProgressWindow : public QDialog {
    Q_OBJECT
public:
    CTransferProgressWindow(ProgressMode mode, QWidget* parent);

    void SetProgress(int value);
    void SetStatus(const QString& status);
    // The size of what is sent, when known; the bytes done follow from the percentage.
    void SetExpectedBytes(quint64 bytes) { m_expected = bytes; }
    bool CancelRequested() const { return m_cancelled; }

    ProgressMode Mode() const { return m_mode; }
    QString StatusText() const;
    QString PercentText() const;
    QString KilobyteText() const;
    QString DetailText() const;
    int BarValue() const;
    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* Bar() const { return m_bar; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProgressMode m_mode;
    bool m_cancelled = false;
    QLabel* m_status;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QLabel* m_kilobytes;
    QLabel* m_detail;
    QPushButton* m_cancel;
    quint64 m_expected = 0;
    QElapsedTimer m_clock;
};
