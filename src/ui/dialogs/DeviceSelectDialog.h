#pragma once

#include <string>
#include <vector>

#include "ui/dialogs/ModelDialog.h"

class CDeviceSelectDlg;
class QLineEdit;
class QListWidget;
class QTreeWidget;

// "Select Device": the manufacturers and their devices, each with a search box.
class CDeviceSelectDialog : public CModelDialog {
    Q_OBJECT
public:
    CDeviceSelectDialog(CDeviceSelectDlg& model, CUserInterface& ui, QWidget* parent);

    QLineEdit* ManufacturerSearch() const { return m_manufacturerSearch; }
    QLineEdit* DeviceSearch() const { return m_deviceSearch; }
    QListWidget* Manufacturers() const { return m_manufacturers; }
    // Two columns: name and code.
    QTreeWidget* Devices() const { return m_devices; }

protected:
    void Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDeviceSelectDlg& m_model;
    QLineEdit* m_manufacturerSearch;
    QLineEdit* m_deviceSearch;
    QListWidget* m_manufacturers;
    QTreeWidget* m_devices;
    std::vector<std::string> m_listed;  // the device items the list shows
    bool m_loading = false;
};
