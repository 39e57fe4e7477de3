#include "link/ProgrammerLink.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/HexText.h"
#include "common/System.h"
#include "common/UserInterface.h"
#include "link/ReplyCollector.h"
#include "resources/StringTable.h"

namespace {

// Command numbers of the string table.
constexpr unsigned kCmdCrc = 9012;  // also the open link count
constexpr unsigned kCmdChecksum = 9015;
constexpr unsigned kCmdDeviceDetails = 9017;
constexpr unsigned kCmdQueryRamStart = 9018;
constexpr unsigned kCmdQueryDeviceStart = 9019;
constexpr unsigned kCmdQueryRamStop = 9020;
constexpr unsigned kCmdQueryLsb = 9022;
constexpr unsigned kCmdLoad = 9024;
constexpr unsigned kCmdEmptyCheck = 9025;
constexpr unsigned kCmdVerify = 9026;
constexpr unsigned kCmdVectorTest = 9027;
constexpr unsigned kCmdProbeFuse = 9030;
constexpr unsigned kCmdLsbOdd = 9032;
constexpr unsigned kCmdLsbEven = 9033;
constexpr unsigned kCmdIoFormat = 9034;
constexpr unsigned kCmdRamStart = 9035;
constexpr unsigned kCmdRamStop = 9036;
constexpr unsigned kCmdOffset = 9037;
constexpr unsigned kCmdDeviceStart = 9038;
constexpr unsigned kCmdUpload = 9039;
constexpr unsigned kCmdProgramP0 = 9040;
constexpr unsigned kCmdProgramP1 = 9041;
constexpr unsigned kCmdRamSize = 9042;
constexpr unsigned kCmdDownload = 9043;
constexpr unsigned kCmdSocket = 9044;
constexpr unsigned kCmdFuses = 9045;
constexpr unsigned kCmdBitMode = 9046;
constexpr unsigned kCmdLocal = 9047;
constexpr unsigned kCmdFill = 9048;
constexpr unsigned kCmdIdentity = 9153;
constexpr unsigned kCmdDefaultDevice = 9154;
constexpr unsigned kCmdUpdate = 9155;
constexpr unsigned kCmdVersion = 9157;
constexpr unsigned kCmdEmulation = 9159;
constexpr unsigned kCmdEmulationOn = 9161;
constexpr unsigned kCmdEmulationOff = 9162;
constexpr unsigned kCmdFailedSockets = 9163;
constexpr unsigned kCmdOccupiedSockets = 9166;
constexpr unsigned kCmdDestination = 9167;
constexpr unsigned kCmdBlockMove = 9169;
constexpr unsigned kCmdQueryFuses = 9172;
constexpr unsigned kCmdDeviceKind = 9197;
constexpr unsigned kCmdFillUnprogrammed = 9198;
constexpr unsigned kCmdQueryPreCheck = 9221;
constexpr unsigned kCmdPreCheck = 9222;

constexpr uint32_t kShortTimeout = 1000;
constexpr uint32_t kCommandTimeout = 10000;
constexpr uint32_t kQueryTimeout = 60000;
constexpr uint32_t kDeviceTimeout = 86400000;
constexpr uint32_t kLocalReplyTimeout = 500;
constexpr uint32_t kDownloadSettleMs = 2000;
constexpr uint32_t kUploadSettleMs = 100;
constexpr uint32_t kUploadTimeout = 10000;
constexpr int kProbeTries = 4;

// The programmer's command buffer takes an argument of at most this many characters.
constexpr size_t kMaxArgument = 31;
// A status reply: CR LF d d CR LF '>'.
constexpr size_t kStatusReplyLength = 7;
// QueryRamSize wants a value line of some length before it trusts the reply.
constexpr size_t kMinRamSizeReply = 13;
// The numbering of the program-check choices in the settings.
constexpr int kPreCheckBase = 8159;
constexpr size_t kIdentityLength = 8;
constexpr size_t kMinVersionLength = 4;

// The leading decimal number of a text, the way the programmer writes one
// (leading blanks and line ends skipped, an optional sign), held within int.
int DecimalValue(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int DecimalOfTwo(const char* text) {
    const char pair[3] = {text[0], text[1], '\0'};
    return DecimalValue(pair);
}

}  // namespace

CProgrammerLink::CProgrammerLink(CSystem& system) : m_system(system) {}

CProgrammerLink::CProgrammerLink(CSystem& system, const char* portKind, int portNumber)
    : m_portName(std::string(portKind) + std::to_string(portNumber + 1)), m_system(system) {}

CProgrammerLink::~CProgrammerLink() = default;

// --- the null transport --------------------------------------------------------

uint32_t CProgrammerLink::SetBaudRate(uint32_t rate) {
    m_baudRate = rate;
    return GetBaudRate();
}
uint32_t CProgrammerLink::GetBaudRate() {
    return m_baudRate;
}
int CProgrammerLink::SetDataBits(int bits) {
    m_dataBits = bits;
    return 0;
}
int CProgrammerLink::GetDataBits() {
    return m_dataBits;
}
uint16_t CProgrammerLink::ReadTransferByte(int) {
    return 0;
}
int CProgrammerLink::WaitResponse(CUserInterface*, uint32_t) {
    return 0;
}
bool CProgrammerLink::ReadBlock(CUserInterface*, size_t, size_t, uint32_t) {
    return false;
}

int CProgrammerLink::EndReply(const CReplyCollector& collector) {
    m_awaitingResponse = 0;
    m_replyOverflowed = collector.Complete() && collector.Overflowed();
    if (!collector.Complete() || collector.Overflowed())
        return 0;
    m_responseLength = static_cast<uint16_t>(collector.Length());
    return 1;
}

bool CProgrammerLink::EndBlock(size_t n, size_t minimum) {
    m_response[n] = '\0';
    m_responseLength = static_cast<uint16_t>(n);
    m_awaitingResponse = 0;
    return n >= minimum;
}
int CProgrammerLink::CheckConnection(uint32_t&) {
    return 0;
}
char CProgrammerLink::SetParity(char letter) {
    m_parity = letter;
    return GetParity();
}
char CProgrammerLink::GetParity() {
    return m_parity;
}
int CProgrammerLink::WriteChar(uint8_t) {
    return 0;
}
int CProgrammerLink::PurgeReceive() {
    return 0;
}
int CProgrammerLink::SendData(const uint8_t*, size_t) {
    return 0;
}
int CProgrammerLink::Write(const uint8_t*, size_t) {
    return 0;
}
int CProgrammerLink::SetHandshake(int, int) {
    return 0;
}
int CProgrammerLink::SetStopBits(int bits) {
    m_stopBits = bits;
    return 0;
}
int CProgrammerLink::GetStopBits() {
    return m_stopBits;
}
void CProgrammerLink::PurgeTransmit() {}
std::string CProgrammerLink::LastError() const {
    return {};
}

// --- the transaction ---------------------------------------------------------------

int CProgrammerLink::SendCommand() {
    m_commandLength = static_cast<int32_t>(m_command.size());
    if (m_lateReplyPossible) {
        PurgeReceive();
        m_lateReplyPossible = false;
    }
    return Write(reinterpret_cast<const uint8_t*>(m_command.data()), m_command.size());
}

int CProgrammerLink::AwaitReply(CUserInterface* window, uint32_t timeoutMs) {
    const int result = WaitResponse(window, timeoutMs);
    // An over-long reply was read to its prompt: nothing of it is still coming.
    m_lateReplyPossible = result != 1 && !LastReplyOverflowed();
    return result;
}

bool CProgrammerLink::Exchange(CUserInterface* window, uint32_t timeoutMs) {
    if (SendCommand() < 0)
        return false;
    return AwaitReply(window, timeoutMs) == 1;
}

bool CProgrammerLink::Exchange(CUserInterface* window, unsigned commandNumber,
                               const std::string* argument, uint32_t timeoutMs) {
    if (argument) {
        m_format = LoadString(commandNumber);
        m_command = FormatString(commandNumber, argument->substr(0, kMaxArgument).c_str());
    } else {
        m_command = LoadString(commandNumber);
    }
    return Exchange(window, timeoutMs);
}

StatusCode CProgrammerLink::Transact(CUserInterface* window, unsigned commandNumber,
                                     uint32_t timeoutMs) {
    return Exchange(window, commandNumber, nullptr, timeoutMs) ? DecodeStatus() : kCommError;
}

StatusCode CProgrammerLink::Transact(CUserInterface* window, unsigned commandNumber,
                                     const std::string& argument, uint32_t timeoutMs) {
    return Exchange(window, commandNumber, &argument, timeoutMs) ? DecodeStatus() : kCommError;
}

size_t CProgrammerLink::ReplyLength() const {
    return strnlen(m_response, kResponseSize);
}

bool CProgrammerLink::IsValueReply() const {
    return ReplyLength() > kStatusReplyLength;
}

StatusCode CProgrammerLink::DecodeStatus() const {
    const size_t length = ReplyLength();
    if (length <= 2)
        return StatusMessage(0);
    return StatusMessage(HexTextValue(std::string_view(m_response + 2, length < 4 ? 1 : 2)));
}

StatusCode CProgrammerLink::StatusMessage(uint32_t code) {
    static constexpr StatusCode kMessages[] = {
        kSuccess, 9054, 9055, 9061, 9062, 9067, 9068, 9118, 9069, 9056, 9065,
        9070,     9119, 9058, 9057, 9120, 9071, 9072, 9121, 9122, 9123, 9059,
        9081,     9060, 9124, 9125, 9126, 9127, 9128, 9129, 9066, 9060, 9243,
    };
    return code < std::size(kMessages) ? kMessages[code] : kCommError;
}

uint32_t CProgrammerLink::FirstLineValue() const {
    const char* start = m_response;
    while (*start == '\r' || *start == '\n')
        ++start;
    return HexTextValue(std::string_view(start, std::strcspn(start, "\r\n")));
}

std::string CProgrammerLink::ValueText() const {
    return std::string(m_response, std::strcspn(m_response, "\r\n"));
}

// --- identification and remote mode ------------------------------------------------

bool CProgrammerLink::Probe(CUserInterface* window) {
    // Not = "\r": gcc 12 at -O3 reports a false overlap (-Wrestrict) there.
    m_command.assign(1, '\r');
    for (int attempt = 0; attempt < kProbeTries; ++attempt) {
        if (!Exchange(window, kShortTimeout))
            continue;
        // An empty command line draws a code the table does not know.
        const StatusCode status = DecodeStatus();
        return status == kCommError || status == kNotSupported;
    }
    return false;
}

void CProgrammerLink::QueryVersion(CUserInterface* window, std::string& version) {
    if (!Exchange(window, kCmdVersion, nullptr, kCommandTimeout)) {
        version = "NONE";
        return;
    }
    version = std::string(m_response, std::strcspn(m_response, "\r"));
    if (version.size() < kMinVersionLength) {
        version = "NONE";
    } else if (version[2] == '-') {
        // A new string, not insert(): the same false -Wrestrict from gcc 12 at -O3.
        version = "0" + version;
    }
}

void CProgrammerLink::QueryIdentity(CUserInterface* window, std::string& identity) {
    if (!Exchange(window, kCmdIdentity, nullptr, kCommandTimeout)) {
        identity = "00000001";
        return;
    }
    const std::string_view reply(m_response, ReplyLength());
    if (reply.starts_with("\r\n1F\r\n>") || reply.starts_with("\r\n0A\r\n>")) {
        identity = "unknown";
    } else {
        identity = std::string(reply.substr(0, kIdentityLength));
    }
}

int CProgrammerLink::QueryEmulation(CUserInterface* window) {
    if (!Exchange(window, kCmdEmulation, nullptr, kShortTimeout) || !IsValueReply())
        return 0;
    if (m_response[0] == '0')
        return 1;
    if (m_response[0] == '1')
        return 2;
    return 0;
}

StatusCode CProgrammerLink::EmulationOn(CUserInterface* window) {
    return Transact(window, kCmdEmulationOn, kCommandTimeout);
}

StatusCode CProgrammerLink::EmulationOff(CUserInterface* window) {
    return Transact(window, kCmdEmulationOff, kCommandTimeout);
}

StatusCode CProgrammerLink::ReturnToLocal(CUserInterface* window, bool lumen48) {
    m_command = LoadString(kCmdLocal);
    SendCommand();
    if (lumen48 && m_portName.starts_with("L")) {
        AwaitReply(window, kLocalReplyTimeout);
    } else {
        PurgeReceive();
        // No reply is awaited any more; a link left waiting would refuse the
        // next command.
        m_awaitingResponse = 0;
    }
    return kSuccess;
}

StatusCode CProgrammerLink::SelectDefaultDevice(CUserInterface* window) {
    return Transact(window, kCmdDefaultDevice, kCommandTimeout);
}

StatusCode CProgrammerLink::SendText(CUserInterface*, const std::string&) {
    // The one caller passes "REMOTE\r" to a programmer that is in remote mode
    // already; sending it would draw a reply nobody collects and leave the
    // serial transport refusing the next command.
    return kSuccess;
}

StatusCode CProgrammerLink::SendUpdate(CUserInterface* window) {
    m_command = LoadString(kCmdUpdate) + "\r";
    return Exchange(window, kDeviceTimeout) ? DecodeStatus() : kCommError;
}

// --- addresses, formats and limits ---------------------------------------------------

StatusCode CProgrammerLink::SendIoFormat(CUserInterface* window, const std::string& code) {
    return Transact(window, kCmdIoFormat, code, kCommandTimeout);
}

StatusCode CProgrammerLink::SendRamStart(CUserInterface* window, uint32_t address) {
    return SendRamStart(window, HexText(address));
}
StatusCode CProgrammerLink::SendRamStart(CUserInterface* window, const std::string& text) {
    return Transact(window, kCmdRamStart, text, kCommandTimeout);
}

StatusCode CProgrammerLink::SendRamStop(CUserInterface* window, uint32_t address) {
    return SendRamStop(window, HexText(address));
}
StatusCode CProgrammerLink::SendRamStop(CUserInterface* window, const std::string& text) {
    return Transact(window, kCmdRamStop, text, kCommandTimeout);
}

StatusCode CProgrammerLink::SendDeviceStart(CUserInterface* window, uint32_t address) {
    return SendDeviceStart(window, HexText(address));
}
StatusCode CProgrammerLink::SendDeviceStart(CUserInterface* window, const std::string& text) {
    return Transact(window, kCmdDeviceStart, text, kCommandTimeout);
}

StatusCode CProgrammerLink::SendOffset(CUserInterface* window, const std::string& text) {
    return Transact(window, kCmdOffset, text, kCommandTimeout);
}

StatusCode CProgrammerLink::SendDestination(CUserInterface* window, uint32_t address) {
    return SendDestination(window, HexText(address));
}
StatusCode CProgrammerLink::SendDestination(CUserInterface* window, const std::string& text) {
    return NotSupportedIfUnknown(window, kCmdDestination, text);
}

bool CProgrammerLink::QueryValue(CUserInterface* window, unsigned commandNumber, uint32_t timeoutMs,
                                 StatusCode& status) {
    if (!Exchange(window, commandNumber, nullptr, timeoutMs)) {
        status = kCommError;
        return false;
    }
    if (IsValueReply())
        return true;
    status = DecodeStatus();
    return false;
}

StatusCode CProgrammerLink::NotSupportedIfUnknown(CUserInterface* window, unsigned commandNumber,
                                                  const std::string& argument) {
    // A programmer without the function answers with a code it does not list;
    // silence is still a communication error.
    if (!Exchange(window, commandNumber, &argument, kCommandTimeout))
        return kCommError;
    const StatusCode status = DecodeStatus();
    return status == kCommError ? kNotSupported : status;
}

StatusCode CProgrammerLink::QueryRamStart(CUserInterface* window, uint32_t& address) {
    address = 0;
    if (!Exchange(window, kCmdQueryRamStart, nullptr, kQueryTimeout) || !IsValueReply()) {
        return kCommError;
    }
    address = FirstLineValue();
    return kSuccess;
}

StatusCode CProgrammerLink::QueryRamStop(CUserInterface* window, uint32_t& address) {
    address = 0;
    StatusCode status;
    if (!QueryValue(window, kCmdQueryRamStop, kQueryTimeout, status))
        return status;
    address = FirstLineValue();
    return kSuccess;
}

StatusCode CProgrammerLink::QueryDeviceStart(CUserInterface* window, std::string& reply) {
    StatusCode status;
    if (!QueryValue(window, kCmdQueryDeviceStart, kQueryTimeout, status))
        return status;
    reply.assign(m_response, ReplyLength());
    return kSuccess;
}

StatusCode CProgrammerLink::QueryRamSize(CUserInterface* window, uint32_t& size) {
    if (!Exchange(window, kCmdRamSize, nullptr, kQueryTimeout)) {
        size = 0;
        return kCommError;
    }
    if (ReplyLength() < kMinRamSizeReply)
        return DecodeStatus();
    size = FirstLineValue();
    return kSuccess;
}

StatusCode CProgrammerLink::SendSocket(CUserInterface* window, int socket) {
    return Transact(window, kCmdSocket, std::to_string(socket), kCommandTimeout);
}

// --- device operations -------------------------------------------------------------

StatusCode CProgrammerLink::ProgramDevice(CUserInterface* window, int flag) {
    return Transact(window, flag != 0 ? kCmdProgramP0 : kCmdProgramP1, kDeviceTimeout);
}

StatusCode CProgrammerLink::LoadDevice(CUserInterface* window) {
    return Transact(window, kCmdLoad, kDeviceTimeout);
}

StatusCode CProgrammerLink::VerifyDevice(CUserInterface* window) {
    return Transact(window, kCmdVerify, kDeviceTimeout);
}

StatusCode CProgrammerLink::EmptyCheck(CUserInterface* window) {
    return Transact(window, kCmdEmptyCheck, kDeviceTimeout);
}

StatusCode CProgrammerLink::VectorTest(CUserInterface* window) {
    return Transact(window, kCmdVectorTest, kDeviceTimeout);
}

uint16_t CProgrammerLink::QueryOccupiedSockets(CUserInterface* window) {
    if (!Exchange(window, kCmdOccupiedSockets, nullptr, kShortTimeout))
        return 0;
    if (!IsValueReply())
        return QueryFailedSockets(window);
    return static_cast<uint16_t>(HexTextValue(std::string_view(m_response, ReplyLength())));
}

uint16_t CProgrammerLink::QueryFailedSockets(CUserInterface* window) {
    if (!Exchange(window, kCmdFailedSockets, nullptr, kShortTimeout) || !IsValueReply())
        return 0;
    return static_cast<uint16_t>(HexTextValue(std::string_view(m_response, ReplyLength())));
}

bool CProgrammerLink::ReadOccupiedSockets(CUserInterface* window, uint16_t& mask) {
    mask = 0;
    if (!Exchange(window, kCmdOccupiedSockets, nullptr, kShortTimeout))
        return false;
    if (!IsValueReply())
        return ReadFailedSockets(window, mask);
    mask = static_cast<uint16_t>(HexTextValue(std::string_view(m_response, ReplyLength())));
    return true;
}

bool CProgrammerLink::ReadFailedSockets(CUserInterface* window, uint16_t& mask) {
    mask = 0;
    if (!Exchange(window, kCmdFailedSockets, nullptr, kShortTimeout))
        return false;
    if (IsValueReply())
        mask = static_cast<uint16_t>(HexTextValue(std::string_view(m_response, ReplyLength())));
    return true;
}

void CProgrammerLink::SendPreCheck(CUserInterface* window, int choice) {
    m_format = LoadString(kCmdPreCheck);
    m_command = FormatString(kCmdPreCheck, choice - kPreCheckBase);
    Exchange(window, kCommandTimeout);
}

int CProgrammerLink::QueryPreCheck(CUserInterface* window) {
    // The programmer takes this command with its placeholder as it stands.
    if (!Exchange(window, kCmdQueryPreCheck, nullptr, kCommandTimeout) || !IsValueReply()) {
        return -1;
    }
    const int value = DecimalValue(m_response);
    return value > INT_MAX - kPreCheckBase ? INT_MAX : value + kPreCheckBase;
}

// --- memory functions ----------------------------------------------------------------

StatusCode CProgrammerLink::QueryText(CUserInterface* window, unsigned commandNumber,
                                      uint32_t timeoutMs, const char* label, std::string& text) {
    StatusCode status;
    if (!QueryValue(window, commandNumber, timeoutMs, status))
        return status;
    text = FormatText("%s = %s", label, ValueText().c_str());
    return kSuccess;
}

StatusCode CProgrammerLink::QueryChecksum(CUserInterface* window, std::string& text) {
    return QueryText(window, kCmdChecksum, kQueryTimeout, "Checksum", text);
}

StatusCode CProgrammerLink::QueryCrc(CUserInterface* window, std::string& text) {
    return QueryText(window, kCmdCrc, kDeviceTimeout, "CRC", text);
}

StatusCode CProgrammerLink::QueryLinkCount(CUserInterface* window, std::string& text) {
    return QueryText(window, kCmdCrc, kDeviceTimeout, "Open Link Count", text);
}

StatusCode CProgrammerLink::Fill(CUserInterface* window, const std::string& value) {
    return Transact(window, kCmdFill, value, kDeviceTimeout);
}

StatusCode CProgrammerLink::FillUnprogrammed(CUserInterface* window) {
    return Transact(window, kCmdFillUnprogrammed, kDeviceTimeout);
}

StatusCode CProgrammerLink::BlockMove(CUserInterface* window) {
    return Transact(window, kCmdBlockMove, kDeviceTimeout);
}

StatusCode CProgrammerLink::DownloadBlock(CUserInterface* window, const uint8_t* bytes,
                                          size_t count) {
    m_command = LoadString(kCmdDownload);
    if (SendCommand() < 0)
        return kCommError;
    // The data goes out as a second unit of the same transaction.
    m_awaitingResponse = 0;
    Write(bytes, count);
    m_system.Sleep(kDownloadSettleMs);
    return AwaitReply(window, kQueryTimeout) == 1 ? DecodeStatus() : kCommError;
}

StatusCode CProgrammerLink::UploadBlock(CUserInterface* window, uint8_t* buffer, size_t count) {
    std::memset(buffer, '$', count);
    CBusyCursor busy(window);
    m_command = LoadString(kCmdUpload);
    if (SendCommand() < 0)
        return kCommError;
    m_system.Sleep(kUploadSettleMs);
    // The data and the status reply behind it, as much as the reply buffer holds.
    const size_t wanted = std::min(count + kStatusReplyLength, kResponseSize - 1);
    m_responseLength = 0;
    ReadBlock(window, wanted, wanted, kUploadTimeout);
    std::memcpy(buffer, m_response, std::min<size_t>(m_responseLength, count));
    PurgeReceive();
    m_awaitingResponse = 0;
    return kSuccess;
}

// --- device parameters -------------------------------------------------------------

StatusCode CProgrammerLink::QueryDeviceDetails(CUserInterface* window, std::string& text) {
    if (!Exchange(window, kCmdDeviceDetails, nullptr, kCommandTimeout))
        return kCommError;
    text.assign(m_response, ReplyLength());
    return IsValueReply() ? kSuccess : DecodeStatus();
}

bool CProgrammerLink::QueryDeviceKind(CUserInterface* window, int& kind) {
    if (!Exchange(window, kCmdDeviceKind, nullptr, kCommandTimeout) || !IsValueReply()) {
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
    if (!QueryValue(window, kCmdBitMode, kQueryTimeout, status))
        return status;
    first = DecimalOfTwo(m_response);
    second = DecimalOfTwo(m_response + 2);
    third = m_response[4] == '0' ? 1 : m_response[4] == '1' ? 2 : 4;
    return kSuccess;
}

StatusCode CProgrammerLink::QueryLsb(CUserInterface* window, int& flag) {
    StatusCode status;
    if (!QueryValue(window, kCmdQueryLsb, kQueryTimeout, status))
        return status;
    flag = m_response[0] == 'E' ? 1 : 0;
    return kSuccess;
}

StatusCode CProgrammerLink::SendLsb(CUserInterface* window, int flag) {
    return Transact(window, flag != 0 ? kCmdLsbEven : kCmdLsbOdd, kCommandTimeout);
}

StatusCode CProgrammerLink::SendFuses(CUserInterface* window, uint32_t value, int mode) {
    const std::string argument = mode == 1 ? std::string(value != 0 ? "1" : "0")
                                           : FormatText("%.2lX", static_cast<unsigned long>(value));
    return Transact(window, kCmdFuses, argument, kCommandTimeout);
}

StatusCode CProgrammerLink::ProbeFuse(CUserInterface* window, int bitNumber) {
    // Bit 32 is past the top of the fuse word; the programmer reads "0" as none.
    const std::string argument =
        bitNumber >= 0 && bitNumber < 32 ? HexText(1u << bitNumber) : std::string("0");
    return NotSupportedIfUnknown(window, kCmdProbeFuse, argument);
}

StatusCode CProgrammerLink::QueryFuses(CUserInterface* window, uint32_t& value) {
    value = 0;
    if (!Exchange(window, kCmdQueryFuses, nullptr, kShortTimeout) || !IsValueReply()) {
        return kCommError;
    }
    const StatusCode status = DecodeStatus();
    if (status == kSuccess)
        value = HexTextValue(std::string_view(m_response, ReplyLength()));
    return status;
}
