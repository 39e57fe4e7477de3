#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/DeviceList.h"

// A manufacturer of the catalogue and the devices it owns. Pointers to its
// devices stay valid until the manufacturer is destroyed.
class CManufacturer {
public:
    // store: where its devices are kept, shared with the catalogue's others.
    explicit CManufacturer(std::string name, std::shared_ptr<CDeviceStore> store = nullptr)
        : m_name(std::move(name)), m_devices(std::move(store)) {}
    CManufacturer(const CManufacturer&) = delete;
    CManufacturer& operator=(const CManufacturer&) = delete;

    const std::string& Name() const { return m_name; }
    const CDeviceList& Devices() const { return m_devices; }

    // Appends a new device; throws std::bad_alloc when memory runs out.
    CDevice* AddDevice(std::string_view name, std::string_view code) {
        return m_devices.Add(name, code);
    }

private:
    std::string m_name;
    CDeviceList m_devices;
};
