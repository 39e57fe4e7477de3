#include <algorithm>
#include <functional>
#include <new>
#include <type_traits>

#include "catalogue/DeviceList.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"

std::string_view WithoutTrailingBlanks(std::string_view name) {
    const size_t end = name.find_last_not_of(" \t\n\r\v\f");
    return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

CDevice* CDeviceList::Add(std::string_view name, std::string_view code) {
    static_assert(std::is_trivially_destructible_v<CDevice>,
                  "blocks are freed without destructors");
    static_assert(alignof(CDevice) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    const size_t block =
        m_size < kFirstBlockSize ? 0 : 1 + (m_size - kFirstBlockSize) / kBlockSize;
    if (block == m_blocks.size()) {
        m_blocks.push_back(
            std::make_unique_for_overwrite<unsigned char[]>(BlockSize(block) * sizeof(CDevice)));
    }
    CDevice* device = new (static_cast<void*>((*this)[m_size])) CDevice(name, code);
    ++m_size;
    return device;
}

CDevice* CDeviceList::FindDevice(std::string_view name) const {
    name = WithoutTrailingBlanks(name);
    if (name.empty())
        return nullptr;
    for (CDevice* device : *this) {
        if (WithoutTrailingBlanks(device->Name()) == name)
            return device;
    }
    return nullptr;
}

int CDeviceList::IndexOf(const CDevice* device) const {
    const std::less<const CDevice*> before;
    size_t first = 0;
    for (size_t block = 0; block < m_blocks.size(); ++block) {
        const CDevice* start = Block(block);
        const size_t count = std::min(BlockSize(block), m_size - first);
        if (!before(device, start) && before(device, start + count))
            return static_cast<int>(first + static_cast<size_t>(device - start));
        first += count;
    }
    return -1;
}

CManufacturer* CManufacturerList::Add(std::string name) {
    m_manufacturers.push_back(std::make_unique<CManufacturer>(std::move(name)));
    return m_manufacturers.back().get();
}

CManufacturer* CManufacturerList::FindManufacturer(std::string_view text) const {
    text = WithoutTrailingBlanks(text);
    for (const auto& manufacturer : m_manufacturers) {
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
