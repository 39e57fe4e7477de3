/*
 * Simulates a device programmer on a serial line, driven by the times its caller passes in.
 * Received bytes queue as timed chunks. Run takes them in order and, by the current mode,
 * assembles command lines or feeds a download decoder. Replies go into a queue in which each byte
 * has its own due time, and Poll hands out those that are due. The interface counts milliseconds,
 * the inside microseconds. Faults and delays are looked up by the last command word, so m_word
 * must be set before a reply is made, and the device operations need a selected device.
 */
#include "sim/Engine.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "sim/Checks.h"
#include "sim/DemoData.h"
#include "sim/EngineText.h"
#include "sim/UpdateImage.h"

namespace sim {

namespace {

// A line of exactly 255 characters still runs; the 256th marks it too long, and it is answered
// with 0x0A.
constexpr size_t kMaxLine = 255;
constexpr char kDefaultDeviceCode[] = "06E0E5";

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 0x7F may have.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

}  // namespace

// The match is exact, so the word must be upper-cased first, as ExecuteLine does. Null means an
// unknown word.
const CommandSpec* FindCommand(const char* word) {
    for (const CommandSpec& entry : kCommands) {
        if (std::strcmp(entry.word, word) == 0)
            return &entry;
    }
    return nullptr;
}

// Returns null with the error set for an unknown model, an empty RAM or a named profiles file that
// does not load. Without a named file, a failed load from the data directory falls back to the
// built-in profiles instead.
std::unique_ptr<CEngine> CEngine::Create(const Options& options, std::string& error) {
    const ModelInfo* model = FindModel(options.model);
    if (!model) {
        error = "unknown programmer model '" + options.model + "'";
        return nullptr;
    }
    if (options.ramSize == 0) {
        error = "the programmer RAM cannot be empty";
        return nullptr;
    }
    std::unique_ptr<CEngine> engine(new CEngine(options, *model));
    if (!options.profilesPath.empty()) {
        if (!engine->m_profiles.LoadFile(options.profilesPath, error))
            return nullptr;
    } else {
        std::string dir = options.dataDir.empty() ? DemoDataDirectory() : options.dataDir;
        if (!dir.empty() && dir.back() != '/')
            dir += '/';
        std::string ignored;
        if (!engine->m_profiles.LoadFile(dir + model->dataFile, ignored)) {
            engine->m_profiles.LoadText(CProfileSet::BuiltInText());
        }
    }
    // The default device is preferred, then the first profile of the set. With an empty set no
    // device is selected.
    const DeviceProfile* start = engine->m_profiles.Find(kDefaultDeviceCode);
    if (!start && !engine->m_profiles.All().empty())
        start = &engine->m_profiles.All().front();
    if (start)
        engine->SelectDevice(*start);
    // Covers an engine with no profile, where SelectDevice has not run and the sockets would
    // otherwise not exist.
    engine->ResetSockets();
    return engine;
}

CEngine::CEngine(const Options& options, const ModelInfo& model)
    : m_options(options), m_model(&model), m_version(model.version), m_ram(options.ramSize, 0xFF) {
    if (!options.serial.empty()) {
        m_serial = options.serial;
    } else {
        char text[16];
        // Without a given serial, the number follows from the model: model number 3 gives
        // 21003001.
        std::snprintf(text, sizeof text, "%08u",
                      21000001u + static_cast<unsigned>(model.number) * 1000u);
        m_serial = text;
    }
}

// ---------------------------------------------------------------- time and input

void CEngine::Receive(const uint8_t* data, size_t n, uint64_t nowMs) {
    // The bytes are copied and stamped with their arrival time, because the engine may be busy and
    // read them later. An empty call still moves time on, and data after a hang-up is dropped.
    uint64_t nowUs = nowMs * 1000;
    if (n > 0 && !m_hungUp)
        m_input.push_back(Chunk{nowUs, std::vector<uint8_t>(data, data + n), 0});
    Run(nowUs);
}

std::vector<uint8_t> CEngine::Poll(uint64_t nowMs) {
    uint64_t nowUs = nowMs * 1000;
    // Runs first, so that a reply or timeout falling due by now is part of what this call returns.
    Run(nowUs);
    std::vector<uint8_t> due;
    while (!m_output.empty() && m_output.front().timeUs <= nowUs) {
        due.push_back(m_output.front().byte);
        m_output.pop_front();
    }
    // A requested hang-up waits until the last byte of output has been handed out.
    if (m_output.empty() && m_hangUpWhenSent)
        m_hungUp = true;
    return due;
}

// Tells the caller when to poll next; UINT64_MAX means that nothing is scheduled.
uint64_t CEngine::NextEventMs() const {
    if (m_hungUp)
        return UINT64_MAX;
    uint64_t next = UINT64_MAX;
    if (!m_output.empty())
        next = m_output.front().timeUs;
    if (m_hangUpWhenSent && m_output.empty())
        next = m_nowUs;
    if (!m_input.empty() && m_busyUntilUs > m_nowUs)
        next = std::min(next, m_busyUntilUs);
    if (m_mode == Mode::Download)
        next = std::min(next, DownloadDeadlineUs());
    // Rounds up, so that a poll at the returned time finds the event due: 1500 us gives 2 ms,
    // whereas 1 ms would be too early.
    return next == UINT64_MAX ? next : (next + 999) / 1000;
}

// Works through the queued input until nothing more can happen by nowUs. Each step is dated by the
// chunk's arrival or the end of the busy time, whichever is later, and not by the time of the
// call, so a late poll does not shift the replies.
void CEngine::Run(uint64_t nowUs) {
    m_nowUs = std::max(m_nowUs, nowUs);
    for (;;) {
        if (m_hungUp) {
            m_input.clear();
            return;
        }
        // While a delayed reply is pending, further input stays queued unread, as with a unit that
        // is still working.
        if (m_busyUntilUs > nowUs)
            return;
        const uint64_t ready = m_busyUntilUs;
        if (m_mode == Mode::Download) {
            // Computed anew on each pass, since each fed chunk moves it.
            uint64_t deadline = DownloadDeadlineUs();
            if (!m_input.empty()) {
                Chunk& chunk = m_input.front();
                // Never before the download's start: FeedDownload subtracts times as unsigned
                // numbers, and an earlier one would wrap.
                uint64_t t = std::max({chunk.timeUs, ready, m_downloadStartUs});
                // Bytes after the deadline are not part of the download. With 50 ms of silence
                // allowed and the last byte at 100 ms, a chunk at 160 ms first ends the download
                // at 150 ms and is then read as command text.
                if (t > deadline) {
                    EndDownload(m_downloadStatus, deadline);
                    continue;
                }
                // FeedDownload takes all it is given, so bytes behind an end mark in the same
                // chunk go with the download and are not read as a command.
                chunk.used += FeedDownload(chunk.bytes.data() + chunk.used,
                                           chunk.bytes.size() - chunk.used, t);
                if (chunk.used >= chunk.bytes.size())
                    m_input.pop_front();
                continue;
            }
            if (deadline <= nowUs) {
                EndDownload(m_downloadStatus, deadline);
                continue;
            }
            return;
        }
        if (m_input.empty())
            return;
        Chunk& chunk = m_input.front();
        uint64_t t = std::max(chunk.timeUs, ready);
        // Command text is taken one byte at a time, because a carriage return may start a download
        // or make the engine busy. The rest of the chunk must then wait or go to the decoder.
        uint8_t byte = chunk.bytes[chunk.used++];
        if (chunk.used >= chunk.bytes.size())
            m_input.pop_front();
        CommandByte(byte, t);
    }
}

void CEngine::CommandByte(uint8_t byte, uint64_t timeUs) {
    if (byte == '\r') {
        std::string line;
        // Empties m_line before the command runs, so that the next line starts afresh.
        line.swap(m_line);
        bool tooLong = m_lineTooLong;
        m_lineTooLong = false;
        if (m_mode == Mode::Local) {
            // Front-panel mode: only an empty line brings the unit back to remote.
            if (!Trim(line).empty())
                return;
            m_mode = Mode::Command;
        }
        if (tooLong) {
            if (m_options.commandLog)
                m_options.commandLog(line);
            // ExecuteLine is skipped for this line, so the word that selects faults and delays for
            // the reply is set here.
            m_word = Upper(line.substr(0, line.find(' ')));
            ReplyStatus(0x0A, timeUs);
            return;
        }
        ExecuteLine(line, timeUs);
        return;
    }
    // Line feeds, NUL and flow-control characters carry no command text.
    if (byte == '\n' || byte == 0 || byte == 0x11 || byte == 0x13)
        return;
    if (m_line.size() < kMaxLine) {
        m_line.push_back(static_cast<char>(byte));
    } else {
        m_lineTooLong = true;
    }
}

// Checks in a fixed order: unknown word, unwanted argument, configured faults, then the command
// itself. A fault therefore does not hide a syntax error, and a faulted command is not carried
// out.
void CEngine::ExecuteLine(const std::string& line, uint64_t timeUs) {
    if (m_options.commandLog)
        m_options.commandLog(line);
    std::string text = Trim(line);
    size_t space = text.find_first_of(" \t");
    std::string word = Upper(text.substr(0, space));
    std::string argument = space == std::string::npos ? "" : Trim(text.substr(space));
    m_word = word;
    const CommandSpec* entry = FindCommand(word.c_str());
    // A model without vector tests answers that command just like a word it does not know.
    if (!entry || (entry->command == Command::VectorTest && !m_model->vectorTests)) {
        ReplyStatus(m_model->unknownStatus, timeUs);
        return;
    }
    if (!entry->argument && !argument.empty()) {
        ReplyStatus(0x0A, timeUs);
        return;
    }
    // Sends nothing and does not make the engine busy, so the next line is read as usual.
    if (FindFault(Fault::Kind::NoAnswer, word))
        return;
    if (const Fault* fault = FindFault(Fault::Kind::Status, word)) {
        // For this kind of fault the count holds the status code to send.
        ReplyStatus(static_cast<uint8_t>(fault->count), timeUs);
        return;
    }
    Dispatch(*entry, argument, timeUs);
}

// ---------------------------------------------------------------- replies

const Fault* CEngine::FindFault(Fault::Kind kind, const std::string& word) const {
    // The first match wins, and a fault without a command applies to every word. A lookup with an
    // empty word, as for Trickle, Stall and HangUp, therefore finds just the faults that name no
    // command. A fault's command is compared as it stands with the upper-cased word.
    for (const Fault& fault : m_options.faults) {
        if (fault.kind == kind && (fault.command.empty() || fault.command == word))
            return &fault;
    }
    return nullptr;
}

uint64_t CEngine::DelayUs(const std::string& word) const {
    for (const auto& [command, ms] : m_options.delays) {
        if (Upper(command) == word)
            return uint64_t{ms} * 1000;
    }
    return 0;
}

void CEngine::ReplyStatus(uint8_t status, uint64_t timeUs) {
    Reply(StatusText(status), timeUs);
}

void CEngine::ReplyValue(const std::string& value, uint64_t timeUs) {
    Reply(value + "\r\n" + StatusText(0), timeUs);
}

// Applies the faults in a fixed order: filler in front, then noise in front of that, then the cut.
// The cut thus counts the added bytes too: Overlong 5 with SilenceAfter 3 sends just "###".
void CEngine::Reply(const std::string& bytes, uint64_t timeUs) {
    std::string out = bytes;
    if (const Fault* fault = FindFault(Fault::Kind::Overlong, m_word)) {
        out = std::string(fault->count, '#') + out;
    }
    if (const Fault* fault = FindFault(Fault::Kind::Garbage, m_word)) {
        std::string noise;
        // Seeded from the count alone, so that the same fault gives the same noise on each run.
        uint32_t state = 0x9E3779B9u ^ fault->count;
        while (noise.size() < fault->count) {
            state = state * 1664525u + 1013904223u;
            char c = static_cast<char>(state >> 24);
            if (c != '>')
                noise.push_back(c);  // the prompt would end the reply early
        }
        out = noise + out;
    }
    if (const Fault* fault = FindFault(Fault::Kind::SilenceAfter, m_word)) {
        if (out.size() > fault->count)
            out.resize(fault->count);
    }
    uint64_t at = timeUs + DelayUs(m_word);
    // Busy lasts for the delay, not for the sending: the next command may be read while this reply
    // is still going out.
    m_busyUntilUs = std::max(m_busyUntilUs, at);
    Enqueue(out, at);
}

void CEngine::Enqueue(const std::string& bytes, uint64_t timeUs) {
    // Ten bit times per byte: 9600 baud gives 1041 us. Baud 0 makes a reply due at once. A Trickle
    // fault sets a pause in milliseconds per byte, and the slower of the two holds.
    uint64_t perByte = m_options.baud ? 10'000'000ull / m_options.baud : 0;
    if (const Fault* trickle = FindFault(Fault::Kind::Trickle, "")) {
        perByte = std::max<uint64_t>(perByte, uint64_t{trickle->count} * 1000);
    }
    // Starts no earlier than the last queued byte, which keeps due times in order. Poll looks at
    // the front of the queue and relies on that.
    uint64_t t = std::max(timeUs, m_lastOutUs);
    for (char c : bytes) {
        t += perByte;
        m_output.push_back(OutByte{t, static_cast<uint8_t>(c)});
    }
    m_lastOutUs = t;
}

// ---------------------------------------------------------------- downloads

void CEngine::StartDownload(std::unique_ptr<FormatDecoder> decoder, bool update, uint64_t timeUs) {
    m_mode = Mode::Download;
    m_decoder = std::move(decoder);
    m_downloadIsUpdate = update;
    m_downloadStatus = DecodeStatus::InProgress;
    m_downloadStartUs = timeUs;
    m_downloadLastUs = timeUs;
    m_downloadBytes = 0;
    m_rxLevel = 0;
    m_rxLastUs = timeUs;
    m_rxOverflow = false;
}

// True once the download has taken as many bytes as the Stall fault allows.
bool CEngine::Stalled() const {
    const Fault* stall = FindFault(Fault::Kind::Stall, "");
    return stall && m_mode == Mode::Download && m_downloadBytes >= stall->count;
}

uint64_t CEngine::DownloadDeadlineUs() const {
    // A programmer that stopped reading does not time the sender out either.
    if (Stalled())
        return UINT64_MAX;
    // Until the first byte the sender has the longer-standing wait counted from the start;
    // afterwards the silence is counted from the latest chunk.
    if (m_downloadBytes == 0)
        return m_downloadStartUs + uint64_t{m_options.downloadFirstByteMs} * 1000;
    return m_downloadLastUs + uint64_t{m_options.downloadSilenceMs} * 1000;
}

// Counts a chunk, models the receive buffer and passes the bytes to the decoder. Returns n on
// every path, also when the bytes are discarded.
size_t CEngine::FeedDownload(const uint8_t* data, size_t n, uint64_t timeUs) {
    if (const Fault* hangUp = FindFault(Fault::Kind::HangUp, "")) {
        // Hangs up with the chunk that reaches the count: at count 100 with 90 bytes taken, a
        // chunk of 10 does it. That chunk is not decoded, and output still queued is lost.
        uint64_t left = hangUp->count > m_downloadBytes ? hangUp->count - m_downloadBytes : 0;
        if (n >= left) {
            m_hungUp = true;
            m_output.clear();
            return n;
        }
    }
    if (m_options.rxBuffer > 0) {
        // The buffer drains at rxRate bytes per second between chunks. With 32 bytes of room and a
        // rate of 1000, 20 bytes and another 20 after 10 ms leave 20 - 10 + 20 = 30, which fits;
        // 40 at once overflow.
        double drained =
            static_cast<double>(m_options.rxRate) * static_cast<double>(timeUs - m_rxLastUs) / 1e6;
        m_rxLevel = std::max(0.0, m_rxLevel - drained) + static_cast<double>(n);
        m_rxLastUs = timeUs;
        if (m_rxLevel > m_options.rxBuffer) {
            // Stays set until the next download starts, since the lost bytes cannot be made up
            // for.
            m_rxOverflow = true;
            m_rxLevel = m_options.rxBuffer;
        }
    }
    m_downloadBytes += n;
    m_downloadLastUs = timeUs;
    // A binary stream has no end mark: a full window may still be followed by
    // bytes too many, so it ends by silence like a stream that never completes.
    const bool feeding = m_downloadStatus == DecodeStatus::InProgress ||
                         (m_downloadStatus == DecodeStatus::Complete && m_format == 'D');
    // After an error or overflow the bytes still count and push the deadline on, so the failure is
    // reported once the sender falls silent and not in the middle of its data.
    if (!feeding || m_rxOverflow || !m_decoder)
        return n;
    DecodeStatus status = m_decoder->Feed(data, n);
    if (status == DecodeStatus::Complete && (m_format != 'D' || m_downloadIsUpdate)) {
        // What is still in the receive buffer is consumed before the answer.
        uint64_t drainUs =
            m_options.rxRate ? static_cast<uint64_t>(m_rxLevel * 1e6 / m_options.rxRate) : 0;
        EndDownload(status, timeUs + drainUs);
    } else {
        // Keeps the result for the deadline: Run passes it to EndDownload when the silence has
        // lasted long enough.
        m_downloadStatus = status;
    }
    return n;
}

void CEngine::EndDownload(DecodeStatus status, uint64_t timeUs) {
    if (status == DecodeStatus::InProgress && m_decoder)
        status = m_decoder->Finish();
    uint8_t code;
    if (!m_decoder) {
        code = 0x0A;
    } else if (m_rxOverflow) {
        code = 0x0B;
    } else if (status == DecodeStatus::Complete) {
        code = 0x00;
    } else if (status == DecodeStatus::OutOfRange) {
        code = 0x08;
    } else {
        code = 0x0B;
    }
    m_mode = Mode::Command;
    m_decoder.reset();
    // Not "= \"I\"": gcc 12 at -O3 reports a false overlap (-Wrestrict) there.
    m_word.assign(1, 'I');
    if (m_downloadIsUpdate) {
        if (code == 0) {
            std::string version;
            // The image is checked once it has arrived whole; the reported version changes just
            // when the check passes.
            UpdateCheck check = CheckUpdateImage(m_updateBuffer, *m_model, version);
            code = check == UpdateCheck::Valid ? 0x00 : check == UpdateCheck::Damaged ? 0x14 : 0x1A;
            if (code == 0)
                m_version = version;
        }
        // Done after success and failure alike, so that no bytes of this image are left for the
        // next update.
        m_updateBuffer.clear();
        m_updateBuffer.shrink_to_fit();
    } else if (code == 0 && m_device && m_device->IsPld()) {
        m_vectorsLoaded = true;
    }
    ReplyStatus(code, timeUs);
}

// ---------------------------------------------------------------- device state

void CEngine::SelectDevice(const DeviceProfile& profile) {
    // Must be compared before m_device is replaced.
    bool sameDevice = m_device && m_device->codeValue == profile.codeValue;
    m_device = &profile;
    m_ramStart = 0;
    m_deviceStart = 0;
    m_offset = 0;
    uint64_t bytes = profile.ImageBytes();
    // The last RAM address of one image, held to 32 bits: 0x20000 bytes give 0x1FFFF.
    m_ramStop = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0x100000000ull) - 1);
    // Power-on mode: one copy of the device on every socket it can have.
    int gangs = m_model->sockets;
    // Where sockets share data lines, the copies must fit on them: four sockets, 16 shared bits
    // and an 8-bit device give 16 / 8 = 2 copies. A wider device still gets one.
    if (m_model->sharedDataBits > 0)
        gangs = std::max(1, std::min(gangs, m_model->sharedDataBits / profile.width));
    m_bitMode = BitMode{1, gangs, profile.width};
    m_oddLane = false;
    m_selectedSocket = 0;
    m_fuseSetting = 0;
    m_vectorsLoaded = false;
    m_failedMask = 0;
    // The current format is kept if the new device takes it. Otherwise the first usable one of the
    // profile is chosen, and with none m_format stays.
    if (!FormatAcceptedBy(profile, m_format)) {
        for (char code : profile.formats) {
            if (IsSupportedFormat(code)) {
                m_format = code;
                break;
            }
        }
    }
    // Comes after m_device is set, because filling a socket needs the new device's size.
    if (!sameDevice)
        ResetSockets();
}

