// Plain binary: the file is the window's bytes from its start, no addresses.
// A binary file has no end mark, so the window being full is the end, and
// any byte after that is one too many, even after Complete was reported.
#include <algorithm>

#include "sim/formats/FormatSupport.h"

namespace sim::formats {
namespace {

class CBinaryDecoder final : public FormatDecoder {
public:
    CBinaryDecoder(std::vector<uint8_t>& ram, const RamWindow& window)
        : m_ram(ram), m_map(ram.size(), window) {}

    DecodeStatus Feed(const uint8_t* data, size_t n) override {
        if (m_status == DecodeStatus::OutOfRange)
            return m_status;
        const auto room = static_cast<size_t>(m_map.Length() - m_filled);
        const size_t taken = std::min(n, room);
        std::copy(data, data + taken, m_ram.begin() + m_map.Begin() + m_filled);
        m_filled += static_cast<int64_t>(taken);
        if (taken < n)
            m_status = DecodeStatus::OutOfRange;
        else if (m_filled == m_map.Length())
            m_status = DecodeStatus::Complete;
        return m_status;
    }

    DecodeStatus Finish() override {
        if (m_status == DecodeStatus::InProgress)
            m_status = DecodeStatus::Complete;
        return m_status;
    }

private:
    std::vector<uint8_t>& m_ram;
    CWindowMap m_map;
    int64_t m_filled = 0;
    DecodeStatus m_status = DecodeStatus::InProgress;
};

}  // namespace

std::unique_ptr<FormatDecoder> MakeBinaryDecoder(std::vector<uint8_t>& ram,
                                                 const RamWindow& window) {
    return std::make_unique<CBinaryDecoder>(ram, window);
}

std::vector<uint8_t> EncodeBinary(const std::vector<uint8_t>& ram, const CWindowMap& map) {
    return {ram.begin() + map.Begin(), ram.begin() + map.End()};
}

}  // namespace sim::formats
