#pragma once

#include <QFrame>

class QLabel;

// The box shown while the program starts and connects: the legal notice, the
// title and the version, and under them the step the start-up is at.
class CSplashWindow : public QFrame {
    Q_OBJECT
public:
    explicit CSplashWindow(QWidget* owner);

    QString VersionText() const;
    // Replaces the step shown; an empty one leaves the line blank.
    void ShowStep(const QString& step);
    QString StepText() const;

private:
    QLabel* m_version;
    QLabel* m_step;
};