void CEngine::ResetSockets() {
    m_sockets.assign(static_cast<size_t>(m_model->sockets), Socket{});
    for (size_t k = 0; k < m_sockets.size(); ++k) {
        // A negative mask means that all sockets are occupied; otherwise bit k stands for socket
        // k, so 5 fills sockets 0 and 2.
        m_sockets[k].occupied = m_options.occupied < 0 || (m_options.occupied >> k) & 1;
    }
    if (!m_device)
        return;
    for (const Fault& fault : m_options.faults) {
        if (fault.kind != Fault::Kind::NotEmpty)
            continue;
        for (size_t k = 0; k < m_sockets.size(); ++k) {
            // Fault counts number the sockets from 1, and 0 means all of them.
            if (fault.count != 0 && fault.count != k + 1)
                continue;
            std::vector<uint8_t>& image = Materialise(m_sockets[k]);
            // A repeatable pattern that changes from byte to byte: 0x5A, 0x67, 0x74 and so on, cut
            // to eight bits.
            for (size_t i = 0; i < image.size(); ++i)
                image[i] = static_cast<uint8_t>(i * 13 + 0x5A);
        }
    }
}

// An empty vector stands for a blank device, so memory is spent just on sockets that are used.
// Needs a selected device.
std::vector<uint8_t>& CEngine::Materialise(Socket& socket) {
    if (socket.image.empty())
        socket.image.assign(static_cast<size_t>(m_device->ImageBytes()), Blank());
    return socket.image;
}

