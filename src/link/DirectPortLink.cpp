/*
 * Drives a programmer through parallel port registers, one handshaken byte at a time. Construction
 * settles on a device through Use, which opens the registers, builds the handshake on them and,
 * unless the device was configured, probes it with Answers. Write and Read then share that
 * handshake, and a failed step goes to CheckLost, which can end the connection for good. An empty
 * m_device with a live handshake marks a probe in progress, the one time bytes may pass while
 * m_connected is false.
 */
#include "link/DirectPortLink.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/System.h"
#include "common/UserInterface.h"
#include "link/PpdevPortRegisters.h"
#include "link/ReplyCollector.h"

namespace {

constexpr uint8_t kHighPrompt = 187;  // ">" with its top bit set

}  // namespace

CDirectPortLink::CDirectPortLink(CSystem& system, int portNumber,
                                 const std::string& configuredDevice,
                                 const std::string& fallbackDevice, RegisterOpener opener,
                                 BaseLookup lookup)
    : CTransport("LPT", portNumber), m_system(system), m_opener(std::move(opener)) {
    if (!m_opener)
        m_opener = [](const std::string& path, std::string& error) {
            return std::unique_ptr<CPortRegisters>(CPpdevPortRegisters::Open(path, error));
        };
    if (!lookup)
        lookup = [](unsigned base) { return ParportDeviceForBase(base); };

    if (!configuredDevice.empty()) {
        Use(configuredDevice, false);
    } else {
        // Paths already probed: two bases that resolve to one device cost one probe, and the
        // fallback is skipped if a base led to it.
        std::vector<std::string> tried;
        for (const unsigned base : kBases) {
            const std::string path = lookup(base);
            if (path.empty() || std::find(tried.begin(), tried.end(), path) != tried.end())
                continue;
            tried.push_back(path);
            if (Use(path, true))
                break;
        }
        if (!m_connected && !fallbackDevice.empty() &&
            std::find(tried.begin(), tried.end(), fallbackDevice) == tried.end())
            Use(fallbackDevice, true);
        // A failed Use leaves its own message, so this general one appears only when there was no
        // path to try.
        if (!m_connected && m_error.empty())
            m_error = PortName() + ": no programmer answers at the parallel port registers";
    }
    if (m_connected)
        Purge(Queue::Receive);
}

CDirectPortLink::~CDirectPortLink() {
    if (m_connected && m_handshake && m_handshake->InNibbleMode())
        m_handshake->TerminateNibbleMode();
}

bool CDirectPortLink::Use(const std::string& path, bool probe) {
    std::string error;
    auto registers = m_opener(path, error);
    if (!registers) {
        // The opener's text may already start with the path; for path "p", "p: denied" becomes
        // "(p): denied" instead of naming it twice.
        const std::string prefix = path + ": ";
        m_error = PortName() + " (" + path +
                  "): " + (error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error);
        return false;
    }
    m_registers = std::move(registers);
    m_handshake = std::make_unique<CNibbleHandshake>(*m_registers, m_system);
    if (probe && !Answers()) {
        m_error = PortName() + " (" + path + "): no programmer answers at its registers";
        // The handshake holds a reference to the registers, so it goes first.
        m_handshake.reset();
        m_registers.reset();
        return false;
    }
    // Set only after the probe: with a device named and m_connected still false, Write and Read
    // would refuse.
    m_device = path;
    m_error.clear();
    m_connected = true;
    return true;
}

bool CDirectPortLink::Answers() {
    const uint8_t cr = '\r';
    if (Write(&cr, 1) != 1)
        return false;
    char reply[64];
    CReplyCollector collector(reply, sizeof reply);
    collector.AlsoEndOn(kHighPrompt);
    // The time-out applies to each byte, not the whole reply; 64 bytes without an ending count as
    // no answer.
    for (size_t taken = 0; taken < sizeof reply; ++taken) {
        uint8_t byte = 0;
        if (Read(nullptr, &byte, 1, kSearchReplyMs) != 1)
            return false;
        if (collector.Take(byte))
            return true;
    }
    return false;
}

std::string CDirectPortLink::LastError() const {
    return m_connected ? std::string() : m_error;
}

int CDirectPortLink::CheckConnection(uint32_t& flags) {
    flags = 0;
    return m_connected ? 0 : kNotConnected;
}

bool CDirectPortLink::NegotiateNibbleMode(uint32_t timeoutMs) {
    return m_handshake && m_handshake->NegotiateNibbleMode(timeoutMs);
}

void CDirectPortLink::CheckLost() {
    // A plain time-out leaves the link connected; only a lasting empty-port reading ends it.
    if (!m_connected || !m_handshake->PeripheralLost())
        return;
    m_connected = false;
    m_error = PortName() + " (" + m_device +
              ") hung up: its status lines read as nothing connected; check the cable and the "
              "programmer's power, then reopen the port";
}

long CDirectPortLink::Write(const uint8_t* bytes, size_t count) {
    if (!m_handshake || (!m_connected && !m_device.empty()))
        return kNotConnected;
    m_wroteSinceRead = true;
    for (size_t i = 0; i < count; ++i)
        if (m_handshake->WriteStrobedByte(bytes[i]) != 0) {
            CheckLost();
            // Earlier bytes of the block may already have been taken; the result doesn't say how
            // many.
            return kNotConnected;
        }
    return static_cast<long>(count);
}

long CDirectPortLink::Read(CUserInterface* window, uint8_t* buffer, size_t count,
                           uint32_t timeoutMs) {
    if (!m_handshake || (!m_connected && !m_device.empty()))
        return kNotConnected;
    if (count == 0)
        return 0;
    // The command before closed the reverse channel (a strobed byte ends
    // nibble mode), so a reply is read on a channel negotiated afresh.
    if (m_wroteSinceRead) {
        m_wroteSinceRead = false;
        const uint32_t tick = m_system.GetTickCount();
        while (m_system.GetTickCount() == tick)
            m_system.SleepMicroseconds(100);
    }
    // This limit stays in the handshake, so strobed bytes written later wait under it too.
    m_handshake->SetByteTimeout(timeoutMs);
    m_handshake->SetWindow(window);
    const int byte = m_handshake->ReadNibbleByte();
    m_handshake->SetWindow(nullptr);
    if (byte >= 0) {
        buffer[0] = static_cast<uint8_t>(byte);
        return 1;
    }
    CheckLost();
    // Zero means a time-out or interrupt on a live link; during a probe, the same silence gives
    // kNotConnected.
    return m_connected ? 0 : kNotConnected;
}

void CDirectPortLink::Purge(Queue) {
    if (!m_handshake)
        return;
    uint8_t byte = 0;
    // Stops at the first silent interval; the byte limit ends a purge of a device that keeps
    // sending.
    for (size_t dropped = 0; dropped < kByteLimit; ++dropped)
        if (Read(nullptr, &byte, 1, kDrainByteMs) != 1)
            break;
}
