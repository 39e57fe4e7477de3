/*
 * Turns the events of a run into rows of the station database, and holds the helpers for their
 * times, file hashes and command-line options. An event arrives through the listener that Attach
 * installs; Record joins it with the context of that moment and queues the row, and Write appends
 * the queue when a command ends or when no command is open. The first failure ends logging for the
 * rest of the run, while the run itself goes on.
 */
#include "app/RunLog.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>

#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/RunOptions.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/Manufacturer.h"
#include "common/SettingsStore.h"
#include "link/ProgrammerLink.h"
#include "resources/SettingsKeys.h"

namespace {
// The upper bound for both the command-line option and the stored setting.
constexpr int kLargestKeepDays = 100000;
}  // namespace

// The port and the programmer's fields stay empty without a connected link; the device path is
// filled either way, because it follows from the settings alone.
CRunContext RunContextOf(CApplication& app, const CRunSession& session) {
    CRunContext context;
    context.profile = session.profile;
    context.operatorName = session.operatorName;
    context.workOrder = session.workOrder;
    CMainFrame& frame = app.MainFrame();
    const CProgrammerInfo& info = frame.programmerInfo;
    if (frame.Link().Connected()) {
        context.port = frame.Link().PortName();
        context.model = info.modelName;
        context.programmerSerial = info.identity;
        context.dataFile = info.dataFileName;
    }
    context.devicePath = frame.DevicePath(OpenedPort(app.settings.portIndex));
    const CDeviceContext& device = app.Document().context;
    if (device.currentDevice) {
        // The data files may keep a blank before a name's end; the log does not.
        auto trimmed = [](std::string text) {
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            return text;
        };
        // Gives "MANUFACTURER/DEVICE"; with no current manufacturer the text starts with the
        // slash.
        context.device =
            trimmed(device.currentManufacturer ? device.currentManufacturer->Name() : "") + "/" +
            trimmed(std::string(device.currentDevice->Name()));
    }
    return context;
}

CRunLog::CRunLog(CStationDatabase* database, std::function<CRunContext()> context)
    : now(UtcTimeNow), m_database(database), m_context(std::move(context)) {}

// The listener captures this object, so it is removed before anything else. Rows are pending only
// if there is a database, since Record returns earlier without one; the pointer needs no test
// here.
CRunLog::~CRunLog() {
    if (m_events)
        m_events->Remove(m_handle);
    // A command still open as the program ends (a signal ended the run) keeps
    // what it has; there is nobody left to tell of a failure.
    if (!m_pending.empty() && !m_failed)
        m_database->AppendLog(m_pending);
}

void CRunLog::Write() {
    if (m_pending.empty())
        return;
    if (!m_database->AppendLog(m_pending))
        Fail("the run log cannot be written, the run goes on without it: " + m_database->Error());
    // Cleared after a failure as well: the rows are given up, not tried again.
    m_pending.clear();
}

// A second call moves the log to another stream, so it never listens to two. The stream must
// outlive the log or be replaced, because the destructor removes the listener through the kept
// pointer.
void CRunLog::Attach(CEventStream& events) {
    if (m_events)
        m_events->Remove(m_handle);
    m_events = &events;
    m_handle = events.Add([this](const CRunEvent& event) { Record(event); });
}

// Attaches before looking at the database, so the listener stays installed after a failure; Record
// then returns at once because m_failed is set. A failed trim ends the logging just as a missing
// database does.
void CRunLog::Start(CEventStream& events, int keepDays, const std::string& openError) {
    Attach(events);
    if (!m_database) {
        Fail("the run log cannot be written, the run goes on without it: " + openError);
        return;
    }
    if (!m_database->TrimLog(keepDays))
        Fail("the run log cannot be written, the run goes on without it: " + m_database->Error());
}

void CRunLog::Fail(const std::string& reason) {
    if (m_failed)
        return;
    // Set before the callback runs: should the callback report through the same event stream,
    // Record ignores that event instead of coming back here.
    m_failed = true;
    if (onFailure)
        onFailure(reason);
}

