#include "ui/dialogs/DialogFinish.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>
#include <QStyle>

namespace {

constexpr const char* kFinished = "vantorFinished";

// The letter after '&' in a text, lower case, or a null character.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

bool TakesInput(const QWidget* widget) {
    return widget && widget->focusPolicy() != Qt::NoFocus &&
           (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
            qobject_cast<const QAbstractSpinBox*>(widget));
}

// A label in a grid names the control to its right.
QWidget* NeighbourInGrid(QLabel* label) {
    QWidget* parent = label->parentWidget();
    if (!parent)
        return nullptr;
    for (QGridLayout* grid : parent->findChildren<QGridLayout*>()) {
        const int index = grid->indexOf(label);
        if (index < 0)
            continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        QLayoutItem* next = grid->itemAtPosition(row, column + columns);
        return next && TakesInput(next->widget()) ? next->widget() : nullptr;
    }
    return nullptr;
}

// '&' before the first letter not taken yet, preferring the start of a word.
QString WithMnemonic(const QString& text, QSet<QChar>& used) {
    for (const bool wordStart : {true, false}) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (!c.isLetterOrNumber() || used.contains(c.toLower()))
                continue;
            if (wordStart && i > 0 && text[i - 1].isLetterOrNumber())
                continue;
            used.insert(c.toLower());
            return text.left(i) + QLatin1Char('&') + text.mid(i);
        }
    }
    return text;
}

}  // namespace

void FinishDialog(QDialog& dialog) {
    if (dialog.property(kFinished).toBool())
        return;
    dialog.setProperty(kFinished, true);

    // The title bar shows the whole caption: the title's width in the title
    // font, with room for the window manager's buttons and icon.
    if (QLayout* layout = dialog.layout()) {
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        const int buttons = 4 * dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const int needed =
            QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle()) + buttons;
        const QMargins margins = layout->contentsMargins();
        layout->addItem(new QSpacerItem(needed - margins.left() - margins.right(), 0,
                                        QSizePolicy::Fixed, QSizePolicy::Fixed));
    }

    // Labels of controls get an accelerator of their own.
    QSet<QChar> used;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (const QChar c = Mnemonic(button->text()); !c.isNull())
            used.insert(c);
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (const QChar c = Mnemonic(label->text()); !c.isNull())
            used.insert(c);
    for (QLabel* label : labels) {
        if (label->textFormat() == Qt::RichText || label->text().isEmpty())
            continue;
        if (!label->buddy())
            if (QWidget* neighbour = NeighbourInGrid(label))
                label->setBuddy(neighbour);
        if (!label->buddy() || !Mnemonic(label->text()).isNull())
            continue;
        label->setText(WithMnemonic(label->text(), used));
    }

    // A box that is only read looks so: the window's colour, not the base.
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        if (!edit->isReadOnly())
            continue;
        QPalette palette = edit->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
        edit->setPalette(palette);
    }
}
