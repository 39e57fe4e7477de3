#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "resources/MessageIds.h"

class CReceiveFile;
class CReplyCollector;
struct CReceiveRequest;
class CSystem;
class CUserInterface;

// The one object through which the program talks to the programmer. Each command
// operation is one blocking transaction: the command text from the string table,
// Write, WaitResponse up to the prompt, status decoding. The transport operations
// are virtual; this base class is the null transport (Write succeeds, WaitResponse
// fails), so every command on a link that was never opened gives kCommError.
//
// The window argument of every operation is the person's interface: the transport
// shows the busy cursor on it while it waits and calls its idle hook.
class CProgrammerLink {
public:
    static constexpr size_t kResponseSize = 8192;
    static constexpr size_t kTransmitSize = 4096;

    // Device kinds QueryDeviceKind reports (the catalogue's Prom, Other, Pld).
    enum DeviceKindCode { kKindProm = 0, kKindOther = 1, kKindPld = 2 };

    explicit CProgrammerLink(CSystem& system);
    virtual ~CProgrammerLink();
    CProgrammerLink(const CProgrammerLink&) = delete;
    CProgrammerLink& operator=(const CProgrammerLink&) = delete;

    // --- transport operations -------------------------------------------------
    virtual uint32_t SetBaudRate(uint32_t rate);
    virtual uint32_t GetBaudRate();
    virtual int SetDataBits(int bits);
    virtual int GetDataBits();
    virtual uint16_t ReadTransferByte(int mode);
    // 1 when a whole reply up to the prompt arrived, 0 on failure. The time-out
    // is the longest silence accepted between two characters.
    virtual int WaitResponse(CUserInterface* window, uint32_t timeoutMs);
    // True when at least minimum of count bytes arrived within the time-out.
    virtual bool ReadBlock(CUserInterface* window, size_t minimum, size_t count,
                           uint32_t timeoutMs);
    // 0 when usable, else an error code; flags receives the line state.
    virtual int CheckConnection(uint32_t& flags);
    virtual char SetParity(char letter);
    virtual char GetParity();
    virtual int WriteChar(uint8_t byte);
    virtual int PurgeReceive();
    virtual int SendData(const uint8_t* bytes, size_t count);
    // Sends "O\r" and writes the upload into file up to its closing status;
    // kSuccess once the file holds it, else the status, with file's FailureLine.
    virtual StatusCode ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                                     const CReceiveRequest& request);
    virtual int Write(const uint8_t* bytes, size_t count);
    virtual int SetHandshake(int inputSelector, int outputSelector);
    virtual int SetStopBits(int bits);
    virtual int GetStopBits();
    virtual void PurgeTransmit();
    // One line saying why the transport cannot be used (which device, what went
    // wrong, what to do); empty while it is usable.
    virtual std::string LastError() const;

    // --- identification and remote mode ---------------------------------------
    bool Probe(CUserInterface* window);
    void QueryVersion(CUserInterface* window, std::string& version);
    void QueryIdentity(CUserInterface* window, std::string& identity);
    int QueryEmulation(CUserInterface* window);  // 0 unsupported, 1 off, 2 on
    StatusCode EmulationOn(CUserInterface* window);
    StatusCode EmulationOff(CUserInterface* window);
    // lumen48: the connected model is a LUMEN48 (the reply is awaited on LPT).
    StatusCode ReturnToLocal(CUserInterface* window, bool lumen48);
    StatusCode SelectDefaultDevice(CUserInterface* window);
    StatusCode SendText(CUserInterface* window, const std::string& text);
    StatusCode SendUpdate(CUserInterface* window);

    // --- addresses, formats and limits ----------------------------------------
    StatusCode SendIoFormat(CUserInterface* window, const std::string& code);
    StatusCode SendRamStart(CUserInterface* window, uint32_t address);
    StatusCode SendRamStart(CUserInterface* window, const std::string& text);
    StatusCode SendRamStop(CUserInterface* window, uint32_t address);
    StatusCode SendRamStop(CUserInterface* window, const std::string& text);
    StatusCode SendDeviceStart(CUserInterface* window, uint32_t address);
    StatusCode SendDeviceStart(CUserInterface* window, const std::string& text);
    StatusCode SendOffset(CUserInterface* window, const std::string& text);
    StatusCode SendDestination(CUserInterface* window, uint32_t address);
    StatusCode SendDestination(CUserInterface* window, const std::string& text);
    StatusCode QueryRamStart(CUserInterface* window, uint32_t& address);
    StatusCode QueryRamStop(CUserInterface* window, uint32_t& address);
    StatusCode QueryDeviceStart(CUserInterface* window, std::string& reply);
    StatusCode QueryRamSize(CUserInterface* window, uint32_t& size);
    StatusCode SendSocket(CUserInterface* window, int socket);

    // --- device operations ----------------------------------------------------
    StatusCode ProgramDevice(CUserInterface* window, int flag);
    StatusCode LoadDevice(CUserInterface* window);
    StatusCode VerifyDevice(CUserInterface* window);
    StatusCode EmptyCheck(CUserInterface* window);
    StatusCode VectorTest(CUserInterface* window);
    uint16_t QueryOccupiedSockets(CUserInterface* window);
    uint16_t QueryFailedSockets(CUserInterface* window);
    void SendPreCheck(CUserInterface* window, int choice);
    int QueryPreCheck(CUserInterface* window);  // choice (8159 and up) or -1

    // --- memory functions -----------------------------------------------------
    StatusCode QueryChecksum(CUserInterface* window, std::string& text);
    StatusCode QueryCrc(CUserInterface* window, std::string& text);
    StatusCode QueryLinkCount(CUserInterface* window, std::string& text);
    StatusCode Fill(CUserInterface* window, const std::string& value);
    StatusCode FillUnprogrammed(CUserInterface* window);
    StatusCode BlockMove(CUserInterface* window);
    StatusCode DownloadBlock(CUserInterface* window, const uint8_t* bytes, size_t count);
    StatusCode UploadBlock(CUserInterface* window, uint8_t* buffer, size_t count);

    // --- device parameters ----------------------------------------------------
    StatusCode QueryDeviceDetails(CUserInterface* window, std::string& text);
    // True when the reply named a kind; kind is left alone otherwise.
    bool QueryDeviceKind(CUserInterface* window, int& kind);
    StatusCode QueryBitMode(CUserInterface* window, int& first, int& second, int& third);
    StatusCode QueryLsb(CUserInterface* window, int& flag);
    StatusCode SendLsb(CUserInterface* window, int flag);
    StatusCode SendFuses(CUserInterface* window, uint32_t value, int mode);
    StatusCode ProbeFuse(CUserInterface* window, int bitNumber);
    StatusCode QueryFuses(CUserInterface* window, uint32_t& value);

    // The standard transaction for a command text sent by number (with an
    // optional argument formatted into it): Write, WaitResponse, DecodeStatus.
    StatusCode Transact(CUserInterface* window, unsigned commandNumber, uint32_t timeoutMs);
    StatusCode Transact(CUserInterface* window, unsigned commandNumber, const std::string& argument,
                        uint32_t timeoutMs);
    // The status of the reply in m_response.
    StatusCode DecodeStatus() const;
    // Maps the programmer's status number to its message number.
    static StatusCode StatusMessage(uint32_t code);

    const char* Response() const { return m_response; }
    size_t ResponseLength() const { return m_responseLength; }
    // Characters in m_response up to its NUL.
    size_t ReplyLength() const;
    // True when the last WaitResponse met a reply longer than m_response: it was
    // read to its prompt, kept as far as it fit, and reported as failed.
    bool LastReplyOverflowed() const { return m_replyOverflowed; }

    // --- fields ---------------------------------------------------------------
    std::string m_command;
    std::string m_format;
    int32_t m_commandLength = 0;
    int32_t m_awaitingResponse = 0;
    int32_t m_connected = 0;
    uint8_t m_trailerWindow[8] = {};
    uint32_t m_baudRate = 9600;
    char m_parity = 'N';
    int32_t m_dataBits = 8;
    int32_t m_stopBits = 1;
    std::string m_portName;
    uint16_t m_responseLength = 0;
    char m_response[kResponseSize] = {};
    uint8_t m_transmitBuffer[kTransmitSize] = {};
    char m_trailer[10] = {};
    int32_t m_trailerLength = 0;