// Returns a copy and leaves an untouched socket unfilled. The result is empty without a device or
// for a socket out of range.
std::vector<uint8_t> CEngine::SocketImage(int socket) const {
    if (!m_device || socket < 0 || static_cast<size_t>(socket) >= m_sockets.size())
        return {};
    const Socket& s = m_sockets[static_cast<size_t>(socket)];
    if (!s.image.empty())
        return s.image;
    return std::vector<uint8_t>(static_cast<size_t>(m_device->ImageBytes()), Blank());
}

CRamMap CEngine::Map() const {
    // Built from the current settings on each call, so a changed address or bit mode takes effect
    // at once.
    return CRamMap(m_bitMode, m_device->width, m_oddLane, m_ramStart, m_ramStop, m_deviceStart,
                   m_device->ImageBytes());
}

std::vector<int> CEngine::UsedSockets() const {
    if (m_model->sockets == 1)
        return {0};
    // Each image takes one socket per copy: a 16-bit word from 8-bit devices has two images, and
    // with two gangs uses sockets 0 to 3.
    int used = std::min(Map().Images() * m_bitMode.gangs, m_model->sockets);
    std::vector<int> sockets(static_cast<size_t>(std::max(used, 0)));
    for (int k = 0; k < used; ++k)
        sockets[static_cast<size_t>(k)] = k;
    return sockets;
}

