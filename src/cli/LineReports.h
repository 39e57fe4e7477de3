#pragma once

#include <cstdio>
#include <optional>
#include <string>

class CStationDatabase;
struct CLogRow;
struct CSerialEntry;

// --yield-since and --yield-csv: devices passed and failed per station and
// device from a time on.
struct CYieldOptions {
    std::optional<std::string> since;  // as given
    std::string csvPath;               // empty: the table on standard output
    std::string station;               // empty: every station
    bool Reports() const { return since.has_value() || !csvPath.empty(); }
};

// Each Program of the run log counts its occupied sockets as devices placed
// (the line puts in a new part for every Program), failed when the operation
// named the socket failed, or every one when it failed without naming any;
// first-pass yield is passed / placed. The exit status; problems go to err.
int ReportYield(const CYieldOptions& options, CStationDatabase& database, std::FILE* out,
                std::FILE* err);
