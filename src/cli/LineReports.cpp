/*
 * Computes first-pass yield from the run log and prints it as a tab-separated table or a CSV file.
 * The log is read once, and the ended Program commands are summed into a sorted map keyed by
 * station and device. Only then is the output opened and written, so a bad time or an unreadable
 * log leaves an existing CSV file untouched.
 */
#include "cli/LineReports.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "app/RunLog.h"
#include "app/RunOptions.h"
#include "cli/RunLogListing.h"
#include "common/ExitStatus.h"
#include "resources/CommandIds.h"
#include "serialisation/StationDatabase.h"

namespace {

struct Tally {
    unsigned long placed = 0;
    unsigned long failed = 0;
};

// Yield with one decimal: 8 placed and 1 failed give 87.5. With nothing placed there is no ratio,
// and the field stays blank.
std::string Percent(const Tally& tally) {
    if (tally.placed == 0)
        return "";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f",
                  100.0 * static_cast<double>(tally.placed - tally.failed) /
                      static_cast<double>(tally.placed));
    return text;
}

}  // namespace

int ReportYield(const CYieldOptions& options, CStationDatabase& database, std::FILE* out,
                std::FILE* err) {
    std::string since;
    if (options.since) {
        const std::optional<std::string> time = LogTimeOf(*options.since);
        if (!time) {
            std::fprintf(err,
                         "vantor-batch: --yield-since needs an ISO 8601 date or date-time in UTC "
                         "(2026-12-18 or 2026-12-18T10:15:00), not '%s' (see 'vantor-batch "
                         "--help')\n",
                         EscapedField(*options.since).c_str());
            return kExitUsage;
        }
        since = *time;
    }
    std::map<std::pair<std::string, std::string>, Tally> tallies;
    const bool read = database.ReadLog(since, [&](const CLogRow& row) {
        if (row.kind != "end" || row.command != kCmdProgram || !row.hasStatus)
            return true;
        const std::string& station = row.station;
        if (!options.station.empty() && station != options.station)
            return true;
        // Failed sockets count only where a device sat: occupied 0x0F with failed 0x11 leaves
        // 0x01, one failure among four. With no socket named, a nonzero status fails all the
        // occupied ones.
        const uint16_t failed = row.failedSockets ? row.failedSockets & row.occupiedSockets
                                                  : (row.status != 0 ? row.occupiedSockets : 0);
        Tally& tally = tallies[{station, row.device}];
        tally.placed += static_cast<unsigned long>(std::popcount(row.occupiedSockets));
        tally.failed += static_cast<unsigned long>(std::popcount(failed));
        return true;
    });
    if (!read) {
        std::fprintf(err, "vantor-batch: %s\n", database.Error().c_str());
        return kExitFailure;
    }
    const bool csv = !options.csvPath.empty();
    std::FILE* file = csv ? std::fopen(options.csvPath.c_str(), "w") : out;
    if (!file) {
        std::fprintf(err, "vantor-batch: cannot write %s: %s\n",
                     EscapedField(options.csvPath).c_str(), std::strerror(errno));
        return kExitFailure;
    }
    auto line = [&](const std::string& station, const std::string& device,
                    const std::string& passed, const std::string& failed,
                    const std::string& yield) {
        // The CSV form ends lines with CR LF and quotes fields; the table escapes them instead, so
        // a tab in a name cannot shift the columns.
        if (csv)
            std::fprintf(file, "%s,%s,%s,%s,%s\r\n", CsvField(station).c_str(),
                         CsvField(device).c_str(), passed.c_str(), failed.c_str(), yield.c_str());
        else
            std::fprintf(file, "%s\t%s\t%s\t%s\t%s\n", EscapedField(station).c_str(),
                         EscapedField(device).c_str(), passed.c_str(), failed.c_str(),
                         yield.c_str());
    };
    line("station", "device", "passed", "failed", "first_pass_yield");
    Tally total;
    for (const auto& [key, tally] : tallies) {
        line(key.first, key.second, std::to_string(tally.placed - tally.failed),
             std::to_string(tally.failed), Percent(tally));
        total.placed += tally.placed;
        total.failed += tally.failed;
    }
    // The total goes only to the table, leaving the CSV with nothing but station rows. Its yield
    // comes from the summed counts: 9 of 10 and 1 of 2 give 83.3, not the average 70.
    if (!csv)
        line("total", "", std::to_string(total.placed - total.failed), std::to_string(total.failed),
             Percent(total));
    const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
    const int error = errno;
    // fclose stands first so that the CSV file is closed even when writing failed. The caller's
    // stream is only flushed.
    if ((csv && std::fclose(file) != 0) || !written) {
        std::fprintf(err, "vantor-batch: cannot write %s: %s\n",
                     csv ? EscapedField(options.csvPath).c_str() : "to standard output",
                     std::strerror(error));
        return kExitFailure;
    }
    return kExitSuccess;
}