int CEngine::ImageOfSocket(int socket) const {
    int images = Map().Images();
    // With two images, sockets 0 to 3 carry images 0, 1, 0, 1. A unit with one socket has no
    // position to go by, so the selected number picks the image.
    return (m_model->sockets == 1 ? m_selectedSocket : socket) % images;
}

RamWindow CEngine::Window() const {
    // Cuts the end to the RAM that exists. The start is not cut, so it may lie behind the end, and
    // users of the window must allow for that.
    return RamWindow{m_ramStart, std::min(m_ramStop, RamLast()), static_cast<int64_t>(m_offset)};
}

bool CEngine::FormatAcceptedBy(const DeviceProfile& profile, char code) {
    return profile.formats.find(code) != std::string::npos && IsSupportedFormat(code);
}

// The failure each operation reports for a socket that does not pass.
static uint8_t FailureStatus(Command command) {
    switch (command) {
        case Command::Program:
        case Command::ProgramNoCheck:
            return 0x01;
        case Command::Verify:
            return 0x02;
        case Command::EmptyCheck:
            return 0x04;
        case Command::VectorTest:
            return 0x0E;
        default:
            return 0x05;
    }
}

bool CEngine::SocketFails(int socket) const {
    for (const Fault& fault : m_options.faults) {
        if (fault.kind == Fault::Kind::SocketFail &&
            fault.count == static_cast<uint32_t>(socket) + 1) {
            return true;
        }
    }
    return false;
}

