#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "catalogue/Device.h"

// A name as the lookups compare it: without its trailing white space. A data file
// written as "27512-XX & 0A1B2C;" keeps the blank in the name, one written as
// "27512-XX&0A1B2C;" does not, and a saved or default name must find either.
std::string_view WithoutTrailingBlanks(std::string_view name);

// The devices of one manufacturer, in file order. It does not own them: the
// manufacturer that holds the list does.
class CDeviceList {
public:
    using const_iterator = std::vector<CDevice*>::const_iterator;

    void Add(CDevice* device) { m_devices.push_back(device); }
    void Clear() { m_devices.clear(); }

    // The first device whose name equals name (case counts), trailing white space
    // of either aside; null when none does or name is blank.
    CDevice* FindDevice(std::string_view name) const;
    // Position of device in the list, or -1.
    int IndexOf(const CDevice* device) const;

    size_t size() const { return m_devices.size(); }
    bool empty() const { return m_devices.empty(); }
    CDevice* operator[](size_t index) const { return m_devices[index]; }
    const_iterator begin() const { return m_devices.begin(); }
    const_iterator end() const { return m_devices.end(); }

private:
    std::vector<CDevice*> m_devices;
};
