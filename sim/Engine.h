// The simulated programmer: bytes and time in, bytes out.
//
// Everything is driven by the caller's clock, so a test runs a 24-hour device
// operation in no time and a host serves the same engine on a real line.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/BitMode.h"
#include "sim/Models.h"
#include "sim/Options.h"
#include "sim/Peer.h"
#include "sim/Profiles.h"
#include "sim/ReplyShapes.h"
#include "sim/formats/Formats.h"

namespace sim {

class CEngine : public CPeer {
public:
    // nullptr with the reason for an unknown model or an unreadable profile file.
    static std::unique_ptr<CEngine> Create(const Options& options, std::string& error);

    // Bytes that arrived at `nowMs`. Times never go backwards.
    void Receive(const uint8_t* data, size_t n, uint64_t nowMs) override;
    // The bytes due for the line by `nowMs`.
    std::vector<uint8_t> Poll(uint64_t nowMs) override;
    // When Poll next has something to do without new input; UINT64_MAX for never.
    uint64_t NextEventMs() const override;
    // The line was dropped (the hang-up fault); nothing more comes.
    bool HungUp() const override { return m_hungUp; }
    // The stall fault holds: the host must leave the line's input unread.
    bool Stalled() const override;

    const ModelInfo& Model() const { return *m_model; }
    // A download is under way: what arrives is file data, not a command.
    bool TakingData() const { return m_mode == Mode::Download; }
    const std::vector<uint8_t>& Ram() const { return m_ram; }
    // The device in a socket (from 0), erased bytes where it was never written.
    std::vector<uint8_t> SocketImage(int socket) const;
    const DeviceProfile* Device() const { return m_device; }
    const CProfileSet& Profiles() const { return m_profiles; }

private:
    enum class Mode { Command, Download, Local };
    struct Chunk {
        uint64_t timeUs;
        std::vector<uint8_t> bytes;
        size_t used;
    };
    struct OutByte {
        uint64_t timeUs;
        uint8_t byte;
    };
    struct Socket {
        std::vector<uint8_t> image;  // empty: erased
        uint32_t fuses = 0;
        bool occupied = true;
    };
    struct OperationResult {
        uint8_t status = 0;
        uint32_t handled = 0;
        uint32_t failed = 0;
    };

    CEngine(const Options& options, const ModelInfo& model);

    void Run(uint64_t nowUs);
    void CommandByte(uint8_t byte, uint64_t timeUs);
    void ExecuteLine(const std::string& line, uint64_t timeUs);
    void Dispatch(const CommandSpec& entry, const std::string& argument, uint64_t timeUs);

    // The command table: what each command needs and does.
    struct Call {
        Command command;
        const std::string& argument;
        uint64_t t;  // when the command line ended
    };
    struct Handler {
        Command command;
        bool needsDevice;  // refused with 0A while no device is selected
        void (*run)(CEngine& engine, const Call& call);
    };
    static const Handler& HandlerOf(Command command);
    // A member function as a row's handler.
    template <void (CEngine::*handle)(const Call&)>
    static void Member(CEngine& engine, const Call& call) {
        (engine.*handle)(call);
    }
    void OnReadDetails(const Call& c);
    void OnReadKind(const Call& c);
    void OnReadOccupied(const Call& c);
    void OnDeviceOperation(const Call& c);
    void OnSelectDevice(const Call& c);
    void OnSelectFormat(const Call& c);
    void OnSetFuses(const Call& c);
    void OnFill(const Call& c);
    void OnSelectSocket(const Call& c);
    void OnSetBitMode(const Call& c);
    // RAM start, RAM stop, the block-move destination, the device start or the
    // offset: 0A for no hex value, 13 beyond last.
    void SetAddress(uint32_t& address, uint32_t last, const Call& c);
    void OnBlockMove(const Call& c);
    void OnSetPreCheck(const Call& c);
    void OnEmulationOn(const Call& c);
    void OnDownload(const Call& c);
    void OnUpload(const Call& c);

    // Download stream.
    void StartDownload(std::unique_ptr<FormatDecoder> decoder, bool update, uint64_t timeUs);
    size_t FeedDownload(const uint8_t* data, size_t n, uint64_t timeUs);
    uint64_t DownloadDeadlineUs() const;
    void EndDownload(DecodeStatus status, uint64_t timeUs);

    // Replies.
    void Reply(const std::string& bytes, uint64_t timeUs);
    void ReplyStatus(uint8_t status, uint64_t timeUs);
    void ReplyValue(const std::string& value, uint64_t timeUs);
    void Enqueue(const std::string& bytes, uint64_t timeUs);
    const Fault* FindFault(Fault::Kind kind, const std::string& word) const;
    uint64_t DelayUs(const std::string& word) const;

    // Device state.
    void SelectDevice(const DeviceProfile& profile);
    void ResetSockets();
    CRamMap Map() const;
    std::vector<int> UsedSockets() const;
    int ImageOfSocket(int socket) const;
    std::vector<uint8_t>& Materialise(Socket& socket);
    uint8_t Blank() const { return m_device ? m_device->BlankByte() : 0xFF; }
    RamWindow Window() const;
    uint32_t RamLast() const { return static_cast<uint32_t>(m_ram.size() - 1); }
    OperationResult RunOperation(Command command, bool preCheck);
    uint8_t PreCheckSocket(int socket);
    uint8_t OperateOnSocket(Command command, int socket);
    bool SocketFails(int socket) const;
    uint8_t RamByte(uint64_t address) const;
    static bool FormatAcceptedBy(const DeviceProfile& profile, char code);
    std::string GroupFigure(Command command) const;
    uint8_t CheckBitMode(const BitMode& mode) const;
    void Update(uint64_t timeUs);

    Options m_options;
    const ModelInfo* m_model;
    CProfileSet m_profiles;
    std::string m_serial;
    std::string m_version;

    std::vector<uint8_t> m_ram;
    const DeviceProfile* m_device = nullptr;
    uint32_t m_ramStart = 0;
    uint32_t m_ramStop = 0;
    uint32_t m_deviceStart = 0;
    uint32_t m_offset = 0;
    uint32_t m_destination = 0;
    BitMode m_bitMode;
    bool m_oddLane = false;
    char m_format = 'D';
    uint32_t m_fuseSetting = 0;
    int m_preCheck = 0;
    bool m_emulation = false;
    int m_selectedSocket = 0;
    bool m_vectorsLoaded = false;
    std::vector<Socket> m_sockets;
    uint32_t m_failedMask = 0;

    // Input.
    std::deque<Chunk> m_input;
    std::string m_line;
    bool m_lineTooLong = false;
    Mode m_mode = Mode::Command;
    uint64_t m_busyUntilUs = 0;
    std::string m_word;  // of the command being answered, for the faults

    // Download in progress.
    std::unique_ptr<FormatDecoder> m_decoder;
    std::vector<uint8_t> m_updateBuffer;
    bool m_downloadIsUpdate = false;
    DecodeStatus m_downloadStatus = DecodeStatus::InProgress;
    uint64_t m_downloadStartUs = 0;
    uint64_t m_downloadLastUs = 0;
    uint64_t m_downloadBytes = 0;
    double m_rxLevel = 0;
    uint64_t m_rxLastUs = 0;
    bool m_rxOverflow = false;

    // Output.
    std::deque<OutByte> m_output;
    uint64_t m_lastOutUs = 0;
    bool m_hangUpWhenSent = false;
    bool m_hungUp = false;
    uint64_t m_nowUs = 0;
};

}  // namespace sim
