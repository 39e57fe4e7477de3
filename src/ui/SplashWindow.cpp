#include "ui/SplashWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/ProgramTitle.h"
#include "ui/ShellTexts.h"

CSplashWindow::CSplashWindow(QWidget* owner)
    : QFrame(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Splash"));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);

    m_version =
        AddProgramTitle(*layout, QStringLiteral("Vantor 95  Windows Application.  Version"));
    layout->addWidget(new QLabel(QString::fromLatin1(kLegalNotice)));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CSplashWindow::VersionText() const {
    return m_version->text();
}
