#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "catalogue/Device.h"

// A name as the lookups compare it: without its trailing white space. A data file
// written as "27512-XX & 0A1B2C;" keeps the blank in the name, one written as
// "27512-XX&0A1B2C;" does not, and a saved or default name must find either.
std::string_view WithoutTrailingBlanks(std::string_view name);

// Memory for the devices of a whole catalogue, handed out in order and given back
// all at once when the last list using it goes: a catalogue of millions of devices
// then faults its memory in as a few huge pages instead of page by page.
class CDeviceStore {
public:
    CDeviceStore() = default;
    CDeviceStore(const CDeviceStore&) = delete;
    CDeviceStore& operator=(const CDeviceStore&) = delete;
    ~CDeviceStore();

    // bytes aligned for a CDevice, never moved; throws std::bad_alloc.
    void* Allocate(size_t bytes);

private:
    struct Chunk {
        void* data;
        size_t size;
    };
    std::vector<Chunk> m_chunks;
    size_t m_used = 0;
};

// The devices of one manufacturer, in file order. They are kept in blocks that
// never move, so pointers to them (the current and previous selection) stay valid
// until the list is destroyed: a small first block, so that a manufacturer of five
// devices wastes little, then large ones, so that a catalogue of millions costs
// one allocation per kBlockSize devices and no pointer per device.
class CDeviceList {
public:
    static constexpr size_t kFirstBlockSize = 8;
    static constexpr size_t kBlockSize = 128;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CDevice*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CDevice*;

        const_iterator() = default;
        const_iterator(const CDeviceList* list, size_t index) : m_list(list), m_index(index) {}
        CDevice* operator*() const { return (*m_list)[m_index]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const CDeviceList* m_list = nullptr;
        size_t m_index = 0;
    };

    // store: where the devices are kept, shared by the lists of one catalogue;
    // a list without one keeps its own.
    explicit CDeviceList(std::shared_ptr<CDeviceStore> store = nullptr)
        : m_store(std::move(store)) {}
    CDeviceList(const CDeviceList&) = delete;
    CDeviceList& operator=(const CDeviceList&) = delete;

    // Appends a new device; throws std::bad_alloc when memory runs out.
    CDevice* Add(std::string_view name, std::string_view code);

    // The first device whose name equals name (case counts), trailing white space
    // of either aside; null when none does or name is blank.
    CDevice* FindDevice(std::string_view name) const;
    // Position of device in the list, or -1.
    int IndexOf(const CDevice* device) const;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    CDevice* operator[](size_t index) const {
        if (index < kFirstBlockSize)
            return Block(0) + index;
        index -= kFirstBlockSize;
        return Block(1 + index / kBlockSize) + index % kBlockSize;
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    CDevice* Block(size_t block) const { return m_blocks[block]; }
    static size_t BlockSize(size_t block) { return block == 0 ? kFirstBlockSize : kBlockSize; }

    std::shared_ptr<CDeviceStore> m_store;
    // Raw storage: each device is built once in place, not zeroed and then copied.
    std::vector<CDevice*> m_blocks;
    size_t m_size = 0;
};
