#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/Manufacturer.h"

// The catalogue: every manufacturer of the device data file, in file order.
class CManufacturerList {
public:
    CManufacturerList() = default;
    CManufacturerList(const CManufacturerList&) = delete;
    CManufacturerList& operator=(const CManufacturerList&) = delete;

    // Appends a new manufacturer; throws std::bad_alloc when memory runs out.
    CManufacturer* Add(std::string name);
    // The first manufacturer whose name contains text (case counts), the text's
    // trailing white space aside; an empty text finds the first manufacturer.
    CManufacturer* FindManufacturer(std::string_view text) const;
    // Deletes every manufacturer and its devices. The blank device survives.
    void DeleteAll() {
        m_manufacturers.clear();
        m_store.reset();
    }
    int IndexOf(const CManufacturer* manufacturer) const;
    // Exchanges the manufacturers with other's, so that a reload can be read in
    // full before it replaces the catalogue. The blank device stays.
    void Swap(CManufacturerList& other) {
        m_manufacturers.swap(other.m_manufacturers);
        m_store.swap(other.m_store);
    }

    // The one device that stands in when the data file lacks the default device.
    // It is not in any list and lives as long as the catalogue, so it stays valid
    // as the current or previous device across reloads.
    CDevice& BlankDevice() { return m_blank; }

    size_t size() const { return m_manufacturers.size(); }
    bool empty() const { return m_manufacturers.empty(); }
    CManufacturer* operator[](size_t index) const { return m_manufacturers[index].get(); }

private:
    std::vector<std::unique_ptr<CManufacturer>> m_manufacturers;
    // Its manufacturers' devices; each manufacturer shares it, so that it lasts
    // as long as the last of them.
    std::shared_ptr<CDeviceStore> m_store;
    CDevice m_blank;
};
