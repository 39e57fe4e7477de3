#pragma once

#include <QFrame>

class QLabel;

// The box shown while the program starts and connects: the legal notice, the
// title and the version.
class CSplashWindow : public QFrame {
    Q_OBJECT
public:
    explicit CSplashWindow(QWidget* owner);

    QString VersionText() const;

private:
    QLabel* m_version;
};
