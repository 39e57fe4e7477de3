#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "catalogue/IoFormatTable.h"

// What the programmer reports a device to be. Proms have limits, bit modes and
// emulation; Plds have vector tests and open link counts.
enum class DeviceKind : uint16_t { Prom = 0, Other = 1, Pld = 2 };

inline constexpr uint16_t kBitMode8Bit = 9174;  // "8 Bit"

// N yes-or-no flags held as bits, read and written as the 0 and 1 of an array of
// bytes: a catalogue of millions of devices keeps 8 bytes a device for them, not 56.
template <size_t N>
class CFlagSet {
public:
    class Reference {
    public:
        Reference(CFlagSet& set, size_t index) : m_set(set), m_index(index) {}
        operator uint8_t() const { return m_set.Get(m_index); }
        Reference& operator=(int value) {
            m_set.Set(m_index, value != 0);
            return *this;
        }
        Reference& operator=(const Reference& other) { return *this = int(uint8_t(other)); }

    private:
        CFlagSet& m_set;
        size_t m_index;
    };

    template <typename Set, typename Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint8_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Value;

        Iterator() = default;
        Iterator(Set* set, size_t index) : m_set(set), m_index(index) {}
        Value operator*() const { return (*m_set)[m_index]; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        Iterator operator+(difference_type n) const {
            return {m_set, m_index + static_cast<size_t>(n)};
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        Set* m_set = nullptr;
        size_t m_index = 0;
    };
    using iterator = Iterator<CFlagSet, Reference>;
    using const_iterator = Iterator<const CFlagSet, uint8_t>;

    static constexpr size_t size() { return N; }
    uint8_t operator[](size_t index) const { return Get(index); }
    Reference operator[](size_t index) { return {*this, index}; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, N}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, N}; }
    void Clear() {
        for (uint8_t& byte : m_bits)
            byte = 0;
    }

private:
    uint8_t Get(size_t index) const { return (m_bits[index / 8] >> (index % 8)) & 1; }
    void Set(size_t index, bool on) {
        const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
        m_bits[index / 8] =
            static_cast<uint8_t>(on ? m_bits[index / 8] | bit : m_bits[index / 8] & ~bit);
    }

    uint8_t m_bits[(N + 7) / 8] = {};
};

// One device type of the catalogue, and what the programmer last reported for it.
// The name and code are held inline and the flags as bits: a device is 48 bytes,
// and a catalogue costs one allocation per block of devices, not three per device.
class CDevice {
public:
    static constexpr size_t kNameLength = 20;
    static constexpr size_t kCodeLength = 6;
    static constexpr size_t kFormatSlots = CIoFormatTable::kCount;  // one a format
    static constexpr size_t kFuseSlots = 34;                        // entries 0 to 31 are used

    CDevice() = default;
    // Longer texts keep their first kNameLength and kCodeLength characters.
    CDevice(std::string_view name, std::string_view code);

    std::string_view Name() const { return {m_name, m_nameLength}; }
    std::string_view Code() const { return {m_code, m_codeLength}; }

    // Back to what a device has before it was ever selected; name and code stay.
    void ResetReportedValues();
    bool HasValidFuse() const;

    uint32_t topAddress = 0;
    uint16_t dataWidth = 0;
    DeviceKind kind = DeviceKind::Prom;
    uint16_t bitMode = kBitMode8Bit;
    CFlagSet<kFormatSlots> formatSupported;  // 1 when the programmer takes the format
    CFlagSet<kFuseSlots> fuseValid;          // 1 when the fuse can be programmed

private:
    char m_name[kNameLength] = {};
    char m_code[kCodeLength] = {};
    uint8_t m_nameLength = 0;
    uint8_t m_codeLength = 0;
};