void CRunLog::Record(const CRunEvent& event) {
    // A transfer reports its progress block by block: its end row holds the size.
    if (event.kind == CRunEvent::Kind::Progress || m_failed)
        return;
    if (!m_database) {
        Fail("the run log cannot be written: no station database");
        return;
    }
    CLogRow row;
    row.time = now();
    row.kind = LogKind(event.kind);
    row.text = event.text;
    // Asked anew for each event, so a row shows the link and the device as they were at that
    // moment, even if they changed within the run.
    const CRunContext context = m_context ? m_context() : CRunContext();
    row.profile = context.profile;
    row.port = context.port;
    row.devicePath = context.devicePath;
    row.model = context.model;
    row.programmerSerial = context.programmerSerial;
    row.device = context.device;
    row.dataFile = context.dataFile;
    row.operatorName = context.operatorName;
    row.workOrder = context.workOrder;
    row.command = event.command;
    row.name = event.name;
    row.caption = event.caption;
    row.buttons = event.buttons;
    row.answer = event.answer;
    if (event.kind == CRunEvent::Kind::CommandEnd) {
        row.hasStatus = true;
        row.status = event.status;
        row.statusText = event.statusText;
        row.occupiedSockets = event.occupiedSockets;
        row.failedSockets = event.failedSockets;
        row.imagePath = event.imagePath;
        row.imageSize = event.imageSize;
        // Hashed as the send ends, so the row names the image that went out.
        if (!event.imagePath.empty())
            row.imageSha256 = Sha256OfFile(event.imagePath);
        row.checksum = event.checksum;
    } else if (event.kind == CRunEvent::Kind::RunEnd) {
        row.hasStatus = true;
        // The cast keeps the low 16 bits, so an exit status of -1 is stored as 65535.
        row.status = static_cast<uint16_t>(event.exitStatus);
        row.text =
            "passed " + std::to_string(event.passed) + ", failed " + std::to_string(event.failed);
    }
    // Joins the numbers with single blanks: 7 and 8 become "7 8".
    for (const uint64_t number : event.numbers)
        row.serials += (row.serials.empty() ? "" : " ") + std::to_string(number);
    // A command's rows, from its start to its end, are written together as it
    // ends: one transaction, so a finished command is in the log whole. A command
    // that runs others (a batch file in the window) writes at each of their ends,
    // so its rows are never held longer than one inner command's; a row outside
    // any command goes at once.
    m_pending.push_back(std::move(row));
    // Counts nesting. For an outer command that runs an inner one, the count goes 1, 2, then 1 at
    // the inner end, which writes the three rows so far; the outer end brings it to 0 and writes
    // the rest.
    if (event.kind == CRunEvent::Kind::CommandStart) {
        ++m_openCommands;
        return;
    }
    // An end without a counted start leaves the count at 0 and is still written. Other rows wait
    // while a command is open, except the end of the run, which writes whatever is pending.
    if (event.kind == CRunEvent::Kind::CommandEnd && m_openCommands > 0)
        --m_openCommands;
    else if (m_openCommands > 0 && event.kind != CRunEvent::Kind::RunEnd)
        return;
    Write();
}

// The switch has no default, so compilers can warn when a new kind lacks a name; a value outside
// the listed kinds becomes "event".
const char* LogKind(CRunEvent::Kind kind) {
    switch (kind) {
        case CRunEvent::Kind::Line:
            return "line";
        case CRunEvent::Kind::Box:
            return "box";
        case CRunEvent::Kind::CommandStart:
            return "start";
        case CRunEvent::Kind::CommandEnd:
            return "end";
        case CRunEvent::Kind::Progress:
            return "progress";
        case CRunEvent::Kind::SerialReserved:
            return "serial-reserved";
        case CRunEvent::Kind::SerialCommitted:
            return "serial-committed";
        case CRunEvent::Kind::SerialReleased:
            return "serial-released";
        case CRunEvent::Kind::RunEnd:
            return "run-end";
    }
    return "event";
}

std::string UtcTimeNow() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    const auto ms = duration_cast<milliseconds>(since).count();
    // Seconds and milliseconds come from one clock reading, so they cannot disagree around the
    // change of a second.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    // Every row has a time: the second's text is made once a second, not once a row.
    thread_local std::time_t formatted = -1;
    thread_local std::string prefix;  // 2026-12-18T10:15:02.
    if (seconds != formatted) {
        std::tm utc{};
        // The reentrant form fills the caller's structure, so threads do not share a buffer.
        gmtime_r(&seconds, &utc);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        prefix = text;
        formatted = seconds;
    }
    const int millisecond = static_cast<int>(ms % 1000);
    std::string text = prefix;
    // Writes three digits with leading zeros: 47 gives 0, 4 and 7. The fixed width lets times be
    // ordered by comparing their text.
    text += static_cast<char>('0' + millisecond / 100);
    text += static_cast<char>('0' + millisecond / 10 % 10);
    text += static_cast<char>('0' + millisecond % 10);
    text += 'Z';
    return text;
}

