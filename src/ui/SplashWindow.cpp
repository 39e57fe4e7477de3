/*
 * Builds the start-up box once, in the constructor, and afterwards changes a single line of it
 * through ShowStep(). The two labels kept as members are what the text accessors read back; the
 * legal notice is set once and not kept.
 */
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
    m_step = new QLabel;
    m_step->setObjectName(QStringLiteral("SplashStep"));
    // The line keeps its height while empty, so that the box does not jump.
    m_step->setMinimumHeight(m_step->fontMetrics().height());
    layout->addWidget(m_step);
    // The box follows its contents, so a step text wider than the other lines widens it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CSplashWindow::ShowStep(const QString& step) {
    m_step->setText(step);
}

QString CSplashWindow::StepText() const {
    return m_step->text();
}

QString CSplashWindow::VersionText() const {
    return m_version->text();
}
