#include "catalogue/DeviceSelectDlg.h"

#include <algorithm>
#include <cctype>

#include "catalogue/ManufacturerList.h"

namespace {

std::string Folded(std::string_view text, size_t length) {
    // Names and typed texts are cut at the same length, so characters past it do not affect a
    // search.
    std::string out(text.substr(0, length));
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An empty prefix fits any text, so a search for nothing picks the first entry.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Gives the result of CodePattern(code) == pattern without building a string: "0A1B2C" and
// "0FFB2C" both fit "0xxB2C", "0A1B2D" does not.
bool SamePattern(std::string_view code, std::string_view pattern) {
    if (code.size() != pattern.size())
        return false;
    for (size_t i = 0; i < code.size(); ++i) {
        if ((i == 1 || i == 2) ? pattern[i] != 'x' : code[i] != pattern[i])
            return false;
    }
    return true;
}

}  // namespace

CDeviceSelectDlg::CDeviceSelectDlg(const CManufacturerList& catalogue,
                                   const CManufacturer* currentManufacturer,
                                   const CDevice* currentDevice)
    : CDialog(kTemplate),
      m_catalogue(catalogue),
      m_initialManufacturer(currentManufacturer),
      m_initialDevice(currentDevice) {}

std::string CDeviceSelectDlg::CodePattern(std::string_view code) {
    std::string pattern(code);
    for (size_t i = 1; i < pattern.size() && i < 3; ++i)
        pattern[i] = 'x';
    return pattern;
}

CManufacturer* CDeviceSelectDlg::ManufacturerAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_catalogue.size())
        return nullptr;
    return m_catalogue[static_cast<size_t>(index)];
}

CDevice* CDeviceSelectDlg::DeviceAt(int index) const {
    // The index counts rows of m_shown, not of the selected manufacturer; -1 stands for no
    // selection.
    if (!m_shown || index < 0 || static_cast<size_t>(index) >= m_shown->Devices().size()) {
        return nullptr;
    }
    return m_shown->Devices()[static_cast<size_t>(index)];
}

void CDeviceSelectDlg::OnInitDialog(CUserInterface&) {
    // With no initial device the pattern is empty and fits only an empty code.
    codePattern = CodePattern(m_initialDevice ? m_initialDevice->Code() : std::string_view());
    manufacturerItems.clear();
    m_foldedManufacturers.clear();
    for (size_t i = 0; i < m_catalogue.size(); ++i) {
        manufacturerItems.push_back(m_catalogue[i]->Name());
        m_foldedManufacturers.push_back(Folded(m_catalogue[i]->Name(), kSearchLength));
    }
    manufacturerSelection = m_catalogue.IndexOf(m_initialManufacturer);
    if (manufacturerSelection < 0 && !m_catalogue.empty())
        manufacturerSelection = 0;
    FillDeviceList();
    // Set after FillDeviceList, which puts the manufacturer's name into its search box only while
    // that box lacks the focus.
    manufacturerSearchHasFocus = true;
    selectAllIn = kManufacturerSearch;
}

void CDeviceSelectDlg::FillDeviceList() {
    const CManufacturer* manufacturer = ManufacturerAt(manufacturerSelection);
    if (manufacturer != m_shown) {
        // Item texts are built only when the manufacturer changes: a search that
        // lands on the same one again costs no rebuilding of a long list.
        m_shown = manufacturer;
        deviceItems.clear();
        m_foldedNames.clear();
        if (manufacturer) {
            deviceItems.reserve(manufacturer->Devices().size());
            m_foldedNames.reserve(manufacturer->Devices().size());
            for (const CDevice* device : manufacturer->Devices()) {
                std::string item(device->Name());
                item += '\t';
                item += device->Code();
                // Folded first, because item is moved from on the next line.
                m_foldedNames.push_back(Folded(item, kSearchLength));
                deviceItems.push_back(std::move(item));
            }
        }
    }
    deviceSelection = -1;
    if (!manufacturer || manufacturer->Devices().empty())
        return;

    const CDeviceList& devices = manufacturer->Devices();
    deviceSelection = 0;
    // Runs from the end, so the last matching device wins: with matches at 1 and 4, row 4 is
    // selected. Without a match row 0 stays. Testing i before the decrement ends the loop at 0
    // without wrapping.
    for (size_t i = devices.size(); i-- > 0;) {
        if (SamePattern(devices[i]->Code(), codePattern)) {
            deviceSelection = static_cast<int>(i);
            break;
        }
    }
    // Text being typed there must not be replaced under the person's hands.
    if (!manufacturerSearchHasFocus)
        SetManufacturerSearchText(manufacturer->Name());
    deviceSearch = std::string(devices[static_cast<size_t>(deviceSelection)]->Name());
}

void CDeviceSelectDlg::SetManufacturerSearchText(std::string text) {
    manufacturerSearch = std::move(text);
    // The box's change handler runs for the dialog's own changes too. The text is
    // then the selected manufacturer's name, and an earlier manufacturer whose
    // name merely begins the same way must not take the selection from it while
    // the device list still shows the selected one's devices.
    const CManufacturer* selected = ManufacturerAt(manufacturerSelection);
    // selected is tested first, as an index of -1 must not reach the vector.
    if (selected && StartsWith(m_foldedManufacturers[static_cast<size_t>(manufacturerSelection)],
                               Folded(manufacturerSearch, kSearchLength))) {
        return;
    }
    SelectManufacturerByPrefix(manufacturerSearch);
}

