#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the core reports as it runs, for whoever records or streams it: the
// window shows these by other means, vantor-batch prints them (as text or as
// JSON lines), the run log stores them. Nothing here formats anything.
struct CRunEvent {
    enum class Kind {
        Line,             // a response-window line: text
        Box,              // a message box: text, caption, buttons, answer
        CommandStart,     // a command: command, name (and batchLine in a batch run)
        CommandEnd,       // its end: command, name, status, statusText, sockets,
                          // imagePath, imageSize, checksum
        Progress,         // a transfer: percent (download) or bytes (upload)
        SerialReserved,   // serial numbers: numbers, text (the range)
        SerialCommitted,  // numbers, text
        SerialReleased,   // numbers, text
        RunEnd,           // the run: exitStatus, passed, failed
    };
    Kind kind = Kind::Line;
    std::string text;
    std::string caption;
    std::string buttons;  // "ok", "ok cancel", "abort retry ignore", ...
    std::string answer;   // the button pressed, or "" when nobody chose
    unsigned command = 0;
    std::string name;  // the command's word or menu text
    int batchLine = 0;
    uint16_t status = 0;
    std::string statusText;
    bool ok = true;  // CommandEnd: the command did what it was asked
    uint16_t failedSockets = 0;
    uint16_t occupiedSockets = 0;
    uint64_t bytes = 0;
    uint64_t total = 0;
    int percent = -1;  // a download's progress, which counts in percent; -1: bytes
    std::vector<uint64_t> numbers;
    std::vector<int> sockets;  // serial numbers: the socket of each, from 1; 0 for all
    int exitStatus = 0;
    uint32_t passed = 0;
    uint32_t failed = 0;
    // A CommandEnd of a send: the file put into RAM; of an operation that read
    // the RAM checksum: its figure(s).
    std::string imagePath;
    uint64_t imageSize = 0;
    std::string checksum;
};

// The observers of one running program. Emit calls them in the order they were
// added; one that throws or blocks is the observer's fault, so keep them quick.
class CEventStream {
public:
    using Observer = std::function<void(const CRunEvent&)>;
    // Returns a handle for Remove.
    int Add(Observer observer);
    void Remove(int handle);
    void Emit(const CRunEvent& event) const;
    bool Empty() const { return m_observers.empty(); }

private:
    struct Entry {
        int handle;
        Observer observer;
    };
    std::vector<Entry> m_observers;
    int m_next = 1;
};
