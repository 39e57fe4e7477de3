#include "ui/SplashWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "resources/MessageIds.h"
#include "resources/StringTable.h"
#include "ui/Icons.h"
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

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Vantor 95  Windows Application.  Version"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_version = new QLabel(QString::fromStdString(LoadString(kVersionString)));
    m_version->setObjectName(QStringLiteral("3006"));
    m_version->setFont(bold);
    titleRow->addWidget(title);
    titleRow->addWidget(m_version);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    titles->addWidget(new QLabel(QString::fromLatin1(kMakersNotice)));
    head->addLayout(titles, 1);
    layout->addLayout(head);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addWidget(new QLabel(QString::fromLatin1(kLegalNotice)));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CSplashWindow::VersionText() const {
    return m_version->text();
}
