#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    static_assert(alignof(CDevice) <= alignof(std::max_align_t));
    const size_t block = m_size < kFirstBlockSize ? 0 : 1 + (m_size - kFirstBlockSize) / kBlockSize;
    if (block == m_blocks.size()) {
        if (!m_store)
            m_store = std::make_shared<CDeviceStore>();
        m_blocks.push_back(
            static_cast<CDevice*>(m_store->Allocate(BlockSize(block) * sizeof(CDevice))));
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

namespace {

// A store's chunks double from the first to the largest, which is one huge page:
// a small catalogue keeps a few kilobytes, a large one huge pages.
constexpr size_t kFirstChunk = size_t(64) << 10;
constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

CDeviceStore::~CDeviceStore() {
    for (const Chunk& chunk : m_chunks)
        ::munmap(chunk.data, chunk.size);
}

void* CDeviceStore::Allocate(size_t bytes) {
    bytes = (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
            alignof(std::max_align_t);
    if (m_chunks.empty() || m_used + bytes > m_chunks.back().size) {
        const size_t size = std::max(
            bytes, m_chunks.empty() ? kFirstChunk : std::min(m_chunks.back().size * 2, kHugePage));
        // Room first, so that a chunk once mapped is always recorded.
        if (m_chunks.size() == m_chunks.capacity())
            m_chunks.reserve(std::max<size_t>(16, 2 * m_chunks.size()));
        void* data = nullptr;
        if (size == kHugePage) {
            // Mapped twice the size and trimmed, so that the chunk starts on a
            // huge page's boundary.
            void* wide = ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (wide == MAP_FAILED)
                throw std::bad_alloc();
            const auto start = reinterpret_cast<uintptr_t>(wide);
            const uintptr_t aligned = (start + size - 1) / size * size;
            if (aligned > start)
                ::munmap(wide, aligned - start);
            ::munmap(reinterpret_cast<void*>(aligned + size), start + size - aligned);
            data = reinterpret_cast<void*>(aligned);
            ::madvise(data, size, MADV_HUGEPAGE);
        } else {
            data =
                ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED)
                throw std::bad_alloc();
        }
        m_chunks.push_back({data, size});
        m_used = 0;
    }
    void* result = static_cast<unsigned char*>(m_chunks.back().data) + m_used;
    m_used += bytes;
    return result;
}

CManufacturer* CManufacturerList::Add(std::string name) {
    if (!m_store)
        m_store = std::make_shared<CDeviceStore>();
    m_manufacturers.push_back(std::make_unique<CManufacturer>(std::move(name), m_store));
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
