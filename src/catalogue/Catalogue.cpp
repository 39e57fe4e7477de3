/*
 * Builds the catalogue's manufacturers and devices and looks them up by name or by position. A
 * manufacturer constructs its devices in raw memory blocks it owns and enters their addresses in
 * its device list, so a device stays where it is while more are added. Both name lookups go in
 * order of addition and return the first match: devices compare by whole name, manufacturers by a
 * part of it.
 */
#include <algorithm>
#include <new>
#include <type_traits>

#include "catalogue/DeviceList.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"

std::string_view WithoutTrailingBlanks(std::string_view name) {
    const size_t end = name.find_last_not_of(" \t\n\r\v\f");
    return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

CDevice* CDeviceList::FindDevice(std::string_view name) const {
    name = WithoutTrailingBlanks(name);
    if (name.empty())
        return nullptr;
    for (CDevice* device : m_devices) {
        if (WithoutTrailingBlanks(device->Name()) == name)
            return device;
    }
    return nullptr;
}

int CDeviceList::IndexOf(const CDevice* device) const {
    const auto it = std::find(m_devices.begin(), m_devices.end(), device);
    return it == m_devices.end() ? -1 : static_cast<int>(it - m_devices.begin());
}

CDevice* CManufacturer::AddDevice(std::string_view name, std::string_view code) {
    // Blocks double from 8 up to 64 devices: a manufacturer of five devices
    // wastes little, and no manufacturer leaves more than one block's worth
    // unused, however many devices it has.
    if (m_lastBlockUsed == m_lastBlockSize) {
        // The first device opens a block of 8, the 9th one of 16, the 25th one of 32, the 57th one
        // of 64 and the 121st another 64.
        const size_t size = m_lastBlockSize == 0 ? 8 : std::min<size_t>(m_lastBlockSize * 2, 64);
        m_blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(size * sizeof(CDevice)));
        m_lastBlockSize = size;
        m_lastBlockUsed = 0;
    }
    static_assert(std::is_trivially_destructible_v<CDevice>,
                  "blocks are freed without destructors");
    static_assert(alignof(CDevice) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    CDevice* device =
        new (m_blocks.back().get() + m_lastBlockUsed * sizeof(CDevice)) CDevice(name, code);
    m_devices.Add(device);
    // Counted as used after Add: if the list cannot grow and throws, the next device is built over
    // the same slot.
    ++m_lastBlockUsed;
    return device;
}

CManufacturer* CManufacturerList::Add(std::string name) {
    m_manufacturers.push_back(std::make_unique<CManufacturer>(std::move(name)));
    return m_manufacturers.back().get();
}

CManufacturer* CManufacturerList::FindManufacturer(std::string_view text) const {
    text = WithoutTrailingBlanks(text);
    for (const auto& manufacturer : m_manufacturers) {
        // A blank text is found at position 0 of the first name, so it gives the first
        // manufacturer.
        if (manufacturer->Name().find(text) != std::string::npos)
            return manufacturer.get();
    }
    return nullptr;
}

int CManufacturerList::IndexOf(const CManufacturer* manufacturer) const {
    for (size_t i = 0; i < m_manufacturers.size(); ++i) {
        if (m_manufacturers[i].get() == manufacturer)
            return static_cast<int>(i);
    }
    return -1;
}
