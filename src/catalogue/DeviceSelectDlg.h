#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/Dialog.h"
#include "resources/DialogIds.h"

class CDevice;
class CManufacturer;
class CManufacturerList;

// "Select Device": a manufacturer list and its device list, each with a search
// box that selects by prefix as the person types. Switching manufacturer keeps
// selected a device whose code differs from the last one chosen only in the
// second and third characters (the code pattern).
class CDeviceSelectDlg : public CDialog {
public:
    static constexpr int kTemplate = DeviceSelectDlg::kTemplate;
    static constexpr int kManufacturerSearch = DeviceSelectDlg::kManufacturerSearch;
    static constexpr int kDeviceSearch = DeviceSelectDlg::kDeviceSearch;
    static constexpr int kDeviceTabStop = 104;  // dialog units
    static constexpr size_t kSearchLength = 20;

    CDeviceSelectDlg(const CManufacturerList& catalogue, const CManufacturer* currentManufacturer,
                     const CDevice* currentDevice);

    void OnInitDialog(CUserInterface& ui) override;
    bool OnOK(CUserInterface& ui) override;

    // The person's actions, as the window reports them.
    void OnManufacturerSelected(int index);
    void OnDeviceSelected(int index);
    // A double click on a device acts as OK; true when the dialog closes.
    bool OnDeviceDoubleClick(CUserInterface& ui, int index);
    void OnManufacturerSearchEdited(std::string_view text);
    void OnDeviceSearchEdited(std::string_view text);
    // A search box got or lost the keyboard focus (control number).
    void OnSearchFocus(int control, bool gained);

    // A code with its second and third characters, where present, made "x".
    static std::string CodePattern(std::string_view code);

    // Chosen on OK; null until then.
    CManufacturer* chosenManufacturer = nullptr;
    CDevice* chosenDevice = nullptr;

    std::string codePattern;
    std::string manufacturerSearch;  // 8156
    std::string deviceSearch;        // 8157
    bool manufacturerSearchHasFocus = false;
    bool deviceSearchHasFocus = false;
    // Set when a search box takes the focus: the window selects all its text.
    int selectAllIn = 0;

    std::vector<std::string> manufacturerItems;  // 8045, catalogue order
    int manufacturerSelection = -1;
    std::vector<std::string> deviceItems;  // 8010: name, tab, code
    int deviceSelection = -1;

    // "MANUFACTURER\tNAME" of the devices last chosen, the newest first: shown
    // beside the lists for a pick.
    std::vector<std::string> recentDevices;

    // The last device search found no device beginning with its text: the
    // selection stayed as it was, and the window says so.
    bool deviceSearchUnmatched = false;

    // A device by its place in the two lists.
    struct CPlace {
        int manufacturer;
        int device;
    };
    // Every device whose name contains text, in any case, across all the
    // manufacturers in catalogue order; at most limit of them.
    std::vector<CPlace> FindContaining(std::string_view text, size_t limit) const;
    // The device of that manufacturer and name, if the catalogue holds it.
    bool FindByName(std::string_view manufacturer, std::string_view device, CPlace& place) const;
    // Selects a found device: its manufacturer's list, then the device in it.
    void SelectPlace(const CPlace& place);

    // The items' data: what each list position stands for.
    CManufacturer* ManufacturerAt(int index) const;
    CDevice* DeviceAt(int index) const;

private:
    void FillDeviceList();
    void SetManufacturerSearchText(std::string text);
    void SelectManufacturerByPrefix(std::string_view text);

    const CManufacturerList& m_catalogue;
    const CManufacturer* m_initialManufacturer;
    const CDevice* m_initialDevice;
    // The manufacturer whose devices fill the device list, and the devices' names
    // folded to lower case (first kSearchLength characters) for the prefix search.
    const CManufacturer* m_shown = nullptr;
    std::vector<std::string> m_foldedNames;
    std::vector<std::string> m_foldedManufacturers;
};