// Addresses beyond the RAM read as blank, so a device larger than the RAM is handled as if blank
// data followed.
uint8_t CEngine::RamByte(uint64_t address) const {
    return address < m_ram.size() ? m_ram[static_cast<size_t>(address)] : Blank();
}

// Mode 1 looks for bits that would have to go from 0 back to 1: a device byte of 0xF0 can take
// 0x30 but not 0xF1. Mode 2 wants every byte blank. Both look just at the bytes the RAM window
// covers.
uint8_t CEngine::PreCheckSocket(int socket) {
    std::vector<uint8_t>& image = Materialise(m_sockets[static_cast<size_t>(socket)]);
    CRamMap map = Map();
    const int imageIndex = ImageOfSocket(socket);
    const uint8_t blank = Blank();
    for (uint64_t j = 0; j < map.SpanBytes(); ++j) {
        uint8_t device = image[static_cast<size_t>(map.FirstDeviceByte() + j)];
        uint8_t data = RamByte(map.RamAddress(imageIndex, j));
        // Only a one-time device has bits that programming cannot set.
        if (m_preCheck == 1 && m_device->OneTimeBits() && (data & ~device))
            return 0x03;
        if (m_preCheck == 2 && device != blank)
            return 0x04;
    }
    return 0;
}

uint8_t CEngine::OperateOnSocket(Command command, int socket) {
    // A socket set to fail is reported before its contents or the RAM are touched.
    if (SocketFails(socket))
        return FailureStatus(command);
    Socket& s = m_sockets[static_cast<size_t>(socket)];
    std::vector<uint8_t>& image = Materialise(s);
    const uint8_t blank = Blank();
    // Looks at the whole device, not just the part the RAM window covers.
    if (command == Command::EmptyCheck) {
        bool empty = std::all_of(image.begin(), image.end(), [&](uint8_t b) { return b == blank; });
        return empty ? 0 : 0x04;
    }
    CRamMap map = Map();
    const int imageIndex = ImageOfSocket(socket);
    const uint64_t first = map.FirstDeviceByte();
    const uint64_t span = map.SpanBytes();
    bool same = true;
    for (uint64_t j = 0; j < span; ++j) {
        uint64_t address = map.RamAddress(imageIndex, j);
        uint8_t& device = image[static_cast<size_t>(first + j)];
        switch (command) {
            case Command::Program: {
                uint8_t data = RamByte(address);
                // A one-time device can just lose bits: 0xF0 programmed with 0x3C becomes 0x30,
                // which differs from the data, so the socket fails although it has been changed.
                device = m_device->OneTimeBits() ? static_cast<uint8_t>(device & data) : data;
                same = same && device == data;
                break;
            }
            case Command::Load:
                // Device bytes that map beyond the RAM are dropped, and the load still succeeds.
                if (address < m_ram.size())
                    m_ram[static_cast<size_t>(address)] = device;
                break;
            default:  // verify and vector test compare
                same = same && device == RamByte(address);
                break;
        }
    }
    // The fuse setting travels with the data: programming stores it in the socket, even if a byte
    // did not match, and loading takes it back.
    if (command == Command::Program)
        s.fuses = m_fuseSetting;
    if (command == Command::Load)
        m_fuseSetting = s.fuses;
    return same ? 0 : FailureStatus(command);
}

