#include "link/DirectPortLink.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/System.h"
#include "common/UserInterface.h"
#include "link/PpdevPortRegisters.h"
#include "link/ReplyCollector.h"

namespace {

constexpr int kWriteCharFailed = -805;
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
        if (!m_connected && m_error.empty())
            m_error = m_portName + ": no programmer answers at the parallel port registers";
    }
    if (m_connected)
        PurgeReceive();
}

CDirectPortLink::~CDirectPortLink() {
    if (m_connected && m_handshake && m_handshake->InNibbleMode())
        m_handshake->TerminateNibbleMode();
}

bool CDirectPortLink::Use(const std::string& path, bool probe) {
    std::string error;
    auto registers = m_opener(path, error);
    if (!registers) {
        const std::string prefix = path + ": ";
        m_error = m_portName + " (" + path +
                  "): " + (error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error);
        return false;
    }
    m_registers = std::move(registers);
    m_handshake = std::make_unique<CNibbleHandshake>(*m_registers, m_system);
    if (probe && !Answers()) {
        m_error = m_portName + " (" + path + "): no programmer answers at its registers";
        m_handshake.reset();
        m_registers.reset();
        return false;
    }
    m_device = path;
    m_error.clear();
    m_connected = true;
    return true;
}

bool CDirectPortLink::Answers() {
    const uint8_t cr = '\r';
    if (Write(&cr, 1) != 0)
        return false;
    char reply[64];
    size_t length = 0;
    return CollectReply(nullptr, kSearchReplyMs, reply, sizeof reply, length) == 1;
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

int CDirectPortLink::Write(const uint8_t* bytes, size_t count) {
    if (!m_handshake)
        return -1;
    for (size_t i = 0; i < count; ++i)
        if (m_handshake->WriteStrobedByte(bytes[i]) != 0)
            return -1;
    return 0;
}

int CDirectPortLink::WriteChar(uint8_t byte) {
    return m_handshake && m_handshake->WriteStrobedByte(byte) == 0 ? 0 : kWriteCharFailed;
}

long CDirectPortLink::WriteSome(const uint8_t* bytes, size_t count) {
    return Write(bytes, count) == 0 ? static_cast<long>(count) : kNotConnected;
}

void CDirectPortLink::BeginRead(CUserInterface*, uint32_t timeoutMs) {
    if (!m_handshake)
        return;
    // A device operation may have left the reverse channel in any state.
    if (timeoutMs == kDeviceOperationMs)
        m_handshake->ForgetNibbleMode();
    const uint32_t tick = m_system.GetTickCount();
    while (m_system.GetTickCount() == tick)
        m_system.SleepMicroseconds(100);
}

int CDirectPortLink::ReadByte(CUserInterface* window, uint32_t timeoutMs) {
    if (!m_handshake)
        return kNotConnected;
    m_handshake->SetByteTimeout(timeoutMs);
    m_handshake->SetWindow(window);
    const int byte = m_handshake->ReadNibbleByte();
    m_handshake->SetWindow(nullptr);
    return byte;
}

size_t CDirectPortLink::ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                                  uint32_t timeoutMs) {
    m_replyEndedClean = false;
    size_t got = 0;
    while (got < count) {
        const int byte = ReadByte(window, timeoutMs);
        if (byte < 0)
            break;
        buffer[got++] = static_cast<uint8_t>(byte);
    }
    return got;
}

int CDirectPortLink::CollectReply(CUserInterface* window, uint32_t timeoutMs, char* buffer,
                                  size_t size, size_t& length) {
    CReplyCollector collector(buffer, size);
    collector.AlsoEndOn(kHighPrompt);
    length = 0;
    m_replyEndedClean = false;
    // Bounded also when bytes keep coming without a prompt: a peripheral that
    // streams for ever is not answering a command.
    for (size_t taken = 0; taken < kByteLimit; ++taken) {
        const int byte = ReadByte(window, timeoutMs);
        if (byte < 0)
            return 0;
        if (collector.Take(static_cast<uint8_t>(byte))) {
            if (collector.Overflowed())
                return 0;
            length = collector.Length();
            m_replyEndedClean = true;
            return 1;
        }
    }
    return 0;
}

int CDirectPortLink::DiscardStale() {
    if (!m_replyEndedClean)
        return PurgeReceive();
    m_replyEndedClean = false;
    if (!m_handshake || ReadByte(nullptr, kQuickDrainByteMs) < 0)
        return 0;
    // Something was waiting after all: drain it as a purge does.
    return PurgeReceive();
}

int CDirectPortLink::PurgeReceive() {
    if (!m_handshake)
        return 0;
    for (size_t dropped = 0; dropped < kByteLimit; ++dropped)
        if (ReadByte(nullptr, kDrainByteMs) < 0)
            break;
    return 0;
}
