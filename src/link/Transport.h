#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class CUserInterface;

// What a line is set to: the rate, the character frame and the handshake
// selectors. Wires without a character frame keep it only as asked.
struct CLineSettings {
    uint32_t baudRate = 9600;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
    int handshakeInput = 3;
    int handshakeOutput = 12;
};

// One wire to a programmer as a small table of byte operations with time-outs.
// Nothing here knows the command set: the end of a reply, the end of an upload
// and the pacing of a download are the link's (CProgrammerLink), which owns one
// transport. The serial port is one implementation, the scripted programmer of
// the tests another, and the printer device and the port registers two more.
// A transport is open from construction to destruction: the device's exclusive
// hold is the object's, and a device that did not open makes every operation
// fail, with CheckConnection and LastError saying why.
//
// This base is also the null transport of a link that was never opened: writes
// vanish, nothing is ever read, and the line settings are only remembered.
class CTransport {
public:
    CTransport() = default;
    // portKind "COM" or "LPT"; portNumber 0 for the first.
    CTransport(const char* portKind, int portNumber);
    virtual ~CTransport();
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    // --- line settings --------------------------------------------------------
    // Sets the line to settings, one value after the other; a value the port
    // refuses leaves the one before in force. 0, or the error code of the first
    // value refused. Settings() then says what the line holds.
    int Configure(const CLineSettings& settings);
    virtual CLineSettings Settings() const { return m_asked; }
    // The settings last asked for, also those the port refused.
    const CLineSettings& AskedSettings() const { return m_asked; }

    // --- bytes ----------------------------------------------------------------
    // As much of count as the wire takes now: the number accepted (0 while flow
    // control holds the line), negative once the line is unusable.
    virtual long Write(const uint8_t* bytes, size_t count);
    // What arrives within timeoutMs, up to count bytes, unfiltered: the number
    // read as soon as there is one, 0 at the deadline (or when the person asked
    // to stop), negative once the line is unusable.
    virtual long Read(CUserInterface* window, uint8_t* buffer, size_t count, uint32_t timeoutMs);
    // Drops what was received and not yet read, and what waits to go out.
    enum class Queue { Receive, Both };
    virtual void Purge(Queue queue);

    // --- state ----------------------------------------------------------------
    // 0 when usable, else an error code; flags receives the line-error bits.
    virtual int CheckConnection(uint32_t& flags);
    // One line saying why the transport cannot be used (which device, what went
    // wrong, what to do); empty while it is usable.
    virtual std::string LastError() const { return {}; }
    const std::string& PortName() const { return m_portName; }

    // Which wire this is: the link ends replies, paces downloads and times
    // uploads by it.
    enum class Wire { None, Serial, PrinterDevice, Registers };
    virtual Wire Kind() const { return Wire::None; }

protected:
    // The port's part of Configure, after the asked values were recorded.
    virtual int ApplySettings(const CLineSettings& settings);
    void SetPortName(std::string name) { m_portName = std::move(name); }

private:
    std::string m_portName;
    CLineSettings m_asked;
};
