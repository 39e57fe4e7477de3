/*
 * Runs the command and reply dialogue with a device programmer over an exchangeable transport. A
 * public operation picks a numbered command text, Exchange builds it into m_command, SendCommand
 * checks that the line is free and writes it, and the reply is then read out of m_response by the
 * decoding helpers. Only one command may be under way: m_awaitingResponse and m_replyOutstanding
 * hold back the next one, so that a late reply is not taken for the wrong command's. Since
 * m_response is shared, a result must be read before the next exchange. Configure comes first,
 * then ProbeConnection, then the operations; ReturnToLocal alone bypasses the sending checks.
 */
#include "link/ProgrammerLink.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/HexText.h"
#include "common/System.h"
#include "common/UserInterface.h"
#include "link/ReceiveFile.h"
#include "link/ReplyCollector.h"
#include "link/SerialPort.h"
#include "link/StopSignal.h"
#include "link/TracingTransport.h"
#include "link/UploadFraming.h"
#include "link/WireCommands.h"
#include "resources/StringTable.h"

namespace {

// The timeouts are in milliseconds. The short one serves the probe and quick queries such as the
// socket masks.
constexpr uint32_t kShortTimeout = 1000;
constexpr uint32_t kCommandTimeout = 10000;
// 24 hours, in effect no limit: programming or verifying a device may take very long, and a
// timeout in mid-operation would report a failure while the programmer is still working.
constexpr uint32_t kDeviceTimeout = 86400000;
constexpr uint32_t kLocalReplyTimeout = 500;
// With kShortTimeout for each try, a silent port holds up the probe for about four seconds.
constexpr int kProbeTries = 4;
// How long a command waits for the reply a cut-short wait left outstanding
// before it is refused: the programmer may be busy for minutes yet, and the
// person is told so rather than kept waiting unseen.
constexpr uint32_t kOutstandingReplyMs = 3000;

// The programmer's command buffer takes an argument of at most this many characters.
constexpr size_t kMaxArgument = 31;
// QueryRamSize wants a value line of some length before it trusts the reply.
constexpr size_t kMinRamSizeReply = 13;
// The numbering of the program-check choices in the settings.
constexpr int kPreCheckBase = 8159;
constexpr size_t kIdentityLength = 8;
constexpr size_t kBitModeCodeLength = 5;
constexpr size_t kMinVersionLength = 4;

// The leading decimal number of a text, the way the programmer writes one
// (leading blanks and line ends skipped, an optional sign), held within int.
int DecimalValue(const char* text) {
    // Text without digits gives 0. strtoll itself stops at the limits of long long, so the two
    // comparisons below also hold for a number of any length.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Copies the pair out so that the conversion stops after two characters: in "04012" the first pair
// gives 4, where reading on would give 4012.
int DecimalOfTwo(const char* text) {
    const char pair[3] = {text[0], text[1], '\0'};
    return DecimalValue(pair);
}

}  // namespace

// A null transport is replaced by a plain CTransport, so m_transport can be used everywhere
// without a null check.
CProgrammerLink::CProgrammerLink(CSystem& system, std::unique_ptr<CTransport> transport)
    : m_system(system),
      m_transport(transport ? std::move(transport) : std::make_unique<CTransport>()) {}

CProgrammerLink::~CProgrammerLink() = default;

void CProgrammerLink::TapTransport(CProtocolTrace& trace) {
    // One tap per trace: a second would show every byte twice.
    if (auto* tapped = dynamic_cast<CTracingTransport*>(m_transport.get());
        tapped && &tapped->Trace() == &trace)
        return;
    // The old transport is moved into the tap before the assignment, so it lives on inside it and
    // keeps its state. Only the outermost layer is examined above; a tap for another trace is
    // simply wrapped.
    m_transport = std::make_unique<CTracingTransport>(std::move(m_transport), trace);
}

// --- the units of a transaction ----------------------------------------------------

int CProgrammerLink::Write(const uint8_t* bytes, size_t count) {
    // Raw bytes are refused with -1 at once when a reply is still due. Unlike SendCommand, this
    // does not wait for the late reply first.
    if (m_awaitingResponse || m_replyOutstanding || CStopSignal::Raised())
        return -1;
    return WriteCommand(bytes, count);
}

// --- the transaction ---------------------------------------------------------------

std::string CProgrammerLink::LastError() const {
    // The transport's own reason comes first; m_refusal, set by MaySend, shows only when the
    // transport has nothing to report.
    std::string reason = m_transport->LastError();
    return reason.empty() ? m_refusal : reason;
}

// Decides whether a new command may go out, and settles a late reply if there is one. False means
// nothing may be sent, either because of a stop signal or because the earlier command is still
// unanswered. The window may be null; the wait then runs without a message.
bool CProgrammerLink::MaySend(CUserInterface* window) {
    if (CStopSignal::Raised())
        return false;
    if (!m_replyOutstanding)
        return true;
    // The reply to a command whose wait was cut short would be taken for this
    // command's: it is waited for (the person may stop that wait too), and
    // dropped once it came.
    if (window)
        window->ShowStep("Waiting for the programmer to answer \"" + EscapedCommand() + "\"");
    // The late reply is collected as if its command had just been sent, but for no more than three
    // seconds.
    m_awaitingResponse = true;
    const bool came = Collect(window, kOutstandingReplyMs) == 1;
    if (window)
        window->ShowStep("");
    if (!came) {
        // m_replyOutstanding stays set on this path, so the next command waits for the same late
        // reply again instead of being sent into it.
        m_refusal = PortName() + ": the programmer has not yet answered \"" + EscapedCommand() +
                    "\", so nothing else was sent to it";
        return false;
    }
    m_replyOutstanding = false;
    // The refusal no longer applies; left in place, LastError would go on reporting it after later
    // commands.
    m_refusal.clear();
    return true;
}

// The last command sent, without its carriage returns, so that it fits inside a one-line message:
// "AB\r" becomes "AB".
std::string CProgrammerLink::EscapedCommand() const {
    std::string text;
    for (const char c : m_lastSent)
        if (c != '\r')
            text += c;
    return text;
}

// Sends whatever m_command holds, or returns -1 without writing when a reply is awaited or MaySend
// refuses.
int CProgrammerLink::SendCommand(CUserInterface* window) {
    // Cleared ahead of the checks, so that a command refused here does not keep the mark of an
    // earlier exchange.
    m_replyArrived = false;
    if (m_awaitingResponse || !MaySend(window))
        return -1;
    // Leftover input is dropped just before writing; any later and the start of the new reply
    // could be lost, and without it old bytes would be read as the reply.
    DiscardStale();
    return WriteCommand(reinterpret_cast<const uint8_t*>(m_command.data()), m_command.size());
}

// True says only that a reply came, not that the programmer reported success; the caller still has
// to decode m_response. m_command must be set beforehand.
bool CProgrammerLink::Exchange(CUserInterface* window, uint32_t timeoutMs) {
    if (SendCommand(window) < 0)
        return false;
    return WaitResponse(window, timeoutMs) == 1;
}

bool CProgrammerLink::Exchange(CUserInterface* window, unsigned commandNumber,
                               const std::string* argument, uint32_t timeoutMs) {
    if (argument) {
        // A longer argument is cut to 31 characters without notice, so a caller for whom the rest
        // matters must check the length itself.
        m_command = FormatString(commandNumber, argument->substr(0, kMaxArgument).c_str());
    } else {
        // Without an argument the text is sent exactly as stored, including any placeholder in it.
        m_command = LoadString(commandNumber);
    }
    return Exchange(window, timeoutMs);
}

// For commands answered by a status alone. Silence, a refusal to send and a malformed status all
// come back as kCommError.
StatusCode CProgrammerLink::Transact(CUserInterface* window, unsigned commandNumber,
                                     uint32_t timeoutMs) {
    return Exchange(window, commandNumber, nullptr, timeoutMs) ? DecodeExpectedStatus()
                                                               : kCommError;
}

StatusCode CProgrammerLink::Transact(CUserInterface* window, unsigned commandNumber,
                                     const std::string& argument, uint32_t timeoutMs) {
    return Exchange(window, commandNumber, &argument, timeoutMs) ? DecodeExpectedStatus()
                                                                 : kCommError;
}

size_t CProgrammerLink::ReplyLength() const {
    // Bounded by the buffer size, so a reply that fills the buffer without a terminating zero is
    // not read past its end.
    return strnlen(m_response, kResponseSize);
}

bool CProgrammerLink::IsValueReply() const {
    // Length is the only thing that tells a value from a bare status, so each query tests this
    // before it reads characters as a value.
    return ReplyLength() > kStatusReplyLength;
}

// The status digits stand at positions 2 and 3. A reply of three characters is read as one digit,
// and one of two or fewer counts as code 0, which is success; where that is too lenient,
// DecodeExpectedStatus is used.
StatusCode CProgrammerLink::DecodeStatus() const {
    const size_t length = ReplyLength();
    if (length <= 2)
        return StatusMessage(0);
    return StatusMessage(HexTextValue(std::string_view(m_response + 2, length < 4 ? 1 : 2)));
}

StatusCode CProgrammerLink::DecodeExpectedStatus() const {
    // The cast matters: isxdigit is undefined for a negative char, which line noise can produce.
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Requires both digits, so that an empty or garbled reply becomes kCommError and does not pass
    // for the success that DecodeStatus would make of it.
    if (ReplyLength() < 4 || !hex(m_response[2]) || !hex(m_response[3]))
        return kCommError;
    return DecodeStatus();
}

StatusCode CProgrammerLink::StatusMessage(uint32_t code) {
    // The position is the programmer's code, so entries must not be reordered or removed. Digits
    // "0A" are code 10 and give 9065; codes 23 and 31 share 9060; anything above 32 gives
    // kCommError.
    static constexpr StatusCode kMessages[] = {
        kSuccess, 9054, 9055, 9061, 9062, 9067, 9068, 9118, 9069, 9056, 9065,
        9070,     9119, 9058, 9057, 9120, 9071, 9072, 9121, 9122, 9123, 9059,
        9081,     9060, 9124, 9125, 9126, 9127, 9128, 9129, 9066, 9060, 9243,
    };
    return code < std::size(kMessages) ? kMessages[code] : kCommError;
}

// Reads the first non-empty line as hexadecimal. Leading line ends are skipped and the line stops
// at the next one, so a status following the value does not run into the number.
uint32_t CProgrammerLink::FirstLineValue() const {
    const char* start = m_response;
    while (*start == '\r' || *start == '\n')
        ++start;
    return HexTextValue(std::string_view(start, std::strcspn(start, "\r\n")));
}

std::string CProgrammerLink::ValueText() const {
    // Unlike FirstLineValue this skips nothing: a reply that starts with a line end gives an empty
    // text.
    return std::string(m_response, std::strcspn(m_response, "\r\n"));
}

// --- identification and remote mode ------------------------------------------------

bool CProgrammerLink::Probe(CUserInterface* window) {
    // Not = "\r": gcc 12 at -O3 reports a false overlap (-Wrestrict) there.
    m_command.assign(1, '\r');
    for (int attempt = 0; attempt < kProbeTries; ++attempt) {
        // Only silence leads to another try; the first reply that arrives settles the result.
        if (!Exchange(window, kShortTimeout)) {
            // An empty line has no work behind it to wait for.
            m_replyOutstanding = false;
            continue;
        }
        // An empty command line draws a code the table does not know.
        const StatusCode status = DecodeStatus();
        // Any other status means that something answered, but not in the way a programmer answers
        // an empty line, for instance a device that echoes or reports success.
        return status == kCommError || status == kNotSupported;
    }
    return false;
}

// Always leaves a text in version: "NONE" stands for silence as well as for a reply under four
// characters.
void CProgrammerLink::QueryVersion(CUserInterface* window, std::string& version) {
    if (!Exchange(window, kWireVersion, nullptr, kCommandTimeout)) {
        version = "NONE";
        return;
    }
    version = std::string(m_response, std::strcspn(m_response, "\r"));
    if (version.size() < kMinVersionLength) {
        // Pads a two-character major part to three, so "12-3" becomes "012-3". The length check
        // before it is what makes index 2 valid.
        version = "NONE";
    } else if (version[2] == '-') {
        // A new string, not insert(): the same false -Wrestrict from gcc 12 at -O3.
        version = "0" + version;
    }
}

void CProgrammerLink::QueryIdentity(CUserInterface* window, std::string& identity) {
    if (!Exchange(window, kWireIdentity, nullptr, kCommandTimeout)) {
        // Silence gives this fixed number, while a reply without an identity gives "unknown", so
        // the two cases can be told apart.
        identity = "00000001";
        return;
    }
    // Whatever the status says, a reply no longer than a status reply holds no
    // identity; cut to eight characters it would show line ends as a serial number.
    if (!IsValueReply()) {
        identity = "unknown";
    } else {
        identity.assign(m_response, std::min(ReplyLength(), kIdentityLength));
    }
}

// Returns 1 when the reply starts with '0', 2 when it starts with '1', and 0 when the state cannot
// be told: no reply, a bare status or another character.
int CProgrammerLink::QueryEmulation(CUserInterface* window) {
    if (!Exchange(window, kWireEmulation, nullptr, kShortTimeout) || !IsValueReply())
        return 0;
    if (m_response[0] == '0')
        return 1;
    if (m_response[0] == '1')
        return 2;
    return 0;
}

StatusCode CProgrammerLink::EmulationOn(CUserInterface* window) {
    return Transact(window, kWireEmulationOn, kCommandTimeout);
}

StatusCode CProgrammerLink::EmulationOff(CUserInterface* window) {
    return Transact(window, kWireEmulationOff, kCommandTimeout);
}

// Writes directly and not through SendCommand, which could refuse or first wait for an old reply.
// The result is kSuccess whatever happens on the line, so it does not prove that the programmer
// left remote mode.
StatusCode CProgrammerLink::ReturnToLocal(CUserInterface* window, bool answersOnParallel) {
    // Leaving: a reply still awaited or outstanding (a wait the person
    // interrupted) is given up, and a stop signal does not hold this one back.
    m_awaitingResponse = false;
    m_replyOutstanding = false;
    m_command = LoadString(kWireLocal);
    DiscardStale();
    WriteCommand(reinterpret_cast<const uint8_t*>(m_command.data()), m_command.size());
    // Only a port whose name starts with "L" is given half a second to answer, and what it says is
    // ignored. On the others the receive side is just emptied.
    if (answersOnParallel && PortName().starts_with("L")) {
        Collect(window, kLocalReplyTimeout);
    } else {
        PurgeReceive();
    }
    // No reply is awaited any more; a link left waiting would refuse the next
    // command.
    m_awaitingResponse = false;
    return kSuccess;
}

void CProgrammerLink::LeaveRemoteMode(CUserInterface* window, bool returnsToLocal,
                                      bool answersOnParallel) {
    if (m_connected && returnsToLocal)
        ReturnToLocal(window, answersOnParallel);
}

// Applies the line settings and empties both queues, since bytes from before the change belong to
// no current command. m_connected is set whatever the result, so it means here that the port may
// be probed, not that a programmer was found.
int CProgrammerLink::Configure(const CLineSettings& settings) {
    const int result = m_transport->Configure(settings);
    m_transport->Purge(CTransport::Queue::Both);
    m_connected = true;
    m_awaitingResponse = false;
    return result;
}

bool CProgrammerLink::ProbeConnection(CUserInterface* window) {
    // After one failed probe this returns false at once, without touching the line, until
    // m_connected is set again, as Configure does.
    if (!m_connected)
        return false;
    m_connected = Probe(window);
    return m_connected;
}

StatusCode CProgrammerLink::SelectDefaultDevice(CUserInterface* window) {
    return Transact(window, kWireDefaultDevice, kCommandTimeout);
}

StatusCode CProgrammerLink::SendUpdate(CUserInterface* window) {
    // The carriage return is added here, whereas the other commands go out just as their stored
    // text is built.
    m_command = LoadString(kWireUpdate) + "\r";
    return Exchange(window, kDeviceTimeout) ? DecodeExpectedStatus() : kCommError;
}

// --- addresses, formats and limits ---------------------------------------------------

StatusCode CProgrammerLink::SendIoFormat(CUserInterface* window, const std::string& code) {
    return Transact(window, kWireIoFormat, code, kCommandTimeout);
}

StatusCode CProgrammerLink::SendRamStart(CUserInterface* window, uint32_t address) {
    return SendRamStart(window, HexText(address));
}
StatusCode CProgrammerLink::SendRamStart(CUserInterface* window, const std::string& text) {
    return Transact(window, kWireRamStart, text, kCommandTimeout);
}

StatusCode CProgrammerLink::SendRamStop(CUserInterface* window, uint32_t address) {
    return SendRamStop(window, HexText(address));
}
StatusCode CProgrammerLink::SendRamStop(CUserInterface* window, const std::string& text) {
    return Transact(window, kWireRamStop, text, kCommandTimeout);
}

StatusCode CProgrammerLink::SendDeviceStart(CUserInterface* window, uint32_t address) {
    return SendDeviceStart(window, HexText(address));
}
StatusCode CProgrammerLink::SendDeviceStart(CUserInterface* window, const std::string& text) {
    return Transact(window, kWireDeviceStart, text, kCommandTimeout);
}

StatusCode CProgrammerLink::SendOffset(CUserInterface* window, const std::string& text) {
    return Transact(window, kWireOffset, text, kCommandTimeout);
}

StatusCode CProgrammerLink::SendDestination(CUserInterface* window, uint32_t address) {
    return SendDestination(window, HexText(address));
}
StatusCode CProgrammerLink::SendDestination(CUserInterface* window, const std::string& text) {
    return NotSupportedIfUnknown(window, kWireDestination, text);
}

// On true the value is in m_response and status is left unset, so callers return kSuccess
// themselves. On false status is set and is never kSuccess, which lets callers pass it straight
// on.
bool CProgrammerLink::QueryValue(CUserInterface* window, unsigned commandNumber, uint32_t timeoutMs,
                                 StatusCode& status) {
    if (!Exchange(window, commandNumber, nullptr, timeoutMs)) {
        status = kCommError;
        return false;
    }
    if (IsValueReply())
        return true;
    status = StatusInPlaceOfValue();
    return false;
}

StatusCode CProgrammerLink::StatusInPlaceOfValue() const {
    // A bare "00" carries no value: reading on would take the status reply's own
    // characters for one. ReplyArrived() still tells this from silence.
    const StatusCode status = DecodeExpectedStatus();
    return status == kSuccess ? kCommError : status;
}

StatusCode CProgrammerLink::NotSupportedIfUnknown(CUserInterface* window, unsigned commandNumber,
                                                  const std::string& argument) {
    // A programmer without the function answers with a code it does not list;
    // silence is still a communication error.
    if (!Exchange(window, commandNumber, &argument, kCommandTimeout))
        return kCommError;
    const StatusCode status = DecodeExpectedStatus();
    return status == kCommError ? kNotSupported : status;
}

// Reports a status sent in place of the address as plain kCommError; QueryRamStop passes the
// programmer's own status on instead.
StatusCode CProgrammerLink::QueryRamStart(CUserInterface* window, uint32_t& address) {
    address = 0;
    if (!Exchange(window, kWireQueryRamStart, nullptr, kQueryTimeoutMs) || !IsValueReply()) {
        return kCommError;
    }
    address = FirstLineValue();
    return kSuccess;
}

StatusCode CProgrammerLink::QueryRamStop(CUserInterface* window, uint32_t& address) {
    address = 0;
    StatusCode status;
    if (!QueryValue(window, kWireQueryRamStop, kQueryTimeoutMs, status))
        return status;
    address = FirstLineValue();
    return kSuccess;
}

StatusCode CProgrammerLink::QueryDeviceStart(CUserInterface* window, std::string& reply) {
    StatusCode status;
    if (!QueryValue(window, kWireQueryDeviceStart, kQueryTimeoutMs, status))
        return status;
    // Hands over the whole reply, line ends included, and leaves the parsing to the caller.
    reply.assign(m_response, ReplyLength());
    return kSuccess;
}

StatusCode CProgrammerLink::QueryRamSize(CUserInterface* window, uint32_t& size) {
    if (!Exchange(window, kWireRamSize, nullptr, kQueryTimeoutMs)) {
        size = 0;
        return kCommError;
    }
    // A reply under 13 characters is treated as a status even if it is long enough for
    // IsValueReply, so a cut-off value is not reported as a size.
    if (ReplyLength() < kMinRamSizeReply) {
        size = 0;
        return StatusInPlaceOfValue();
    }
    size = FirstLineValue();
    return kSuccess;
}

StatusCode CProgrammerLink::SendSocket(CUserInterface* window, int socket) {
    return Transact(window, kWireSocket, std::to_string(socket), kCommandTimeout);
}

// --- device selection --------------------------------------------------------------

StatusCode CProgrammerLink::SelectDevice(CUserInterface* window, const std::string& code) {
    return Transact(window, kWireSelect, code, kCommandTimeout);
}

StatusCode CProgrammerLink::ProbeIoFormat(CUserInterface* window, const std::string& code) {
    return Transact(window, kWireFormatProbe, code, kCommandTimeout);
}

StatusCode CProgrammerLink::SendBitMode(CUserInterface* window, const std::string& code) {
    return Transact(window, kWireSetBitMode, code, kCommandTimeout);
}

// --- device operations -------------------------------------------------------------

StatusCode CProgrammerLink::ProgramDevice(CUserInterface* window, int flag) {
    // A nonzero flag selects P0 and zero selects P1, the reverse of what the digits suggest.
    return Transact(window, flag != 0 ? kWireProgramP0 : kWireProgramP1, kDeviceTimeout);
}

StatusCode CProgrammerLink::LoadDevice(CUserInterface* window) {
    return Transact(window, kWireLoad, kDeviceTimeout);
}

StatusCode CProgrammerLink::VerifyDevice(CUserInterface* window) {
    return Transact(window, kWireVerify, kDeviceTimeout);
}

StatusCode CProgrammerLink::EmptyCheck(CUserInterface* window) {
    return Transact(window, kWireEmptyCheck, kDeviceTimeout);
}

StatusCode CProgrammerLink::VectorTest(CUserInterface* window) {
    return Transact(window, kWireVectorTest, kDeviceTimeout);
}

// A bare status here leads on to the failed-sockets query. The result 0 may mean no sockets or no
// answer; ReadOccupiedSockets keeps these apart.
uint16_t CProgrammerLink::QueryOccupiedSockets(CUserInterface* window) {
    if (!Exchange(window, kWireOccupiedSockets, nullptr, kShortTimeout))
        return 0;
    if (!IsValueReply())
        return QueryFailedSockets(window);
    return static_cast<uint16_t>(HexTextValue(std::string_view(m_response, ReplyLength())));
}

uint16_t CProgrammerLink::QueryFailedSockets(CUserInterface* window) {
    if (!Exchange(window, kWireFailedSockets, nullptr, kShortTimeout) || !IsValueReply())
        return 0;
    return static_cast<uint16_t>(HexTextValue(std::string_view(m_response, ReplyLength())));
}

bool CProgrammerLink::ReadOccupiedSockets(CUserInterface* window, uint16_t& mask) {
    mask = 0;
    if (!Exchange(window, kWireOccupiedSockets, nullptr, kShortTimeout))
        return false;
    if (!IsValueReply())
        return ReadFailedSockets(window, mask);
    // The mask holds 16 bits; higher bits of the reply are dropped.
    mask = static_cast<uint16_t>(HexTextValue(std::string_view(m_response, ReplyLength())));
    return true;
}

bool CProgrammerLink::ReadFailedSockets(CUserInterface* window, uint16_t& mask) {
    mask = 0;
    if (!Exchange(window, kWireFailedSockets, nullptr, kShortTimeout))
        return false;
    // A bare status still counts as an answer: the result is true with an empty mask, and false is
    // kept for a failed exchange.
    if (IsValueReply())
        mask = static_cast<uint16_t>(HexTextValue(std::string_view(m_response, ReplyLength())));
    return true;
}

void CProgrammerLink::SendPreCheck(CUserInterface* window, int choice) {
    // The settings number is turned into the programmer's own, so choice 8160 is sent as 1. The
    // reply is waited for but not examined, which keeps it from meeting the next command.
    m_command = FormatString(kWirePreCheck, choice - kPreCheckBase);
    Exchange(window, kCommandTimeout);
}

int CProgrammerLink::QueryPreCheck(CUserInterface* window) {
    // The programmer takes this command with its placeholder as it stands.
    if (!Exchange(window, kWireQueryPreCheck, nullptr, kCommandTimeout) || !IsValueReply()) {
        return -1;
    }
    const int value = DecimalValue(m_response);
    // The reverse of SendPreCheck: a reply of 1 becomes 8160. The comparison is made before the
    // addition because a signed overflow would be undefined.
    return value > INT_MAX - kPreCheckBase ? INT_MAX : value + kPreCheckBase;
}

// --- memory functions ----------------------------------------------------------------

StatusCode CProgrammerLink::QueryText(CUserInterface* window, unsigned commandNumber,
                                      uint32_t timeoutMs, const char* label, std::string& text) {
    StatusCode status;
    if (!QueryValue(window, commandNumber, timeoutMs, status))
        return status;
    // Builds a line for display, such as "Checksum = 1A2B". On failure text keeps what it held.
    text = FormatText("%s = %s", label, ValueText().c_str());
    return kSuccess;
}

StatusCode CProgrammerLink::QueryChecksum(CUserInterface* window, std::string& text) {
    return QueryText(window, kWireChecksum, kQueryTimeoutMs, "Checksum", text);
}

StatusCode CProgrammerLink::QueryCrc(CUserInterface* window, std::string& text) {
    return QueryText(window, kWireCrc, kDeviceTimeout, "CRC", text);
}

StatusCode CProgrammerLink::QueryLinkCount(CUserInterface* window, std::string& text) {
    return QueryText(window, kWireCrc, kDeviceTimeout, "Open Link Count", text);
}

StatusCode CProgrammerLink::Fill(CUserInterface* window, const std::string& value) {
    return Transact(window, kWireFill, value, kDeviceTimeout);
}

StatusCode CProgrammerLink::FillUnprogrammed(CUserInterface* window) {
    return Transact(window, kWireFillUnprogrammed, kDeviceTimeout);
}

StatusCode CProgrammerLink::BlockMove(CUserInterface* window) {
    return Transact(window, kWireBlockMove, kDeviceTimeout);
}

// --- device parameters -------------------------------------------------------------

StatusCode CProgrammerLink::QueryDeviceDetails(CUserInterface* window, std::string& text) {
    if (!Exchange(window, kWireDeviceDetails, nullptr, kCommandTimeout))
        return kCommError;
    // Filled before the reply is judged, so after an error status text holds that status reply;
    // only when the exchange fails is it left alone.
    text.assign(m_response, ReplyLength());
    return IsValueReply() ? kSuccess : StatusInPlaceOfValue();
}

// The second character of the reply decides, so "05" at the start gives kKindPld. Whenever the
// result is false, kind is left unchanged.
bool CProgrammerLink::QueryDeviceKind(CUserInterface* window, int& kind) {
    if (!Exchange(window, kWireDeviceKind, nullptr, kCommandTimeout) || !IsValueReply()) {
        return false;
    }
    if (m_response[2] != '/' && m_response[0] != '0')
        return false;
    switch (m_response[1]) {
        case '1':
        case '2':
        case '3':
            kind = kKindProm;
            return true;
        case '4':
        case '6':
            kind = kKindOther;
            return true;
        case '5':
            kind = kKindPld;
            return true;
        default:
            return false;
    }
}

StatusCode CProgrammerLink::QueryBitMode(CUserInterface* window, int& first, int& second,
                                         int& third) {
    StatusCode status;
    if (!QueryValue(window, kWireBitMode, kQueryTimeoutMs, status))
        return status;
    // Two digits of devices per set, two of gangs, one of the word size: a shorter
    // value line cannot be a mode.
    if (std::strcspn(m_response, "\r\n") < kBitModeCodeLength)
        return kCommError;
    // A line "04012" gives first 4, second 1 and third 4. The last digit is a code, not a size:
    // '0' stands for 1, '1' for 2 and any other for 4.
    first = DecimalOfTwo(m_response);
    second = DecimalOfTwo(m_response + 2);
    third = m_response[4] == '0' ? 1 : m_response[4] == '1' ? 2 : 4;
    return kSuccess;
}

StatusCode CProgrammerLink::QueryLsb(CUserInterface* window, int& flag) {
    StatusCode status;
    if (!QueryValue(window, kWireQueryLsb, kQueryTimeoutMs, status))
        return status;
    // Uses the same sense as SendLsb: 1 is even, 0 is odd. Any first letter but 'E' counts as odd.
    flag = m_response[0] == 'E' ? 1 : 0;
    return kSuccess;
}

StatusCode CProgrammerLink::SendLsb(CUserInterface* window, int flag) {
    return Transact(window, flag != 0 ? kWireLsbEven : kWireLsbOdd, kCommandTimeout);
}

StatusCode CProgrammerLink::SendFuses(CUserInterface* window, uint32_t value, int mode) {
    // In mode 1 the value shrinks to a single "1" or "0". Otherwise it is hexadecimal with at
    // least two digits: 5 is sent as "05" and 511 as "1FF". The cast matches the l in the format.
    const std::string argument = mode == 1 ? std::string(value != 0 ? "1" : "0")
                                           : FormatText("%.2lX", static_cast<unsigned long>(value));
    return Transact(window, kWireFuses, argument, kCommandTimeout);
}

StatusCode CProgrammerLink::ProbeFuse(CUserInterface* window, int bitNumber) {
    // Bit 32 is past the top of the fuse word; the programmer reads "0" as none.
    const std::string argument =
        bitNumber >= 0 && bitNumber < 32 ? HexText(1u << bitNumber) : std::string("0");
    return NotSupportedIfUnknown(window, kWireProbeFuse, argument);
}

StatusCode CProgrammerLink::QueryFuses(CUserInterface* window, uint32_t& value) {
    // Stays 0 on every path that does not return kSuccess.
    value = 0;
    if (!Exchange(window, kWireQueryFuses, nullptr, kShortTimeout) || !IsValueReply()) {
        return kCommError;
    }
    const StatusCode status = DecodeStatus();
    if (status == kSuccess)
        value = HexTextValue(std::string_view(m_response, ReplyLength()));
    return status;
}