// Runs one command over the occupied sockets in use. In both masks bit k stands for socket k;
// handled names the sockets addressed, even if the pre-check then stops the run.
CEngine::OperationResult CEngine::RunOperation(Command command, bool preCheck) {
    OperationResult result;
    // New devices go in before the occupied sockets are collected, since the reset sets both
    // contents and occupancy.
    if ((command == Command::Program || command == Command::ProgramNoCheck) &&
        m_options.freshDevices)
        ResetSockets();
    std::vector<int> sockets;
    for (int k : UsedSockets()) {
        if (m_sockets[static_cast<size_t>(k)].occupied)
            sockets.push_back(k);
    }
    for (int k : sockets)
        result.handled |= 1u << k;
    if (sockets.empty()) {
        result.status = 0x05;
        return result;
    }
    // All failures go into the mask, but the lowest failing socket sets the status: failures in
    // sockets 1 and 3 give the mask 0b1010 and the status of socket 1.
    auto note = [&](int k, uint8_t status) {
        if (status == 0)
            return;
        result.failed |= 1u << k;
        if (result.status == 0)
            result.status = status;
    };
    if (preCheck && m_preCheck != 0) {
        // A failing check leaves every device as it was.
        for (int k : sockets)
            note(k, PreCheckSocket(k));
        if (result.status != 0)
            return result;
    }
    // Further copies of an image are skipped. With two images in four sockets, 0 and 1 are read;
    // if socket 0 is empty, socket 2 supplies image 0 in its place.
    std::vector<bool> imageLoaded(static_cast<size_t>(Map().Images()), false);
    for (int k : sockets) {
        if (command == Command::Load) {
            // One socket per image fills the RAM.
            size_t image = static_cast<size_t>(ImageOfSocket(k));
            if (imageLoaded[image])
                continue;
            imageLoaded[image] = true;
        }
        note(k, OperateOnSocket(command, k));
    }
    return result;
}

