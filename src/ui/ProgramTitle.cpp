/*
 * Builds the shared top of a dialog: icon on the left, title and version over the notice on the
 * right, a line underneath. The widgets start without a parent; Qt gives them to the widget that
 * carries the caller's layout, so the returned label is not the caller's to delete.
 */
#include "ui/ProgramTitle.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

#include "resources/DialogIds.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"
#include "ui/Icons.h"
#include "ui/ShellTexts.h"

QLabel* AddProgramTitle(QBoxLayout& layout, const QString& title) {
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    head->addWidget(icon, 0, Qt::AlignTop);

    auto* titles = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    auto* titleLabel = new QLabel(title);
    // Title and version share this bold copy of the label's default font, so they match.
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    auto* version = new QLabel(QString::fromStdString(LoadString(kVersionString)));
    version->setObjectName(QString::number(AboutBox::kVersion));
    version->setFont(bold);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(version);
    // The stretch takes the spare width, keeping the version next to the title.
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    titles->addWidget(new QLabel(QString::fromLatin1(kMakersNotice)));
    head->addLayout(titles, 1);
    layout.addLayout(head);

    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout.addWidget(rule);
    return version;
}
