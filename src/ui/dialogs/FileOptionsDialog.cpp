/*
 * Adds a panel of format and address fields to Qt's file dialog and ties both to a CFileOptionsDlg
 * model. The constructor sets up filters, side bar and panel, then Load copies the model into the
 * widgets. While the dialog is open, picking or typing a file lets the model choose a format, and
 * a format picked by hand is reported to the model. On accept, Store copies the widgets back
 * before the model's OnOK decides whether the dialog may close. Accepted files leave their
 * directory in a list shared by later dialogs.
 */
#include "ui/dialogs/FileOptionsDialog.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStandardPaths>

#include "transfer/FileOptionsDlg.h"

namespace {

// The directories files were last sent from or received into, for the side bar.
QStringList& RecentDirectories() {
    // One list serves every dialog for as long as the program runs and is not saved. It is handed
    // out by reference because accept() edits it in place, newest first.
    static QStringList directories;
    return directories;
}

// The filter's own text is shown; what it matches is given apart, with the
// upper-case spelling too, as names here tell case apart.
QString FilterText(const std::string& description, const std::string& patterns) {
    // For the description "Hex files" and the patterns "*.hex; *.*" the result is "Hex files
    // (*.hex *.HEX *)": split at the semicolon, trimmed, the first doubled in upper case, the
    // second replaced.
    QStringList matched;
    for (QString pattern : QString::fromStdString(patterns).split(QLatin1Char(';'))) {
        pattern = pattern.trimmed();
        // In Qt's matching "*.*" asks for a dot in the name, so files without an extension would
        // be hidden; "*" shows them too.
        if (pattern == QLatin1String("*.*")) {
            matched << QStringLiteral("*");
            continue;
        }
        matched << pattern;
        // A pattern already in upper case is not listed twice. A mixed one such as "*.Hex" gains
        // "*.HEX" but not "*.hex".
        if (pattern.toUpper() != pattern)
            matched << pattern.toUpper();
    }
    return QString::fromStdString(description) + QStringLiteral(" (") +
           matched.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The control number becomes the object name, which is how Field() finds the box again when the
// model names one to correct.
QLineEdit* AddField(QGridLayout* grid, int row, int labelId, const char* label, int control,
                    int length) {
    auto* text = new QLabel(QString::fromLatin1(label));
    text->setObjectName(QString::number(labelId));
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::number(control));
    edit->setMaxLength(length);
    // The validator limits what can be typed to hex digits, and an empty box passes as well. It
    // does not filter text that Load sets, though the maximum length still cuts that.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), edit));
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('D')) * (length + 3));
    // Load finds the label through this link when it enables or disables the pair.
    text->setBuddy(edit);
    grid->addWidget(text, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

}  // namespace

CFileOptionsDialog::CFileOptionsDialog(CFileOptionsDlg& model, CUserInterface& ui, QWidget* parent)
    : QFileDialog(parent), m_model(model), m_ui(ui) {
    setObjectName(QStringLiteral("Dialog%1").arg(model.TemplateId()));
    // The panel needs the toolkit's own dialog; a portal dialog takes no panel.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setWindowTitle(QString::fromStdString(model.title));
    // Upload is the saving direction here, so a name that does not exist yet must be allowed;
    // otherwise the file has to exist.
    const bool saving = model.mode == CFileOptionsDlg::Mode::Upload;
    setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const auto& [description, patterns] : model.filters)
        filters << FilterText(description, patterns);
    setNameFilters(filters);
    // Recent directories go after the places Qt already lists, and one that is already there is
    // not repeated.
    QList<QUrl> places = sidebarUrls();
    for (const QString& directory : RecentDirectories()) {
        const QUrl url = QUrl::fromLocalFile(directory);
        if (!places.contains(url))
            places << url;
    }
    setSidebarUrls(places);
    // The front entry is the directory used last, so the dialog opens there.
    if (!RecentDirectories().isEmpty()) {
        setDirectory(RecentDirectories().front());
        setHistory(RecentDirectories());
    }

    auto* panel = new QGroupBox(QStringLiteral("File Options"));
    panel->setObjectName(QStringLiteral("FileOptions"));
    auto* grid = new QGridLayout(panel);
    auto* formatLabel = new QLabel(QStringLiteral("File Format"));
    m_formats = new QComboBox;
    m_formats->setObjectName(QString::number(CFileOptionsDlg::kFormat));
    formatLabel->setBuddy(m_formats);
    grid->addWidget(formatLabel, 0, 0);
    grid->addWidget(m_formats, 0, 1, 1, 3);
    m_ramStart = AddField(grid, 1, 8146, "Ram Start", CFileOptionsDlg::kRamStart,
                          static_cast<int>(CFileOptionsDlg::kAddressLength));
    m_ramStop = AddField(grid, 2, 8147, "Ram Stop", CFileOptionsDlg::kRamStop,
                         static_cast<int>(CFileOptionsDlg::kAddressLength));
    m_offset = AddField(grid, 3, 8148, "Offset", CFileOptionsDlg::kOffset,
                        static_cast<int>(CFileOptionsDlg::kOffsetLength));
    grid->setColumnStretch(2, 1);
    // Qt's own dialog lays itself out in a grid. The row at rowCount() is the first free one, so
    // the panel lands below everything else and spans the full width.
    if (auto* layout = qobject_cast<QGridLayout*>(this->layout()))
        layout->addWidget(panel, layout->rowCount(), 0, 1, layout->columnCount());

    // A file picked in the list or typed by name preselects the format it shows.
    const auto chosen = [this](const QString& path) {
        // A typed name is relative to the directory on show: "a.hex" in /work becomes /work/a.hex,
        // while an absolute path stays as it is.
        const QFileInfo file(QDir(directory()).filePath(path));
        // Directories are passed over, but a name that does not exist goes on to the model, as a
        // new file to save has no entry on disk yet.
        if (path.isEmpty() || (file.exists() && !file.isFile()))
            return;
        m_model.OnFileChosen(file.absoluteFilePath().toStdString());
        // Setting the index from code does not emit activated, so this preselection is not
        // reported back as the person's pick.
        m_formats->setCurrentIndex(m_model.formatSelection);
    };
    connect(this, &QFileDialog::currentChanged, this, chosen);
    // Only the person's own pick counts, not the guesses set above.
    connect(m_formats, &QComboBox::activated, this,
            [this](int index) { m_model.OnFormatPicked(index); });
    // The name belongs to a widget inside Qt's dialog, hence the null check. textEdited fires for
    // typing only; picks in the list arrive through currentChanged.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textEdited, this, chosen);
    Load();
}

