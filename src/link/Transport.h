#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "resources/MessageIds.h"

class CUserInterface;

// One wire to a programmer as a small table of byte operations with time-outs.
// Nothing here knows the command set: replies are collected, statuses decoded and
// commands guarded by CProgrammerLink, which owns one transport. The serial port
// is one implementation, the scripted programmer of the tests another, and the
// printer device and the port registers two more. Transports move bytes: the
// command set, the end of an upload and the pacing of a download are the link's.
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
    virtual uint32_t SetBaudRate(uint32_t rate);
    virtual uint32_t GetBaudRate();
    virtual int SetDataBits(int bits);
    virtual int GetDataBits();
    virtual char SetParity(char letter);
    virtual char GetParity();
    virtual int SetStopBits(int bits);
    virtual int GetStopBits();
    virtual int SetHandshake(int inputSelector, int outputSelector);

    // --- bytes ----------------------------------------------------------------
    // 0 when all count bytes went to the wire, else -1.
    virtual int Write(const uint8_t* bytes, size_t count);
    // 0 or the transport's error code.
    virtual int WriteChar(uint8_t byte);
    // As much of count as the wire takes now: the number accepted (0 while flow
    // control holds the line), negative once the line is unusable. Downloads go
    // out through here, paced by the link.
    virtual long WriteSome(const uint8_t* bytes, size_t count);
    // Called once before a reply or a block is read, with the time-out of the
    // read that follows: the serial line gets its moment to settle here.
    virtual void BeginRead(CUserInterface* window, uint32_t timeoutMs);
    // The next byte (0-255), or a negative code when none came within timeoutMs of
    // silence, the person interrupted the wait, or the wire is unusable.
    virtual int ReadByte(CUserInterface* window, uint32_t timeoutMs);
    // Up to count bytes, unfiltered, within timeoutMs for the whole block; the
    // number that arrived.
    virtual size_t ReadBlock(CUserInterface* window, uint8_t* buffer, size_t count,
                             uint32_t timeoutMs);
    // A transport whose replies end by a rule of its own (the printer device's
    // status ending, the register port's second prompt) collects them here: the
    // reply into buffer (size counts the NUL, never written past), length set, 1
    // when it is whole, 0 when not. kCollectByBytes, the default, leaves the reply
    // to the link's collector over ReadByte.
    static constexpr int kCollectByBytes = -1;
    virtual int CollectReply(CUserInterface* window, uint32_t timeoutMs, char* buffer, size_t size,
                             size_t& length);
    // Drops whatever was received and not yet read.
    virtual int PurgeReceive();
    // Before a command: drops what is waiting now, so that no earlier reply is
    // taken for its answer. As PurgeReceive unless a transport can tell it
    // quicker.
    virtual int DiscardStale() { return PurgeReceive(); }
    virtual void PurgeTransmit();

    // --- state ----------------------------------------------------------------
    // 0 when usable, else an error code; flags receives the line-error bits.
    virtual int CheckConnection(uint32_t& flags);
    // One line saying why the transport cannot be used (which device, what went
    // wrong, what to do); empty while it is usable.
    virtual std::string LastError() const;
    const std::string& PortName() const { return m_portName; }
    // The parity last asked for, also when the port refused it.
    char AskedParity() const { return m_parity; }

    // --- file data --------------------------------------------------------------
    // What arrives within timeoutMs, up to count bytes, unfiltered: the number
    // read as soon as there is one, 0 at the deadline (or when the person asked to
    // stop), negative once the line is unusable. Uploads stream through here; how
    // they end is the link's rule, not the transport's.
    virtual long ReadSome(CUserInterface* window, uint8_t* buffer, size_t count,
                          uint32_t timeoutMs);

    // Which wire this is: the link paces downloads and times uploads by it.
    enum class Wire { None, Serial, PrinterDevice, Registers };
    virtual Wire Kind() const { return Wire::None; }

protected:
    std::string m_portName;
    // The line settings last asked for, also those the port refused.
    uint32_t m_baudRate = 9600;
    char m_parity = 'N';
    int32_t m_dataBits = 8;
    int32_t m_stopBits = 1;
};