namespace {

// n digits at text[at], as a number; -1 when they are not all digits.
int Digits(const std::string& text, size_t at, size_t n) {
    if (at + n > text.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// 2024 and 2000 are leap years, 1900 is not.
bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

// Accepts a date alone, or one followed by hours and minutes, then optionally seconds and one to
// three fraction digits, with an optional Z at the end. The result has the form UtcTimeNow writes:
// "2026-12-18 10:15" becomes "2026-12-18T10:15:00.000Z", and a date alone means midnight. A zone
// offset such as "+02:00" is refused, not converted.
std::optional<std::string> LogTimeOf(const std::string& given) {
    std::string text = given;
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z'))
        text.pop_back();
    // May run on text that is too short, as Digits then returns -1; the length is tested next,
    // before single characters are read.
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || year < 0 || month < 1 ||
        month > 12 || day < 1)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is known to be 1 to 12 by now, so the index stays inside the table. 29 February
    // passes for 2024 and is refused for 2023.
    if (day > kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (text.size() > 10) {
        if ((text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text.size() < 16 ||
            text[13] != ':')
            return std::nullopt;
        hour = Digits(text, 11, 2);
        minute = Digits(text, 14, 2);
        size_t end = 16;
        if (text.size() > 16) {
            if (text[16] != ':' || text.size() < 19)
                return std::nullopt;
            second = Digits(text, 17, 2);
            end = 19;
            if (text.size() > 19) {
                const size_t fraction = text.size() - 20;
                if (text[19] != '.' || fraction < 1 || fraction > 3)
                    return std::nullopt;
                millisecond = Digits(text, 20, fraction);
                // Scales the fraction to milliseconds: ".5" reads as 5 and becomes 50, then 500. A
                // -1 from Digits is left alone for the check below.
                for (size_t i = fraction; i < 3 && millisecond >= 0; ++i)
                    millisecond *= 10;
                end = text.size();
            }
        }
        // Also catches the -1 of any part that was not all digits.
        if (end != text.size() || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
            second < 0 || second > 59 || millisecond < 0)
            return std::nullopt;
    }
    char normal[64];
    std::snprintf(normal, sizeof normal, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day,
                  hour, minute, second, millisecond);
    return std::string(normal);
}

// Returns the digest as lowercase hex, or an empty text when the file cannot be opened or read or
// the digest fails. An empty file is no failure: it gets the digest of zero bytes.
std::string Sha256OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    // Owns the context, so every early return below frees it.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return "";
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and ends the loop, but its bytes still count, hence
        // gcount and not the stream state.
        if (in.gcount() > 0 &&
            EVP_DigestUpdate(digest.get(), buffer, static_cast<size_t>(in.gcount())) != 1)
            return "";
    }
    // Tells a read error from the normal end of the file, so a partly read image gets no hash.
    if (in.bad())
        return "";
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.get(), value, &length) != 1)
        return "";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA5 gives "a5". The 32 bytes of SHA-256 make 64 characters.
        hex += kHex[value[i] >> 4];
        hex += kHex[value[i] & 15];
    }
    return hex;
}

// Each handler returns an empty text when it accepts the value, else the message to show. The
// handlers hold options by reference, so it must live as long as the table can call them.
void AddRunLogOptions(COptionTable& table, CRunLogOptions& options) {
    table.Add({"--operator", "NAME", "the operator of this run, written into every run-log row",
               [&options](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--operator needs a name";
                   options.operatorName = value;
                   return "";
               }});
    table.Add({"--work-order", "TEXT", "the work order of this run, written into every run-log row",
               [&options](const std::string& value) -> std::string {
                   if (value.empty())
                       return "--work-order needs a text";
                   options.workOrder = value;
                   return "";
               }});
    table.Add({"--log-keep-days", "DAYS",
               "at start-up delete run-log rows older than DAYS days\n"
               "(1-100000; default the setting KeepDays in section RunLog,\n"
               "else 365); the serial-number journal is never trimmed",
               [&options](const std::string& value) -> std::string {
                   int days = 0;
                   size_t i = 0;
                   // Stops once the value passes the limit, so a long row of digits cannot
                   // overflow: the largest value reached is 1000009. Whatever stopped the loop
                   // early, the test below refuses the value.
                   for (; i < value.size() && value[i] >= '0' && value[i] <= '9' &&
                          days <= kLargestKeepDays;
                        ++i)
                       days = days * 10 + (value[i] - '0');
                   if (value.empty() || i != value.size() || days < 1 || days > kLargestKeepDays)
                       return "--log-keep-days needs a number of days from 1 to 100000, not '" +
                              EscapedField(value) + "'";
                   options.keepDays = days;
                   return "";
               }});
}

// The option wins and was checked when it was parsed. A stored setting out of range is replaced by
// the default, not moved to the nearest bound: 0 gives the default, not 1.
int KeepDays(const CRunLogOptions& options, CSettingsStore& store) {
    if (options.keepDays)
        return *options.keepDays;
    const int days =
        store.GetInt(SettingsKeys::kRunLog, SettingsKeys::kKeepDays, CRunLog::kDefaultKeepDays);
    return days >= 1 && days <= kLargestKeepDays ? days : CRunLog::kDefaultKeepDays;
}
