#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One number of the serial-number journal.
struct CSerialEntry {
    enum class State { Reserved, Committed };
    std::string range;
    uint64_t number = 0;
    State state = State::Reserved;
    int socket = 0;  // from 1; 0 when the number was not written to a socket
    std::string device;
    std::string programmer;  // the programmer's serial number
    std::string time;        // UTC, ISO 8601, of the reservation or the commit
    int64_t run = 0;         // the reservation the number belongs to
    // Who reserved it: host name and profile (host/profile), as every engine
    // records it.
    std::string station;
};

// What a run asks the journal for: the numbers of one word of devices, one per
// socket that gets its own number.
struct CSerialRequest {
    std::string range;
    uint64_t from = 0;     // the settings' next value
    uint64_t largest = 0;  // the last number the range holds
    // Sockets (from 1) in the order they take numbers; one entry for a number
    // shared by several sockets (socket 0).
    std::vector<int> sockets;
    std::string device;
    std::string programmer;
};

// One row of the run log: one event of a run with the run's context. Empty texts
// and zero numbers are fields the event does not have.
struct CLogRow {
    int64_t id = 0;
    std::string time;  // UTC, ISO 8601 with milliseconds: 2026-12-18T10:15:02.125Z
    std::string kind;  // line, box, start, end, serial-reserved, ...
    std::string text;
    // The run's context.
    std::string profile;
    std::string port;        // COM1 ... LPT3
    std::string devicePath;  // what the port opens
    std::string model;
    std::string programmerSerial;
    std::string device;    // MANUFACTURER/NAME
    std::string dataFile;  // the model's device data file
    std::string operatorName;
    std::string workOrder;
    // A command's start and end, a box.
    unsigned command = 0;
    std::string name;
    bool hasStatus = false;  // an end: status and statusText are its result
    uint16_t status = 0;
    std::string statusText;
    uint16_t occupiedSockets = 0;
    uint16_t failedSockets = 0;
    std::string caption;
    std::string buttons;
    std::string answer;
    std::string serials;  // the numbers, blank-separated
    // A send: the image, and the RAM checksum when one was read.
    std::string imagePath;
    uint64_t imageSize = 0;
    std::string imageSha256;
    std::string checksum;
    // The station that wrote the row, as in CSerialEntry.
    std::string station;
};

// The station database: one file for both programs and every profile of this
// machine. The serial-number journal is its first part; the run log joins it.
// Every operation is one transaction; on failure it returns false (or nullopt)
// and Error() says what, where and why in one line.
class CStationDatabase {
public:
    virtual ~CStationDatabase() = default;

    // Takes the lowest numbers at or above from that are neither committed nor
    // reserved by another run, one per socket of the request, in one
    // transaction. nullopt when the range has no room left or on failure
    // (RangeExhausted tells the two apart). The entries carry the run's id.
    virtual std::optional<std::vector<CSerialEntry>> Reserve(const CSerialRequest& request) = 0;
    // The numbers of a run are used. False when the run holds no reservation.
    virtual bool Commit(int64_t run) = 0;
    // The numbers of a run are free again.
    virtual bool Release(int64_t run) = 0;
    virtual bool RangeExhausted() const = 0;

    // Reservations of this station whose program ended without committing or
    // releasing them.
    virtual std::optional<std::vector<CSerialEntry>> Interrupted() = 0;
    // The same of the other stations sharing the database: each station decides
    // its own at its start, and the person is told of the others' there; they are
    // never issued again until someone decides them (DecideGone).
    virtual std::optional<std::vector<CSerialEntry>> InterruptedElsewhere() = 0;
    // Decides a run whose station is gone, from this station or any other: its
    // numbers used or free, as Commit and Release make them. The check that the
    // run's program is gone, the decision and record (a run-log row of this
    // station, its time and station filled in here) are one transaction, so a
    // run still in progress is never decided under its station: then false,
    // with the reason.
    virtual bool DecideGone(int64_t run, bool used, const CLogRow& record) = 0;

    virtual std::optional<bool> IsCommitted(const std::string& range, uint64_t number) = 0;
    // The lowest number at or above from that the journal holds neither as
    // committed nor as reserved: the number Reserve would take first.
    virtual std::optional<uint64_t> FirstUnused(const std::string& range, uint64_t from) = 0;
    // Every entry with a number in [from, to], ordered by range and number.
    virtual std::optional<std::vector<CSerialEntry>> List(uint64_t from, uint64_t to) = 0;

    // The run log. Unlike the journal it never stops a run: a caller that cannot
    // append says so and goes on. The rows of one call (one command's) are one
    // transaction: all of them are kept or none. A committed row survives the
    // program's death; only a crash of the operating system may lose the last
    // ones, which the journal's numbers never risk.
    virtual bool AppendLog(const std::vector<CLogRow>& rows) = 0;
    // Rows at or after since (a time in the rows' own form; "" for all), oldest
    // first, handed to each in turn so that a long log is never held whole.
    // False when the reading failed; each returning false stops early.
    virtual bool ReadLog(const std::string& since,
                         const std::function<bool(const CLogRow&)>& each) = 0;
    // Deletes the log rows older than keepDays days; the number deleted, or
    // nullopt on failure. The journal is not touched.
    virtual std::optional<int64_t> TrimLog(int keepDays) = 0;

    virtual std::string Error() const = 0;
};