protected:
    // A transport on a numbered port: portKind "COM" or "LPT", portNumber 0 for
    // the first.
    CProgrammerLink(CSystem& system, const char* portKind, int portNumber);

    // Ends a wait whose bytes collector took into m_response: 1 with the reply's
    // length when it reached its prompt and fitted, else 0.
    int EndReply(const CReplyCollector& collector);
    // Ends a read of n bytes into m_response (n below kResponseSize): true when at
    // least minimum arrived.
    bool EndBlock(size_t n, size_t minimum);

    CSystem& m_system;

private:
    // Writes m_command; the result is Write's. After a wait that ended without
    // its reply, whatever came since is dropped first: a reply that arrives after
    // its command's time-out must not be taken as the answer to this one.
    int SendCommand();
    // WaitResponse, remembering when the reply may still be on its way.
    int AwaitReply(CUserInterface* window, uint32_t timeoutMs);
    bool m_lateReplyPossible = false;
    // Sends m_command and waits for the reply; true when a whole reply arrived.
    bool Exchange(CUserInterface* window, uint32_t timeoutMs);
    // Loads the command by number (formatting the argument into it) and exchanges.
    bool Exchange(CUserInterface* window, unsigned commandNumber, const std::string* argument,
                  uint32_t timeoutMs);
    StatusCode NotSupportedIfUnknown(CUserInterface* window, unsigned commandNumber,
                                     const std::string& argument);
    // Exchanges a query; true when the programmer answered with a value (in
    // m_response), else status is kCommError or the status of its reply.
    bool QueryValue(CUserInterface* window, unsigned commandNumber, uint32_t timeoutMs,
                    StatusCode& status);
    bool IsValueReply() const;
    // The hex-text value of the reply's first line, leading line ends skipped.
    uint32_t FirstLineValue() const;
    // The reply up to its first CR or LF.
    std::string ValueText() const;
    StatusCode QueryText(CUserInterface* window, unsigned commandNumber, uint32_t timeoutMs,
                         const char* label, std::string& text);

    bool m_replyOverflowed = false;
};