// Gives null when no line edit carries the number, which accept() relies on.
QLineEdit* CFileOptionsDialog::Field(int control) const {
    return findChild<QLineEdit*>(QString::number(control));
}

void CFileOptionsDialog::Load() {
    // Clearing first lets Load run again without doubling the items, and the selection can only be
    // set once they are there.
    m_formats->clear();
    for (const std::string& item : m_model.formatItems)
        m_formats->addItem(QString::fromStdString(item));
    m_formats->setCurrentIndex(m_model.formatSelection);
    m_ramStart->setText(QString::fromStdString(m_model.ramStartText));
    m_ramStop->setText(QString::fromStdString(m_model.ramStopText));
    m_offset->setText(QString::fromStdString(m_model.offsetText));
    for (QLineEdit* edit : {m_ramStart, m_ramStop, m_offset}) {
        edit->setEnabled(m_model.fieldsEnabled);
        for (QLabel* label : findChildren<QLabel*>())
            if (label->buddy() == edit)
                label->setEnabled(m_model.fieldsEnabled);
    }
}

// Must run before OnOK, which judges the model's fields and not the widgets. With nothing selected
// the path becomes empty.
void CFileOptionsDialog::Store() {
    m_model.formatSelection = m_formats->currentIndex();
    m_model.ramStartText = m_ramStart->text().toStdString();
    m_model.ramStopText = m_ramStop->text().toStdString();
    m_model.offsetText = m_offset->text().toStdString();
    const QStringList files = selectedFiles();
    m_model.path = files.isEmpty() ? std::string() : files.front().toStdString();
}

void CFileOptionsDialog::accept() {
    Store();
    const QFileInfo chosen(QString::fromStdString(m_model.path));
    // A directory typed or chosen is entered, as the file dialog does itself.
    if (m_model.path.empty() || chosen.isDir()) {
        // Entering a directory does not finish the dialog, so the model is not asked and no recent
        // directory is recorded.
        QFileDialog::accept();
        return;
    }
    if (!m_model.OnOK(m_ui)) {
        // The refusing model names the control to correct, and selecting its text lets the next
        // key replace it.
        if (QLineEdit* edit = Field(m_model.focusControl)) {
            edit->setFocus();
            edit->selectAll();
        }
        return;
    }
    QStringList& recent = RecentDirectories();
    // Removing before prepending keeps each directory once: with A, B, C in the list, a file from
    // C gives C, A, B. The loop below then drops the oldest beyond eight.
    recent.removeAll(chosen.absolutePath());
    recent.prepend(chosen.absolutePath());
    while (recent.size() > 8)
        recent.removeLast();
    QFileDialog::accept();
}

void CFileOptionsDialog::reject() {
    m_model.OnCancel();
    QFileDialog::reject();
}
