// The engine's command table and its handlers: what each command the simulated
// programmer understands does, and what it answers.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "sim/Engine.h"
#include "sim/EngineText.h"
#include "sim/UpdateImage.h"

namespace sim {

namespace {

// A device whose image would not fit in memory comfortably is refused.
constexpr uint64_t kMaxImageBytes = 64ull << 20;

// A hexadecimal argument: at least one digit, nothing but digits after the
// leading "0"/"x" the hex-text rule allows.
bool HexArgument(const std::string& text, uint32_t& value, size_t maxDigits = 8) {
    size_t digits = 0;
    value = ParseHex(text, &digits);
    if (digits == 0 || digits != text.size())
        return false;
    size_t significant = text.find_first_not_of("0x");
    return significant == std::string::npos || text.size() - significant <= maxDigits;
}

bool DecimalArgument(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

}  // namespace

// Every command's handler, and whether it is refused (0A) while no device is
// selected, in the order of the Command enumeration: a command is its row's index.
const CEngine::Handler& CEngine::HandlerOf(Command command) {
    using C = Command;
    // clang-format off
    static constexpr Handler kHandlers[] = {
        {C::Empty,           false, [](CEngine& e, const Call& c) { e.ReplyStatus(0x1F, c.t); }},
        {C::ReadCrc,         true,  [](CEngine& e, const Call& c) { e.ReplyValue(e.GroupFigure(c.command), c.t); }},
        {C::ReadRamSize,     false, [](CEngine& e, const Call& c) { e.ReplyValue(Hex(e.RamLast(), 8), c.t); }},
        {C::ReadVersion,     false, [](CEngine& e, const Call& c) { e.ReplyValue(VersionText(*e.m_model, e.m_version), c.t); }},
        {C::ReadChecksum,    true,  [](CEngine& e, const Call& c) { e.ReplyValue(e.GroupFigure(c.command), c.t); }},
        {C::ReadDetails,     true,  Member<&CEngine::OnReadDetails>},
        {C::ReadRamStart,    true,  [](CEngine& e, const Call& c) { e.ReplyValue(Hex(e.m_ramStart, 6), c.t); }},
        {C::ReadRamStop,     true,  [](CEngine& e, const Call& c) { e.ReplyValue(Hex(e.m_ramStop, 6), c.t); }},
        {C::ReadDeviceStart, true,  [](CEngine& e, const Call& c) { e.ReplyValue(Hex(e.m_deviceStart, 6), c.t); }},
        {C::ReadLane,        true,  [](CEngine& e, const Call& c) { e.ReplyValue(e.m_oddLane ? "ODD" : "EVEN", c.t); }},
        {C::ReadBitMode,     true,  [](CEngine& e, const Call& c) { e.ReplyValue(FormatBitMode(e.m_bitMode), c.t); }},
        {C::ReadKind,        true,  Member<&CEngine::OnReadKind>},
        {C::ReadFuses,       true,  [](CEngine& e, const Call& c) { e.ReplyValue("0000" + Hex(e.m_fuseSetting, 8), c.t); }},
        {C::ReadIdentity,    false, [](CEngine& e, const Call& c) { e.ReplyValue(e.m_serial, c.t); }},
        {C::ReadFailed,      true,  [](CEngine& e, const Call& c) { e.ReplyValue(Hex(e.m_failedMask, 2), c.t); }},
        {C::ReadOccupied,    true,  Member<&CEngine::OnReadOccupied>},
        {C::ReadPreCheck,    false, [](CEngine& e, const Call& c) { e.ReplyValue(std::to_string(e.m_preCheck), c.t); }},
        {C::ReadEmulation,   false, [](CEngine& e, const Call& c) { e.ReplyValue(e.m_emulation ? "1" : "0", c.t); }},
        {C::Program,         true,  Member<&CEngine::OnDeviceOperation>},
        {C::ProgramNoCheck,  true,  Member<&CEngine::OnDeviceOperation>},
        {C::Load,            true,  Member<&CEngine::OnDeviceOperation>},
        {C::Verify,          true,  Member<&CEngine::OnDeviceOperation>},
        {C::EmptyCheck,      true,  Member<&CEngine::OnDeviceOperation>},
        {C::VectorTest,      true,  Member<&CEngine::OnDeviceOperation>},
        {C::SelectDevice,    false, Member<&CEngine::OnSelectDevice>},
        {C::SelectFormat,    true,  Member<&CEngine::OnSelectFormat>},
        {C::SetFuses,        true,  Member<&CEngine::OnSetFuses>},
        {C::FillBlank,       true,  [](CEngine& e, const Call& c) {
             std::fill(e.m_ram.begin(), e.m_ram.end(), e.Blank());
             e.ReplyStatus(0x00, c.t);
         }},
        {C::Fill,            true,  Member<&CEngine::OnFill>},
        {C::SelectSocket,    true,  Member<&CEngine::OnSelectSocket>},
        {C::SetBitMode,      true,  Member<&CEngine::OnSetBitMode>},
        {C::SetOddLane,      true,  [](CEngine& e, const Call& c) { e.m_oddLane = true; e.ReplyStatus(0x00, c.t); }},
        {C::SetEvenLane,     true,  [](CEngine& e, const Call& c) { e.m_oddLane = false; e.ReplyStatus(0x00, c.t); }},
        {C::SetRamStart,     true,  [](CEngine& e, const Call& c) { e.SetAddress(e.m_ramStart, e.RamLast(), c); }},
        {C::SetRamStop,      true,  [](CEngine& e, const Call& c) { e.SetAddress(e.m_ramStop, e.RamLast(), c); }},
        {C::SetDeviceStart,  true,  [](CEngine& e, const Call& c) { e.SetAddress(e.m_deviceStart, e.m_device->top, c); }},
        {C::SetOffset,       true,  [](CEngine& e, const Call& c) { e.SetAddress(e.m_offset, UINT32_MAX, c); }},
        {C::SetDestination,  true,  [](CEngine& e, const Call& c) { e.SetAddress(e.m_destination, e.RamLast(), c); }},
        {C::BlockMove,       true,  Member<&CEngine::OnBlockMove>},
        {C::SetPreCheck,     false, Member<&CEngine::OnSetPreCheck>},
        {C::EmulationOn,     true,  Member<&CEngine::OnEmulationOn>},
        {C::EmulationOff,    false, [](CEngine& e, const Call& c) { e.m_emulation = false; e.ReplyStatus(0x00, c.t); }},
        {C::Download,        true,  Member<&CEngine::OnDownload>},
        {C::Upload,          true,  Member<&CEngine::OnUpload>},
        {C::Update,          true,  [](CEngine& e, const Call& c) { e.Update(c.t); }},
        {C::Local,           false, [](CEngine& e, const Call& c) { e.ReplyStatus(0x00, c.t); e.m_mode = Mode::Local; }},
        {C::Remote,          false, [](CEngine& e, const Call& c) { e.ReplyStatus(e.m_model->answersRemote ? 0x00 : 0x0A, c.t); }},
    };
    // clang-format on
    static_assert(std::size(kHandlers) == static_cast<size_t>(Command::Remote) + 1);
    static_assert([] {
        for (size_t i = 0; i < std::size(kHandlers); ++i) {
            if (kHandlers[i].command != static_cast<Command>(i))
                return false;
        }
        return true;
    }());
    return kHandlers[static_cast<size_t>(command)];
}

void CEngine::Dispatch(const CommandSpec& entry, const std::string& argument, uint64_t t) {
    const Handler& handler = HandlerOf(entry.command);
    if (handler.needsDevice && !m_device) {
        ReplyStatus(0x0A, t);
        return;
    }
    handler.run(*this, Call{entry.command, argument, t});
}

void CEngine::OnReadDetails(const Call& c) {
    // A PLD has no such details: the status reply alone, which the reader takes as a PLD.
    if (m_device->IsPld()) {
        ReplyStatus(0x00, c.t);
        return;
    }
    ReplyValue(Hex(m_device->top, 6) + "/" + Hex(static_cast<uint32_t>(m_device->width), 2) + "/00",
               c.t);
}

void CEngine::OnReadKind(const Call& c) {
    static const char* const names[] = {"EPROM", "EEPROM", "FLASH", "MICRO", "PLD", "OTHER"};
    const int index = static_cast<char>(m_device->kind) - '1';
    ReplyValue(std::string("0") + static_cast<char>(m_device->kind) + "/" + names[index], c.t);
}

void CEngine::OnReadOccupied(const Call& c) {
    uint32_t mask = 0;
    for (int k : UsedSockets()) {
        if (m_sockets[static_cast<size_t>(k)].occupied)
            mask |= 1u << k;
    }
    ReplyValue(Hex(mask, 2), c.t);
}

void CEngine::OnDeviceOperation(const Call& c) {
    if (c.command == Command::VectorTest) {
        if (!m_device->IsPld()) {
            ReplyStatus(0x0A, c.t);
            return;
        }
        if (!m_vectorsLoaded) {
            ReplyStatus(m_model->noVectorsStatus, c.t);
            return;
        }
    }
    const Command operation = c.command == Command::ProgramNoCheck ? Command::Program : c.command;
    const OperationResult result = RunOperation(operation, c.command == Command::Program);
    m_failedMask = result.failed;
    ReplyStatus(result.status, c.t);
}

void CEngine::OnSelectDevice(const Call& c) {
    const DeviceProfile* profile = m_profiles.Find(c.argument);
    if (!profile || profile->ImageBytes() > kMaxImageBytes) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    SelectDevice(*profile);
    ReplyStatus(0x00, c.t);
}

void CEngine::OnSelectFormat(const Call& c) {
    const char code =
        c.argument.size() == 1
            ? static_cast<char>(std::toupper(static_cast<unsigned char>(c.argument[0])))
            : '\0';
    if (code == '\0' || !FormatAcceptedBy(*m_device, code)) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    m_format = code;
    ReplyStatus(0x00, c.t);
}

void CEngine::OnSetFuses(const Call& c) {
    uint32_t value = 0;
    if (!HexArgument(c.argument, value) || (value & ~m_device->validFuses) != 0) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    m_fuseSetting = value;
    ReplyStatus(0x00, c.t);
}

void CEngine::OnFill(const Call& c) {
    uint32_t value = 0;
    if (!HexArgument(c.argument, value, 2)) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    const RamWindow window = Window();
    if (window.start <= window.stop) {
        std::fill(m_ram.begin() + window.start, m_ram.begin() + window.stop + 1,
                  static_cast<uint8_t>(value));
    }
    ReplyStatus(0x00, c.t);
}

void CEngine::OnSelectSocket(const Call& c) {
    const int count = m_model->sockets == 1 ? 4 : m_model->sockets;
    uint32_t value = 0;
    int index = 0;
    const bool ok =
        DecimalArgument(c.argument, value) && value >= static_cast<uint32_t>(m_model->socketBase);
    if (ok)
        index = static_cast<int>(value) - m_model->socketBase;
    if (!ok || index >= count) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    m_selectedSocket = index;
    ReplyStatus(0x00, c.t);
}

void CEngine::OnSetBitMode(const Call& c) {
    BitMode mode;
    if (!ParseBitMode(c.argument, mode)) {
        ReplyStatus(m_device->IsPld() ? 0x0A : 0x20, c.t);
        return;
    }
    const uint8_t status = CheckBitMode(mode);
    if (status == 0) {
        m_bitMode = mode;
        m_selectedSocket = 0;
    }
    ReplyStatus(status, c.t);
}

void CEngine::SetAddress(uint32_t& address, uint32_t last, const Call& c) {
    uint32_t value = 0;
    if (!HexArgument(c.argument, value)) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    if (value > last) {
        ReplyStatus(0x13, c.t);
        return;
    }
    address = value;
    ReplyStatus(0x00, c.t);
}

void CEngine::OnBlockMove(const Call& c) {
    const RamWindow window = Window();
    if (window.start <= window.stop) {
        const uint64_t length = uint64_t{window.stop} - window.start + 1;
        if (m_destination + length > m_ram.size()) {
            ReplyStatus(0x13, c.t);
            return;
        }
        std::memmove(m_ram.data() + m_destination, m_ram.data() + window.start,
                     static_cast<size_t>(length));
    }
    ReplyStatus(0x00, c.t);
}

void CEngine::OnSetPreCheck(const Call& c) {
    uint32_t value = 0;
    if (!DecimalArgument(c.argument, value) || value > 2) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    m_preCheck = static_cast<int>(value);
    ReplyStatus(0x00, c.t);
}

void CEngine::OnEmulationOn(const Call& c) {
    if (m_device->IsPld() || m_device->kind == DeviceClass::Micro ||
        m_device->kind == DeviceClass::Other) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    m_emulation = true;
    ReplyStatus(0x00, c.t);
}

void CEngine::OnDownload(const Call& c) {
    const RamWindow window = Window();
    std::unique_ptr<FormatDecoder> decoder;
    if (FormatAcceptedBy(*m_device, m_format) && window.start <= window.stop)
        decoder = MakeDecoder(m_format, m_ram, window, m_device->width);
    StartDownload(std::move(decoder), false, c.t);
}

void CEngine::OnUpload(const Call& c) {
    if (!FormatAcceptedBy(*m_device, m_format)) {
        ReplyStatus(0x0A, c.t);
        return;
    }
    const RamWindow window = Window();
    std::vector<uint8_t> data;
    if (window.start <= window.stop)
        data = Encode(m_format, m_ram, window, m_device->width);
    std::string out(data.begin(), data.end());
    out += m_model->uploadPromptOnly ? std::string(">") : StatusText(0);
    if (const Fault* hangUp = FindFault(Fault::Kind::HangUp, "")) {
        if (out.size() > hangUp->count)
            out.resize(hangUp->count);
        m_hangUpWhenSent = true;
    }
    Reply(out, c.t);
}

void CEngine::Update(uint64_t t) {
    if (!m_model->updatable) {
        ReplyStatus(0x0A, t);
        return;
    }
    if (m_model->updateCommandFirst) {
        // This model takes the image straight after its "U", without an "I".
        ReplyStatus(0x00, t);
        m_updateBuffer.assign(m_ram.size(), 0xFF);
        RamWindow window{0, static_cast<uint32_t>(m_ram.size() - 1), 0};
        StartDownload(MakeDecoder('A', m_updateBuffer, window, 8), true, m_busyUntilUs);
        return;
    }
    std::string version;
    UpdateCheck check = CheckUpdateImage(m_ram, *m_model, version);
    if (check == UpdateCheck::Valid)
        m_version = version;
    ReplyStatus(check == UpdateCheck::Valid     ? 0x00
                : check == UpdateCheck::Damaged ? 0x14
                                                : 0x1A,
                t);
}

}  // namespace sim
