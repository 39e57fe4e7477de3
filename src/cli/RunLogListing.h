#pragma once

#include <cstdio>
#include <optional>
#include <string>

class CStationDatabase;
struct CLogRow;

// --log-since and --log-csv of vantor-batch: the run-log rows without a
// programmer.
struct CLogListingOptions {
    std::optional<std::string> since;  // as given
    std::string csvPath;               // empty: no CSV
    std::string station;               // empty: every station's rows
    bool Lists() const { return since.has_value() || !csvPath.empty(); }
};

// The column names, in the order of the fields of every listed row.
extern const char* const kLogColumnNames[];
// One row as the fields of a listing line, each as text.
std::string LogField(const CLogRow& row, size_t column);
size_t LogColumnCount();

// One CSV field: quoted (quotes doubled) when it holds a comma, a quote, a CR
// or LF, or starts or ends with a blank.
std::string CsvField(const std::string& text);

// Prints the rows from since on out, tab-separated and escaped, the first line
// naming the columns; or, with csvPath, writes them (all of them without since)
// to that file as CSV instead. The exit status; problems go to err.
int ListRunLog(const CLogListingOptions& options, CStationDatabase& database, FILE* out, FILE* err);
