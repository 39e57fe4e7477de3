/*
 * Lets a person pick a device by manufacturer and device list, by typing in either list's search
 * box, from the recent devices or by any part of a name. Every way ends in a call to the model
 * followed by Load, which redraws the lists, search texts and no-match line from the model's
 * state. While Load runs, m_loading and signal blockers keep its own changes from coming back as
 * choices. Rows stand in the order of the model's vectors or of m_foundPlaces, so a row number
 * serves as the index into them.
 */
#include "ui/dialogs/DeviceSelectDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "catalogue/Device.h"
#include "catalogue/DeviceSelectDlg.h"
#include "catalogue/Manufacturer.h"
#include "resources/DialogIds.h"
#include "ui/NameText.h"

namespace {

// Dialog units are a quarter of the average character width.
int DialogUnits(const QWidget& widget, int units) {
    // Multiplying before dividing keeps the precision: with an average width of 7, 110 units give
    // 770 / 4 = 192 pixels, where dividing first would give 110.
    return widget.fontMetrics().averageCharWidth() * units / 4;
}

// Home, End, Left and Right are left out, so they still move the cursor within the search box.
bool IsListKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
           key == Qt::Key_PageDown;
}

}  // namespace

CDeviceSelectDialog::CDeviceSelectDialog(CDeviceSelectDlg& model, CUserInterface& ui,
                                         QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Select Device"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    BuildLists(*grid);
    // The finders are built second but inserted at position 0, which puts them above the lists.
    // This has to come before setTabOrder, which needs the widgets to be in the same window.
    layout->insertLayout(0, BuildFinders());
    AddOkCancel(layout);
    // In the order they stand: the finders on top, then the two lists, then
    // the buttons, and round to the top again.
    setTabOrder(m_recent, m_contains);
    setTabOrder(m_contains, m_found);
    setTabOrder(m_found, m_manufacturerSearch);
    setTabOrder(m_manufacturerSearch, m_manufacturers);
    setTabOrder(m_manufacturers, m_deviceSearch);
    setTabOrder(m_deviceSearch, m_devices);
    // The list that has the focus shows it plainly, also on its current item.
    for (QAbstractItemView* list :
         std::initializer_list<QAbstractItemView*>{m_manufacturers, m_devices, m_recent, m_found}) {
        list->setStyleSheet(
            QStringLiteral("QAbstractItemView:focus { border: 2px solid palette(highlight); }"));
    }

    ConnectFinders();
    ConnectLists();

    // Added in the model's order, so that the row passed to OnManufacturerSelected is the index
    // into manufacturerItems.
    for (const std::string& name : model.manufacturerItems)
        m_manufacturers->addItem(NameText(name));
    Load();
    m_manufacturerSearch->setFocus();
}

// The manufacturers and their devices, each with its search box above it.
void CDeviceSelectDialog::BuildLists(QGridLayout& grid) {
    m_manufacturerSearch = new QLineEdit;
    m_manufacturerSearch->setObjectName(QString::number(DeviceSelectDlg::kManufacturerSearch));
    m_deviceSearch = new QLineEdit;
    m_deviceSearch->setObjectName(QString::number(DeviceSelectDlg::kDeviceSearch));
    m_manufacturers = new QListWidget;
    m_manufacturers->setObjectName(QString::number(DeviceSelectDlg::kManufacturers));
    // Uniform sizes let the view measure one row for all of them, which holds as long as every
    // entry is a single line of the same font.
    m_manufacturers->setUniformItemSizes(true);
    m_devices = new QTreeWidget;
    m_devices->setObjectName(QString::number(DeviceSelectDlg::kDevices));
    m_devices->setColumnCount(2);
    m_devices->setHeaderHidden(true);
    m_devices->setRootIsDecorated(false);
    m_devices->setUniformRowHeights(true);
    m_devices->setAllColumnsShowFocus(true);
    // The code column takes what the names leave; it never needs more than a
    // code's width, so the list never scrolls sideways for it.
    const int codeWidth = m_devices->fontMetrics().horizontalAdvance(QStringLiteral("0000000000"));
    // The minimum keeps the last column at least ten digits wide, even when the name column takes
    // most of the list.
    m_devices->header()->setMinimumSectionSize(codeWidth);
    m_devices->header()->setDefaultSectionSize(codeWidth);
    m_devices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_devices->setColumnWidth(0, DialogUnits(*m_devices, CDeviceSelectDlg::kDeviceTabStop));
    m_devices->header()->setStretchLastSection(true);

    auto* manufacturersLabel = new QLabel(QStringLiteral("&Manufacturers"));
    // The mnemonic leads to the search box rather than the list; from there the arrow keys still
    // move through the list, by way of eventFilter.
    manufacturersLabel->setBuddy(m_manufacturerSearch);
    auto* devicesLabel = new QLabel(QStringLiteral("&Devices"));
    devicesLabel->setBuddy(m_deviceSearch);
    grid.addWidget(manufacturersLabel, 0, 0);
    grid.addWidget(devicesLabel, 0, 1);
    grid.addWidget(m_manufacturerSearch, 1, 0);
    grid.addWidget(m_deviceSearch, 1, 1);
    grid.addWidget(m_manufacturers, 2, 0);
    grid.addWidget(m_devices, 2, 1);
    grid.setColumnStretch(0, 1);
    grid.setColumnStretch(1, 1);
    m_manufacturers->setMinimumSize(DialogUnits(*this, 110), fontMetrics().lineSpacing() * 16);
    m_devices->setMinimumWidth(DialogUnits(*this, 150));
    m_noMatch = new QLabel;
    m_noMatch->setObjectName(QStringLiteral("NoMatch"));
    m_noMatch->setVisible(false);
    grid.addWidget(m_noMatch, 3, 1);
}

