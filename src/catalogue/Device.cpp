#include "catalogue/Device.h"

#include <algorithm>
#include <cstring>

CDevice::CDevice(std::string_view name, std::string_view code) {
    // Cut before the copy, so 25 characters keep 20; no terminator is added.
    m_nameLength = static_cast<uint8_t>(std::min(name.size(), kNameLength));
    std::memcpy(m_name, name.data(), m_nameLength);
    m_codeLength = static_cast<uint8_t>(std::min(code.size(), kCodeLength));
    std::memcpy(m_code, code.data(), m_codeLength);
}

void CDevice::ResetReportedValues() {
    topAddress = 0;
    dataWidth = 0;
    kind = DeviceKind::Prom;
    bitMode = kBitMode8Bit;
    formatSupported.Clear();
    fuseValid.Clear();
}

bool CDevice::HasValidFuse() const {
    return std::any_of(fuseValid.begin(), fuseValid.begin() + 32, [](uint8_t v) { return v != 0; });
}