// Computes the figure for one image: a 16-bit sum for the checksum command, else the count of set
// bits for a PLD in a format other than K, else a CRC-32.
std::string CEngine::GroupFigure(Command command) const {
    enum class Figure { Sum, Crc, Ones };
    const Figure figure = command == Command::ReadChecksum       ? Figure::Sum
                          : m_device->IsPld() && m_format != 'K' ? Figure::Ones
                                                                 : Figure::Crc;
    uint32_t sum = 0;
    uint32_t crc = 0;
    uint64_t ones = 0;
    // Only the figure asked for, over whole runs of bytes: a query costs the
    // simulator less than it costs the program that sends it.
    auto add = [&](const uint8_t* bytes, size_t n) {
        switch (figure) {
            case Figure::Sum:
                for (size_t i = 0; i < n; ++i)
                    sum += bytes[i];
                break;
            case Figure::Crc:
                // Carries the CRC from run to run, so the cutting into blocks does not show in the
                // result.
                crc = Crc32(bytes, n, crc);
                break;
            case Figure::Ones:
                for (size_t i = 0; i < n; ++i)
                    ones += static_cast<uint64_t>(std::popcount(bytes[i]));
                break;
        }
    };
    const CRamMap map = Map();
    // One image lies in the RAM without gaps and is read in place, as far as the RAM reaches.
    // Several images are interleaved or stacked, so the selected one is first gathered byte by
    // byte.
    if (m_device->IsPld() || map.Images() == 1) {
        const RamWindow window = Window();
        // Widened before the subtraction, because a window over all 32-bit addresses has a length
        // that 32 bits cannot hold.
        if (window.start <= window.stop)
            add(m_ram.data() + window.start, size_t{window.stop} - window.start + 1);
    } else {
        const int image = m_selectedSocket % map.Images();
        uint8_t run[4096];
        size_t used = 0;
        for (uint64_t j = 0; j < map.SpanBytes(); ++j) {
            run[used++] = RamByte(map.RamAddress(image, j));
            if (used == sizeof run) {
                add(run, used);
                used = 0;
            }
        }
        // Adds the last, partly filled run; an empty one changes nothing.
        add(run, used);
    }
    switch (figure) {
        case Figure::Sum:
            // Just the low 16 bits count: 512 bytes of 0xFF add up to 0x1FE00 and give 0xFE00.
            return Hex(sum & 0xFFFF, 4);
        case Figure::Ones:
            return std::to_string(ones);
        case Figure::Crc:
            break;
    }
    return Hex(crc, 8);
}

// Returns 0 if the selected device and the model's sockets can carry the mode, 0x0A for a PLD and
// 0x20 for a mode that does not fit.
uint8_t CEngine::CheckBitMode(const BitMode& mode) const {
    if (m_device->IsPld())
        return 0x0A;
    if (mode.wordBits < m_device->width)
        return 0x20;
    // A 16-bit word from 8-bit devices in a set of two makes 2 * 2 = 4 images; with two gangs that
    // needs eight sockets.
    int images = std::max(1, mode.wordBits / m_device->width) * mode.perSet;
    if (m_model->sockets == 1) {
        // One socket: the lanes of one word are programmed one after the other.
        return mode.perSet == 1 && mode.gangs == 1 && images <= 4 ? 0 : 0x20;
    }
    // All devices used at once must also fit side by side on the shared data lines.
    if (m_model->sharedDataBits > 0 &&
        images * mode.gangs * m_device->width > m_model->sharedDataBits) {
        return 0x20;
    }
    return images * mode.gangs <= m_model->sockets ? 0 : 0x20;
}

}  // namespace sim