// The devices last chosen, and every device whose name holds some text.
QGridLayout* CDeviceSelectDialog::BuildFinders() {
    m_recent = new QListWidget;
    m_recent->setObjectName(QStringLiteral("RecentDevices"));
    // An entry is a manufacturer and a device name with a tab between them. The tab becomes two
    // spaces for display alone; the handler goes back to the model's entry by row number, so the
    // shown text is never parsed.
    for (const std::string& entry : m_model.recentDevices)
        m_recent->addItem(NameText(entry).replace(QLatin1Char('\t'), QStringLiteral("  ")));
    m_recent->setMaximumHeight(fontMetrics().lineSpacing() * 6);
    auto* recentLabel = new QLabel(QStringLiteral("Rece&ntly selected"));
    recentLabel->setBuddy(m_recent);
    m_contains = new QLineEdit;
    m_contains->setObjectName(QStringLiteral("ContainsSearch"));
    m_contains->setPlaceholderText(QStringLiteral("any part of a device name"));
    m_contains->setClearButtonEnabled(true);
    auto* containsLabel = new QLabel(QStringLiteral("Name &contains"));
    containsLabel->setBuddy(m_contains);
    m_found = new QListWidget;
    m_found->setObjectName(QStringLiteral("FoundDevices"));
    m_found->setMaximumHeight(fontMetrics().lineSpacing() * 6);
    auto* finders = new QGridLayout;
    finders->addWidget(recentLabel, 0, 0);
    finders->addWidget(containsLabel, 0, 1);
    // The recent list spans two rows, to stand beside both the text box and its results.
    finders->addWidget(m_recent, 1, 0, 2, 1);
    finders->addWidget(m_contains, 1, 1);
    finders->addWidget(m_found, 2, 1);
    return finders;
}

void CDeviceSelectDialog::ConnectFinders() {
    connect(m_recent, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_loading || row < 0)
            return;
        if (size_t(row) >= m_model.recentDevices.size())
            return;
        const std::string& entry = m_model.recentDevices[size_t(row)];
        // Splits at the first tab: "Maker\tPart" is looked up as "Maker" and "Part". An entry
        // without a tab, or one that FindByName does not find, leaves the selection as it was.
        const size_t tab = entry.find('\t');
        CDeviceSelectDlg::CPlace place{};
        if (tab != std::string::npos &&
            m_model.FindByName(std::string_view(entry).substr(0, tab),
                               std::string_view(entry).substr(tab + 1), place)) {
            m_model.SelectPlace(place);
            Load();
        }
    });
    // Uses textChanged so that the clear button empties the results too. Each change rebuilds the
    // whole list, with kMostFound passed on as the limit.
    connect(m_contains, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_found->clear();
        m_foundPlaces.clear();
        for (const CDeviceSelectDlg::CPlace& place :
             m_model.FindContaining(NameBytes(text), kMostFound)) {
            const CManufacturer* maker = m_model.ManufacturerAt(place.manufacturer);
            const CDevice* device = maker->Devices()[size_t(place.device)];
            m_found->addItem(NameText(maker->Name()) + QStringLiteral("  ") +
                             NameText(device->Name()));
            // One place is added for each row, in step with m_found, so that a row leads back to
            // its manufacturer and device without reading the text.
            m_foundPlaces.emplace_back(place.manufacturer, place.device);
        }
    });
    connect(m_found, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the results can report row -1, and the size check covers a row whose place is
        // not stored yet. No test of m_loading is needed, as Load does not touch this list.
        if (row < 0 || size_t(row) >= m_foundPlaces.size())
            return;
        m_model.SelectPlace({m_foundPlaces[size_t(row)].first, m_foundPlaces[size_t(row)].second});
        Load();
    });
}

