#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/Transport.h"
#include "resources/MessageIds.h"

class CProtocolTrace;
class CReceiveFile;
class CReplyCollector;
struct CReceiveRequest;
class CSystem;
class CUserInterface;

// The protocol: the one object through which the program talks to the
// programmer, over the one transport it owns. Each command operation is one
// blocking transaction through one choke point: the command text from the string
// table, anything still waiting in the input dropped, Write, the reply collected
// up to the prompt (by the wire's rule), status decoding. The awaiting-reply
// guard and the reply buffer live here and nowhere else. A link made without a
// transport has the null one, so every command on a link that was never opened
// gives kCommError.
//
// The window argument of every operation is the person's interface: the link
// shows the busy cursor on it while it waits, and the transport calls its idle
// hook.
class CProgrammerLink {
public:
    static constexpr size_t kResponseSize = 8192;
    // A query the programmer may think over.
    static constexpr uint32_t kQueryTimeoutMs = 60000;
    // A status reply: CR LF d d CR LF '>'.
    static constexpr size_t kStatusReplyLength = 7;

    // Device kinds QueryDeviceKind reports (the catalogue's Prom, Other, Pld).
    enum DeviceKindCode { kKindProm = 0, kKindOther = 1, kKindPld = 2 };

    explicit CProgrammerLink(CSystem& system, std::unique_ptr<CTransport> transport = nullptr);
    virtual ~CProgrammerLink();
    CProgrammerLink(const CProgrammerLink&) = delete;
    CProgrammerLink& operator=(const CProgrammerLink&) = delete;

    CTransport& Transport() { return *m_transport; }
    // From now on every byte of the transport also goes to trace (which must
    // outlive the link).
    void TapTransport(CProtocolTrace& trace);

    // --- the transport, as the rest of the program reaches it -----------------
    // The line settings now in force (what the port took of those asked for).
    CLineSettings LineSettings() const { return m_transport->Settings(); }
    int CheckConnection(uint32_t& flags) { return m_transport->CheckConnection(flags); }
    // Why the link cannot be used: the transport's reason (a port that hung up),
    // else the link's own refusal (a reply that never came); empty while usable.
    std::string LastError() const;
    // "COM1", "LPT2": the port as the person names it.
    const std::string& PortName() const { return m_transport->PortName(); }
    // Drops whatever was received and not yet read.
    void PurgeReceive() { m_transport->Purge(CTransport::Queue::Receive); }

    // --- the state of the link ------------------------------------------------
    // Sets the line up (settings, handshake, queues emptied); from then on the
    // link counts as connected until a probe finds nobody. 0, or the error code
    // of the first setting the port refused.
    int Configure(const CLineSettings& settings);
    // Probe, and the link stays connected only when a programmer answered.
    bool ProbeConnection(CUserInterface* window);
    bool Connected() const { return m_connected; }
    // A command went out and its reply has not been read yet.
    bool AwaitingReply() const { return m_awaitingResponse; }
    // A wait the person (or a time limit watching for them) cut short: the
    // programmer may still be working and will answer. Nothing but the return to
    // local mode is sent until that reply has come.
    bool ReplyOutstanding() const { return m_replyOutstanding; }

    // --- file data ------------------------------------------------------------
    // A download: "I\r", then the data in as many pieces as the caller has,
    // paced for the wire, then the programmer's closing status. BeginDownload
    // gives kSuccess when the programmer may be sent data; DownloadData 0 when
    // the piece went out, else the wire's error; EndDownload the status of the
    // closing reply, decoded strictly (anything but a status reply is
    // kCommError), or kCommError when the data did not all go out.
    // kAlreadyAsked: the programmer waits for data already (an update that
    // asked for its image with "U"), and "I\r" is not sent.
    enum DownloadStart { kAskFirst, kAlreadyAsked };
    StatusCode BeginDownload(CUserInterface* window, DownloadStart start = kAskFirst);
    int DownloadData(const uint8_t* bytes, size_t count);
    StatusCode EndDownload(CUserInterface* window, uint32_t timeoutMs);
    // A download given up half-way: the programmer ends it itself once the data
    // stop; one that does not answer within waitMs is probed and the line
    // emptied, so that the next command starts clean.
    void AbandonDownload(CUserInterface* window, uint32_t waitMs);
    // An upload: "O\r", then what the programmer sends into file up to the
    // closing reply, by one framing for every wire (CUploadFraming). kSuccess
    // once the file holds it, else the status, with file's FailureLine.
    StatusCode ReceiveToFile(CUserInterface* window, CReceiveFile& file,
                             const CReceiveRequest& request);

    // One unit of a transaction: refused (-1) while a reply is awaited, else
    // written; 0 when all of it went out.
    int Write(const uint8_t* bytes, size_t count);
    // 1 when a whole reply up to the prompt arrived, 0 on failure. The time-out
    // is the longest silence accepted between two characters.
    int WaitResponse(CUserInterface* window, uint32_t timeoutMs);
    // True when at least minimum of count bytes arrived within the time-out.
    bool ReadBlock(CUserInterface* window, size_t minimum, size_t count, uint32_t timeoutMs);

    // --- identification and remote mode ---------------------------------------
    bool Probe(CUserInterface* window);
    void QueryVersion(CUserInterface* window, std::string& version);
    void QueryIdentity(CUserInterface* window, std::string& identity);
    int QueryEmulation(CUserInterface* window);  // 0 unsupported, 1 off, 2 on
    StatusCode EmulationOn(CUserInterface* window);
    StatusCode EmulationOff(CUserInterface* window);
    // answersOnParallel: the model's reply is awaited when the port is an LPT.
    // Sent also after a stop signal and over an outstanding reply: it is the one
    // command that must still go out.
    StatusCode ReturnToLocal(CUserInterface* window, bool answersOnParallel);
    // Leaving the program (File Exit with local mode chosen, a signal, a
    // hang-up): the programmer goes back to local mode when the link is
    // connected and the model has a local mode to go back to.
    void LeaveRemoteMode(CUserInterface* window, bool returnsToLocal, bool answersOnParallel);
    StatusCode SelectDefaultDevice(CUserInterface* window);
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

