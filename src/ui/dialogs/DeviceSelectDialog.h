#pragma once

#include <string>
#include <vector>

#include "ui/dialogs/ModelDialog.h"

class CDeviceSelectDlg;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;

// "Select Device": the manufacturers and their devices, each with a search box;
// beside them the devices last chosen and a search by any part of a name.
class CDeviceSelectDialog : public CModelDialog {
    Q_OBJECT
public:
    static constexpr size_t kMostFound = 200;

    CDeviceSelectDialog(CDeviceSelectDlg& model, CUserInterface& ui, QWidget* parent);

    QListWidget* Recent() const { return m_recent; }
    QLineEdit* ContainsSearch() const { return m_contains; }
    QListWidget* Found() const { return m_found; }
    // "no device starts with '29f'", shown while the device search matches none.
    QLabel* NoMatch() const { return m_noMatch; }

    QLineEdit* ManufacturerSearch() const { return m_manufacturerSearch; }
    QLineEdit* DeviceSearch() const { return m_deviceSearch; }
    QListWidget* Manufacturers() const { return m_manufacturers; }
    // Two columns: name and code.
    QTreeWidget* Devices() const { return m_devices; }

protected:
    void Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLists(QGridLayout& grid);
    QGridLayout* BuildFinders();
    void ConnectFinders();
    void ConnectLists();

    CDeviceSelectDlg& m_model;
    QLineEdit* m_manufacturerSearch;
    QLineEdit* m_deviceSearch;
    QListWidget* m_manufacturers;
    QTreeWidget* m_devices;
    QListWidget* m_recent;
    QLineEdit* m_contains;
    QListWidget* m_found;
    QLabel* m_noMatch;
    std::vector<std::pair<int, int>> m_foundPlaces;
    std::vector<std::string> m_listed;  // the device items the list shows
    bool m_loading = false;
};