void CDeviceSelectDialog::ConnectLists() {
    // The filter goes on these two boxes and not on the "Name contains" box, because eventFilter
    // takes any line edit other than the manufacturer search for the device search.
    for (QLineEdit* search : {m_manufacturerSearch, m_deviceSearch})
        search->installEventFilter(this);

    connect(m_manufacturers, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_loading || row < 0)
            return;
        m_model.OnManufacturerSelected(row);
        Load();
    });
    connect(m_devices, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_loading || !item)
            return;
        // Top-level items are made in the order of deviceItems, so the item's index is the model's
        // position.
        m_model.OnDeviceSelected(m_devices->indexOfTopLevelItem(item));
        Load();
    });
    connect(m_devices, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The model took the choice already; its OK checks are not run again.
        if (m_model.OnDeviceDoubleClick(m_ui, m_devices->indexOfTopLevelItem(item)))
            QDialog::accept();  // NOLINT(bugprone-parent-virtual-call)
        else
            Load();
    });
    // Listens to textEdited, which setText does not emit. Load can therefore correct the box
    // without starting another search, and needs no signal blocker for it.
    connect(m_manufacturerSearch, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.OnManufacturerSearchEdited(NameBytes(text));
        Load();
    });
    connect(m_deviceSearch, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.OnDeviceSearchEdited(NameBytes(text));
        Load();
    });
}

void CDeviceSelectDialog::Load() {
    m_loading = true;
    {
        const QSignalBlocker blockMakers(m_manufacturers);
        m_manufacturers->setCurrentRow(m_model.manufacturerSelection);
    }
    // Rebuilds the tree when its contents differ from what was last listed. For an unchanged list
    // the items stay, which saves the work on each keystroke and keeps pointers to them valid
    // while their signals are handled.
    if (m_listed != m_model.deviceItems) {
        const QSignalBlocker blockDevices(m_devices);
        m_devices->clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(int(m_model.deviceItems.size()));
        for (const std::string& item : m_model.deviceItems) {
            const QString text = NameText(item);
            // A text with one tab fills the name and code columns; without a tab the code column
            // stays empty.
            items.append(new QTreeWidgetItem(text.split(QLatin1Char('\t'))));
        }
        m_devices->addTopLevelItems(items);
        m_listed = m_model.deviceItems;
    }
    {
        const QSignalBlocker blockDevices(m_devices);
        // A selection of -1 or past the end gives null here, which leaves the tree without a
        // current item and skips the scrolling.
        QTreeWidgetItem* current = m_devices->topLevelItem(m_model.deviceSelection);
        m_devices->setCurrentItem(current);
        if (current)
            m_devices->scrollToItem(current);
    }
    const QString makerText = NameText(m_model.manufacturerSearch);
    // Written when different, because setText moves the cursor to the end and drops the selection;
    // doing so on every Load would disturb someone typing in the middle of the text.
    if (m_manufacturerSearch->text() != makerText)
        m_manufacturerSearch->setText(makerText);
    const QString deviceText = NameText(m_model.deviceSearch);
    if (m_deviceSearch->text() != deviceText)
        m_deviceSearch->setText(deviceText);
    // A device search that matches nothing: the box tinted and a line saying
    // so, as the selection stays where it was.
    const bool unmatched = m_model.deviceSearchUnmatched && !m_model.deviceSearch.empty();
    m_deviceSearch->setStyleSheet(
        unmatched ? QStringLiteral("QLineEdit { background: #fde0dc; color: #000; }") : QString());
    m_noMatch->setText(QStringLiteral("no device starts with '%1'").arg(deviceText));
    m_noMatch->setVisible(unmatched);
    // A request to select a box's text, given as its control number, with 0 for none. Any number
    // but the manufacturer search's goes to the device box.
    if (m_model.selectAllIn != 0) {
        QLineEdit* box = m_model.selectAllIn == DeviceSelectDlg::kManufacturerSearch
                             ? m_manufacturerSearch
                             : m_deviceSearch;
        // Reset at once so that the request is served a single time; otherwise each later Load
        // would select the text again and the next key typed would replace it.
        m_model.selectAllIn = 0;
        // After the focus change has placed the cursor, or a click would undo it.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    m_loading = false;
}

bool CDeviceSelectDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box)
        return CModelDialog::eventFilter(watched, event);
    // Assumes that the watched line edit is one of the two boxes given the filter in ConnectLists.
    const int control = box == m_manufacturerSearch ? DeviceSelectDlg::kManufacturerSearch
                                                    : DeviceSelectDlg::kDeviceSearch;
    // The model is told of the focus change and the widgets are reloaded, but the event is not
    // consumed: it goes on to the box, which still needs it for its cursor.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        m_model.OnSearchFocus(control, event->type() == QEvent::FocusIn);
        Load();
    } else if (event->type() == QEvent::KeyPress &&
               IsListKey(static_cast<QKeyEvent*>(event)->key())) {
        // The arrows in a search box move through its list, as the person expects.
        QWidget* list = box == m_manufacturerSearch ? static_cast<QWidget*>(m_manufacturers)
                                                    : static_cast<QWidget*>(m_devices);
        // The copy carries no modifiers, so the list sees a plain key even when Shift or Ctrl is
        // held. sendEvent returns after the list has handled it, so a local event is enough; the
        // list's change of row then reaches the model through its usual handler.
        QKeyEvent copy(QEvent::KeyPress, static_cast<QKeyEvent*>(event)->key(), Qt::NoModifier);
        QApplication::sendEvent(list, &copy);
        // Consumes the key so that the search box does not act on it as well. The focus stays in
        // the box, and typing can go on.
        return true;
    }
    return CModelDialog::eventFilter(watched, event);
}
