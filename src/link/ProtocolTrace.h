#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Every byte between the program and the programmer as text a person can read:
// one line per burst, "TIME -> BYTES" for what was sent and "TIME <- BYTES" for
// what was received, TIME the monotonic clock in microseconds at the burst's
// first byte, BYTES printable characters as they are and the others as \r, \n
// and \xHH (a backslash as \\, a blank ending the line as \x20, so that no
// editor can lose it). It goes to a file (--trace FILE) and to whoever listens
// (the window's Protocol Trace pane); vantor-sim --replay reads the file back.
//
// It is fed by the tap on the transport, the one place all bytes pass; nothing
// else in the link writes to it. A trace file that cannot be written is said
// once and then left alone: the trace never stops the programmer's work.
class CProtocolTrace {
public:
    // Bytes further apart than this are two bursts.
    static constexpr uint64_t kBurstGapUs = 5000;
    // A long burst (a file download) is cut into lines of this many bytes.
    static constexpr size_t kBytesPerLine = 256;

    // clockUs: microseconds of a clock that never goes back.
    explicit CProtocolTrace(std::function<uint64_t()> clockUs = MonotonicMicroseconds);
    ~CProtocolTrace();
    CProtocolTrace(const CProtocolTrace&) = delete;
    CProtocolTrace& operator=(const CProtocolTrace&) = delete;

    // Starts a new trace file with its heading line; false with the reason.
    bool OpenFile(const std::string& path, std::string& error);
    // Each line as it is complete, without its line end.
    void AddListener(std::function<void(const std::string&)> listener);

    void Sent(const uint8_t* bytes, size_t count) { Add(true, bytes, count); }
    void Received(const uint8_t* bytes, size_t count) { Add(false, bytes, count); }
    // The burst so far is complete (a command written, a reply read to its
    // prompt, a wait that ended): its line is written now.
    void EndBurst();

    // Why the file stopped being written; empty while it is written.
    const std::string& FileError() const { return m_fileError; }
    // Told once, when the file stops being written.
    std::function<void(const std::string&)> onFileError;

    static std::string FormatLine(uint64_t timeUs, bool sent, const uint8_t* bytes, size_t count);
    static const char* Heading();
    static uint64_t MonotonicMicroseconds();

private:
    void Add(bool sent, const uint8_t* bytes, size_t count);
    void Emit(const std::string& line);

    std::function<uint64_t()> m_clock;
    std::vector<std::function<void(const std::string&)>> m_listeners;
    int m_fd = -1;
    std::string m_path;
    std::string m_fileError;

    bool m_pendingSent = false;
    uint64_t m_pendingStartUs = 0;
    uint64_t m_pendingLastUs = 0;
    std::vector<uint8_t> m_pending;
};
