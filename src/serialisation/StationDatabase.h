#pragma once

#include <cstdint>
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

    // Reservations whose program ended without committing or releasing them.
    virtual std::optional<std::vector<CSerialEntry>> Interrupted() = 0;
    // Decides an interrupted run: its numbers used (Commit) or free (Release)
    // are the two answers; these are the same calls.

    virtual std::optional<bool> IsCommitted(const std::string& range, uint64_t number) = 0;
    // Every entry with a number in [from, to], ordered by range and number.
    virtual std::optional<std::vector<CSerialEntry>> List(uint64_t from, uint64_t to) = 0;

    virtual std::string Error() const = 0;
};