// The first match in catalogue order wins; without one the selection stays.
void CDeviceSelectDlg::SelectManufacturerByPrefix(std::string_view text) {
    const std::string prefix = Folded(text, kSearchLength);
    for (size_t i = 0; i < m_foldedManufacturers.size(); ++i) {
        if (StartsWith(m_foldedManufacturers[i], prefix)) {
            manufacturerSelection = static_cast<int>(i);
            return;
        }
    }
}

void CDeviceSelectDlg::OnManufacturerSelected(int index) {
    if (!ManufacturerAt(index))
        return;
    manufacturerSelection = index;
    FillDeviceList();
}

void CDeviceSelectDlg::OnDeviceSelected(int index) {
    const CDevice* device = DeviceAt(index);
    if (!device)
        return;
    deviceSelection = index;
    codePattern = CodePattern(device->Code());
    if (!deviceSearchHasFocus)
        deviceSearch = std::string(device->Name());
}

bool CDeviceSelectDlg::OnDeviceDoubleClick(CUserInterface& ui, int index) {
    OnDeviceSelected(index);
    return OnOK(ui);
}

void CDeviceSelectDlg::OnManufacturerSearchEdited(std::string_view text) {
    manufacturerSearch = std::string(text);
    SelectManufacturerByPrefix(manufacturerSearch);
    // Without the focus the device list stays as it was; OnOK checks for the mismatch.
    if (manufacturerSearchHasFocus)
        FillDeviceList();
}

void CDeviceSelectDlg::OnDeviceSearchEdited(std::string_view text) {
    deviceSearch = std::string(text);
    if (!deviceSearchHasFocus)
        return;
    const std::string prefix = Folded(deviceSearch, kSearchLength);
    for (size_t i = 0; i < m_foldedNames.size(); ++i) {
        if (StartsWith(m_foldedNames[i], prefix)) {
            deviceSearchUnmatched = false;
            OnDeviceSelected(static_cast<int>(i));
            return;
        }
    }
    deviceSearchUnmatched = true;
}

std::vector<CDeviceSelectDlg::CPlace> CDeviceSelectDlg::FindContaining(std::string_view text,
                                                                       size_t limit) const {
    std::vector<CPlace> found;
    const std::string part = Folded(text, std::string_view::npos);
    if (part.empty())
        return found;
    for (size_t m = 0; m < m_catalogue.size() && found.size() < limit; ++m) {
        const CDeviceList& devices = m_catalogue[m]->Devices();
        for (size_t d = 0; d < devices.size() && found.size() < limit; ++d)
            if (Folded(devices[d]->Name(), std::string_view::npos).find(part) != std::string::npos)
                found.push_back({static_cast<int>(m), static_cast<int>(d)});
    }
    return found;
}

bool CDeviceSelectDlg::FindByName(std::string_view manufacturer, std::string_view device,
                                  CPlace& place) const {
    for (size_t m = 0; m < m_catalogue.size(); ++m) {
        if (m_catalogue[m]->Name() != manufacturer)
            continue;
        const CDeviceList& devices = m_catalogue[m]->Devices();
        for (size_t d = 0; d < devices.size(); ++d) {
            if (devices[d]->Name() == device) {
                place = {static_cast<int>(m), static_cast<int>(d)};
                return true;
            }
        }
    }
    return false;
}

void CDeviceSelectDlg::SelectPlace(const CPlace& place) {
    if (!ManufacturerAt(place.manufacturer))
        return;
    OnManufacturerSelected(place.manufacturer);
    SetManufacturerSearchText(m_catalogue[static_cast<size_t>(place.manufacturer)]->Name());
    OnDeviceSelected(place.device);
    if (const CDevice* device = DeviceAt(place.device))
        deviceSearch = std::string(device->Name());
    deviceSearchUnmatched = false;
}

void CDeviceSelectDlg::OnSearchFocus(int control, bool gained) {
    if (control == kManufacturerSearch)
        manufacturerSearchHasFocus = gained;
    if (control == kDeviceSearch)
        deviceSearchHasFocus = gained;
    if (gained)
        selectAllIn = control;
}

bool CDeviceSelectDlg::OnOK(CUserInterface& ui) {
    CManufacturer* manufacturer = ManufacturerAt(manufacturerSelection);
    if (!manufacturer) {
        ui.MessageBox("Please Select A Manufacturer", "", MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    // deviceSelection is a row of m_shown; applied to another manufacturer it could name the wrong
    // device, so a mismatch counts as no device.
    CDevice* device = manufacturer == m_shown ? DeviceAt(deviceSelection) : nullptr;
    if (!device) {
        ui.MessageBox("Please Select A Device", "", MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    // Written only when both are found; a refused OK leaves them as they were.
    chosenManufacturer = manufacturer;
    chosenDevice = device;
    return true;
}