    // --- device selection -------------------------------------------------------
    // "S0": the programmer's verdict on a device code.
    StatusCode SelectDevice(CUserInterface* window, const std::string& code);
    // "S1" as a question: whether the selected device takes this translation format
    // (the programmer is left set to it when it does).
    StatusCode ProbeIoFormat(CUserInterface* window, const std::string& code);
    // "SM" with a six-digit bit-mode code.
    StatusCode SendBitMode(CUserInterface* window, const std::string& code);
    // True when the last command's reply reached its prompt, whatever it said
    // (also one too long to keep). A command that gave kCommError with a reply
    // was refused or answered with something unreadable; without one the
    // programmer is silent or gone.
    bool ReplyArrived() const { return m_replyArrived; }

    // --- device operations ----------------------------------------------------
    StatusCode ProgramDevice(CUserInterface* window, int flag);
    StatusCode LoadDevice(CUserInterface* window);
    StatusCode VerifyDevice(CUserInterface* window);
    StatusCode EmptyCheck(CUserInterface* window);
    StatusCode VectorTest(CUserInterface* window);
    uint16_t QueryOccupiedSockets(CUserInterface* window);
    uint16_t QueryFailedSockets(CUserInterface* window);
    // The masks with their failure told apart from an empty mask: false when the
    // programmer did not answer. A status reply to the occupied query falls back
    // to the failed query, as QueryOccupiedSockets does; a status reply to the
    // failed query is an empty mask.
    bool ReadOccupiedSockets(CUserInterface* window, uint16_t& mask);
    bool ReadFailedSockets(CUserInterface* window, uint16_t& mask);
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
    // The status of the last reply, by the hex-text rule (a reply with
    // no hexadecimal digit in its status place reads as 0).
    StatusCode DecodeStatus() const;
    // The status of a reply that can only be a status: kCommError unless its third
    // and fourth characters are two hexadecimal digits, so that a garbled answer
    // to Program or Verify is never taken for a pass.
    StatusCode DecodeExpectedStatus() const;
    // Maps the programmer's status number to its message number.
    static StatusCode StatusMessage(uint32_t code);

    // The last reply (NUL-terminated) and its length.
    const char* Response() const { return m_response; }
    size_t ResponseLength() const { return m_responseLength; }
    // Characters of the last reply up to its NUL.
    size_t ReplyLength() const;
    // True when the last WaitResponse met a reply longer than the reply buffer:
    // it was read to its prompt, kept as far as it fit, and reported as failed.
    bool LastReplyOverflowed() const { return m_replyOverflowed; }
    // The last command line sent, or about to be.
    const std::string& LastCommand() const { return m_command; }

protected:
    CSystem& m_system;

private:
    // Writes m_command; the result is Write's. Whatever is waiting in the input
    // is dropped first: nothing that arrived before a command was sent can be its
    // answer (a late reply to an earlier command, bytes behind another reply's
    // prompt), and a reply taken from there would put every later one a step
    // behind.
    int SendCommand(CUserInterface* window);
    // Writes bytes as a command, past the guards (the return to local mode).
    int WriteCommand(const uint8_t* bytes, size_t count);
    // Reads a reply into m_response: WaitResponse without its bookkeeping.
    int Collect(CUserInterface* window, uint32_t timeoutMs);
    // The command whose reply is awaited, as text for a person.
    std::string EscapedCommand() const;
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
    // The result of a value query answered with a status reply.
    StatusCode StatusInPlaceOfValue() const;
    // The hex-text value of the reply's first line, leading line ends skipped.
    uint32_t FirstLineValue() const;
    // The reply up to its first CR or LF.
    std::string ValueText() const;
    StatusCode QueryText(CUserInterface* window, unsigned commandNumber, uint32_t timeoutMs,
                         const char* label, std::string& text);

    // Ends a read whose bytes collector took into m_response: 1 with the reply's
    // length when it reached its prompt and fitted, else 0.
    int EndReply(const CReplyCollector& collector);
    // A reply over the printer device: its bytes as they come, ended by the
    // status reply, within one piece of the device.
    int CollectStatusEnded(CUserInterface* window, uint32_t timeoutMs);
    // Before a command: drops what is waiting now, so that no earlier reply is
    // taken for its answer.
    void DiscardStale();

    // False (nothing sent) while a stop signal stands or an outstanding reply
    // did not come; the refusal is kept for LastError.
    bool MaySend(CUserInterface* window);
    // Reads the upload after "O\r" into file.
    StatusCode Upload(CUserInterface* window, CReceiveFile& file, const CReceiveRequest& request);

    std::unique_ptr<CTransport> m_transport;
    std::string m_command;
    uint16_t m_responseLength = 0;
    char m_response[kResponseSize] = {};
    // The last reply ended at its prompt and nothing was read since.
    bool m_replyEndedClean = false;
    bool m_replyOverflowed = false;
    bool m_replyArrived = false;
    bool m_awaitingResponse = false;
    bool m_connected = false;
    bool m_replyOutstanding = false;
    // The download under way could not hand all its data to the wire.
    bool m_downloadShort = false;
    // Download pacing: bytes since the last pause.
    uint32_t m_sentSincePause = 0;
    std::string m_refusal;
    std::string m_lastSent;
};
